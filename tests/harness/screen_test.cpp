// The screen that the terminal tests compare: what it draws of the bytes a terminal receives,
// and that it refuses, with the bytes, what it does not know rather than draw it wrongly.

#include "harness/screen.hpp"
#include "harness/table.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using harness::Named;
using harness::Rows;
using harness::Screen;

constexpr std::size_t rows = 4;
constexpr std::size_t columns = 10;

struct Drawing : Named {
    std::string bytes;
    Rows screen; // empty: the bytes are refused
};

const Drawing drawings[] = {
    {"TextWithTheCursorAfterIt", "ab ", {"ab "}},
    {"LineEnds", "ab\r\ncd\r\n", {"ab", "cd", ""}},
    {"WrapWaitsForTheNextCharacter", "0123456789", {"0123456789"}},
    {"WrapAtTheNextCharacter", "0123456789x", {"0123456789", "x"}},
    {"CarriageReturnCancelsTheWrap", "0123456789\r\r\nx", {"0123456789", "x"}},
    {"BackspaceThenOverwrite", "abc\b\bX", {"aXc"}},
    {"EraseThenStepRightDrawsABlank", "a\x1b[K\x1b[1Cb", {"a b"}},
    {"EraseToTheEndOfTheRow", "abcdef\x1b[3D\x1b[K", {"abc"}},
    {"EraseFromTheStartOfTheRow", "abcdef\x1b[3D\x1b[1K", {"    ef"}},
    {"EraseTheWholeRowIsRefused", "abcdef\x1b[2K", {}},
    {"CursorUpAndLeft", "ab\r\ncd\x1b[A\x1b[2DX", {"Xb", "cd"}},
    {"CursorHiddenAndShown", "\x1b[?25la\x1b[?25h", {"a"}},
    {"ScrollsAtTheBottom", "1\r\n2\r\n3\r\n4\r\n5", {"2", "3", "4", "5"}},
    {"UTF8Character", "\xc3\x89mile", {"\xc3\x89mile"}},
    {"CharacterBeyondTheBmp", "A\xf0\x9d\x90\x80", {"A\xf0\x9d\x90\x80"}},
    {"TabToTheNextStop", "ab\tc", {"ab      c"}},
    {"TabPastTheLastStopStopsInTheLastColumn", "012345678\tx", {"012345678x"}},
    {"UnknownEscapeSequence", "ab\x1b[2J", {}},
    {"ControlCharacter", "ab\x04", {}},
    {"BrokenUTF8Character", "\xc3(", {}},
    {"C1ControlCharacter", "\xc2\x90", {}},
};

class Drawn : public testing::TestWithParam<Drawing> {};

TEST_P(Drawn, AsATerminalShowsIt) {
    const Drawing& row = GetParam();
    Screen screen(rows, columns);
    screen.draw(row.bytes);
    if (row.screen.empty()) {
        EXPECT_NE(screen.error().find("does not draw"), std::string::npos) << screen.error();
    } else {
        EXPECT_EQ(screen.error(), "");
        EXPECT_EQ(screen.rows(), row.screen);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, Drawn, testing::ValuesIn(drawings), harness::byName);

TEST(Drawn, ASequenceSplitAcrossTwoReads) {
    Screen screen(rows, columns);
    screen.draw("ab\x1b[");
    screen.draw("2Dx\xc3");
    screen.draw("\x89");
    EXPECT_EQ(screen.error(), "");
    EXPECT_EQ(screen.rows(), Rows{"x\xc3\x89"});
}

// What was typed last ends just before the cursor, also where it wrapped, and rows above it
// count with their blanks.
TEST(Drawn, WhatIsBeforeTheCursor) {
    Screen screen(rows, columns);
    screen.draw("ab\r\n012345678");
    EXPECT_EQ(screen.beforeCursor(), "ab        012345678");
    screen.draw("9");
    EXPECT_EQ(screen.beforeCursor(), "ab        0123456789");
    screen.draw("x\x1b[D");
    EXPECT_EQ(screen.beforeCursor(), "ab        0123456789");
}

} // namespace
