#include "console.hpp"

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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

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
    constexpr std::size_t headerSize = sizeof(Elf32_Ehdr);
    std::ifstream file(path, std::ios::binary);
    std::string header(headerSize, '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return header;
}

bool isWindowsProgram(const std::string& header) {
    return header.starts_with("MZ");
}

constexpr std::uint16_t hostMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__i386__)
    EM_386;
#else
    EM_NONE;
#endif

// The machine a Linux program is for, or nothing for another kind of file.
std::optional<std::uint16_t> elfMachine(const std::string& header) {
    if (header.size() < sizeof(Elf32_Ehdr) || !header.starts_with(ELFMAG)) {
        return std::nullopt;
    }
    const auto low = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine)]);
    const auto high = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine) + 1]);
    constexpr int byteBits = 8;
    if (header[EI_DATA] == ELFDATA2MSB) {
        return static_cast<std::uint16_t>(low << byteBits | high);
    }
    return static_cast<std::uint16_t>(high << byteBits | low);
}

// The command that runs `program` here: none for a program of this machine.
std::vector<std::string> launcherFor(const std::string& program) {
    const char* chosen = std::getenv("NAMESORT_TEST_LAUNCHER");
    if (chosen != nullptr && *chosen != '\0') {
        return {chosen};
    }
    const std::string header = headerOf(program);
    if (isWindowsProgram(header)) {
        const std::string wine = NAMESORT_WINE;
        if (wine.empty()) {
            throw std::runtime_error("testing the Windows program " + program +
                                     " needs Wine (Debian package wine64) when the tests are "
                                     "configured");
        }
        return {wine};
    }
    const auto machine = elfMachine(header);
    if (!machine || *machine == hostMachine) {
        return {};
    }
    // qemu-user, called by name: nothing here relies on binfmt_misc.
    static const std::array<std::pair<std::uint16_t, const char*>, 4> emulators{{
        {EM_AARCH64, "qemu-aarch64-static"},
        {EM_ARM, "qemu-arm-static"},
        {EM_X86_64, "qemu-x86_64-static"},
        {EM_386, "qemu-i386-static"},
    }};
    for (const auto& [elf, qemu] : emulators) {
        if (elf == *machine) {
            return {qemu};
        }
    }
    throw std::runtime_error(program + " is for ELF machine " + std::to_string(*machine) +
                             ", which no emulator here runs: set NAMESORT_TEST_LAUNCHER");
}

// The program's command line, made before fork so that the child has only to exec it.
class CommandLine {
public:
    explicit CommandLine(const Wiring& wiring) : words_(launcherFor(wiring.program)) {
        words_.push_back(wiring.program);
        words_.insert(words_.end(), wiring.args.begin(), wiring.args.end());
        for (auto& word : words_) {
            argv_.push_back(word.data());
        }
        argv_.push_back(nullptr);
    }

    [[noreturn]] void exec() {
        // The program must not inherit the test's SIGPIPE disposition.
        if (std::signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
            ::execvp(argv_.front(), argv_.data());
        }
        ::_exit(notStarted);
    }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

enum class Read { Data, Timeout, End };

// Appends one chunk of what `fd` delivers before `deadline`.
Read readChunk(int fd, std::string& into, Clock::time_point deadline) {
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
        into.append(buffer.data(), static_cast<std::size_t>(n));
        return Read::Data;
    }
}

// Appends what `fd` delivers within `wait`, stopping once `into` holds `until` bytes; false
// when `fd` reached its end (or there is none).
bool readFor(int fd, std::string& into, Clock::duration wait, std::size_t until) {
    const auto deadline = Clock::now() + wait;
    while (into.size() < until) {
        switch (readChunk(fd, into, deadline)) {
        case Read::Data:
            break;
        case Read::Timeout:
            return true;
        case Read::End:
            return false;
        }
    }
    return true;
}

// At a terminal: appends one chunk to all that it received, and draws it on the screen.
Read drawChunk(int fd, std::string& received, Screen& screen, Clock::time_point deadline) {
    std::string chunk;
    const Read read = readChunk(fd, chunk, deadline);
    received += chunk;
    screen.draw(chunk);
    return read;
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

} // namespace

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PROGRAM");
        return std::string(chosen != nullptr && *chosen != '\0' ? chosen : NAMESORT_PROGRAM);
    }();
    return program;
}

