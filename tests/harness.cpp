#include "harness.hpp"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace harness {
namespace {

constexpr std::size_t chunkSize = 4096;
// What a shell reports: 127 for a program that could not be started, 128 + the signal for one
// that a signal ended.
constexpr int notStarted = 127;
constexpr int signalled = 128;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}

// False when the reader has gone (or any other error) before all of `bytes` was written.
bool writeAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file is unlinked at once: the descriptor is all that is left of it.
int fileHolding(std::string_view bytes) {
    std::string path = (std::filesystem::temp_directory_path() / "namesort-file-XXXXXX").string();
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp");
    }
    ::unlink(path.c_str());
    if (!writeAll(fd, bytes)) {
        fail("write");
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Another descriptor for the same open file: it shares the offset.
int sameFile(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        fail("fcntl");
    }
    return copy;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {fds[0], fds[1]};
}

std::string describe(int status) {
    if (status == stillRunning) {
        return "still running after " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
               " s (killed)";
    }
    return std::to_string(status);
}

// The test ignores SIGPIPE, so that a program that has gone shows as a failed write.
void ignoreSigpipe() {
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        fail("signal");
    }
}

// The first bytes of a file: enough to tell a Windows program from a Linux one, and which
// machine a Linux one is for.
std::string headerOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string header(sizeof(Elf32_Ehdr), '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return header;
}

constexpr std::string_view wasmMagic("\0asm", 4);

// A WebAssembly module, or the npm package's command that runs the one beside it under Node.
Platform platformFromHeader(const std::string& header) {
    if (header.starts_with("MZ")) {
        return Platform::windows;
    }
    if (header.starts_with(wasmMagic) || header.starts_with("#!/usr/bin/env node\n")) {
        return Platform::wasi;
    }
    return Platform::posix;
}

// The emulator that runs a Linux program for `machine` (its ELF e_machine and byte order)
// where this kernel does not, from the build's table of machines.
struct Emulator {
    std::uint16_t machine;
    unsigned char byteOrder;
    const char* command;
};
constexpr Emulator emulators[] = {
#include "emulators.inc"
};

const char* emulatorFor(const std::string& header) {
    if (header.size() < sizeof(Elf32_Ehdr) || !header.starts_with(ELFMAG)) {
        return nullptr;
    }
    const auto low = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine)]);
    const auto high = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine) + 1]);
    const auto byteOrder = static_cast<unsigned char>(header[EI_DATA]);
    constexpr int byteBits = 8;
    const auto machine = static_cast<std::uint16_t>(
        byteOrder == ELFDATA2MSB ? low << byteBits | high : high << byteBits | low);
    for (const auto& emulator : emulators) {
        if (emulator.machine == machine && emulator.byteOrder == byteOrder) {
            return emulator.command;
        }
    }
    return nullptr;
}

std::string wineMissing(const std::string& program) {
    return "testing the Windows program " + program +
           " needs Wine (Debian package wine64) when the tests are configured";
}

std::string nodeMissing(const std::string& program) {
    return "testing the WebAssembly module " + program +
           " needs Node.js (Debian package nodejs) when the tests are configured";
}

// The program's command line, made before fork so that the child has only to exec it: the
// program itself, which this kernel may not be able to start, and the command that runs it
// then.
class CommandLine {
public:
    explicit CommandLine(const Wiring& wiring) {
        words_.push_back(wiring.program);
        words_.insert(words_.end(), wiring.args.begin(), wiring.args.end());
        const char* chosen = std::getenv("NAMESORT_TEST_LAUNCHER");
        const std::string header = headerOf(wiring.program);
        if (chosen != nullptr && *chosen != '\0') {
            launcher_ = chosen;
            native_ = false;
        } else if (platformFromHeader(header) == Platform::windows) {
            launcher_ = NAMESORT_WINE_LAUNCHER;
            native_ = false;
            if (launcher_.empty()) {
                throw std::runtime_error(wineMissing(wiring.program));
            }
        } else if (header.starts_with(wasmMagic)) {
            launcher_ = NAMESORT_WASI_LAUNCHER;
            native_ = false;
            if (launcher_.empty()) {
                throw std::runtime_error(nodeMissing(wiring.program));
            }
        } else if (const char* emulator = emulatorFor(header)) {
            launcher_ = emulator;
        }
        for (auto& word : words_) {
            argv_.push_back(word.data());
        }
        argv_.push_back(nullptr);
        launched_ = argv_;
        launched_.insert(launched_.begin(), launcher_.data());
    }

