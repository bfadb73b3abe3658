// The plumbing under the harness: descriptors that close themselves, the program started on the
// descriptors it is handed or at a new pseudo-terminal (under Wine, Node or an emulator where its
// binary needs one), and reading what it writes within a deadline. Only the harness's own tests
// use this directly.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace harness {

using Clock = std::chrono::steady_clock;

// One file descriptor, closed when this goes; -1 for none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};
Pipe makePipe();
// A file that holds `bytes`, read from its start. It is unlinked at once: the descriptor is all
// that is left of it.
Fd fileHolding(std::string_view bytes);
// Another descriptor for the same open file: it shares the offset.
Fd sameFile(const Fd& file);

// False when the reader has gone (or any other error) before all of `bytes` was written.
bool writeAll(const Fd& fd, std::string_view bytes);
// Hands `take` what `fd` delivers, chunk by chunk, until `done()` holds, `deadline` passes or
// the output ends; false when it ended. An error other than the end is thrown.
bool readUntil(const Fd& fd, Clock::time_point deadline,
               const std::function<void(std::string_view)>& take,
               const std::function<bool()>& done);
// Hands `take` what `fd` has delivered by now, without waiting for more; false when the output
// ended. At a pseudo-terminal this also takes what the kernel was still passing on.
bool drain(const Fd& fd, const std::function<void(std::string_view)>& take);
// Everything `fd` delivers up to its end, within `deadline`.
std::string readAll(const Fd& fd, Clock::time_point deadline);
// Everything that `first` and `second` deliver up to their ends, within `deadline`, each read
// as it comes: a program that fills the one while the other is read is never stuck.
std::pair<std::string, std::string> readAllOfBoth(const Fd& first, const Fd& second,
                                                  Clock::time_point deadline);

// What a program is built for, where that changes what it does. A Windows program writes each
// line end as CR LF, reads its input in the Windows manner, and meets a Windows console where a
// Unix program meets a terminal. A WebAssembly module runs under Node's WASI, by the command of
// its npm package (which is known as the same platform); that command also runs under Bun and
// Deno, whose WASI differs from Node's where WASI leaves it to the runtime
// (platforms/runtimes.hpp).
enum class Platform : std::uint8_t { posix, windows, wasi, bun, deno };

// What a binary is and how it is run here: natively, under an emulator, under Wine or under
// Node. Everything the harness does differently for a binary follows from this, decided once
// from the binary's first bytes.
struct Launch {
    Platform platform = Platform::posix;
    // For a person: "natively", "under Wine, by ...".
    std::string description = "natively";
    // The command put before the program, with its own arguments; empty to start only the
    // program itself.
    std::string launcher = {};
    std::vector<std::string> launcherArgs = {};
    // The program is started itself first, and the launcher only where this kernel cannot.
    bool directFirst = true;
    // The process started is the one that reads the program's input, so that its being
    // blocked in a read of descriptor 0 shows the program waiting for input.
    bool provesWaiting = true;
    // Empty, or why the program cannot be run here (the build found no launcher for it).
    std::string missing = {};
};
Launch launchOf(const std::string& program);
// The first bytes of a file: enough to tell a Windows program, a WebAssembly module or the npm
// package's command from a Linux program, and which machine a Linux one is for.
std::string headerOf(const std::string& path);
// A file to run, with its first bytes, by which each platform (tests/platforms/) knows its own.
struct Binary {
    std::string path;
    std::string header;
};
// Empty, or why `program` (`what`) cannot be tested: the build found no `launcher` for it,
// which needs `runtime`.
std::string missingLauncher(const char* launcher, const std::string& what,
                            const std::string& program, const char* runtime);

// What a platform (tests/platforms/) tells the harness, which knows none of them by name: the
// launch of a binary that it knows (none for another's); for the programs that the kernel runs
// itself, whether a system call is one that reads their input; and the launch of the program
// under test as what the tests were started with asks (NAMESORT_TEST_RUNTIME, say). Each
// platform adds its rules as the tests start, by addPlatform, which returns true.
struct PlatformRules {
    std::optional<Launch> (*launch)(const Binary& binary) = nullptr;
    bool (*readsInput)(const std::string& header, long number) = nullptr;
    Launch (*underTest)(Launch launch) = nullptr;
};
bool addPlatform(const PlatformRules& rules);
// The launch of the program under test, as each platform's rules have it.
Launch underTest(Launch launch);

