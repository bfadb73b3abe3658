// A person at the page that runs the WebAssembly module at a terminal in a browser, where one
// is under test: the typed sessions of a terminal, and what only a page has.

#include "suites/typed.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace sessions;

class Page : public OnThePage<> {};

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

class TypedOnThePage : public OnThePage<testing::TestWithParam<Typing>> {};

TEST_P(TypedOnThePage, ShowsTheScreen) {
    typeTheRow<PageSession>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedOnThePage, testing::ValuesIn(typings), byName);

// What only a page has.
TEST_F(Page, ServesTheKeyboardAndAScreenReader) {
    PageSession person;
    EXPECT_TRUE(person.servesTheKeyboardAndAScreenReader());
}

// A screen reader hears each prompt, what namesort writes back and how the run ended, as the
// page opens, with no switch to find first; a word erased is heard as what is left of the line.
TEST_F(Page, AScreenReaderHearsTheRun) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    EXPECT_EQ(person.heard().log, "Enter a name (last, first):");
    person.type("Smith, Jo");
    person.chord("Control+Backspace");
    EXPECT_EQ(person.heard().status, "Smith,");
    person.type("John\r");
    person.answer(secondPrompt, "Adams\r");
    person.type("bye\r");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "Smith, John", secondPrompt + "Adams",
                                          heading, "Adams", "Smith, John", "bye", ""})));
    EXPECT_EQ(person.heard().log, "Enter a name (last, first):\n"
                                  "Enter another name (last, first):\n" +
                                      heading.substr(0, heading.size() - 1) +
                                      "\nAdams\nSmith, John\n"
                                      "[namesort finished (status 0)]\n"
                                      "[Press Enter to run it again]");
}

// With the terminal's screen-reader mode on, the terminal speaks what is written itself (the
// page's log is silent): a word erased is not read out as blanks, as the terminal's live region
// holds them, with what is written next.
TEST_F(Page, TheScreenReaderModeSpeaksNoBlanksForAnErasedWord) {
    PageSession person;
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    person.answer(firstPrompt, "Smith, Jo");
    person.chord("Control+Backspace");
    EXPECT_EQ(person.heard().status, "Smith,");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith,", secondPrompt})));
    const std::string live = person.heard(secondPrompt).live;
    EXPECT_EQ(live.find("  "), std::string::npos) << "the terminal reads out " << live;
}

// A browser that keeps a form's state through a reload (Firefox) would keep the switch on: the
// terminal's mode must follow it, or the switch not be kept.
TEST_F(Page, TheScreenReaderSwitchAndModeAgreeAfterAReload) {
    PageSession person;
    person.answer(firstPrompt, "\x04");
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    EXPECT_TRUE(person.reloadsAgreeing());
}

// A reader's settings: the page's text follows the browser's default size, and in forced
// colours (where the system's colours replace the page's) the cursor still shows.
TEST_F(Page, FollowsAReadersFontSizeAndForcedColours) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    const PageSession::Settings seen = person.withAReadersSettings();
    if (!seen.cannot.empty()) {
        GTEST_SKIP() << seen.cannot;
    }
    EXPECT_EQ(seen.text, "32px") << "the page's text at a default size of 32 pixels";
    EXPECT_NE(seen.cursor, seen.ground) << "the cursor in forced colours";
}

// By Tab alone, one Tab leads out of the terminal and one back, once there is something to
// scroll back to too (the terminal's scrolling box takes no keys, and no Tab stops there); and
// each control that Tab reaches shows a focus ring that stands out from the page, at 3:1 at
// least.
TEST_F(Page, TabReachesEachControlAndShowsWhere) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    // More lines than the terminal's 24 rows.
    constexpr int blockLines = 30;
    std::string block;
    for (int line = 0; line < blockLines; ++line) {
        block += "line\r";
    }
    person.paste(block);
    const PageSession::Tabs reached = person.tabs();
    EXPECT_EQ(reached.back, "screen-reader") << "Shift-Tab from the terminal";
    EXPECT_EQ(reached.again, "terminal") << "Tab from the screen-reader switch";
    EXPECT_EQ(reached.forward, "end-input,interrupt,summary") << "each Tab from the terminal";
    EXPECT_GE(reached.ring, 3.0) << "the faintest focus ring's contrast with the page";
}

