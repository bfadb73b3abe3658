#include "process.hpp"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace harness {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t chunkSize = 4096;
// What a shell reports for a program that a signal ended: 128 + the signal.
constexpr int signalled = 128;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The first bytes of a file: enough to tell a Windows program, a WebAssembly module or the npm
// package's command from a Linux program, and which machine a Linux one is for.
std::string headerOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string header(sizeof(Elf32_Ehdr), '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return header;
}

constexpr std::string_view wasmMagic("\0asm", 4);
constexpr std::string_view nodeScript = "#!/usr/bin/env node\n";

// The emulator that runs a Linux program for a machine (its ELF class, e_machine and byte order)
// where this kernel does not, from the build's table of machines.
struct Emulator {
    unsigned char elfClass;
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
    const auto elfClass = static_cast<unsigned char>(header[EI_CLASS]);
    const auto byteOrder = static_cast<unsigned char>(header[EI_DATA]);
    constexpr int byteBits = 8;
    const auto machine = static_cast<std::uint16_t>(
        byteOrder == ELFDATA2MSB ? low << byteBits | high : high << byteBits | low);
    for (const auto& emulator : emulators) {
        if (emulator.elfClass == elfClass && emulator.machine == machine &&
            emulator.byteOrder == byteOrder) {
            return emulator.command;
        }
    }
    return nullptr;
}

// The program's command line, made before fork so that the child has only to exec it: the
// program itself, which this kernel may not be able to start, and the command that runs it
// then.
class CommandLine {
public:
    explicit CommandLine(const Command& command) : launch_(launchOf(command.program)) {
        if (!launch_.missing.empty()) {
            throw std::runtime_error(launch_.missing);
        }
        words_.push_back(command.program);
        words_.insert(words_.end(), command.args.begin(), command.args.end());
        for (auto& word : words_) {
            argv_.push_back(word.data());
        }
        argv_.push_back(nullptr);
        launched_ = argv_;
        launched_.insert(launched_.begin(), launch_.launcher.data());
    }

    [[nodiscard]] bool provesWaiting() const { return launch_.provesWaiting; }

    [[noreturn]] void exec() {
        // The program must not inherit the test's SIGPIPE disposition.
        if (std::signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
            // execv, not execvp: a file that the kernel cannot start must not go to the shell.
            if (launch_.directFirst) {
                ::execv(argv_.front(), argv_.data());
            }
            if ((!launch_.directFirst || errno == ENOEXEC) && !launch_.launcher.empty()) {
                ::execvp(launched_.front(), launched_.data());
            }
        }
        ::_exit(notStarted);
    }

private:
    Launch launch_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    std::vector<char*> launched_;
};

enum class Read { Data, Timeout, End };

// Hands `take` one chunk of what `fd` delivers before `deadline`.
Read readChunk(const Fd& fd, Clock::time_point deadline,
               const std::function<void(std::string_view)>& take) {
    if (!fd) {
        return Read::End;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Read::Timeout;
        }
        pollfd ready{fd.get(), POLLIN, 0};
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
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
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

void Fd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
}

Pipe makePipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {Fd(fds[0]), Fd(fds[1])};
}

Fd fileHolding(std::string_view bytes) {
    std::string path = (std::filesystem::temp_directory_path() / "namesort-file-XXXXXX").string();
    Fd file(::mkostemp(path.data(), O_CLOEXEC));
    if (!file) {
        fail("mkostemp");
    }
    ::unlink(path.c_str());
    if (!writeAll(file, bytes)) {
        fail("write");
    }
    ::lseek(file.get(), 0, SEEK_SET);
    return file;
}

Fd sameFile(const Fd& file) {
    Fd copy(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        fail("fcntl");
    }
    return copy;
}

bool writeAll(const Fd& fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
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

bool readUntil(const Fd& fd, Clock::time_point deadline,
               const std::function<void(std::string_view)>& take,
               const std::function<bool()>& done) {
    Read read = Read::Data;
    while (read == Read::Data && !done()) {
        read = readChunk(fd, deadline, take);
    }
    return read != Read::End;
}

bool drain(const Fd& fd, const std::function<void(std::string_view)>& take) {
    if (!fd) {
        return false;
    }
    // A read that finds nothing at a pseudo-terminal first waits for what the kernel is still
    // passing from the program's end to ours, so a read that would block says it is all here.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("fcntl");
    }
    bool open = true;
    for (;;) {
        std::array<char, chunkSize> buffer{};
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n > 0) {
            take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
    }
    if (::fcntl(fd.get(), F_SETFL, flags) != 0) {
        fail("fcntl");
    }
    return open;
}

std::string readAll(const Fd& fd, Clock::time_point deadline) {
    std::string all;
    readUntil(
        fd, deadline, [&all](std::string_view chunk) { all += chunk; }, [] { return false; });
    return all;
}

Platform platformOf(const std::string& program) {
    const std::string header = headerOf(program);
    if (header.starts_with("MZ")) {
        return Platform::windows;
    }
    if (header.starts_with(wasmMagic) || header.starts_with(nodeScript)) {
        return Platform::wasi;
    }
    return Platform::posix;
}

