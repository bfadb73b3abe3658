// A person at the page that runs the WebAssembly module in a browser.
#pragma once

#include "harness/skipped.hpp"
#include "sessions/terminal.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

// For ctest's fixtures around the page's tests: "prepare" makes the profile that the sessions
// of the engine under test start from, where it has one (Firefox), and "tidy" removes it;
// skipped where no page is under test.
int browserProfile(std::string_view command);
// Runs the table web/NAME.test.js of one of the page's modules under Node, with the page's npm
// packages (an engine's headless twin, say) at hand; skipped where no page is under test.
int pageModuleTest(std::string_view name);

// The page that runs the WebAssembly module at a terminal in a browser, from
// NAMESORT_TEST_PAGE; empty when no page is under test.
const std::string& pageUnderTest();
// Where the npm packages that drive its browser are installed: NAMESORT_TEST_NODE_MODULES, or
// by default web/node_modules beside the page, as the wasi build installs them.
const std::string& pageModules();
// The browser engine that the page is tested in: NAMESORT_TEST_BROWSER (chromium, firefox or
// webkit), by default chromium.
const std::string& browserUnderTest();

// How the page says, in rows that fit a phone's terminal, that a run ended with `status`.
Rows endLines(int status);

// Where a page session happens: at a desktop's keyboard, on a phone (its viewport, touch, and
// an on-screen keyboard), or at a desktop browser shown on a screen, whose keys come as a
// person's do, as X events that the browser's own shortcuts take first.
enum class Device : std::uint8_t { desktop, phone, screen };
// Empty, or why the page cannot be tested on a phone, or on a screen, in this engine.
const std::string& noPhoneHere();
const std::string& noScreenHere();

// The fixture of a test of the page, on a base such as testing::TestWithParam<Row>: it is
// skipped where no page is under test.
template <class Base = testing::Test> class OnThePage : public Base {
protected:
    void SetUp() override {
        if (pageUnderTest().empty()) {
            GTEST_SKIP() << notTestedHere("page", NAMESORT_PAGE_PRESETS);
        }
    }
};

// The fixture of a test of the page on a phone: skipped also where the engine has no phone.
class OnAPhone : public OnThePage<> {
protected:
    void SetUp() override {
        OnThePage::SetUp();
        if (!IsSkipped() && !noPhoneHere().empty()) {
            GTEST_SKIP() << noPhoneHere();
        }
    }
};

// The fixture of a test of keys pressed at a screen: skipped also where the engine has none.
class OnAScreen : public OnThePage<> {
protected:
    void SetUp() override {
        OnThePage::SetUp();
        if (!IsSkipped() && !noScreenHere().empty()) {
            GTEST_SKIP() << noScreenHere();
        }
    }
};

// A person at the page's terminal in a browser, driven by tests/page/driver.js. It
// offers what a terminal session offers, and what only a page has; its screen is the terminal's
// at 24 rows and 80 columns. A run that ends shows a line that says how, which endsShowing()
// expects below the screen it is given; every look also checks that the page has made no
// request.
class PageSession {
public:
    static constexpr std::size_t rows = TerminalSession::rows;
    static constexpr std::size_t columns = TerminalSession::columns;

    explicit PageSession(Device device = Device::desktop,
                         const std::string& page = pageUnderTest());
    PageSession(const PageSession&) = delete;
    PageSession(PageSession&&) = delete;
    PageSession& operator=(const PageSession&) = delete;
    PageSession& operator=(PageSession&&) = delete;
    ~PageSession();

