/*
 * Carries skip reasons from the test processes of one ctest run to its last command, through a
 * folder with one file per skipped test. The "begin" command makes that folder, a gtest listener
 * or a direct call writes into it, and the closing command counts the files by their text and
 * removes the folder.
 */
#include "harness/skipped.hpp"

#include "harness/tied.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

namespace harness {
namespace {

// This run's records: a folder named for the ctest that runs the tests, made only by that
// ctest's first command, so that a test run by hand records nothing.
std::filesystem::path runRecords() {
    // testRunner() keeps the parent's pid from its first call, so a test that has gone on in a
    // forked child still finds the same folder.
    return std::filesystem::path(NAMESORT_SKIPPED) / std::to_string(testRunner());
}

class SkipRecorder : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        for (int i = 0; i < result.total_part_count(); ++i) {
            if (const auto& part = result.GetTestPartResult(i); part.skipped()) {
                recordSkip(std::string(test.test_suite_name()) + "." + test.name(), part.message());
                return;
            }
        }
    }
};

} // namespace

void recordSkippedTests() {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): gtest's listeners own their listener
    testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the test, then its reason
void recordSkip(std::string_view test, std::string_view reason) {
    const auto folder = runRecords();
    // With an error code, a missing folder reads as false instead of throwing, and the skip goes
    // unrecorded.
    if (std::error_code none; std::filesystem::is_directory(folder, none)) {
        std::string name(test);
        // A parameterised test's name has slashes, which a path would take for folders:
        // "Bytes/Drawn.AsATerminalShowsIt/LineEnds" becomes
        // "Bytes.Drawn.AsATerminalShowsIt.LineEnds".
        std::ranges::replace(name, '/', '.');
        std::ofstream(folder / name) << reason;
    }
}

int skippedTests(std::string_view command) {
    const auto folder = runRecords();
    if (command == "begin") {
        std::filesystem::create_directories(folder);
        return 0;
    }
    // Keyed by a record's whole text: three skips, two for the same reason, give a count of 3 and
    // two lines.
    std::map<std::string, int> reasons;
    int count = 0;
    for (const auto& record : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(record.path());
        ++reasons[std::string(std::istreambuf_iterator<char>(in), {})];
        ++count;
    }
    std::filesystem::remove_all(folder);
    if (count > 0) {
        (void)std::printf("%d %s skipped, for %s:\n", count, count == 1 ? "test was" : "tests were",
                          reasons.size() == 1 ? "this reason" : "these reasons");
        for (const auto& [reason, times] : reasons) {
            (void)std::printf("%5d  %s\n", times, reason.c_str());
        }
    }
    return 0;
}

std::string notTestedHere(std::string_view what, std::string_view presets) {
    // "a and b" gives "the presets a and b do", "a" alone "the preset a does".
    const bool several = presets.find(" and ") != std::string_view::npos;
    return "this build tests no " + std::string(what) +
           (several ? "; the presets " : "; the preset ") + std::string(presets) +
           (several ? " do" : " does");
}

} // namespace harness
