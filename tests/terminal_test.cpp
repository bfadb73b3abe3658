// A person at a terminal: what they type and the screen they see. The Windows program meets a
// Windows console there (Wine's, drawn on the same terminal), which echoes and edits the line
// itself; where the two differ, a row has a screen for each.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace harness;

const std::string x49(49, 'x');
const std::string y49(49, 'y');
const std::string x60(60, 'x');

// The rows that these lines take on the screen, each line wrapped at the last column. A line
// may be given with its line end, as the program writes it.
Rows lines(std::initializer_list<std::string_view> texts) {
    Rows rows;
    for (auto text : texts) {
        if (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        std::size_t at = 0;
        do {
            rows.emplace_back(text.substr(at, TerminalSession::columns));
            at += TerminalSession::columns;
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
    TerminalSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("Smith, John\r");
    EXPECT_TRUE(person.waitsShowing(lines({
        firstPrompt + "Smith, John",
        secondPrompt,
    })));
    person.type("Adams, Ann\r");
    const Rows report = lines({
        firstPrompt + "Smith, John",
        secondPrompt + "Adams, Ann",
        heading,
        "Adams, Ann",
        "Smith, John",
        "",
    });
    EXPECT_TRUE(person.waitsShowing(report));
    // Empty and blank lines do not end the closing pause, and a word reaches the program only
    // with Enter.
    person.type("\r");
    person.type("  \r");
    person.type("bye ");
    EXPECT_TRUE(person.waitsShowing(report + lines({"", "", "bye "})));
    person.type("\r");
    EXPECT_TRUE(person.endsShowing(report + lines({"", "", "bye", ""})));
}

// How a session looks at the end of typing: ended with a status, or still waiting.
struct Outcome {
    Rows screen;
    std::optional<int> status; // none: the program still waits
};

// Each answer is typed once its prompt is on the screen.
struct Typing : Named {
    std::vector<std::string> answers;
    Outcome outcome;
    Unlike<Outcome> elsewhere = {};
};

const Typing typings[] = {
    {"SameNameTwice",
     {"Smith, John\r", "Smith, John\r"},
     {lines({firstPrompt + "Smith, John", secondPrompt + "Smith, John", heading, sameName, ""}),
      std::nullopt}},
    {"FortyNineCharactersAtEachPrompt",
     {x49 + "\r", y49 + "\r"},
     {lines({firstPrompt + x49, secondPrompt + y49, heading, x49, y49, ""}), std::nullopt}},
    {"SixtyCharactersAtTheFirstPrompt",
     {x60 + "\r"},
     {lines({firstPrompt + x60, secondPrompt + heading, "", x49, ""}), 0}},
    {"SixtyCharactersAtTheSecondPrompt",
     {"young\r", x60 + "\r"},
     {lines({firstPrompt + "young", secondPrompt + x60, heading, x49, "young", ""}), 0}},
    {"BackspaceMendsATypo",
     {"Smiht\x7f\x7fth\r", "Adams\r"},
     {lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}),
      std::nullopt}},
    // Ctrl-D: the end of input at a terminal; at a Windows console, a byte of the name.
    {"CtrlDAtTheFirstPrompt",
     {"\x04"},
     {lines({firstPrompt + secondPrompt + heading, sameName, ""}), 0},
     {{Platform::windows, {lines({firstPrompt + "^D"}), std::nullopt}}}},
    // Ctrl-C: a terminal's SIGINT ends the program; Wine's console ends it with status 0.
    {"CtrlC",
     {"ab\x03"},
     {lines({firstPrompt + "ab^C"}), interrupted},
     {{Platform::windows, {lines({firstPrompt + "ab"}), 0}}}},
    // A terminal stores an arrow key's bytes in the name (and shows them as it echoes them,
    // and again as the cursor moves when the name is written back); a console edits the line.
    {"LeftArrowToInsertALetter",
     {"Smth\x1b[D\x1b[Di\r", "Adams\r"},
     {lines({firstPrompt + "Smth^[[D^[[Di", secondPrompt + "Adams", heading, "Adams", "Smih", ""}),
      std::nullopt},
     {{Platform::windows,
       {lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}),
        std::nullopt}}}},
    {"UpArrowForTheLastName",
     {"Smith, John\r", "\x1b[A\r"},
     {lines({firstPrompt + "Smith, John", secondPrompt + "^[[A", heading, "Smith, John", ""}),
      std::nullopt},
     {{Platform::windows,
       {lines({firstPrompt + "Smith, John", secondPrompt + "Smith, John", heading, sameName, ""}),
        std::nullopt}}}},
};

class Typed : public testing::TestWithParam<Typing> {};

TEST_P(Typed, ShowsTheScreen) {
    const Typing& row = GetParam();
    const Outcome& outcome = expected(row.outcome, row.elsewhere);
    const std::string* prompt = &firstPrompt;
    TerminalSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    for (const auto& answer : row.answers) {
        person.answer(*prompt, answer);
        prompt = &secondPrompt;
    }
    if (outcome.status) {
        EXPECT_TRUE(person.endsShowing(outcome.screen, *outcome.status));
    } else {
        EXPECT_TRUE(person.waitsShowing(outcome.screen));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, testing::ValuesIn(typings), byName);

} // namespace