    // Keys as a terminal sends them ("\r" Enter, "\x7f" Backspace, "\x03" Ctrl-C, "\x04"
    // Ctrl-D, "\x1b[D" the left arrow), each pressed as a person presses it; it returns once
    // the page has drawn their echo.
    void type(std::string_view keys);
    // Pastes the text at once, as from the clipboard.
    void paste(std::string_view text);
    // Presses keys together that no terminal's byte names, as the page's driver names them
    // ("Control+Backspace"); it returns once the page has drawn what they echo.
    void chord(std::string_view keys);
    // On a screen: keys as X events, by xdotool's names ("ctrl+w Return"), each to the browser
    // as a person presses it; the clipboard, set, and read once the page has copied to it; a
    // selection of `length` characters from `column` of the screen's `row`, as a mouse drag
    // makes it; and the first dialog that the page opens ("dialog TYPE", or "dialog none"),
    // dismissed as a person who stays on the page dismisses it.
    void xKeys(std::string_view keys);
    void setClipboard(std::string_view text);
    std::string copied();
    void select(std::size_t row, std::size_t column, std::size_t length);
    std::string dialog();
    // Whether the page would have the browser ask before its tab closes.
    bool asksBeforeClosing();
    void answer(std::string_view prompt, std::string_view keys);
    // The screen is `screen`, and the run waits in a read.
    testing::AssertionResult waitsShowing(const Rows& screen);
    // The run ends with `status` (interrupted for Ctrl-C), the screen showing `screen` and
    // then the line that says how it ended.
    testing::AssertionResult endsShowing(const Rows& screen, int status = 0);
    // By keyboard alone: the terminal has the focus as the page opens, Shift-Tab reaches the
    // screen-reader switch, Space turns the terminal's screen-reader mode on, and Tab goes
    // back to the terminal.
    testing::AssertionResult servesTheKeyboardAndAScreenReader();
    // By Tab alone from the terminal: what Shift-Tab reaches, and Tab from there ("terminal"
    // for the terminal); what each Tab reaches until the focus leaves the page ("end-input",
    // ...); and the lowest contrast of their focus rings with the page's background, in each
    // colour scheme that the engine can ask for.
    struct Tabs {
        std::string back;
        std::string again;
        std::string forward;
        double ring = 0;
    };
    Tabs tabs();
    // What a screen reader is told: the lines of the page's log, one a line, as namesort wrote
    // them; the page's status (what is left of a line once a key erased part of it); and what
    // the terminal's own live region holds, where its screen-reader mode is on, once it holds
    // `wait` where that is not empty.
    struct Heard {
        std::string log;
        std::string status;
        std::string live;
    };
    Heard heard(std::string_view wait = "");
    // With the browser's default font size at 32 pixels and its colours forced: the size of
    // the page's text ("32px"), and the backgrounds of the terminal's cursor and of the
    // terminal (CSS colours); or, where the engine cannot be set so, why not (in `cannot`).
    struct Settings {
        std::string text;
        std::string cursor;
        std::string ground;
        std::string cannot;
    };
    Settings withAReadersSettings();
    // Reloads the page, and says whether the screen-reader switch and the terminal's mode
    // agree once it is set up again.
    testing::AssertionResult reloadsAgreeing();
    // The page cannot run namesort: the run ends as failed, and the terminal says why, from
    // `start` on.
    testing::AssertionResult failsSaying(const std::string& start);
    // Whether a script put into the page without its hash runs (the page's policy must refuse
    // it). The attempt counts as a refused request for a later look.
    bool runsAnInlineScript();
    // Text as a phone's on-screen keyboard sends it: each word composed a letter at a time
    // and then committed; then a word that the keyboard corrects before it commits it.
    void compose(std::string_view text);
    void composeCorrected(std::string_view typed, std::string_view corrected);
    // The text arrives with no key pressed, as dictation sends it; or, where the engine cannot
    // send it so, why.
    std::optional<std::string> cannotInsert(std::string_view text);
    // Turns the terminal's screen-reader mode on, by a tap or a click on its switch, and
    // goes back to the terminal; whether the mode is then on.
    bool turnsTheScreenReaderModeOn();
    // Taps (on a phone) or clicks the page's button that is labelled `label`: "ok" once the page
    // has drawn what it sends, and the terminal kept the focus all along, or what went wrong.
    std::string press(std::string_view label);
    // Taps the terminal, which had not the focus: whether it then has it.
    bool tapFocusesTheTerminal();
    // Whether the page is watched for requests from before its own scripts run (where the
    // engine can), or only from once it has loaded.
    bool watchedFromTheStart();
    // The accessibility violations that axe-core finds in the page as it is, one a line: none
    // when it is clean. And the page's licences, opened as a tap or a click on their summary.
    std::string accessibilityViolations();
    // The system asks for the dark scheme, then for the light one, and the page opens again
    // while the light one holds: the page's and the terminal's backgrounds at each step, as CSS
    // gives a colour ("schemes dark rgb(16,16,16) rgb(0,0,0), light ..., opened so ..."); or,
    // where the engine cannot ask, "cannot" and why.
    std::string changeSchemes();
    // How much the page's layout has shifted since it began to load ("shifted" and its score),
    // or, where the engine does not measure it, "cannot" and why.
    std::string layoutShift();
    // The smallest control that a finger taps: its height in CSS pixels, and its name.
    struct Target {
        std::size_t height = 0;
        std::string name;
    };
    Target smallestTarget();
    void openLicences();
    // Taps (or clicks) the screen's cell at `row` and `column`: whether the page stays as it
    // is, asking nothing, opening no window, and going nowhere.
    bool tapAtCellDoesNothing(std::size_t row, std::size_t column);

    // How the page fits a viewport `pixels` wide: its scrolling width, the terminal's columns,
    // and whether it fits the viewport's height; or, where the engine's window cannot be made
    // that narrow, the narrowest it can.
    struct Fit {
        std::size_t width = 0;
        std::size_t columns = 0;
        bool fitsHeight = false;
        std::size_t narrowest = 0;
    };
    Fit fitAt(std::size_t pixels);
    // What is in sight when a phone's on-screen keyboard leaves the page `width` by `height`
    // pixels: the top of the terminal and the bottom of its keys, from the top of what is
    // visible, the shorter key's height, and the visible height; or, where the engine's window
    // cannot be made that small, why (its narrowest or shortest).
    struct Sight {
        long terminalTop = 0;
        long keysBottom = 0;
        long shortestKey = 0;
        long visible = 0;
        std::string cannot;
    };
    Sight aboveAKeyboard(std::size_t width, std::size_t height);
    // The terminal back at this session's screen (`rows` of `columns`), as a window's change of
    // size changes it.
    void backToItsScreen();

private:
    struct Look {
        std::string state;
        std::string ended;
        std::size_t requests = 0;
        Rows screen;
    };
    // The text that the driver answers `command` with, in hex after the command's name.
    std::string textAnswering(const std::string& command);
    // The driver's answer to `command`, within `within`.
    std::string ask(const std::string& command, Clock::duration within = browserPatience);
    // The driver's next line of answer, within `within`; a late or missing one, which would
    // put every later answer out of step, is thrown, with what the driver was `doing`.
    std::string nextLine(Clock::duration within, const std::string& doing);
    Look look();
    testing::AssertionResult lookUntil(const std::function<bool(const Look&)>& done,
                                       const std::string& wanted);
    // What the driver wrote on its standard error (a script error in the page, say), for a
    // failure to show.
    [[nodiscard]] std::string driverSaid() const;

    Pipe input_ = makePipe();  // the driver's standard input
    Pipe output_ = makePipe(); // its answers
    // Its standard error, kept in a file that never fills and stops it.
    Fd errors_ = fileHolding("");
    Process process_;
    std::string received_;
    std::string outOfStep_;
};

} // namespace harness