// While the terminal's screen-reader mode is on, it takes what is typed, but not text that
// arrives with no key pressed.
TEST_F(Page, ScreenReaderModeRefusesTextWithoutAKeyPress) {
    PageSession person;
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    person.answer(firstPrompt, "Smith");
    if (const auto cannot = person.cannotInsert(", John")) {
        GTEST_SKIP() << *cannot;
    }
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith", secondPrompt})));
}

// At a phone's width and height (667), the page fits: no scrolling sideways or down, and a row
// holds the second prompt and an answer of 16 characters (and so the heading, the longest line
// namesort writes), on phones from 360 pixels wide: 360 and 412 are common Android widths.
class PhoneWidth : public OnThePage<testing::TestWithParam<std::size_t>> {};

TEST_P(PhoneWidth, FitsThePage) {
    PageSession person;
    const std::size_t phone = GetParam();
    const PageSession::Fit fit = person.fitAt(phone);
    if (fit.narrowest != 0) {
        GTEST_SKIP() << browserUnderTest() << "'s window cannot be made narrower than "
                     << fit.narrowest << " pixels";
    }
    constexpr std::size_t answer = 16;
    EXPECT_LE(fit.width, phone);
    EXPECT_GE(fit.columns, secondPrompt.size() + answer);
    EXPECT_TRUE(fit.fitsHeight);
}

// A phone's on-screen keyboard takes half its screen or more: what it leaves shows the
// terminal and both of its keys, each tall enough to tap, the person still at the prompt. (A
// window of that size, in every engine: a phone's emulation is Chromium's alone.)
struct Keyboard : Named {
    std::size_t width;
    std::size_t height; // what the keyboard leaves
};

const Keyboard keyboards[] = {
    {"PortraitHalf", 375, 334},
    {"SmallPortrait", 320, 284},
    {"Landscape", 667, 188},
};

class PhoneKeyboard : public OnThePage<testing::TestWithParam<Keyboard>> {};

TEST_P(PhoneKeyboard, LeavesTheKeysInSight) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.answer(firstPrompt, "Smith, John\r");
    const Keyboard& row = GetParam();
    const PageSession::Sight sight = person.aboveAKeyboard(row.width, row.height);
    if (!sight.cannot.empty()) {
        GTEST_SKIP() << browserUnderTest() << "'s window cannot be made " << row.width << " by "
                     << row.height << " pixels: " << sight.cannot;
    }
    constexpr long fingertip = 44;
    EXPECT_GE(sight.terminalTop, 0);
    EXPECT_LE(sight.keysBottom, sight.visible);
    EXPECT_GE(sight.shortestKey, fingertip);
    person.backToItsScreen();
    person.type("Doe, Jane\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt + "Doe, Jane",
                                           heading, "Doe, Jane", "Smith, John", ""})));
}

INSTANTIATE_TEST_SUITE_P(Phone, PhoneKeyboard, testing::ValuesIn(keyboards), byName);

// The line being typed stays drawn right as the window changes size under it, and so does
// what namesort wrote before it: narrower and wider again, or a phone turned from landscape to
// portrait; the terminal then comes back to the session's screen.
struct Resizing : Named {
    std::vector<std::size_t> widths;
    std::string before; // typed at the second prompt before the window changes
    std::string after;  // and after it
};

const Resizing resizings[] = {
    {"NarrowerThenWider", {300, 1024}, "Doe, Ja", "ne"},
    {"APhoneTurned", {667, 375}, "Pemberton-Smyth, Alexan", "dra"},
};

class WindowResized : public OnThePage<testing::TestWithParam<Resizing>> {};

TEST_P(WindowResized, KeepsTheLineBeingTyped) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    const Resizing& row = GetParam();
    person.answer(firstPrompt, "Smith, John\r");
    person.answer(secondPrompt, row.before);
    for (const std::size_t width : row.widths) {
        if (const auto fit = person.fitAt(width); fit.narrowest != 0) {
            GTEST_SKIP() << browserUnderTest() << "'s window cannot be made narrower than "
                         << fit.narrowest << " pixels";
        }
    }
    person.backToItsScreen();
    person.type(row.after + "\r");
    const std::string name = row.before + row.after;
    EXPECT_TRUE(person.waitsShowing(lines(
        {firstPrompt + "Smith, John", secondPrompt + name, heading, name, "Smith, John", ""})));
}