bool windowsProgram() {
    static const bool windows = isWindowsProgram(headerOf(programUnderTest()));
    return windows;
}

std::string onScreen(std::string_view text) {
    return withLineEnds(text, windowsProgram());
}

Result exited(std::string_view out, int status) {
    return Result{onScreen(out), "", status};
}

void PrintTo(const Result& result, std::ostream* os) {
    *os << "\n  out:    " << testing::PrintToString(result.out)
        << "\n  err:    " << testing::PrintToString(result.err)
        << "\n  status: " << describe(result.status);
}

Session::Session(const Wiring& wiring) : windows_(isWindowsProgram(headerOf(wiring.program))) {
    ignoreSigpipe();
    int childIn = -1;
    if (wiring.inputFile) {
        inputFile_ = fileHolding(*wiring.inputFile);
        childIn = sameFile(inputFile_);
    } else if (!wiring.inputClosed) {
        const Pipe in = makePipe();
        childIn = in.read;
        input_ = in.write;
    }
    int childOut = -1;
    switch (wiring.output) {
    case Output::Pipe: {
        const Pipe out = makePipe();
        childOut = out.write;
        output_ = out.read;
        break;
    }
    case Output::Full:
        childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (childOut < 0) {
            fail("open /dev/full");
        }
        break;
    case Output::File:
        outputFile_ = fileHolding("");
        childOut = sameFile(outputFile_);
        break;
    case Output::Closed:
        break;
    }
    Pipe err = makePipe();
    error_ = err.read;
    spawn(wiring, childIn, childOut, err.write);
    // Only the child may hold its ends, or the program would never see end of input and the
    // test never see end of output.
    closeFd(childIn);
    closeFd(childOut);
    closeFd(err.write);
}

Session::Session(Terminal /*unused*/)
    : windows_(windowsProgram()), screen_(std::in_place, terminalRows, terminalColumns) {
    ignoreSigpipe();
    CommandLine command{Wiring{}};
    winsize size{};
    size.ws_row = terminalRows;
    size.ws_col = terminalColumns;
    pid_ = ::forkpty(&output_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        command.exec();
    }
    if (::fcntl(output_, F_SETFD, FD_CLOEXEC) != 0) {
        fail("fcntl");
    }
    input_ = sameFile(output_);
}

Session Session::terminal() {
    return Session(Terminal{});
}

void Session::spawn(const Wiring& wiring, int inputFd, int outputFd, int errorFd) {
    CommandLine command{wiring};
    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ != 0) {
        return;
    }
    // Move every source above the standard descriptors first: one of them may itself be 0, 1
    // or 2 when the test runs with a standard stream closed.
    const std::array sources{inputFd, outputFd, errorFd};
    std::array<int, sources.size()> moved{};
    std::transform(sources.begin(), sources.end(), moved.begin(), [](int fd) {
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
    if (wiring.outputLimit) {
        const rlimit limit{*wiring.outputLimit, *wiring.outputLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            ::_exit(notStarted);
        }
    }
    command.exec();
}

Session::~Session() {
    killIfRunning(); // a feeder blocked on the full pipe wakes up with EPIPE
    if (feeder_.joinable()) {
        feeder_.join();
    }
    closeFd(input_);
    closeFd(output_);
    closeFd(error_);
    closeFd(inputFile_);
    closeFd(outputFile_);
}

// A Windows console takes keys only once it has taken the terminal out of canonical mode; keys
// typed before that are garbled.
void Session::waitUntilKeysAreTaken() {
    if (keysTaken_ || !windows_) {
        keysTaken_ = true;
        return;
    }
    const auto deadline = Clock::now() + patience;
    termios mode{};
    while (::tcgetattr(output_, &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    keysTaken_ = true;
}

// NOLINTNEXTLINE(readability-make-member-function-const): typing changes what the program sees
void Session::type(std::string_view bytes) {
    if (!screen_) {
        writeAll(input_, bytes); // if the program has gone, finish() tells how
        return;
    }
    waitUntilKeysAreTaken();
    for (const auto key : keysOf(bytes)) {
        writeAll(input_, key);
    }
}

void Session::endInput() {
    closeFd(input_);
}

void Session::feedForever(char byte) {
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

std::size_t Session::fed() {
    if (feeder_.joinable()) {
        feeder_.join();
    }
    return fed_;
}

bool Session::running() {
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : signalled + WTERMSIG(raw);
        }
    }
    return !status_ && pid_ > 0;
}

bool Session::killIfRunning() {
    if (!running()) {
        return false;
    }
    ::kill(pid_, SIGKILL);
    int ignored = 0;
    ::waitpid(pid_, &ignored, 0);
    return true;
}

testing::AssertionResult Session::shows(std::string_view text) {
    const std::string expected = withLineEnds(text, windows_);
    std::string seen;
    bool open = readFor(output_, seen, patience, expected.size());
    if (open && seen.size() == expected.size()) {
        open = readFor(output_, seen, quiet, std::numeric_limits<std::size_t>::max());
    }
    if (seen != expected) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << "\n    instead of "
               << testing::PrintToString(expected);
    }
    if (!open || !running()) {
        return testing::AssertionFailure() << "the program wrote " << testing::PrintToString(seen)
                                           << " and then ended instead of waiting for input";
    }
    return testing::AssertionSuccess();
}

bool Session::drawUntil(const Rows& rows, Clock::duration wait) {
    const auto deadline = Clock::now() + wait;
    Read read = Read::Data;
    while (read == Read::Data && screen_->error().empty() && screen_->rows() != rows) {
        read = drawChunk(output_, received_, *screen_, deadline);
    }
    return read != Read::End;
}

void Session::settle() {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline &&
           drawChunk(output_, received_, *screen_, std::min(deadline, Clock::now() + quiet)) ==
               Read::Data) {
    }
}

