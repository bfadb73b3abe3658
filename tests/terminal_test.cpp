// A person at a terminal: what they type and the screen they see. The Windows program meets a
// Windows console there (Wine's, drawn on the same terminal), which echoes and edits the line
// itself; where the two differ, a row has a screen for each. The same sessions are typed into
// the page that runs the WebAssembly module at a terminal in a browser, where one is under test.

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
Rows continued(Rows rows, const Rows& more) {
    rows.pop_back();
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

class Page : public OnThePage<> {};

template <class Session> void typeTwoNamesAndAWord() {
    Session person;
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
    EXPECT_TRUE(person.waitsShowing(continued(report, lines({"", "", "bye "}))));
    person.type("\r");
    EXPECT_TRUE(person.endsShowing(continued(report, lines({"", "", "bye", ""}))));
}

TEST(Terminal, PersonTypesTwoNamesAndAWord) {
    typeTwoNamesAndAWord<TerminalSession>();
}

TEST_F(Page, PersonTypesTwoNamesAndAWord) {
    typeTwoNamesAndAWord<PageSession>();
}

// A person who does not wait: the keys are there before the program reads them. The page
// echoes a whole paste before namesort reads any of it. (At a Linux terminal the echo of the
// later lines and namesort's prompts interleave as the two happen to run; a Windows console
// echoes each line only as it is read.)
TEST_F(Page, PastedAheadOfThePrompts) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith, John\rAdams, Ann\rbye\r");
    EXPECT_TRUE(person.endsShowing(lines({
        firstPrompt + "Smith, John",
        "Adams, Ann",
        "bye",
        secondPrompt + heading,
        "Adams, Ann",
        "Smith, John",
        "",
    })));
}

// How a session looks at the end of typing: ended with a status, or still waiting.
struct Outcome {
    Rows screen;
    std::optional<int> status; // none: the program still waits
};
Outcome waits(Rows screen) {
    return {std::move(screen), std::nullopt};
}
Outcome ends(Rows screen, int status = 0) {
    return {std::move(screen), status};
}

// Each answer is typed once its prompt is on the screen. A row that a Windows console cannot
// show says why.
struct Typing : Named {
    std::vector<std::string> answers;
    Outcome outcome;
    Unlike<Outcome> elsewhere = {};
    const char* notAtAWindowsConsole = nullptr;
};

const Typing typings[] = {
    {"NamesInOrder",
     {"Adams, Ann\r", "Smith, John\r"},
     waits(lines({firstPrompt + "Adams, Ann", secondPrompt + "Smith, John", heading, "Adams, Ann",
                  "Smith, John", ""}))},
    {"SameNameTwice",
     {"Smith, John\r", "Smith, John\r"},
     waits(lines(
         {firstPrompt + "Smith, John", secondPrompt + "Smith, John", heading, sameName, ""}))},
    {"FortyNineCharactersAtEachPrompt",
     {x49 + "\r", y49 + "\r"},
     waits(lines({firstPrompt + x49, secondPrompt + y49, heading, x49, y49, ""}))},
    {"SixtyCharactersAtTheFirstPrompt",
     {x60 + "\r"},
     ends(lines({firstPrompt + x60, secondPrompt + heading, "", x49, ""}))},
    {"SixtyCharactersAtTheSecondPrompt",
     {"young\r", x60 + "\r"},
     ends(lines({firstPrompt + "young", secondPrompt + x60, heading, x49, "young", ""}))},
    // Letters from 0x80 up come after every ASCII one.
    {"AccentedNameAfterAscii",
     {"\xc3\x89mile\r", "Zola\r"},
     waits(lines({firstPrompt + "\xc3\x89mile", secondPrompt + "Zola", heading, "Zola",
                  "\xc3\x89mile", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    {"BackspaceMendsATypo",
     {"Smiht\x7f\x7fth\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}))},
    // Ctrl-D: the end of input at a terminal; at a Windows console, a byte of the name.
    {"CtrlDAtTheFirstPrompt",
     {"\x04"},
     ends(lines({asked, sameName, ""})),
     {{Platform::windows, waits(lines({firstPrompt + "^D"}))}}},
    // In the middle of a line, Ctrl-D hands over what is typed so far, and the name goes on.
    {"CtrlDInTheMiddleOfALine",
     {"Smith\x04, John\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "Adams", heading, "Adams",
                  "Smith, John", ""})),
     {},
     "a Windows console takes Ctrl-D for a byte of the name, and writes it back as it is"},
    // Ctrl-C: a terminal's SIGINT ends the program; Wine's console ends it with status 0.
    {"CtrlC",
     {"ab\x03"},
     ends(lines({firstPrompt + "ab^C"}), interrupted),
     {{Platform::windows, ends(lines({firstPrompt + "ab"}))}}},
    // A terminal stores an arrow key's bytes in the name (and shows them as it echoes them,
    // and again as the cursor moves when the name is written back); a console edits the line.
    {"LeftArrowToInsertALetter",
     {"Smth\x1b[D\x1b[Di\r", "Adams\r"},
     waits(lines(
         {firstPrompt + "Smth^[[D^[[Di", secondPrompt + "Adams", heading, "Adams", "Smih", ""})),
     {{Platform::windows, waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading,
                                       "Adams", "Smith", ""}))}}},
    {"UpArrowForTheLastName",
     {"Smith, John\r", "\x1b[A\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "^[[A", heading, "Smith, John", ""})),
     {{Platform::windows, waits(lines({firstPrompt + "Smith, John", secondPrompt + "Smith, John",
                                       heading, sameName, ""}))}}},
};

class Typed : public testing::TestWithParam<Typing> {};

template <class Session> void typeTheRow(const Typing& row) {
    if (platform() == Platform::windows && row.notAtAWindowsConsole != nullptr) {
        GTEST_SKIP() << row.notAtAWindowsConsole;
    }
    const Outcome& outcome = expected(row.outcome, row.elsewhere);
    const std::string* prompt = &firstPrompt;
    Session person;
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

TEST_P(Typed, ShowsTheScreen) {
    typeTheRow<TerminalSession>(GetParam());
}

class TypedOnThePage : public OnThePage<testing::TestWithParam<Typing>> {};

TEST_P(TypedOnThePage, ShowsTheScreen) {
    typeTheRow<PageSession>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, testing::ValuesIn(typings), byName);
INSTANTIATE_TEST_SUITE_P(Keys, TypedOnThePage, testing::ValuesIn(typings), byName);

// What only a page has.
TEST_F(Page, ServesTheKeyboardAndAScreenReader) {
    PageSession person;
    EXPECT_TRUE(person.servesTheKeyboardAndAScreenReader());
}

// A phone's window, 375 pixels wide, shows the whole terminal without scrolling sideways.
TEST_F(Page, FitsAPhonesWidth) {
    PageSession person;
    constexpr std::size_t phone = 375;
    EXPECT_LE(person.widthAt(phone), phone);
}

TEST_F(Page, EnterStartsANewRun) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("\x04");
    const Rows ended = lines({asked, sameName, ""});
    EXPECT_TRUE(person.endsShowing(ended));
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(continued(
        ended,
        lines({"[namesort ended with status 0. Press Enter to run it again.]", firstPrompt}))));
}

} // namespace
