// Whole runs with the input prepared in advance: each row is what a script feeds namesort and
// the exact bytes it must get back.

#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace harness;
using namespace std::string_literals;

const std::string x48(48, 'x');
const std::string x49(49, 'x');
const std::string x50(50, 'x');

// A row's output is every platform's, unless it has one of its own: some bytes are a line end
// or the end of the input to Windows text input, and elsewhere bytes of a name like any other.
struct Case : Named {
    std::string input;
    std::string output;
    Unlike<std::string> elsewhere = {};
};

const Case cases[] = {
    {"FirstBeforeSecond", "Adams, Ann\nSmith, John\nbye\n", asked + "Adams, Ann\nSmith, John\n"},
    {"SecondBeforeFirst", "Smith, John\nAdams, Ann\nbye\n", asked + "Adams, Ann\nSmith, John\n"},
    {"SameNameTwice", "Smith, John\nSmith, John\nbye\n", asked + sameName},
    {"SameLastNameOtherFirst", "Smith, John\nSmith, Jane\nbye\n",
     asked + "Smith, Jane\nSmith, John\n"},
    {"DifferOnlyInTheLastOfFortyNine", x48 + "z\n" + x48 + "y\nbye\n",
     asked + x48 + "y\n" + x48 + "z\n"},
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
    {"CrLfLineEnds",
     "Smith\r\nAdams\r\nbye\r\n",
     asked + "Adams\r\nSmith\r\n",
     {{Platform::windows, asked + "Adams\nSmith\n"}}},
    {"CtrlZInALine",
     "Smith\x1a, John\nAdams\nbye\n",
     asked + "Adams\nSmith\x1a, John\n",
     {{Platform::windows, asked + "\nSmith\n"}}},
    {"CtrlZOnALineOfItsOwn",
     "Smith\n\x1a\nAdams\nbye\n",
     asked + "\x1a\nSmith\n",
     {{Platform::windows, asked + "\nSmith\n"}}},
};

class Dialogue : public testing::TestWithParam<Case> {
protected:
    static Result expectedResult() {
        return exited(expected(GetParam().output, GetParam().elsewhere));
    }
};

TEST_P(Dialogue, FromAFile) {
    EXPECT_EQ(run(FromFile{GetParam().input}), expectedResult());
}

TEST_P(Dialogue, FromAPipe) {
    EXPECT_EQ(run(FromPipe{GetParam().input}), expectedResult());
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogue, testing::ValuesIn(cases), byName);

// A program that stops before the end of a file leaves the file's offset just past the last byte
// it took, so that a script can read on from there: `{ namesort; cat; } <file`. The Windows C
// runtime reads its input ahead and does not give back what it did not use; nor do Bun and
// Deno, which refuse the module's seek on its input and read each of these files whole.
struct Leftover : Named {
    std::string input;
    std::string unread;
};

const std::string w49(49, 'w');

const Leftover leftovers[] = {
    {"RestOfAnOverlongFirstLine", x49 + "yz\nAdams\nbye\n", "yz\nAdams\nbye\n"},
    {"RestOfAnOverlongSecondLine", "Smith\n" + x49 + "yz\nbye\n", "yz\nbye\n"},
    {"RestOfTheClosingWordsLine", "Smith\nAdams\nbye now\nmore\n", " now\nmore\n"},
    {"RestOfALongClosingWord", "Smith\nAdams\n" + w49 + "vw\nmore\n", "vw\nmore\n"},
    // Bytes from 0x80 up are letters of the word, 0xFF too, whatever the sign of a char.
    {"RestAfterAClosingWordOfHighBytes", "Smith\nAdams\n\xff\xe9 rest\n", " rest\n"},
    {"NothingAfterTheEndOfInput", "Smith\nAdams", ""},
};

class SeekableInput : public testing::TestWithParam<Leftover> {
protected:
    void SetUp() override {
        if (platform() == Platform::windows) {
            GTEST_SKIP() << "the Windows C runtime does not keep a file's offset at what it used";
        }
    }
};

TEST_P(SeekableInput, IsLeftJustPastWhatWasTaken) {
    const FileRun run = runLeaving(GetParam().input);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.unread, expected(GetParam().unread, {{Platform::bun, ""}, {Platform::deno, ""}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekableInput, testing::ValuesIn(leftovers), byName);

TEST(Arguments, AreIgnored) {
    EXPECT_EQ(run(FromFile{"Smith\nAdams\nbye\n"}, ToPipe{},
                  withArguments({"--help", "--version", "-", "names.txt"})),
              exited(asked + "Adams\nSmith\n"));
}

// With the input ended, nothing flushes the output before the program's end: the second prompt,
// the heading and the text are written by the last flush, and that is where this file is full.
// Deno reports every failed write to the module as a success.
TEST(LastFlush, OutputLostThereFailsTheRun) {
    EXPECT_EQ(run(FromFile{""}, ToFile{firstPrompt.size()}),
              exited(firstPrompt, expected(1, {{Platform::deno, 0}})));
}

TEST(ClosedInput, ReadsAsNoInput) {
    EXPECT_EQ(run(FromClosed{}), exited(asked + sameName));
}

// Output that never arrived must not pass for a successful run: a script checking the status
// would otherwise take a lost report for a good one. Node gives a WebAssembly module no closed
// standard output to see: it opens /dev/null in its place before any script runs. A reader that
// has gone ends a Linux program with SIGPIPE, as it ends any other that a shell starts; Node
// ignores SIGPIPE, so a module sees its write fail instead. Bun, like Node, hides a closed
// output; Deno hides it too, and reports every failed write as a success.
struct Unwritable : Named {
    Output output;
    int status;
    Unlike<int> elsewhere = {};
};

const Unwritable unwritables[] = {
    {"DevFull", ToDevFull{}, 1, {{Platform::deno, 0}}},
    {"Closed", ToClosed{}, 1, {{Platform::wasi, 0}, {Platform::bun, 0}, {Platform::deno, 0}}},
    {"ReaderGone",
     ToGoneReader{},
     128 + SIGPIPE,
     {{Platform::wasi, 1}, {Platform::windows, 1}, {Platform::bun, 1}, {Platform::deno, 0}}},
};

class UnwritableOutput : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, GivesTheRunsStatus) {
    EXPECT_EQ(run(FromFile{"Smith\nAdams\nbye\n"}, GetParam().output),
              exited("", expected(GetParam().status, GetParam().elsewhere)));
}

INSTANTIATE_TEST_SUITE_P(Stdout, UnwritableOutput, testing::ValuesIn(unwritables), byName);

} // namespace