    [[noreturn]] void exec() {
        // The program must not inherit the test's SIGPIPE disposition.
        if (std::signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
            // execv, not execvp: a file that the kernel cannot start must not go to the shell.
            if (native_) {
                ::execv(argv_.front(), argv_.data());
            }
            if ((!native_ || errno == ENOEXEC) && !launcher_.empty()) {
                ::execvp(launched_.front(), launched_.data());
            }
        }
        ::_exit(notStarted);
    }

private:
    std::vector<std::string> words_;
    std::string launcher_;
    bool native_ = true;
    std::vector<char*> argv_;
    std::vector<char*> launched_;
};

enum class Read { Data, Timeout, End };

// Hands `take` one chunk of what `fd` delivers before `deadline`.
template <class Take> Read readChunk(int fd, Clock::time_point deadline, Take take) {
    if (fd < 0) {
        return Read::End;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Read::Timeout;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            return Read::Timeout;
        }
        if (polled < 0) {
            return Read::End;
        }
        std::array<char, chunkSize> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Read::End; // a terminal reports the end of output as EIO
        }
        take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return Read::Data;
    }
}

// Hands `take` what `fd` delivers, chunk by chunk, until `done()` holds, `deadline` passes or
// the output ends; false when it ended.
template <class Take>
bool readUntil(int fd, Clock::time_point deadline, Take take, const std::function<bool()>& done) {
    Read read = Read::Data;
    while (read == Read::Data && !done()) {
        read = readChunk(fd, deadline, take);
    }
    return read != Read::End;
}

// Appends what `fd` delivers to `into`, as readUntil.
bool readInto(int fd, std::string& into, Clock::time_point deadline,
              const std::function<bool()>& done) {
    return readUntil(
        fd, deadline, [&into](std::string_view chunk) { into += chunk; }, done);
}

// Everything `fd` delivers up to its end, within `patience`.
std::string readAll(int fd) {
    std::string all;
    readInto(fd, all, Clock::now() + patience, [] { return false; });
    return all;
}

// What a terminal sends for each key: a character, or a key's whole escape sequence.
std::vector<std::string_view> keysOf(std::string_view bytes) {
    std::vector<std::string_view> keys;
    while (!bytes.empty()) {
        std::size_t length = 1;
        if (bytes.starts_with("\x1b[")) {
            const std::size_t final = bytes.find_first_not_of("0123456789;", 2);
            length = final == std::string_view::npos ? bytes.size() : final + 1;
        } else {
            constexpr unsigned char continuationMask = 0xc0;
            constexpr unsigned char continuation = 0x80;
            while (length < bytes.size() &&
                   (static_cast<unsigned char>(bytes[length]) & continuationMask) == continuation) {
                ++length;
            }
        }
        keys.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return keys;
}

// A key whose character a terminal and a console both draw where the cursor is.
bool echoesItself(std::string_view key) {
    constexpr char firstPrintable = 0x20;
    constexpr char deleteCharacter = 0x7f;
    return key.size() == 1 && key.front() >= firstPrintable && key.front() != deleteCharacter;
}

std::string withLineEnds(std::string_view text, bool crlf) {
    std::string written;
    for (const char c : text) {
        if (c == '\n' && crlf) {
            written += '\r';
        }
        written += c;
    }
    return written;
}

std::string listed(const Rows& rows) {
    std::string list;
    for (const auto& row : rows) {
        list += "\n      " + testing::PrintToString(row);
    }
    return list;
}

// Moves each descriptor above the standard ones and then onto its standard one (-1: closed);
// one of them may itself be 0, 1 or 2 when the test runs with a standard stream closed.
void becomeStandardStreams(std::array<int, 3> stdio) {
    std::array<int, 3> moved{};
    std::transform(stdio.begin(), stdio.end(), moved.begin(), [](int fd) {
        return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    });
    int target = STDIN_FILENO;
    for (const int fd : moved) {
        if (fd < 0) {
            ::close(target);
        } else if (::dup2(fd, target) < 0) {
            ::_exit(notStarted);
        }
        ++target;
    }
}

} // namespace

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PROGRAM");
        return std::string(chosen != nullptr && *chosen != '\0' ? chosen : NAMESORT_PROGRAM);
    }();
    return program;
}

