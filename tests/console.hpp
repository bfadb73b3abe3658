// Runs namesort as a black box: its standard input from a file, from a pipe the test holds
// open, or from a terminal, and its output read back byte for byte, or at a terminal as the
// screen a person sees. The program under test is the one the build names, or the binary in
// NAMESORT_TEST_PROGRAM (another build's, or an unpacked package's). What runs it follows from
// the binary: a Windows program runs under Wine, a Linux program for another machine under
// qemu-user; NAMESORT_TEST_LAUNCHER names another command for it.
#pragma once

#include "screen.hpp"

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
// A Windows program writes each line end as CR LF, reads its input in the Windows manner, and
// meets a console where a Unix program meets a terminal.
bool windowsProgram();
// The text as the program under test writes it: with CR LF line ends on Windows.
std::string onScreen(std::string_view text);

enum class Output { Pipe, Full, Closed, File };

struct Wiring {
    std::string program = programUnderTest();
    std::vector<std::string> args;
    // Standard input reads this file; without one it is a pipe that the test writes to and
    // holds open until it says otherwise.
    std::optional<std::string> inputFile;
    bool inputClosed = false;
    Output output = Output::Pipe;
    // For Output::File: the size that the file may not grow beyond (RLIMIT_FSIZE, with SIGXFSZ
    // ignored, so that a write beyond it fails instead of ending the program).
    std::optional<std::size_t> outputLimit;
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
// What a shell reports for a program that SIGINT ended.
inline constexpr int interrupted = 130;

class Session {
public:
    explicit Session(const Wiring& wiring = {});
    // The program at a terminal of 24 rows and 80 columns: a pseudo-terminal, which Wine turns
    // into a Windows console for a Windows program.
    static Session terminal();
    Session(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;
    ~Session();

    // Sends bytes to the program's standard input as a person or a script would. At a
    // terminal each key (a character, or a key's whole escape sequence) is a write of its own,
    // as from a keyboard; Enter is "\r".
    void type(std::string_view bytes);
    // Closes the test's end of the input pipe: the program sees end of input.
    void endInput();
    // Keeps writing `byte` to the input until the program stops reading it (it exits).
    void feedForever(char byte);
    // How many bytes feedForever got into the pipe before the program went away.
    std::size_t fed();

    // The output written since the last look is exactly `text` (in the line ends of the
    // session's program), and the program is still running and silent: it waits for input.
    testing::AssertionResult shows(std::string_view text);
    // At a terminal: the screen is `rows`, and the program is still running and silent.
    testing::AssertionResult waitsShowing(const Rows& rows);
    // At a terminal: the program ends by itself with `status`, leaving the screen as `rows`.
    testing::AssertionResult endsShowing(const Rows& rows, int status = 0);
    // At a terminal: waits until the program has drawn all it will before its next read.
    void settle();
    // Reads the rest of the output and waits for the program to end, within `patience`.
    Result finish();
    // After finish(), what the program left unread in its input file, from the offset where
    // it stopped.
    std::string unreadInput();

private:
    struct Terminal {};
    static constexpr unsigned short terminalRows = 24;
    static constexpr unsigned short terminalColumns = 80;
    explicit Session(Terminal /*unused*/);
    void spawn(const Wiring& wiring, int inputFd, int outputFd, int errorFd);
    bool running();
    // True when the program had to be killed.
    bool killIfRunning();
    // Draws on the screen what the terminal receives until it shows `rows` or the program's
    // end of output; false at the end of output.
    bool drawUntil(const Rows& rows, std::chrono::steady_clock::duration wait);
    [[nodiscard]] testing::AssertionResult screenIs(const Rows& rows) const;
    void waitUntilKeysAreTaken();

    bool windows_ = false; // a Windows program: CR LF line ends, and a console at a terminal
    pid_t pid_ = -1;
    int input_ = -1;      // the test's end of standard input, or -1
    int output_ = -1;     // the test's end of standard output (for a terminal, both directions)
    int error_ = -1;      // the test's end of standard error, or -1
    int inputFile_ = -1;  // the input file, sharing the program's offset in it, or -1
    int outputFile_ = -1; // the output file, or -1
    std::optional<int> status_;
    std::thread feeder_;
    std::atomic<std::size_t> fed_{0};
    // At a terminal: all it received, and the screen it draws.
    std::string received_;
    std::optional<Screen> screen_;
    bool keysTaken_ = false;
};

// One whole run with `input` as its standard input, in a file or in a pipe that is closed
// once the input is written.
Result runFromFile(std::string_view input, Wiring wiring = {});
Result runFromPipe(std::string_view input, const Wiring& wiring = {});

} // namespace console