INSTANTIATE_TEST_SUITE_P(Page, WindowResized, testing::ValuesIn(resizings), byName);

INSTANTIATE_TEST_SUITE_P(Page, PhoneWidth, testing::Values<std::size_t>(360, 375, 412),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                             return "Pixels" + std::to_string(row.param);
                         });

// The keys below the terminal send what Ctrl-D and Ctrl-C send, clicked at a desktop or tapped
// on a phone.
struct OnScreenKey : Named {
    Device device;
    std::string typed; // ahead of the key
    std::string label;
    Outcome outcome;
};

const std::string endInput = "End input (Ctrl-D)";
const std::string interrupt = "Interrupt (Ctrl-C)";
const OnScreenKey onScreenKeys[] = {
    {"EndInputClicked", Device::desktop, "", endInput, ends(lines({asked, sameName, ""}))},
    {"EndInputClickedInALine", Device::desktop, "Smith", endInput,
     waits(lines({firstPrompt + "Smith"}))},
    {"InterruptClicked", Device::desktop, "ab", interrupt,
     ends(lines({firstPrompt + "ab^C"}), interrupted)},
    {"EndInputTapped", Device::phone, "", endInput, ends(lines({asked, sameName, ""}))},
    {"InterruptTapped", Device::phone, "ab", interrupt,
     ends(lines({firstPrompt + "ab^C"}), interrupted)},
};

class OnScreenKeys : public OnThePage<testing::TestWithParam<OnScreenKey>> {};

TEST_P(OnScreenKeys, SendWhatTheKeysSend) {
    const OnScreenKey& row = GetParam();
    if (row.device == Device::phone && !noPhoneHere().empty()) {
        GTEST_SKIP() << noPhoneHere();
    }
    PageSession person(row.device);
    person.answer(firstPrompt, row.typed);
    // The focus stays in the terminal, and a phone's keyboard with it.
    EXPECT_EQ(person.press(row.label), "ok");
    if (row.outcome.status) {
        EXPECT_TRUE(person.endsShowing(row.outcome.screen, *row.outcome.status));
    } else {
        EXPECT_TRUE(person.waitsShowing(row.outcome.screen));
    }
}

INSTANTIATE_TEST_SUITE_P(Page, OnScreenKeys, testing::ValuesIn(onScreenKeys), byName);

// On a phone, a tap gives the terminal the focus (and so the phone's keyboard), and what that
// keyboard composes arrives as the person meant it.
class Phone : public OnAPhone {};

TEST_F(Phone, ATapFocusesTheTerminal) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.tapFocusesTheTerminal());
}