Platform platformOf(const std::string& program) {
    return platformFromHeader(headerOf(program));
}

Platform platform() {
    static const Platform underTest = platformOf(programUnderTest());
    return underTest;
}

std::string onScreen(std::string_view text) {
    return withLineEnds(text, platform() == Platform::windows);
}

Result exited(std::string_view out, int status) {
    return Result{onScreen(out), "", status};
}

void PrintTo(const Result& result, std::ostream* os) {
    *os << "\n  out:    " << testing::PrintToString(result.out)
        << "\n  err:    " << testing::PrintToString(result.err)
        << "\n  status: " << describe(result.status);
}

int wineServer(std::string_view command) {
    if (platform() != Platform::windows) {
        return 0;
    }
    const std::string wrapper = NAMESORT_WINE_LAUNCHER;
    if (wrapper.empty()) {
        (void)std::fprintf(stderr, "%s\n", wineMissing(programUnderTest()).c_str());
        return 1;
    }
    // Not under Process: making a new prefix takes longer than `patience`.
    const std::string option = "--" + std::string(command);
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        ::execl(wrapper.c_str(), wrapper.c_str(), option.c_str(), nullptr);
        ::_exit(notStarted);
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
}

// Process

Process::Process(const Wiring& wiring, std::array<int, 3> stdio,
                 std::optional<std::size_t> fileLimit) {
    ignoreSigpipe();
    CommandLine command{wiring};
    // The command line is made before fork, so that the child has only to exec it.
    pid_ = ::fork(); // NOLINT(cppcoreguidelines-prefer-member-initializer)
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ != 0) {
        return;
    }
    becomeStandardStreams(stdio);
    if (fileLimit) {
        const rlimit limit{*fileLimit, *fileLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            ::_exit(notStarted);
        }
    }
    command.exec();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a terminal's size, rows first as stty
Process::Process(const std::string& program, std::size_t rows, std::size_t columns, int& terminal) {
    ignoreSigpipe();
    CommandLine command{Wiring{program, {}, ToPipe{}}};
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    pid_ = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        command.exec();
    }
    if (::fcntl(terminal, F_SETFD, FD_CLOEXEC) != 0) {
        fail("fcntl");
    }
}

Process::~Process() {
    stop();
}

void Process::stop() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
        status_ = stillRunning;
    }
}

bool Process::running() {
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : signalled + WTERMSIG(raw);
        }
    }
    return !status_ && pid_ > 0;
}

int Process::waitForEnd() {
    const auto deadline = Clock::now() + patience;
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    stop();
    return *status_;
}

// Outputs

Outputs::Outputs(const Output& output) {
    struct Wire {
        Outputs& ends;
        void operator()(ToPipe /*unused*/) const {
            const Pipe out = makePipe();
            ends.childOutput_ = out.write;
            ends.output_ = out.read;
        }
        void operator()(ToDevFull /*unused*/) const {
            ends.childOutput_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (ends.childOutput_ < 0) {
                fail("open /dev/full");
            }
        }
        void operator()(ToClosed /*unused*/) const {}
        void operator()(ToFile file) const {
            ends.outputFile_ = fileHolding("");
            ends.childOutput_ = sameFile(ends.outputFile_);
            ends.fileLimit_ = file.limit;
        }
    };
    std::visit(Wire{*this}, output);
    const Pipe err = makePipe();
    error_ = err.read;
    childError_ = err.write;
}

Outputs::~Outputs() {
    started();
    closeFd(output_);
    closeFd(outputFile_);
    closeFd(error_);
}

void Outputs::started() {
    closeFd(childOutput_);
    closeFd(childError_);
}

Result Outputs::finish(Process& process) const {
    Result result;
    result.out = readAll(output_);
    result.status = process.waitForEnd();
    result.err = readAll(error_);
    if (outputFile_ >= 0) {
        ::lseek(outputFile_, 0, SEEK_SET);
        result.out += readAll(outputFile_);
    }
    return result;
}

// Whole runs

