// Runs namesort as a black box: its standard input from a file, from a pipe the test holds
// open, or from a terminal, and its output read back byte for byte, or at a terminal as the
// screen a person sees; and the page that runs its WebAssembly module in a browser. The program
// under test is the one the build names, or the binary in NAMESORT_TEST_PROGRAM (another
// build's, or an unpacked package's). What runs it follows from the binary (process.hpp): a
// Windows program runs under Wine, a WebAssembly module under Node, a Linux program that this
// kernel cannot start under the emulator of its machine; NAMESORT_TEST_LAUNCHER names another
// command for it.
#pragma once

#include "harness/process.hpp"
#include "harness/screen.hpp"
#include "harness/table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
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
// What a kind of session (tests/sessions/) puts under test beside the program, the page say,
// told to the harness, which knows none of them by name: why what it names cannot be tested
// (a setting that names nothing there: empty where it can, or where it names nothing), what
// it is, for the line that the test program prints first ("" where nothing is named), and why
// this machine cannot test it. Each adds it as the tests start, by addUnderTest, which returns
// true.
struct AlsoUnderTest {
    std::string (*problem)() = nullptr;
    std::string (*described)() = nullptr;
    std::string (*cannotBeTestedHere)() = nullptr;
};
bool addUnderTest(const AlsoUnderTest& also);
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

} // namespace harness