TEST_F(Phone, ComposedWordsArriveAsTyped) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.compose("Smith, John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

// A phone's keyboard composes its text: the screen-reader mode takes it all the same.
TEST_F(Phone, ComposedWordsArriveWithTheScreenReaderModeOn) {
    PageSession person(Device::phone);
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    person.answer(firstPrompt, "");
    person.compose("Smith, John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

TEST_F(Phone, AWordCorrectedAsItIsComposedArrivesCorrected) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.composeCorrected("Smiht", "Smith");
    person.compose(", John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

// Runs that end, each followed by Enter, which starts a new run at its first prompt; what was
// typed ahead of a run's end is that run's, so the next one starts from nothing. Each row is a
// test of the suite Page, named as the row.
struct EndedRun {
    const char* name;
    std::string keys;
    bool pasted;         // all at once, as from the clipboard, or key by key
    Rows ended;          // the screen as the run ends with 0
    std::string after{}; // keys typed once it has ended, before the Enter: they start nothing
    std::string next{};  // the new run's names, each typed at its prompt, and the report
    Rows nextReport{};
};

const EndedRun endedRuns[] = {
    {"EnterStartsANewRun", "\x04", false, lines({asked, sameName, ""})},
    {"OnlyEnterStartsANewRun", "\x04", false, lines({asked, sameName, ""}), "x \x04\x7f"},
    {"TypeAheadOfAnEndedRunIsNotTheNextOnes", "Smith\rAdams\rbye\rJones\r", true,
     lines({firstPrompt + "Smith", "Adams", "bye", "Jones", secondPrompt + heading, "Adams",
            "Smith", ""})},
    // A line begun ahead of the end is not the start of the next run's first name.
    {"ALineBegunAheadOfAnEndedRunIsNotTheNextOnes", "Smith\rAdams\rbye\rJon", true,
     lines({firstPrompt + "Smith", "Adams", "bye", "Jon" + secondPrompt + heading, "Adams", "Smith",
            ""}),
     "", "Lee\rAdams\r",
     lines({firstPrompt + "Lee", secondPrompt + "Adams", heading, "Adams", "Lee", ""})},
};

// Keys that start nothing once a run has ended showing `ended`, then the Enter that starts the
// next run: that run shows none of them. The screen then.
Rows startTheNextRun(PageSession& person, const Rows& ended, const std::string& keys = "") {
    person.type(keys + "\r");
    Rows after = endLines(0);
    after.push_back(firstPrompt);
    Rows started = continued(ended, after);
    EXPECT_TRUE(person.waitsShowing(started));
    return started;
}

class AnEndedRun : public Page {
public:
    explicit AnEndedRun(const EndedRun& row) : row_(row) {}
    void TestBody() override {
        PageSession person;
        EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
        // A tab closed in a run would lose it: the browser asks first, and only then.
        EXPECT_TRUE(person.asksBeforeClosing()) << "in a run";
        end(person);
        EXPECT_FALSE(person.asksBeforeClosing()) << "once the run has ended";
        const Rows started = startTheNextRun(person, row_.ended, row_.after);
        EXPECT_TRUE(person.asksBeforeClosing()) << "in the next run";
        if (!row_.next.empty()) {
            const std::size_t second = row_.next.find('\r') + 1;
            person.answer(firstPrompt, row_.next.substr(0, second));
            person.answer(secondPrompt, row_.next.substr(second));
            EXPECT_TRUE(person.waitsShowing(continued(started, row_.nextReport)));
        }
    }

private:
    void end(PageSession& person) const {
        if (row_.pasted) {
            person.paste(row_.keys);
        } else {
            person.type(row_.keys);
        }
        EXPECT_TRUE(person.endsShowing(row_.ended));
    }

    const EndedRun& row_;
};

[[maybe_unused]] const bool endedRunsRegistered = [] {
    for (const auto& row : endedRuns) {
        testing::RegisterTest(
            "Page", row.name, nullptr, nullptr, __FILE__, __LINE__, [&row]() -> Page* {
                // gtest owns the test it is handed.
                return new AnEndedRun(row); // NOLINT(cppcoreguidelines-owning-memory)
            });
    }
    return true;
}();

// A Ctrl-C that comes with the line before it, in one paste, still ends the run, and what was
// not read yet goes with it, as at a terminal.
TEST_F(Page, CtrlCPastedAfterALineEndsTheRun) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith\r\x03");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "Smith", "^C"}), interrupted));
}

// Word erase on the keys that a browser's text fields take for it, which the browser leaves to
// the page (Ctrl-W may close the tab instead).
class WordErase : public OnThePage<testing::TestWithParam<const char*>> {};

TEST_P(WordErase, ErasesTheLastWord) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("Smith, Jo");
    person.chord(GetParam());
    person.type("John\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

INSTANTIATE_TEST_SUITE_P(Page, WordErase, testing::Values("Control+Backspace", "Alt+Backspace"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             std::string name = row.param;
                             std::erase(name, '+');
                             return name;
                         });

// Keys that the browser keeps for itself, pressed as a person presses them: X events to a
// browser shown on a screen.
class PageOnAScreen : public OnAScreen {};

// Ctrl-W, out of a terminal's habit, would close the tab: the page has the browser ask first,
// and the run goes on.
TEST_F(PageOnAScreen, CtrlWLosesNoRun) {
    PageSession person(Device::screen);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    // Typed at the screen too: a browser asks before a tab closes only once a person has used
    // the page.
    person.xKeys("S m i t h");
    person.xKeys("ctrl+w");
    EXPECT_EQ(person.dialog(), "dialog beforeunload");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith", secondPrompt})));
}

// Paste, copy and word erase as in every page, in one session: Ctrl+V pastes, Ctrl+Backspace
// erases a word, Ctrl+Shift+V pastes lines and all, Ctrl+C copies what is selected (and the run
// goes on), and Shift+Insert pastes it.
TEST_F(PageOnAScreen, CopiesAndPastesAsEveryPageDoes) {
    PageSession person(Device::screen);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.setClipboard("Smith, Jo");
    person.xKeys("ctrl+v ctrl+BackSpace");
    person.type("John\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
    person.setClipboard("Adams, Ann\n");
    person.xKeys("ctrl+shift+v");
    const Rows report = lines({firstPrompt + "Smith, John", secondPrompt + "Adams, Ann", heading,
                               "Adams, Ann", "Smith, John", ""});
    EXPECT_TRUE(person.waitsShowing(report));
    const std::string name = "Adams, Ann";
    person.setClipboard("-");
    person.select(3, 0, name.size());
    person.xKeys("ctrl+c");
    EXPECT_EQ(person.copied(), name);
    EXPECT_TRUE(person.waitsShowing(report));
    person.xKeys("shift+Insert Return");
    EXPECT_TRUE(person.endsShowing(continued(report, lines({name, ""}))));
}

// With nothing selected, Ctrl+C interrupts the run, as in a terminal window on the desktop.
TEST_F(PageOnAScreen, CtrlCWithoutASelectionInterrupts) {
    PageSession person(Device::screen);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("ab");
    person.xKeys("ctrl+c");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "ab^C"}), interrupted));
}

// No accessibility violations, at each stage of a session: at the first prompt, after a run,
// with the licences open and with the screen-reader mode on; and on a phone.
TEST_F(Page, HasNoAccessibilityViolations) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    EXPECT_EQ(person.accessibilityViolations(), "") << "at the first prompt";
    person.type("\x04");
    EXPECT_TRUE(person.endsShowing(lines({asked, sameName, ""})));
    EXPECT_EQ(person.accessibilityViolations(), "") << "after a run";
    person.openLicences();
    EXPECT_EQ(person.accessibilityViolations(), "") << "with the licences open";
    EXPECT_TRUE(person.turnsTheScreenReaderModeOn());
    EXPECT_EQ(person.accessibilityViolations(), "") << "with the screen-reader mode on";
}

