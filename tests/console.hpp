// Runs namesort as a black box: its standard input from a file, from a pipe the test holds
// open, or from a pseudo-terminal, and its output read back byte for byte. The program under
// test is the one the build names, or the binary in NAMESORT_TEST_PROGRAM (an unpacked package,
// say); a Windows one (a .exe) runs through the build's launcher, Wine.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace console {

using namespace std::chrono_literals;

// Anything the program is expected to do happens well within this; missing it fails the test.
inline constexpr auto patience = 5s;
// How long the program must stay silent and alive to count as waiting for input.
inline constexpr auto quiet = 200ms;

// The program's four texts, as a person reads them.
inline const std::string firstPrompt = "Enter a name (last, first): ";
inline const std::string secondPrompt = "Enter another name (last, first): ";
inline const std::string heading = "Here are the names sorted alphabetically:\n";
inline const std::string sameName = "You entered the same name twice!\n";

const std::string& programUnderTest();
// A Windows program writes each line end as CR LF, and some wirings exist only on POSIX.
bool windowsProgram();
// The text as the program under test writes it: with CR LF line ends on Windows.
std::string onScreen(std::string_view text);

enum class Output { Pipe, Full, Closed };

struct Wiring {
    std::string program = programUnderTest();
    std::vector<std::string> args;
    // Standard input reads this file; without one it is a pipe that the test writes to and
    // holds open until it says otherwise.
    std::optional<std::string> inputFile;
    bool inputClosed = false;
    Output output = Output::Pipe;
};

// What a finished run left behind. status is the exit code, 128 + the signal that killed it,
// or stillRunning when it had not ended within `patience` (it is killed then).
struct Result {
    std::string out;
    std::string err;
    int status = 0;
    bool operator==(const Result& other) const = default;
};
inline constexpr int stillRunning = -1;
void PrintTo(const Result& result, std::ostream* os);
// A run that wrote `out` (in the platform's line ends), nothing on standard error, and ended
// with `status`.
Result exited(std::string_view out, int status = 0);

class Session {
public:
    explicit Session(const Wiring& wiring = {});
    // The program on the slave side of a new pseudo-terminal, as in a terminal window.
    static Session terminal();
    Session(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;
    ~Session();

    // Sends bytes to the program's standard input as a person or a script would.
    void type(std::string_view bytes);
    // Closes the test's end of the input pipe: the program sees end of input.
    void endInput();
    // Keeps writing `byte` to the input until the program stops reading it (it exits).
    void feedForever(char byte);
    // How many bytes feedForever got into the pipe before the program went away.
    std::size_t fed();

    // The output written since the last look is exactly `text` (in the platform's line ends),
    // and the program is still running and silent: it waits for input.
    testing::AssertionResult shows(std::string_view text);
    // Reads the rest of the output and waits for the program to end, within `patience`.
    Result finish();

private:
    struct Terminal {};
    static constexpr unsigned short terminalRows = 24;
    static constexpr unsigned short terminalColumns = 80;
    explicit Session(Terminal /*unused*/);
    void spawn(const Wiring& wiring, int inputFd, int outputFd, int errorFd);
    bool running();
    // True when the program had to be killed.
    bool killIfRunning();

    pid_t pid_ = -1;
    int input_ = -1;  // the test's end of standard input, or -1
    int output_ = -1; // the test's end of standard output (for a terminal, both directions)
    int error_ = -1;  // the test's end of standard error, or -1
    std::optional<int> status_;
    std::thread feeder_;
    std::atomic<std::size_t> fed_{0};
};

// One whole run with `input` as its standard input, in a file or in a pipe that is closed
// once the input is written.
Result runFromFile(std::string_view input, Wiring wiring = {});
Result runFromPipe(std::string_view input, const Wiring& wiring = {});

} // namespace console
