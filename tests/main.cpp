// The tests, and two commands around them for ctest's fixture: `--wine-start` before the tests of
// a Windows program and `--wine-stop` after them, which start and end the Wine server that all
// its runs share. For any other program they do nothing.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    constexpr std::string_view wine = "--wine-";
    if (arguments.size() == 2 && std::string_view(arguments[1]).starts_with(wine)) {
        return harness::wineServer(std::string_view(arguments[1]).substr(wine.size()));
    }
    return RUN_ALL_TESTS();
}