// The page and its terminal are dark or light as the system asks, when it changes and as the
// page opens, and as readable in light.
TEST_F(Page, FollowsTheSystemsColourScheme) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    // Ended, so that the page opens again without asking first.
    person.type("\x04");
    EXPECT_TRUE(person.endsShowing(lines({asked, sameName, ""})));
    const std::string answer = person.changeSchemes();
    if (answer.starts_with("cannot ")) {
        GTEST_SKIP() << answer.substr(std::string_view("cannot ").size());
    }
    const std::string dark = "rgb(16,16,16) rgb(0,0,0)";
    const std::string light = "rgb(255,255,255) rgb(255,255,255)";
    EXPECT_EQ(answer, "schemes dark " + dark + ", light " + light + ", opened so " + light);
    EXPECT_EQ(person.accessibilityViolations(), "");
}

TEST_F(Phone, HasNoAccessibilityViolations) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    EXPECT_EQ(person.accessibilityViolations(), "");
}

// Nothing on the page moves as it starts: the terminal's room is there before it appears.
TEST_F(Page, DoesNotShiftAsItStarts) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    const std::string shifted = person.layoutShift();
    if (shifted.starts_with("cannot ")) {
        GTEST_SKIP() << shifted.substr(std::string_view("cannot ").size());
    }
    EXPECT_EQ(shifted, "shifted 0");
}

// Every control that a finger taps is at least 44 pixels tall.
TEST_F(Phone, EveryControlIsBigEnoughToTap) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    const PageSession::Target smallest = person.smallestTarget();
    constexpr std::size_t fingertip = 44;
    EXPECT_GE(smallest.height, fingertip) << smallest.name;
}

// namesort writes a name back as it is, and a name can hold what a terminal takes for a link
// (OSC 8): the link, followed, does nothing.
TEST_F(Page, ALinkInANameGoesNowhere) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    const std::string link = "\x1b]8;;https://example.invalid/\x1b\\Adams\x1b]8;;\x1b\\";
    person.paste(link + "\rSmith\r");
    // The link's echo shows its Escapes; namesort writes it back as it is, a link on "Adams".
    const std::string echoed = "^[]8;;https://example.invalid/^[\\Adams^[]8;;^[\\";
    EXPECT_TRUE(person.waitsShowing(
        lines({firstPrompt + echoed, "Smith", secondPrompt + heading, "Adams", "Smith", ""})));
    EXPECT_TRUE(person.tapAtCellDoesNothing(3, 1));
}

