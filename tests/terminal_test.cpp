// A person at a terminal: what they type and the screen they see. The Windows program meets a
// Windows console there (Wine's, drawn on the same terminal), which echoes and edits the line
// itself; where the two differ, a row has a screen for each.

#include "console.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace console;

constexpr std::size_t columns = 80;

const std::string headingRow = "Here are the names sorted alphabetically:";
const std::string sameNameRow = "You entered the same name twice!";
const std::string x49(49, 'x');
const std::string x60(60, 'x');

// The rows that these lines take on the screen, each line wrapped at the last column.
Rows lines(std::initializer_list<std::string> texts) {
    Rows rows;
    for (const auto& text : texts) {
        std::size_t at = 0;
        do {
            rows.push_back(text.substr(at, columns));
            at += columns;
        } while (at < text.size());
    }
    return rows;
}

// The screen goes on below what it showed: `more` starts on the row where the cursor was.
Rows operator+(Rows rows, const Rows& more) {
    rows.pop_back();
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

TEST(Terminal, PersonTypesTwoNamesAndAWord) {
    auto console = Session::terminal();
    EXPECT_TRUE(console.waitsShowing(lines({firstPrompt})));
    console.type("Smith, John\r");
    EXPECT_TRUE(console.waitsShowing(lines({
        firstPrompt + "Smith, John",
        secondPrompt,
    })));
    console.type("Adams, Ann\r");
    const Rows report = lines({
        firstPrompt + "Smith, John",
        secondPrompt + "Adams, Ann",
        headingRow,
        "Adams, Ann",
        "Smith, John",
        "",
    });
    EXPECT_TRUE(console.waitsShowing(report));
    // Empty and blank lines do not end the closing pause, and a word reaches the program only
    // with Enter.
    console.type("\r");
    console.type("  \r");
    console.type("bye ");
    EXPECT_TRUE(console.waitsShowing(report + lines({"", "", "bye "})));
    console.type("\r");
    EXPECT_TRUE(console.endsShowing(report + lines({"", "", "bye", ""})));
}

// How a session looks at the end of typing: ended with a status, or still waiting.
struct Outcome {
    Rows screen;
    std::optional<int> status; // none: the program still waits
};

struct Typing {
    const char* name;
    std::vector<std::string> lines; // each typed once the program has drawn all it will
    Outcome atTerminal;
    std::optional<Outcome> atWindowsConsole; // none: as at a terminal
};
void PrintTo(const Typing& row, std::ostream* os) {
    *os << row.name;
}

const Typing typings[] = {
    {"SameNameTwice",
     {"Smith, John\r", "Smith, John\r"},
     {lines(
          {firstPrompt + "Smith, John", secondPrompt + "Smith, John", headingRow, sameNameRow, ""}),
      std::nullopt},
     std::nullopt},
    {"FortyNineCharactersAtEachPrompt",
     {x49 + "\r", std::string(49, 'y') + "\r"},
     {lines({firstPrompt + x49, secondPrompt + std::string(49, 'y'), headingRow, x49,
             std::string(49, 'y'), ""}),
      std::nullopt},
     std::nullopt},
    {"SixtyCharactersAtTheFirstPrompt",
     {x60 + "\r"},
     {lines({firstPrompt + x60, secondPrompt + headingRow, "", x49, ""}), 0},
     std::nullopt},
    {"SixtyCharactersAtTheSecondPrompt",
     {"young\r", x60 + "\r"},
     {lines({firstPrompt + "young", secondPrompt + x60, headingRow, x49, "young", ""}), 0},
     std::nullopt},
    {"BackspaceMendsATypo",
     {"Smiht\x7f\x7fth\r", "Adams\r"},
     {lines({firstPrompt + "Smith", secondPrompt + "Adams", headingRow, "Adams", "Smith", ""}),
      std::nullopt},
     std::nullopt},
    // Ctrl-D: the end of input at a terminal; at a Windows console, a byte of the name.
    {"CtrlDAtTheFirstPrompt",
     {"\x04"},
     {lines({firstPrompt + secondPrompt + headingRow, sameNameRow, ""}), 0},
     Outcome{lines({firstPrompt + "^D"}), std::nullopt}},
    // Ctrl-C: a terminal's SIGINT ends the program; Wine's console ends it with status 0.
    {"CtrlC",
     {"ab", "\x03"},
     {lines({firstPrompt + "ab^C"}), interrupted},
     Outcome{lines({firstPrompt + "ab"}), 0}},
    // A terminal stores an arrow key's bytes in the name (and shows them as it echoes them,
    // and again as the cursor moves when the name is written back); a console edits the line.
    {"LeftArrowToInsertALetter",
     {"Smth\x1b[D\x1b[Di\r", "Adams\r"},
     {lines(
          {firstPrompt + "Smth^[[D^[[Di", secondPrompt + "Adams", headingRow, "Adams", "Smih", ""}),
      std::nullopt},
     Outcome{
         lines({firstPrompt + "Smith", secondPrompt + "Adams", headingRow, "Adams", "Smith", ""}),
         std::nullopt}},
    {"UpArrowForTheLastName",
     {"Smith, John\r", "\x1b[A\r"},
     {lines({firstPrompt + "Smith, John", secondPrompt + "^[[A", headingRow, "Smith, John", ""}),
      std::nullopt},
     Outcome{lines({firstPrompt + "Smith, John", secondPrompt + "Smith, John", headingRow,
                    sameNameRow, ""}),
             std::nullopt}},
};

class Typed : public testing::TestWithParam<Typing> {};

TEST_P(Typed, ShowsTheScreen) {
    const Typing& row = GetParam();
    const Outcome& expected =
        windowsProgram() && row.atWindowsConsole ? *row.atWindowsConsole : row.atTerminal;
    auto console = Session::terminal();
    EXPECT_TRUE(console.waitsShowing(lines({firstPrompt})));
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
        if (i > 0) {
            console.settle();
        }
        console.type(row.lines[i]);
    }
    if (expected.status) {
        EXPECT_TRUE(console.endsShowing(expected.screen, *expected.status));
    } else {
        EXPECT_TRUE(console.waitsShowing(expected.screen));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, testing::ValuesIn(typings),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
