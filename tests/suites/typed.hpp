// The sessions that a person types at a terminal and at the page alike: how their screens are
// written, and the table of typed sessions that both run. Where the Windows program's console
// and a terminal differ, a row has a screen for each.
#pragma once

#include "platforms/wine.hpp"
#include "sessions/page.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sessions {

using namespace harness;

inline const std::string x49(49, 'x');
inline const std::string y49(49, 'y');
inline const std::string x60(60, 'x');

// The rows that these lines take on the screen, each line wrapped at the last column. A line
// may be given with its line end, as the program writes it.
inline Rows lines(std::initializer_list<std::string_view> texts) {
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
inline Rows continued(Rows rows, const Rows& more) {
    rows.pop_back();
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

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

// How a session looks at the end of typing: ended with a status, or still waiting.
struct Outcome {
    Rows screen;
    std::optional<int> status; // none: the program still waits
};
inline Outcome waits(Rows screen) {
    return {std::move(screen), std::nullopt};
}
inline Outcome ends(Rows screen, int status = 0) {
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

inline const Typing typings[] = {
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
    // Backspace takes back what a key echoed, all of it: the ^[ of an arrow key's Esc, a
    // letter of two bytes or of four; at an empty line it does nothing.
    {"BackspacesOverAnArrowKey",
     {"Smith\x1b[D\x7f\x7f\x7f\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""})),
     {},
     "a Windows console moves the cursor for an arrow key"},
    {"BackspaceAtAnEmptyLine",
     {"\x7f\x7fSmith\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}))},
    {"BackspaceOverAnAccentedLetter",
     {"Zo\xc3\xab\x7f\r", "Zo\r"},
     waits(lines({firstPrompt + "Zo", secondPrompt + "Zo", heading, sameName, ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    {"BackspaceOverALetterBeyondTheBmp",
     {"A\xf0\x9d\x90\x80\x7f"
      "B\r",
      "Adams\r"},
     waits(lines({firstPrompt + "AB", secondPrompt + "Adams", heading, "AB", "Adams", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    // Emoji, beyond the BMP and two columns wide: each arrives once, and Backspace takes back
    // a whole one.
    {"EmojiAfterASpace",
     {"Zo \xf0\x9f\x98\x80x\r", "ab \xf0\x9f\x98\x80\xf0\x9f\x98\x80\r"},
     waits(lines({firstPrompt + "Zo \xf0\x9f\x98\x80x",
                  secondPrompt + "ab \xf0\x9f\x98\x80\xf0\x9f\x98\x80", heading,
                  "Zo \xf0\x9f\x98\x80x", "ab \xf0\x9f\x98\x80\xf0\x9f\x98\x80", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    {"BackspaceOverAnEmoji",
     {"Zo\xc3\xab \xf0\x9f\x98\x80\x7fx\r", "Adams\r"},
     waits(lines({firstPrompt + "Zo\xc3\xab x", secondPrompt + "Adams", heading, "Adams",
                  "Zo\xc3\xab x", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    // Ctrl-U erases the line typed so far, Ctrl-W its last word.
    {"CtrlUErasesTheLine",
     {"Smith, Jo\x15Lee\r", "Adams\r"},
     waits(lines({firstPrompt + "Lee", secondPrompt + "Adams", heading, "Adams", "Lee", ""})),
     {},
     "a Windows console takes Ctrl-U for a byte of the name"},
    {"CtrlWErasesAWord",
     {"Smith, Jo\x17John\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "Adams", heading, "Adams",
                  "Smith, John", ""})),
     {},
     "a Windows console takes Ctrl-W for a byte of the name"},
    // Ctrl-W judges a character by its first byte, with the kernel's Latin-1 table: every
    // character beyond ASCII is a letter (ü, ë, €) but those that begin with 0xD7 (א).
    {"CtrlWErasesAWordBeyondAscii",
     {"Hans M\xc3\xbcller\x17X\r", "ab \xc3\xablm\x17Y\r"},
     waits(lines({firstPrompt + "Hans X", secondPrompt + "ab Y", heading, "Hans X", "ab Y", ""})),
     {},
     "a Windows console takes Ctrl-W for a byte of the name"},
    {"CtrlWJudgesACharacterByItsFirstByte",
     {"ab \xe2\x82\xacpq\x17X\r", "a \xd7\x90\x17Y\r"},
     waits(lines({firstPrompt + "ab X", secondPrompt + "Y", heading, "Y", "ab X", ""})),
     {},
     "a Windows console takes Ctrl-W for a byte of the name"},
    // A tab is echoed, and written back, as the terminal's tab: to the next stop of eight.
    {"TabInAName",
     {"Ab\tc\r", "Adams\r"},
     waits(
         lines({firstPrompt + "Ab  c", secondPrompt + "Adams", heading, "Ab      c", "Adams", ""})),
     {},
     "a Windows console echoes a tab in its own way"},
    // Ctrl-Z drops the line typed so far, and with no shell to stop the program for (its
    // process group is orphaned), the program goes on.
    {"CtrlZDropsTheLine",
     {"ab\x1aSmith\r", "Adams\r"},
     waits(
         lines({firstPrompt + "ab^ZSmith", secondPrompt + "Adams", heading, "Adams", "Smith", ""})),
     {},
     "at a Windows console Ctrl-Z is the end of input"},
    // Ctrl-C: a terminal's SIGINT ends the program; Wine's console ends it with status 0.
    // At a Windows console Ctrl-C ends the program with STATUS_CONTROL_C_EXIT; Wine 8 ends it
    // with 0 instead (asWineEndsIt).
    {"CtrlC",
     {"ab\x03"},
     ends(lines({firstPrompt + "ab^C"}), interrupted),
     {{Platform::windows, ends(lines({firstPrompt + "ab"}), controlCExit)}}},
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

template <class Session> void typeTheRow(const Typing& row) {
    if (platform() == Platform::windows && row.notAtAWindowsConsole != nullptr) {
        GTEST_SKIP() << row.notAtAWindowsConsole;
    }
    const Outcome outcome = expected(row.outcome, row.elsewhere);
    const std::string* prompt = &firstPrompt;
    Session person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    for (const auto& answer : row.answers) {
        person.answer(*prompt, answer);
        prompt = &secondPrompt;
    }
    if (outcome.status) {
        EXPECT_TRUE(person.endsShowing(outcome.screen, asWineEndsIt(*outcome.status)));
    } else {
        EXPECT_TRUE(person.waitsShowing(outcome.screen));
    }
}

} // namespace sessions