// namesort writes a name back as it is, and a name can hold what sets a terminal's modes or
// asks the terminal about itself. The terminal answers nothing (an answer would be typed into
// the closing word), and the next run starts with the terminal as it first was: its paste
// arrives as pasted, not bracketed.
TEST_F(Page, ANameLeavesTheTerminalAsItFoundIt) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith\x1b[?2004h\x1b[6n\x1b[c\rAdams\r");
    const Rows report = lines({firstPrompt + "Smith^[[?2004h^[[6n^[[c", "Adams",
                               secondPrompt + heading, "Adams", "Smith", ""});
    EXPECT_TRUE(person.waitsShowing(report));
    person.type("bye\r");
    const Rows ended = continued(report, lines({"bye", ""}));
    EXPECT_TRUE(person.endsShowing(ended));
    const Rows started = startTheNextRun(person, ended);
    person.paste("Lee\r");
    EXPECT_TRUE(
        person.waitsShowing(continued(started, lines({firstPrompt + "Lee", secondPrompt}))));
}

// A Ctrl-Z that comes with the line before it drops that line, not yet read, as a terminal
// flushes its input with a signal: the run goes on at its first prompt.
TEST_F(Page, CtrlZPastedAfterALineDropsIt) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith\r\x1a");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith", "^Z"})));
    person.type("Adams\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith", "^ZAdams", secondPrompt})));
}

// The line that ends a run starts a row of its own, after what was typed at the closing pause.
TEST_F(Page, CtrlCAtTheClosingPause) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.answer(firstPrompt, "Smith\r");
    person.answer(secondPrompt, "Adams\r");
    const Rows report =
        lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""});
    EXPECT_TRUE(person.waitsShowing(report));
    person.type("ab\x03");
    EXPECT_TRUE(person.endsShowing(continued(report, lines({"ab^C"})), interrupted));
}

// Ctrl-\ ends the run as SIGQUIT ends a program at a Linux terminal. (No row of the table for
// it: under qemu, the emulator writes a line of its own on the terminal for a signal that dumps
// core.)
TEST_F(Page, CtrlBackslashQuits) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("ab\x1c");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "ab^\\"}), quitted));
}

// The page's policy runs only the page's own scripts, each known by its hash.
TEST_F(Page, RefusesAScriptThatIsNotItsOwn) {
    PageSession person;
    EXPECT_FALSE(person.runsAnInlineScript());
}

// A copy of the page, altered: what `alter` makes of its text. It is removed when this goes.
class AlteredPage {
public:
    explicit AlteredPage(const std::function<void(std::string&)>& alter) {
        std::ifstream in(pageUnderTest(), std::ios::binary);
        std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        alter(page);
        std::ofstream(path_, std::ios::binary) << page;
    }
    AlteredPage(const AlteredPage&) = delete;
    AlteredPage(AlteredPage&&) = delete;
    AlteredPage& operator=(const AlteredPage&) = delete;
    AlteredPage& operator=(AlteredPage&&) = delete;
    ~AlteredPage() { (void)std::remove(path_.c_str()); }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_ = [] {
        std::string path = testing::TempDir() + "namesort-altered-page-XXXXXX.html";
        const int fd = ::mkstemps(path.data(), static_cast<int>(std::string_view(".html").size()));
        if (fd < 0) {
            throw std::runtime_error("mkstemps " + path);
        }
        ::close(fd);
        return path;
    }();
};

// `text` put into `page` after `mark`, or a throw where the page has no such mark.
void putAfter(std::string& page, std::string_view mark, std::string_view text) {
    const std::size_t at = page.find(mark);
    if (at == std::string::npos) {
        throw std::runtime_error(pageUnderTest() + " holds no " + std::string(mark));
    }
    page.insert(at + mark.size(), text);
}