namespace {

// Starts the wiring's program with `input` as its standard input (-1: closed), of which the
// test keeps no copy, runs `feed` and collects what the run left behind.
Result runOn(const Wiring& wiring, int input, const std::function<void()>& feed = {}) {
    Outputs outputs(wiring.output);
    Process process(wiring, {input, outputs.childEnds()[0], outputs.childEnds()[1]},
                    outputs.fileLimit());
    closeFd(input);
    outputs.started();
    if (feed) {
        feed();
    }
    return outputs.finish(process);
}

} // namespace

Result run(const Input& input, const Wiring& wiring) {
    struct Runner {
        const Wiring& wiring;
        Result operator()(const FromFile& file) const {
            return runOn(wiring, fileHolding(file.holding));
        }
        Result operator()(const FromPipe& pipe) const {
            Pipe in = makePipe();
            return runOn(wiring, in.read, [&] {
                writeAll(in.write, pipe.holding); // if the program has gone, its result tells how
                closeFd(in.write);
            });
        }
        Result operator()(FromClosed /*unused*/) const { return runOn(wiring, -1); }
    };
    return std::visit(Runner{wiring}, input);
}

FileRun runLeaving(std::string_view file) {
    int fd = fileHolding(file);
    FileRun run{runOn(Wiring{}, sameFile(fd)), ""};
    run.unread = readAll(fd);
    closeFd(fd);
    return run;
}

// PipeSession

PipeSession::PipeSession(const std::string& program)
    : PipeSession(program, [] {
          const Pipe in = makePipe();
          return std::array{in.read, in.write};
      }()) {}

PipeSession::PipeSession(const std::string& program, std::array<int, 2> input)
    : platform_(platformOf(program)), input_(input[1]),
      process_(Wiring{program, {}, ToPipe{}},
               {input[0], outputs_.childEnds()[0], outputs_.childEnds()[1]}, std::nullopt) {
    closeFd(input[0]);
    outputs_.started();
}

PipeSession::~PipeSession() {
    process_.stop(); // a feeder blocked on the full pipe wakes up with EPIPE
    if (feeder_.joinable()) {
        feeder_.join();
    }
    closeFd(input_);
}

// NOLINTNEXTLINE(readability-make-member-function-const): writing changes what the program sees
void PipeSession::type(std::string_view bytes) {
    writeAll(input_, bytes); // if the program has gone, finish() tells how
}

void PipeSession::endInput() {
    closeFd(input_);
}

void PipeSession::feedForever(char byte) {
    feeder_ = std::thread([this, byte] {
        const std::string chunk(chunkSize, byte);
        const auto until = Clock::now() + 2 * patience;
        while (Clock::now() < until) {
            const ssize_t n = ::write(input_, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return; // nobody reads any more
            }
            fed_ += static_cast<std::size_t>(n);
        }
    });
}

testing::AssertionResult PipeSession::shows(std::string_view text) {
    const std::string expected = withLineEnds(text, platform_ == Platform::windows);
    std::string seen;
    bool open = readInto(outputs_.output(), seen, Clock::now() + patience,
                         [&] { return seen.size() >= expected.size(); });
    if (open && seen.size() == expected.size()) {
        // Whatever comes now is more than was expected: the program does not wait.
        open = readInto(outputs_.output(), seen, Clock::now() + quiet, [] { return false; });
    }
    if (seen != expected) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << "\n    instead of "
               << testing::PrintToString(expected);
    }
    if (!open || !process_.running()) {
        return testing::AssertionFailure() << "the program wrote " << testing::PrintToString(seen)
                                           << " and then ended instead of waiting for input";
    }
    return testing::AssertionSuccess();
}

Result PipeSession::finish() {
    Result result = outputs_.finish(process_);
    if (feeder_.joinable()) {
        feeder_.join();
    }
    return result;
}

// TerminalSession

TerminalSession::TerminalSession() : process_(programUnderTest(), rows, columns, terminal_) {}

TerminalSession::~TerminalSession() {
    process_.stop();
    closeFd(terminal_);
}

bool TerminalSession::drawUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    return readUntil(
        terminal_, deadline,
        [this](std::string_view chunk) {
            received_ += chunk;
            screen_.draw(chunk);
        },
        [&] { return !screen_.error().empty() || done(); });
}