// What to start: the program, its arguments, and how it is run.
struct Command {
    std::string program;
    std::vector<std::string> args;
    Launch launch;
};
// The program run as its binary says (launchOf).
Command commandFor(const std::string& program, std::vector<std::string> args = {});

// The program's ends of its standard streams, handed to the process, which closes them once it
// has started. An empty one is closed in the program.
struct ChildEnds {
    Fd input;
    Fd output;
    Fd error;
};

// Where a program's standard output goes.
struct ToPipe {};
struct ToDevFull {}; // every write fails for want of space
struct ToClosed {};
struct ToGoneReader {}; // a pipe whose reader has gone before the program writes

// A file that may not grow beyond `limit` bytes (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a
// write beyond it fails instead of ending the program).
struct ToFile {
    std::size_t limit;
};
using Output = std::variant<ToPipe, ToDevFull, ToClosed, ToGoneReader, ToFile>;

// The test's ends of a program's standard output and error (and of the file that it writes to),
// made before the program starts.
class Outputs {
public:
    explicit Outputs(const Output& output);

    // The program's ends, with `input` as its standard input: handed over once, to the
    // process that starts it.
    ChildEnds childEnds(Fd input);
    [[nodiscard]] std::optional<std::size_t> fileLimit() const { return fileLimit_; }
    // The test's end of the output pipe, if the output goes to one.
    [[nodiscard]] const Fd& output() const { return output_; }
    [[nodiscard]] const Fd& error() const { return error_; }
    // The file that the output goes to, if it goes to one.
    [[nodiscard]] const Fd& file() const { return file_; }

private:
    Fd output_;
    Fd file_;
    Fd error_;
    Fd childOutput_;
    Fd childError_;
    std::optional<std::size_t> fileLimit_;
};

// What a shell reports for a program that a signal ended: this + the signal.
inline constexpr int signalled = 128;

// The status of a program that had not ended when it was waited for (it is killed then).
inline constexpr int stillRunning = -1;

// A started program, in a process group of its own with whatever it starts. It starts as a
// shell starts a command: every signal at its default and none blocked, whatever the tests
// were started with. A program that cannot be started is an error, with its cause. When this
// goes, the program and everything it started are killed.
class Process {
public:
    // With these standard streams, and `fileLimit` as the most that it may write to a file.
    Process(const Command& command, ChildEnds ends, std::optional<std::size_t> fileLimit);
    // At a new pseudo-terminal of `rows` and `columns`; `terminal()` is the test's end of it.
    Process(const Command& command, std::pair<std::size_t, std::size_t> rowsAndColumns);
    Process(const Process&) = delete;
    Process(Process&&) = delete;
    Process& operator=(const Process&) = delete;
    Process& operator=(Process&&) = delete;
    ~Process();

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] const Fd& terminal() const { return terminal_; }
    // At a terminal: whether a line, or an end of input, typed there is still to be read by
    // the program (also what the kernel is still passing on to it).
    [[nodiscard]] bool terminalInputPending() const;
    bool running();
    // True once the program waits for input: it is blocked in a read of its standard input.
    // Only where the launch proves it (`launchOf`); elsewhere nothing can tell.
    [[nodiscard]] bool blockedReadingInput() const;
    [[nodiscard]] bool provesWaiting() const { return provesWaiting_; }
    // Kills it if it still runs, and whatever it started.
    void stop();
    // Its status once it has ended, waiting for that until `deadline`; stillRunning if it
    // had not (it is killed then).
    int waitForEnd(Clock::time_point deadline);

private:
    pid_t pid_ = -1;
    bool provesWaiting_ = true;
    bool stopped_ = false;
    Fd terminal_;
    std::optional<int> status_;
};

} // namespace harness
