// Whole runs with the input prepared in advance: each row is what a script feeds namesort and
// the exact bytes it must get back.

#include "console.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace console;
using namespace std::string_literals;

// Everything up to the report: both prompts and the heading, as one line on the screen when
// the input comes from a file (the answers are not echoed).
const std::string asked = firstPrompt + secondPrompt + heading;
const std::string x49(49, 'x');
const std::string x50(50, 'x');

struct Case {
    const char* name;
    std::string input;
    std::string output;
};
void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

const Case cases[] = {
    {"FirstBeforeSecond", "Adams, Ann\nSmith, John\nbye\n", asked + "Adams, Ann\nSmith, John\n"},
    {"SecondBeforeFirst", "Smith, John\nAdams, Ann\nbye\n", asked + "Adams, Ann\nSmith, John\n"},
    {"SameNameTwice", "Smith, John\nSmith, John\nbye\n", asked + sameName},
    {"UpperCaseBeforeLower", "smith, john\nSmith, John\nbye\n",
     asked + "Smith, John\nsmith, john\n"},
    {"CommaBeforeLetters", "Smithson, Al\nSmith, Jo\nbye\n", asked + "Smith, Jo\nSmithson, Al\n"},
    {"BlankBeforeLetters", "LeBlanc, Ana\nLe Blanc, Ana\nbye\n",
     asked + "Le Blanc, Ana\nLeBlanc, Ana\n"},
    {"HighBytesAfterAscii", "\xc3\x89mile\nZola\nbye\n", asked + "Zola\n\xc3\x89mile\n"},
    {"LeadingBlankCounts", "Adams\n Zed\nbye\n", asked + " Zed\nAdams\n"},
    {"TrailingBlankCounts", "Al \nAl\nbye\n", asked + "Al\nAl \n"},
    {"EmptyFirstLine", "\nBob\nbye\n", asked + "\nBob\n"},
    {"TwoEmptyLines", "\n\nbye\n", asked + sameName},
    {"FortyNineCharactersFirst", x49 + "\nyoung\nbye\n", asked + x49 + "\nyoung\n"},
    {"FiftyCharactersFirst", x50 + "\nAdams\nbye\n", asked + "\n" + x49 + "\n"},
    {"FiftyCharactersSecond", "young\n" + x50 + "\nbye\n", asked + x49 + "\nyoung\n"},
    {"EmptyInput", "", asked + sameName},
    {"InputEndsAfterFirstLine", "Smith\n", asked + "\nSmith\n"},
    {"LastLineWithoutNewline", "Smith\nAdams", asked + "Adams\nSmith\n"},
    {"ZeroByteEndsTheName", "Ab\0zz\nAb\nbye\n"s, asked + sameName},
    {"ZeroByteCountsAgainstTheLimit", "A\0"s + std::string(48, 'z') + "\nB\n", asked + "\nA\n"},
};

// Bytes that Windows text input takes for a line end or for the end of the input; elsewhere
// they are bytes of the name like any other.
struct PlatformCase {
    const char* name;
    std::string input;
    std::string onPosix;
    std::string onWindows;
};
void PrintTo(const PlatformCase& row, std::ostream* os) {
    *os << row.name;
}

const PlatformCase platformCases[] = {
    {"CrLfLineEnds", "Smith\r\nAdams\r\nbye\r\n", asked + "Adams\r\nSmith\r\n",
     asked + "Adams\nSmith\n"},
    {"CtrlZInALine", "Smith\x1a, John\nAdams\nbye\n", asked + "Adams\nSmith\x1a, John\n",
     asked + "\nSmith\n"},
    {"CtrlZOnALineOfItsOwn", "Smith\n\x1a\nAdams\nbye\n", asked + "\x1a\nSmith\n",
     asked + "\nSmith\n"},
};

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, FromAFile) {
    EXPECT_EQ(runFromFile(GetParam().input), exited(GetParam().output));
}

