// The tests, and the commands around them for ctest's fixtures: `--check`, before any test,
// which says what the tests drive or stops them with the reason why they cannot (the program,
// the page, or this machine, which must show a program waiting for input); and
// `--wine-start` before the tests of a Windows program and `--wine-stop` after them, which start
// and end the Wine server that all its runs share (skipped for any other program); and
// `--profile-prepare` and `--profile-tidy` around the page's tests, for the browser's profile
// that its sessions start from and the browsers that they share (skipped where no page is
// under test); `--page-module=NAME`, which runs the table of the page's module NAME with the
// page's npm packages; and `--skipped-begin` and `--skipped-end`, ctest's first and last commands,
// which keep the run's skipped tests and then say how many were skipped, and why.

#include "harness/skipped.hpp"
#include "harness/tied.hpp"
#include "platforms/wine.hpp"
#include "sessions/page.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A program that has gone shows as a failed write to its input, not as the tests' end.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        return 1;
    }
    // Listing the tests needs no program: the build lists them before it may be there.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view command = arguments.size() == 2 ? arguments[1] : "";
    // Whatever is wrong with the program, a Wine server that may be up is ended, and none is
    // started for a program that is not a Windows one.
    constexpr std::string_view wine = "--wine-";
    if (command.starts_with(wine)) {
        return harness::wineServer(command.substr(wine.size()));
    }
    constexpr std::string_view skippedTests = "--skipped-";
    if (command.starts_with(skippedTests)) {
        return harness::skippedTests(command.substr(skippedTests.size()));
    }
    constexpr std::string_view profile = "--profile-";
    if (command.starts_with(profile)) {
        return harness::browserProfile(command.substr(profile.size()));
    }
    constexpr std::string_view pageModule = "--page-module=";
    if (command.starts_with(pageModule)) {
        return harness::pageModuleTest(command.substr(pageModule.size()));
    }
    std::string problem;
    const std::string driven = harness::whatIsDriven(problem);
    if (problem.empty() && command == "--check") {
        problem = harness::cannotBeTestedHere();
    }
    if (!problem.empty()) {
        (void)std::fprintf(stderr, "namesort_tests: %s\n", problem.c_str());
        return 1;
    }
    const bool windows = harness::platform() == harness::Platform::windows;
    if (command == "--check") {
        (void)std::printf("namesort_tests: %s\n", driven.c_str());
        (void)std::printf("namesort_tests: %s\n",
                          windows ? "each test's Windows programs run in the PID namespace of "
                                    "the Wine server that they share, which ends with the run"
                                  : harness::canBeTied().c_str());
        return 0;
    }
    // Where it cannot be, the test goes on as it is; --check or wine.start said why.
    (void)(windows ? harness::joinTheServersNamespace() : harness::tieToNamespacesOfItsOwn());
    harness::recordSkippedTests();
    return RUN_ALL_TESTS();
}