void TerminalSession::waitUntilShown(std::string_view text) {
    if (!text.empty()) {
        drawUntil(Clock::now() + patience, [&] { return screen_.beforeCursor().ends_with(text); });
    }
}

void TerminalSession::waitUntilKeysAreTaken() {
    // A Windows console takes keys only once it has taken the terminal out of canonical mode;
    // keys typed before that are garbled.
    if (platform() == Platform::windows && !keysTaken_) {
        const auto deadline = Clock::now() + patience;
        termios mode{};
        while (::tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    keysTaken_ = true;
}

void TerminalSession::paste(std::string_view text) {
    waitUntilKeysAreTaken();
    writeAll(terminal_, text);
}

void TerminalSession::type(std::string_view keys) {
    waitUntilKeysAreTaken();
    // A person sees what they typed before pressing the next key that is not a character,
    // such as Enter or Ctrl-C; a console that has not drawn the characters yet may not have
    // taken them either.
    std::string typed;
    for (const auto key : keysOf(keys)) {
        if (!echoesItself(key)) {
            waitUntilShown(typed);
            typed.clear();
        }
        writeAll(terminal_, key);
        if (echoesItself(key)) {
            typed += key;
        }
    }
    waitUntilShown(typed);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void TerminalSession::answer(std::string_view prompt, std::string_view keys) {
    waitUntilShown(prompt);
    type(keys);
}

testing::AssertionResult TerminalSession::screenIs(const Rows& screen) const {
    if (!screen_.error().empty()) {
        return testing::AssertionFailure() << screen_.error() << "\n    the terminal received "
                                           << testing::PrintToString(received_);
    }
    if (screen_.rows() != screen) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen_.rows()) << "\n    instead of"
               << listed(screen) << "\n    the terminal received "
               << testing::PrintToString(received_);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::waitsShowing(const Rows& screen) {
    bool open = drawUntil(Clock::now() + patience, [&] { return screen_.rows() == screen; });
    if (open && screen_.rows() == screen) {
        // Whatever comes now must leave the screen as it is: the program waits.
        open = drawUntil(Clock::now() + quiet, [] { return false; });
    }
    if (auto same = screenIs(screen); !same) {
        return same;
    }
    if (!open || !process_.running()) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen)
               << "\n    and then the program ended instead of waiting for input";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::endsShowing(const Rows& screen, int status) {
    // Once the program has ended, the terminal's end of output comes when whatever else held
    // it (a Windows console) has drawn all it was given and gone.
    const auto deadline = Clock::now() + patience;
    drawUntil(deadline, [this] { return !process_.running(); });
    drawUntil(deadline, [] { return false; });
    const int ended = process_.waitForEnd();
    if (auto same = screenIs(screen); !same) {
        return same << "\n    the program ended with " << describe(ended);
    }
    if (ended != status) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen) << "\n    and the program ended with "
               << describe(ended) << " instead of " << status;
    }
    return testing::AssertionSuccess();
}

} // namespace harness

namespace harness {

// PageSession

namespace {

// Starting a browser takes far longer than anything the program does, the more so beside other
// tests on two cores.
constexpr auto browserPatience = 6 * patience;

std::array<int, 2> pipeEnds() {
    const Pipe pipe = makePipe();
    return {pipe.read, pipe.write};
}

std::string hex(std::string_view bytes) {
    static constexpr std::string_view digits = "0123456789abcdef";
    constexpr unsigned nibble = 4;
    constexpr unsigned low = 0xf;
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> nibble];
        text += digits[byte & low];
    }
    return text;
}

std::string unhex(std::string_view text) {
    constexpr int base = 16;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, base));
    }
    return bytes;
}

// How the page says that a run ended, on the line below what the run left.
std::string endLine(int status) {
    return status == interrupted ? "[namesort was interrupted. Press Enter to run it again.]"
                                 : "[namesort ended with status " + std::to_string(status) +
                                       ". Press Enter to run it again.]";
}

} // namespace

const std::string& pageUnderTest() {
    static const std::string page = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PAGE");
        return std::string(chosen != nullptr ? chosen : "");
    }();
    return page;
}