testing::AssertionResult Session::screenIs(const Rows& rows) const {
    if (!screen_->error().empty()) {
        return testing::AssertionFailure() << screen_->error() << "\n    the terminal received "
                                           << testing::PrintToString(received_);
    }
    if (screen_->rows() != rows) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen_->rows()) << "\n    instead of"
               << listed(rows) << "\n    the terminal received "
               << testing::PrintToString(received_);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult Session::waitsShowing(const Rows& rows) {
    bool open = drawUntil(rows, patience);
    if (open && screen_->rows() == rows) {
        // Whatever comes now must leave the screen as it is: the program waits.
        const auto deadline = Clock::now() + quiet;
        Read read = Read::Data;
        while (read == Read::Data) {
            read = drawChunk(output_, received_, *screen_, deadline);
        }
        open = read != Read::End;
    }
    auto same = screenIs(rows);
    if (!same) {
        return same;
    }
    if (!open || !running()) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(rows)
               << "\n    and then the program ended instead of waiting for input";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult Session::endsShowing(const Rows& rows, int status) {
    const Result result = finish();
    auto same = screenIs(rows);
    if (!same) {
        return same << "\n    the program ended with " << describe(result.status);
    }
    if (result.status != status) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(rows) << "\n    and the program ended with "
               << describe(result.status) << " instead of " << status;
    }
    return testing::AssertionSuccess();
}

Result Session::finish() {
    const auto deadline = Clock::now() + patience;
    Result result;
    if (screen_) {
        // The terminal stays open while anything still holds it; the program's end is enough.
        Read read = Read::Data;
        while (read != Read::End && Clock::now() < deadline && (read == Read::Data || running())) {
            read =
                drawChunk(output_, received_, *screen_, std::min(deadline, Clock::now() + quiet));
        }
        result.out = received_;
    } else {
        readFor(output_, result.out, patience, std::numeric_limits<std::size_t>::max());
    }
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (killIfRunning()) {
        status_ = stillRunning;
    }
    result.status = *status_;
    readFor(error_, result.err, patience, std::numeric_limits<std::size_t>::max());
    if (outputFile_ >= 0) {
        ::lseek(outputFile_, 0, SEEK_SET);
        readFor(outputFile_, result.out, patience, std::numeric_limits<std::size_t>::max());
    }
    fed();
    return result;
}

// NOLINTNEXTLINE(readability-make-member-function-const): reading moves the file's offset
std::string Session::unreadInput() {
    std::string unread;
    readFor(inputFile_, unread, patience, std::numeric_limits<std::size_t>::max());
    return unread;
}

Result runFromFile(std::string_view input, Wiring wiring) {
    wiring.inputFile = std::string(input);
    Session session(wiring);
    return session.finish();
}

Result runFromPipe(std::string_view input, const Wiring& wiring) {
    Session session(wiring);
    session.type(input);
    session.endInput();
    return session.finish();
}

} // namespace console
