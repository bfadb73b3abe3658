// The tests, and two commands around them for ctest's fixture: `--wine-start` before the tests of
// a Windows program and `--wine-stop` after them, which start and end the Wine server that all
// its runs share. For any other program they do nothing.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc == 2 && std::string_view(argv[1]).starts_with("--wine-")) {
        return harness::wineServer(
            std::string_view(argv[1]).substr(std::string_view("--wine-").size()));
    }
    return RUN_ALL_TESTS();
}