TEST_P(Dialogue, FromAPipe) {
    EXPECT_EQ(runFromPipe(GetParam().input), exited(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogue, testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

class PlatformDialogue : public testing::TestWithParam<PlatformCase> {
protected:
    static const std::string& expected() {
        return windowsProgram() ? GetParam().onWindows : GetParam().onPosix;
    }
};

TEST_P(PlatformDialogue, FromAFile) {
    EXPECT_EQ(runFromFile(GetParam().input), exited(expected()));
}

TEST_P(PlatformDialogue, FromAPipe) {
    EXPECT_EQ(runFromPipe(GetParam().input), exited(expected()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformDialogue, testing::ValuesIn(platformCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A program that stops before the end of a file leaves the file's offset just past the last byte
// it took, so that a script can read on from there: `{ namesort; cat; } <file`. The Windows C
// runtime reads its input ahead and does not give back what it did not use.
struct Leftover {
    const char* name;
    std::string input;
    std::string unread;
};
void PrintTo(const Leftover& row, std::ostream* os) {
    *os << row.name;
}

const std::string w49(49, 'w');

const Leftover leftovers[] = {
    {"RestOfAnOverlongFirstLine", x49 + "yz\nAdams\nbye\n", "yz\nAdams\nbye\n"},
    {"RestOfAnOverlongSecondLine", "Smith\n" + x49 + "yz\nbye\n", "yz\nbye\n"},
    {"RestOfTheClosingWordsLine", "Smith\nAdams\nbye now\nmore\n", " now\nmore\n"},
    {"RestOfALongClosingWord", "Smith\nAdams\n" + w49 + "vw\nmore\n", "vw\nmore\n"},
    {"NothingAfterTheEndOfInput", "Smith\nAdams", ""},
};

class SeekableInput : public testing::TestWithParam<Leftover> {
protected:
    void SetUp() override {
        if (windowsProgram()) {
            GTEST_SKIP() << "the Windows C runtime does not keep a file's offset at what it used";
        }
    }
};

TEST_P(SeekableInput, IsLeftJustPastWhatWasTaken) {
    Wiring wiring;
    wiring.inputFile = GetParam().input;
    Session session(wiring);
    EXPECT_EQ(session.finish().status, 0);
    EXPECT_EQ(session.unreadInput(), GetParam().unread);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekableInput, testing::ValuesIn(leftovers),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Arguments, AreIgnored) {
    Wiring wiring;
    wiring.args = {"--help", "--version", "-", "names.txt"};
    EXPECT_EQ(runFromFile("Smith\nAdams\nbye\n", wiring), exited(asked + "Adams\nSmith\n"));
}

// With the input ended, nothing flushes the output before the program's end: the second prompt,
// the heading and the text are written by the last flush, and that is where this file is full.
TEST(LastFlush, OutputLostThereFailsTheRun) {
    Wiring wiring;
    wiring.output = Output::File;
    wiring.outputLimit = firstPrompt.size();
    EXPECT_EQ(runFromFile("", wiring), exited(firstPrompt, 1));
}

// Closed descriptors and /dev/full are POSIX's; a Windows program meets neither under Wine as
// it would on Windows.
class Streams : public testing::Test {
protected:
    void SetUp() override {
        if (windowsProgram()) {
            GTEST_SKIP() << "closed descriptors and /dev/full are POSIX-only";
        }
    }
};

TEST_F(Streams, ClosedInputReadsAsNoInput) {
    Wiring wiring;
    wiring.inputClosed = true;
    Session session(wiring);
    EXPECT_EQ(session.finish(), exited(asked + sameName));
}

// Output that never arrived must not pass for a successful run: a script checking the status
// would otherwise take a lost report for a good one.
TEST_F(Streams, UnwritableOutputFailsTheRun) {
    for (const Output output : {Output::Full, Output::Closed}) {
        SCOPED_TRACE(output == Output::Full ? "stdout is /dev/full" : "stdout is closed");
        Wiring wiring;
        wiring.output = output;
        EXPECT_EQ(runFromFile("Smith\nAdams\nbye\n", wiring), exited("", 1));
    }
}

} // namespace
