// Runs namesort as a black box: its standard input from a file, from a pipe the test holds
// open, or from a terminal, and its output read back byte for byte, or at a terminal as the
// screen a person sees; and the page that runs its WebAssembly module in a browser. The program
// under test is the one the build names, or the binary in NAMESORT_TEST_PROGRAM (another
// build's, or an unpacked package's). What runs it follows from the binary (process.hpp): a
// Windows program runs under Wine, a WebAssembly module under Node, a Linux program that this
// kernel cannot start under the emulator of its machine; NAMESORT_TEST_LAUNCHER names another
// command for it.
#pragma once

#include "process.hpp"
#include "screen.hpp"
#include "table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

// Anything the program is expected to do happens well within this; missing it fails the test.
// It is generous because it costs a passing test nothing: every wait ends as soon as what it
// waits for is there, and on two busy cores a program under Node, qemu or Wine can take
// seconds to start.
inline constexpr auto patience = 20s;
// A driven browser's every answer (keys pressed one by one, each echo drawn) takes far longer
// than anything the program does, the more so beside other tests on two cores.
inline constexpr auto browserPatience = 30s;
// Where nothing shows that the program waits in a read of its input (a Windows program, whose
// input passes through Wine's server and console), it counts as waiting once it has stayed
// silent and alive this long.
inline constexpr auto quiet = 200ms;

// The program's four texts, as a person reads them.
inline const std::string firstPrompt = "Enter a name (last, first): ";
inline const std::string secondPrompt = "Enter another name (last, first): ";
inline const std::string heading = "Here are the names sorted alphabetically:\n";
inline const std::string sameName = "You entered the same name twice!\n";
// Everything up to the report when the answers are not echoed (from a file or a pipe): both
// prompts and the heading, as one line.
inline const std::string asked = firstPrompt + secondPrompt + heading;

const std::string& programUnderTest();
// How it is run: as its binary says, or by NAMESORT_TEST_LAUNCHER.
const Launch& launchUnderTest();
// What runs the program under test, for the one line that the test program prints first; empty,
// with `problem` set, when it cannot be tested at all.
std::string whatIsDriven(std::string& problem);
// Empty, or why the tests cannot run on this machine: it cannot show a program waiting for
// input, or the page's driver cannot run. Starts programs, so it is asked once, before the tests.
std::string cannotBeTestedHere();
// The platform of the program under test (process.hpp).
Platform platform();
// The text as the program under test writes it: with CR LF line ends on Windows.
std::string onScreen(std::string_view text);
// A row's values on the platforms where it differs from the rest: {{Platform::windows, value}}.
template <class T> using Unlike = std::vector<std::pair<Platform, T>>;
// What a row expects of the program under test.
template <class T> T expected(const T& everywhere, const Unlike<T>& elsewhere) {
    for (const auto& [on, value] : elsewhere) {
        if (on == platform()) {
            return value;
        }
    }
    return everywhere;
}

// Where standard input comes from for a whole run. (Where its output goes is an Output:
// ToPipe, ToDevFull, ToClosed or ToFile{limit}, in process.hpp.)
struct FromFile {
    std::string holding;
};
// A pipe that is closed once all of it is written.
struct FromPipe {
    std::string holding;
};
struct FromClosed {};
using Input = std::variant<FromFile, FromPipe, FromClosed>;

// The program under test with these arguments, run as launchUnderTest() says.
Command withArguments(std::vector<std::string> args);

// What a finished run left behind. status is the exit code, 128 + the signal that killed it,
// or stillRunning when it had not ended within `patience` (it is killed then).
struct Result {
    std::string out;
    std::string err;
    int status = 0;
    bool operator==(const Result& other) const = default;
};
void PrintTo(const Result& result, std::ostream* os);
// A run that wrote `out` (in the platform's line ends), nothing on standard error, and ended
// with `status`.
Result exited(std::string_view out, int status = 0);
// What a shell reports for a program that SIGINT ended, and one that SIGQUIT ended.
inline constexpr int interrupted = 130;
inline constexpr int quitted = 131;
// What a Unix parent sees of STATUS_CONTROL_C_EXIT (0xC000013A), with which Windows ends a
// console program at Ctrl-C: its low byte.
inline constexpr int controlCExit = 0x3a;
// The status that a Windows program ends with as the Wine in use ends it: Wine 8 and older
// end it with 0 at Ctrl-C, not with controlCExit. Any other status, and elsewhere, as it is.
int asWineEndsIt(int status);

// For ctest's fixture around the tests of a Windows program: "start" or "stop" the Wine server
// of the prefix that its runs share. `skipped` for any other program.
int wineServer(std::string_view command);
// For ctest's fixtures around the page's tests: "prepare" makes the profile that the sessions
// of the engine under test start from, where it has one (Firefox), and "tidy" removes it;
// skipped where no page is under test.
int browserProfile(std::string_view command);
inline constexpr int skipped = 77; // ctest's SKIP_RETURN_CODE for the fixture

