// Sessions typed into a pipe that the test holds open, looking at the output after each step.
// shows() also checks that the program is then waiting; finish() that it ends by itself.

#include "sessions/pipe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

using namespace harness;
using namespace std::string_literals;

const std::string x49(49, 'x');

TEST(HeldOpenPipe, EachPromptAndTheReportAreShownWhileItWaits) {
    PipeSession session;
    EXPECT_TRUE(session.shows(firstPrompt));
    session.type("Smith, John\n");
    EXPECT_TRUE(session.shows(secondPrompt));
    session.type("Adams, Ann\n");
    EXPECT_TRUE(session.shows(heading + "Adams, Ann\nSmith, John\n"));
    session.type("\n\n \t \n");
    EXPECT_TRUE(session.shows(""));
    session.type("bye\n");
    EXPECT_EQ(session.finish(), exited(""));
}

TEST(HeldOpenPipe, SameNameTextIsShownWhileItWaits) {
    PipeSession session;
    session.type("Smith, John\nSmith, John\n");
    EXPECT_TRUE(session.shows(asked + sameName));
    session.type("bye\n");
    EXPECT_EQ(session.finish(), exited(""));
}

// After an overlong line the input has failed, and nothing more is read: not the rest of the
// line, although here it holds only blanks, which the closing pause would skip and then wait.
TEST(HeldOpenPipe, OverlongFirstLineEndsTheRunWithoutWaiting) {
    PipeSession session;
    EXPECT_TRUE(session.shows(firstPrompt));
    session.type(x49 + "  \n");
    EXPECT_EQ(session.finish(), exited(secondPrompt + heading + "\n" + x49 + "\n"));
}

TEST(HeldOpenPipe, OverlongSecondLineSkipsTheClosingPause) {
    PipeSession session;
    session.type("young\n");
    EXPECT_TRUE(session.shows(firstPrompt + secondPrompt));
    session.type(x49 + "  \n");
    EXPECT_EQ(session.finish(), exited(heading + x49 + "\nyoung\n"));
}

// What ends the closing pause, typed while the pipe stays open. Every row must end the run by
// itself, in the program under test and in this build's bare GNU C++17 build without
// optimisation.
struct Ending : Named {
    std::string keys;
};

const Ending endings[] = {
    {"WordAndEnter", "bye\n"},
    {"WordAndBlank", "bye "},
    {"WordAndTab", "bye\t"},
    {"WordAndZeroByte", "bye\0"s},
    {"BlankLinesThenWord", "\n \n\t\nbye\n"},
    {"LongWordAndEnter", std::string(300, 'w') + "\n"},
    {"LongWordWithNothingAfterIt", std::string(300, 'w')},
};

struct Build : Named {
    const char* program; // nullptr: the program under test
};
const Build builds[] = {
    {"", nullptr},
    {"_Gnu17O0", NAMESORT_GNU17_PROGRAM},
};

class ClosingPause : public testing::TestWithParam<std::tuple<Ending, Build>> {};

TEST_P(ClosingPause, EndsOnItsWord) {
    const auto& [ending, build] = GetParam();
    PipeSession session(build.program != nullptr ? commandFor(build.program) : withArguments({}));
    session.type("Smith\nAdams\n");
    EXPECT_TRUE(session.shows(asked + "Adams\nSmith\n"));
    session.type(ending.keys);
    EXPECT_EQ(session.finish(), exited(""));
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingPause,
                         testing::Combine(testing::ValuesIn(endings), testing::ValuesIn(builds)),
                         byName);

// A script that writes the names and the word in one go, and keeps the pipe open: what it
// wrote ahead is the answer to every question, the word included, and none of it is thrown
// away.
TEST(HeldOpenPipe, TypedAheadWordEndsTheRun) {
    PipeSession session;
    session.type("Smith\nAdams\nbye\n");
    EXPECT_EQ(session.finish(), exited(asked + "Adams\nSmith\n"));
}

TEST(HeldOpenPipe, EndOfInputEndsTheClosingWord) {
    PipeSession session;
    session.type("Smith\nAdams\nbye");
    EXPECT_TRUE(session.shows(asked + "Adams\nSmith\n"));
    session.endInput();
    EXPECT_EQ(session.finish(), exited(""));
}

// On Windows, Ctrl-Z ends the input where it stands, although the pipe stays open; elsewhere
// it is a byte of the second name, which is still being typed.
TEST(HeldOpenPipe, CtrlZEndsTheInputOnlyOnWindows) {
    PipeSession session;
    session.type("Smith\n\x1a");
    if (platform() == Platform::windows) {
        EXPECT_EQ(session.finish(), exited(asked + "\nSmith\n"));
        return;
    }
    EXPECT_TRUE(session.shows(firstPrompt + secondPrompt));
    session.type("\nbye\n");
    EXPECT_EQ(session.finish(), exited(heading + "\x1a\nSmith\n"));
}

} // namespace