PageSession::PageSession()
    : input_(pipeEnds()),
      process_(Wiring{NAMESORT_NODE, {NAMESORT_PAGE_DRIVER, pageUnderTest(), NAMESORT_CHROMIUM}},
               {input_[0], outputs_.childEnds()[0], outputs_.childEnds()[1]}, std::nullopt) {
    closeFd(input_[0]);
    outputs_.started();
    if (const std::string ready = nextLine(browserPatience); ready != "ready") {
        throw std::runtime_error("the page driver did not open " + pageUnderTest() + ": " +
                                 testing::PrintToString(received_ + ready));
    }
}

PageSession::~PageSession() {
    closeFd(input_[1]); // the driver closes the browser and ends
    if (process_.waitForEnd() == stillRunning) {
        process_.stop();
    }
}

std::string PageSession::nextLine(Clock::duration within) {
    readInto(outputs_.output(), received_, Clock::now() + within,
             [this] { return received_.find('\n') != std::string::npos; });
    const std::size_t end = received_.find('\n');
    if (end == std::string::npos) {
        return "";
    }
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return line;
}

std::string PageSession::ask(const std::string& command) {
    writeAll(input_[1], command + "\n");
    return nextLine(patience);
}

void PageSession::type(std::string_view keys) {
    ask("keys " + hex(keys));
}

void PageSession::paste(std::string_view text) {
    ask("paste " + hex(text));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void PageSession::answer(std::string_view prompt, std::string_view keys) {
    lookUntil(
        [&](const Look& seen) {
            return !seen.screen.empty() && seen.screen.back().ends_with(prompt);
        },
        "the prompt " + testing::PrintToString(std::string(prompt)));
    type(keys);
}

PageSession::Look PageSession::look() {
    Look seen;
    std::istringstream state(ask("look"));
    std::string word;
    state >> word >> seen.state >> seen.ended >> seen.requests;
    std::istringstream count(nextLine(patience));
    std::size_t shown = 0;
    count >> word >> shown;
    for (std::size_t i = 0; i < shown; ++i) {
        seen.screen.push_back(unhex(nextLine(patience)));
    }
    return seen;
}

testing::AssertionResult PageSession::lookUntil(const std::function<bool(const Look&)>& done,
                                                const std::string& wanted) {
    const auto deadline = Clock::now() + patience;
    Look seen = look();
    while (!done(seen) && seen.requests == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        seen = look();
    }
    if (seen.requests != 0) {
        return testing::AssertionFailure() << "the page made " << seen.requests << " requests";
    }
    if (!done(seen)) {
        return testing::AssertionFailure()
               << "the page shows" << listed(seen.screen) << "\n    with its run " << seen.state
               << " " << seen.ended << ", instead of " << wanted;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult PageSession::waitsShowing(const Rows& screen) {
    return lookUntil(
        [&](const Look& seen) { return seen.state == "reading" && seen.screen == screen; },
        "waiting in a read, showing" + listed(screen));
}

testing::AssertionResult PageSession::endsShowing(const Rows& screen, int status) {
    Rows ended = screen;
    if (!ended.empty() && ended.back().empty()) {
        ended.pop_back();
    }
    ended.push_back(endLine(status));
    ended.emplace_back();
    const std::string how = status == interrupted ? "interrupted" : std::to_string(status);
    return lookUntil(
        [&](const Look& seen) {
            return seen.state == "ended" && seen.ended == how && seen.screen == ended;
        },
        "ended with " + how + ", showing" + listed(ended));
}

testing::AssertionResult PageSession::servesTheKeyboardAndAScreenReader() {
    std::istringstream answer(ask("keyboard"));
    std::string word;
    std::array<int, 4> steps{};
    answer >> word >> steps[0] >> steps[1] >> steps[2] >> steps[3];
    static constexpr std::array<const char*, 4> failed = {
        "the terminal did not have the focus as the page opened",
        "Shift-Tab did not reach the screen-reader switch",
        "Space did not turn the terminal's screen-reader mode on",
        "Tab did not go back to the terminal",
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == 0) {
            return testing::AssertionFailure() << failed.at(i);
        }
    }
    return testing::AssertionSuccess();
}

std::size_t PageSession::widthAt(std::size_t pixels) {
    std::istringstream answer(ask("width " + std::to_string(pixels)));
    std::string word;
    std::size_t width = 0;
    answer >> word >> width;
    return width;
}

} // namespace harness