// One whole run.
Result run(const Input& input, const Output& output = ToPipe{},
           const Command& command = withArguments({}));
// A run from a file, and what it left unread there: the file from the offset where it stopped.
struct FileRun {
    Result result;
    std::string unread;
};
FileRun runLeaving(std::string_view file);

// A script at a pipe that it holds open: it writes, looks at what came back, writes on.
class PipeSession {
public:
    explicit PipeSession(const Command& command = withArguments({}));
    PipeSession(const PipeSession&) = delete;
    PipeSession(PipeSession&&) = delete;
    PipeSession& operator=(const PipeSession&) = delete;
    PipeSession& operator=(PipeSession&&) = delete;
    ~PipeSession();

    // Writes bytes to the program's standard input in one go, as a script would.
    void type(std::string_view bytes);
    // Closes the test's end of the input pipe: the program sees end of input.
    void endInput();
    // Keeps writing `byte` to the input until the program stops reading it (it exits).
    void feedForever(char byte);
    // The output written since the last look is exactly `text` (in the line ends of the
    // session's program), and the program then waits for input, having written nothing more.
    testing::AssertionResult shows(std::string_view text);
    // Reads the rest of the output and waits for the program to end, within `patience`.
    Result finish();
    // After finish(): how many bytes feedForever got into the pipe before the program went.
    [[nodiscard]] std::size_t fed() const { return fed_; }

private:
    Platform platform_;
    Pipe input_ = makePipe();
    Outputs outputs_{ToPipe{}};
    Process process_;
    std::thread feeder_;
    std::atomic<std::size_t> fed_{0};
};

// A person at a terminal of `rows` and `columns`: a pseudo-terminal, which Wine turns into a
// Windows console for a Windows program.
class TerminalSession {
public:
    static constexpr std::size_t rows = 24;
    static constexpr std::size_t columns = 80;

    explicit TerminalSession(const Command& command = withArguments({}));
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession(TerminalSession&&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    TerminalSession& operator=(TerminalSession&&) = delete;
    ~TerminalSession() = default;

    // Types keys as a person does: each key (a character, or a key's whole escape sequence) is
    // a write of its own, and the characters typed are seen on the screen before any other key
    // (Enter is "\r", Ctrl-C "\x03") and before this returns.
    void type(std::string_view keys);
    // Types keys once the screen shows `prompt` just before the cursor, as a person waits for
    // the question before answering it.
    void answer(std::string_view prompt, std::string_view keys);
    // The screen is `screen`, and the program then waits for input, having drawn nothing more.
    testing::AssertionResult waitsShowing(const Rows& screen);
    // The program ends by itself with `status`, leaving the screen as `screen`.
    testing::AssertionResult endsShowing(const Rows& screen, int status = 0);

private:
    // Draws a chunk of what the terminal received, and keeps it for a failure to show.
    void draw(std::string_view chunk);
    // Draws what the terminal receives until `done()` holds, `deadline` passes or the output
    // ends; false when it ended.
    bool drawUntil(Clock::time_point deadline, const std::function<bool()>& done);
    void waitUntilShown(std::string_view text);
    // A Windows console takes keys only once it is ready for them.
    void waitUntilKeysAreTaken();
    [[nodiscard]] testing::AssertionResult screenIs(const Rows& screen) const;

    Platform platform_;
    Process process_;
    bool keysTaken_ = false;
    std::string received_;
    Screen screen_{rows, columns};
};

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

// Where a page session happens: at a desktop's keyboard, or on a phone (its viewport, touch,
// and an on-screen keyboard).
enum class Device : std::uint8_t { desktop, phone };
// Empty, or why the page cannot be tested on a phone in this engine.
const std::string& noPhoneHere();

// The fixture of a test of the page, on a base such as testing::TestWithParam<Row>: it is
// skipped where no page is under test.
template <class Base = testing::Test> class OnThePage : public Base {
protected:
    void SetUp() override {
        if (pageUnderTest().empty()) {
            GTEST_SKIP() << "no page under test (NAMESORT_TEST_PAGE names none)";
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

// A person at the page's terminal in a browser, driven by tests/page_driver.js. It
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
    // Taps (on a phone) or clicks the page's button that is labelled `label`.
    void press(std::string_view label);
    // Taps the terminal, which had not the focus: whether it then has it.
    bool tapFocusesTheTerminal();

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

private:
    struct Look {
        std::string state;
        std::string ended;
        std::size_t requests = 0;
        Rows screen;
    };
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