Launch launchOf(const std::string& program) {
    const char* chosen = std::getenv("NAMESORT_TEST_LAUNCHER");
    if (chosen != nullptr && *chosen != '\0') {
        return {.description = "under " + std::string(chosen) + " (NAMESORT_TEST_LAUNCHER)",
                .launcher = chosen,
                .directFirst = false,
                .provesWaiting = false};
    }
    const auto needs = [&program](const char* launcher, const char* what, const char* runtime) {
        return *launcher != '\0' ? std::string()
                                 : "testing " + std::string(what) + " " + program + " needs " +
                                       runtime + " when the tests are configured";
    };
    const std::string header = headerOf(program);
    // Wine's server and console sit between the program and its input: the process started
    // is not the one that reads it.
    if (header.starts_with("MZ")) {
        return {.description = "under Wine, by " + std::string(NAMESORT_WINE_LAUNCHER),
                .launcher = NAMESORT_WINE_LAUNCHER,
                .directFirst = false,
                .provesWaiting = false,
                .missing = needs(NAMESORT_WINE_LAUNCHER, "the Windows program", "Wine (wine64)")};
    }
    // Each launcher below execs what runs the program in the process that it started, and
    // that reads the program's input itself.
    if (header.starts_with(wasmMagic)) {
        return {.description = "under Node's WASI, by " + std::string(NAMESORT_WASI_LAUNCHER),
                .launcher = NAMESORT_WASI_LAUNCHER,
                .directFirst = false,
                .missing =
                    needs(NAMESORT_WASI_LAUNCHER, "the WebAssembly module", "Node (nodejs)")};
    }
    if (header.starts_with(nodeScript)) {
        return {.description = "under Node's WASI, by the npm package's command"};
    }
    if (const char* emulator = emulatorFor(header)) {
        return {.description =
                    "natively, or under " + std::string(emulator) + " where this kernel cannot",
                .launcher = emulator};
    }
    return {.description = "natively"};
}

// Outputs

Outputs::Outputs(const Output& output) {
    struct Wire {
        Outputs& ends;
        void operator()(ToPipe /*unused*/) const {
            Pipe out = makePipe();
            ends.output_ = std::move(out.read);
            ends.childOutput_ = std::move(out.write);
        }
        void operator()(ToDevFull /*unused*/) const {
            ends.childOutput_ = Fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
            if (!ends.childOutput_) {
                fail("open /dev/full");
            }
        }
        void operator()(ToClosed /*unused*/) const {}
        void operator()(ToFile file) const {
            ends.file_ = fileHolding("");
            ends.childOutput_ = sameFile(ends.file_);
            ends.fileLimit_ = file.limit;
        }
    };
    std::visit(Wire{*this}, output);
    Pipe err = makePipe();
    error_ = std::move(err.read);
    childError_ = std::move(err.write);
}

ChildEnds Outputs::childEnds(Fd input) {
    return {std::move(input), std::move(childOutput_), std::move(childError_)};
}

// Process

Process::Process(const Command& command, ChildEnds ends, std::optional<std::size_t> fileLimit) {
    CommandLine line{command};
    provesWaiting_ = line.provesWaiting();
    // After the command line, so that the child has only to exec it.
    // cppcheck-suppress useInitializationList
    pid_ = ::fork(); // NOLINT(cppcoreguidelines-prefer-member-initializer)
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        becomeStandardStreams({ends.input.get(), ends.output.get(), ends.error.get()});
        if (fileLimit) {
            const rlimit limit{*fileLimit, *fileLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
                ::_exit(notStarted);
            }
        }
        line.exec();
    }
    // Only the program may hold its ends now, or the test would never see the end of its
    // output.
    ends = {};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a terminal's size, rows first as stty
Process::Process(const Command& command, std::pair<std::size_t, std::size_t> rowsAndColumns) {
    CommandLine line{command};
    provesWaiting_ = line.provesWaiting();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rowsAndColumns.first);
    size.ws_col = static_cast<unsigned short>(rowsAndColumns.second);
    int terminal = -1;
    // cppcheck-suppress useInitializationList
    pid_ = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        line.exec();
    }
    terminal_ = Fd(terminal);
    if (::fcntl(terminal_.get(), F_SETFD, FD_CLOEXEC) != 0) {
        const int error = errno;
        stop(); // a constructor that throws has no destructor to end the program
        errno = error;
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

bool Process::blockedReadingInput() const {
    // A process blocked in a system call shows it in /proc as its number and arguments; a
    // running one shows "running".
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    long number = -1;
    std::string firstArgument;
    file >> number >> firstArgument;
    if (!file || firstArgument != "0x0") {
        return false;
    }
#if defined(__x86_64__)
    // A 32-bit x86 program run natively calls the kernel by the i386 numbers.
    constexpr long i386Read = 3;
    constexpr long i386Readv = 145;
    if (number == i386Read || number == i386Readv) {
        return true;
    }
#endif
    return number == SYS_read || number == SYS_readv;
}

bool Process::terminalInputPending() const {
    // The program's end of the terminal, opened only for the question: held open, it would
    // keep the terminal's output from ending when the program ends.
    constexpr std::size_t longestName = 64; // /dev/pts/N
    std::array<char, longestName> name{};
    if (::ptsname_r(terminal_.get(), name.data(), name.size()) != 0) {
        return false;
    }
    const Fd program(::open(name.data(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    int pending = 0;
    return program && ::ioctl(program.get(), TIOCINQ, &pending) == 0 && pending > 0;
}

int Process::waitForEnd(Clock::time_point deadline) {
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    stop();
    return *status_;
}

} // namespace harness