std::string pageText() {
    std::ifstream in(pageUnderTest(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the page holds its module's text (base64): its offset and length.
std::pair<std::size_t, std::size_t> moduleIn(const std::string& page) {
    const std::string opening = R"(<script type="application/wasm" id="namesort-module">)";
    const std::size_t start = page.find(opening);
    if (start == std::string::npos) {
        throw std::runtime_error(pageUnderTest() + " holds no module");
    }
    const std::size_t from = start + opening.size();
    return {from, page.find("</script>", from) - from};
}

// A copy of the page whose module is not one, as a corrupted download would be: it inflates
// to nothing (AwA= is an empty deflated stream), which is no module.
TEST_F(Page, SaysWhyItCannotRunNamesort) {
    const AlteredPage broken([](std::string& page) {
        const auto [from, length] = moduleIn(page);
        page.replace(from, length, "AwA=");
    });
    PageSession person(Device::desktop, broken.path());
    EXPECT_TRUE(person.failsSaying("CompileError"));
}

// The module is most of the page, and the page holds it deflated: stored as it is, it makes
// the page a third larger, which no session shows. Deflated, it is about a quarter of the
// module that ships alone.
TEST_F(Page, HoldsItsModuleDeflated) {
    const std::string page = pageText();
    constexpr std::size_t base64Bytes = 3;
    constexpr std::size_t base64Characters = 4;
    const std::size_t held = moduleIn(page).second / base64Characters * base64Bytes;
    const auto module = static_cast<std::size_t>(std::filesystem::file_size(programUnderTest()));
    EXPECT_LT(held, module / 2) << "the page holds " << held << " bytes of module, where the "
                                << "module alone is " << module << " bytes: it is not deflated";
}

// What the page holds as text is text: each licence and notice with its < and > escaped (an
// address in <> would otherwise vanish from what a person reads), no script with a "<!--"
// that could make the parser take the page's own "</script>" for another's, and no source
// map's comment, which would point a browser's tools at a file that is not there.
TEST_F(Page, HoldsItsTextsAsText) {
    const std::string page = pageText();
    for (std::size_t at = page.find("<pre>"); at != std::string::npos;
         at = page.find("<pre>", at + 1)) {
        const std::size_t from = at + std::string_view("<pre>").size();
        const std::string_view text =
            std::string_view(page).substr(from, page.find("</pre>", from) - from);
        EXPECT_EQ(text.find('<'), std::string_view::npos)
            << "a licence holds an unescaped <: " << text.substr(0, text.find('\n'));
    }
    for (std::size_t at = page.find("<script"); at != std::string::npos;
         at = page.find("<script", at + 1)) {
        const std::size_t from = page.find('>', at) + 1;
        const std::string script = page.substr(from, page.find("</script>", from) - from);
        EXPECT_EQ(script.find("<!--"), std::string::npos) << "a script holds <!--";
    }
    EXPECT_EQ(page.find("sourceMappingURL"), std::string::npos)
        << "the page holds a source map's comment";
}

// The harness's own check: a page that asks for anything from anywhere (here a fetch from the
// network as it starts, which its policy refuses) fails every look at it, though its screen is
// right.
TEST_F(Page, AnyRequestFailsTheLook) {
    const AlteredPage asking([](std::string& page) {
        // A script of its own runs (its policy lets any run), and asks the network as it starts;
        // the policy refuses that, which is a request all the same.
        const std::string scripts = "script-src ";
        const std::size_t from = page.find(scripts);
        if (from == std::string::npos) {
            throw std::runtime_error(pageUnderTest() + " has no policy for its scripts");
        }
        page.replace(from, page.find(';', from) - from,
                     "script-src 'unsafe-inline' 'wasm-unsafe-eval'");
        putAfter(page, "<main>",
                 "<script>fetch('https://example.invalid/').catch(() => {});</script>");
    });
    PageSession person(Device::desktop, asking.path());
    if (!person.watchedFromTheStart()) {
        GTEST_SKIP() << browserUnderTest() << "'s page is watched only once it has loaded, and "
                     << "this one asks before";
    }
    const testing::AssertionResult seen = person.waitsShowing(lines({firstPrompt}));
    EXPECT_FALSE(seen);
    EXPECT_NE(std::string_view(seen.message()).find("requests"), std::string_view::npos)
        << seen.message();
}

} // namespace
