#include "harness/process.hpp"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace harness {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t chunkSize = 4096;

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Why a child could not become the program: what failed, and its errno. The child writes it
// to a pipe that its exec closes, so that the parent learns of a start that failed, and why.
struct StartFailure {
    const char* what;
    int error;
};

// The program's command line, made before fork so that the child has only to exec it: the
// program itself, which this kernel may not be able to start, and the command that runs it
// then.
class CommandLine {
public:
    explicit CommandLine(const Command& command) : launch_(command.launch) {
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
        for (auto& arg : launch_.launcherArgs) {
            launched_.insert(launched_.end() - static_cast<std::ptrdiff_t>(argv_.size()),
                             arg.data());
        }
    }

    [[nodiscard]] bool provesWaiting() const { return launch_.provesWaiting; }
    [[nodiscard]] const std::string& program() const { return words_.front(); }

    // In the child: the signals as a shell leaves them for a command it starts, whatever the
    // tests were started with (an ignored SIGINT, say, under `trap "" INT` or nohup): each at
    // its default, none blocked.
    void resetSignals() const {
        sigset_t none;
        ::sigemptyset(&none);
        if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
            failInChild("sigprocmask");
        }
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL; // NOLINT(cppcoreguidelines-pro-type-union-access)
        for (int signal = 1; signal < NSIG; ++signal) {
            // SIGKILL and SIGSTOP cannot be changed, nor the C library's own.
            (void)::sigaction(signal, &byDefault, nullptr);
        }
    }

    [[noreturn]] void exec() {
        // execv, not execvp: a file that the kernel cannot start must not go to the shell.
        if (launch_.directFirst) {
            ::execv(argv_.front(), argv_.data());
            if (errno != ENOEXEC || launch_.launcher.empty()) {
                failInChild("execv");
            }
        }
        ::execvp(launched_.front(), launched_.data());
        failInChild(launch_.directFirst ? "execvp of the launcher" : "execvp");
    }

    // In the child: says why it could not become the program, and ends.
    [[noreturn]] void failInChild(const char* what) const {
        const StartFailure failure{what, errno};
        (void)::write(report_.write.get(), &failure, sizeof failure);
        ::_exit(EXIT_FAILURE);
    }

    // In the parent, once the child is forked: throws why it could not become the program.
    // The pipe ends at its exec.
    void checkStarted(pid_t pid) {
        report_.write.reset();
        StartFailure failure{};
        ssize_t n = 0;
        do {
            n = ::read(report_.read.get(), &failure, sizeof failure);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            return;
        }
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        throw std::system_error(failure.error, std::generic_category(),
                                "starting " + program() + " " + launch_.description + ": " +
                                    failure.what);
    }

private:
    Launch launch_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    std::vector<char*> launched_;
    Pipe report_ = makePipe();
};

enum class Read : std::uint8_t { Data, Timeout, End };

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
            fail("poll");
        }
        std::array<char, chunkSize> buffer{};
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (n < 0 && errno == EIO)) {
            return Read::End; // a terminal reports the end of output as EIO
        }
        if (n < 0) {
            fail("read");
        }
        take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return Read::Data;
    }
}

// Moves each descriptor above the standard ones and then onto its standard one (-1: closed);
// one of them may itself be 0, 1 or 2 when the test runs with a standard stream closed. False
// when a descriptor could not be moved.
bool becomeStandardStreams(std::array<int, 3> stdio) {
    std::array<int, 3> moved{};
    for (std::size_t i = 0; i < stdio.size(); ++i) {
        moved.at(i) =
            stdio.at(i) < 0 ? -1 : ::fcntl(stdio.at(i), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (stdio.at(i) >= 0 && moved.at(i) < 0) {
            return false;
        }
    }
    int target = STDIN_FILENO;
    for (const int fd : moved) {
        if (fd < 0) {
            ::close(target);
        } else if (::dup2(fd, target) < 0) {
            return false;
        }
        ++target;
    }
    return true;
}

// The settings that this kernel gives a new pseudo-terminal.
termios defaultTerminalMode() {
    int ours = -1;
    int theirs = -1;
    if (::openpty(&ours, &theirs, nullptr, nullptr, nullptr) != 0) {
        fail("openpty");
    }
    const Fd master(ours);
    const Fd slave(theirs);
    termios mode{};
    if (::tcgetattr(slave.get(), &mode) != 0) {
        fail("tcgetattr");
    }
    return mode;
}

std::vector<PlatformRules>& platforms() {
    static std::vector<PlatformRules> added;
    return added;
}

} // namespace

bool addPlatform(const PlatformRules& rules) {
    platforms().push_back(rules);
    return true;
}

Launch underTest(Launch launch) {
    for (const auto& rules : platforms()) {
        if (rules.underTest != nullptr) {
            launch = rules.underTest(std::move(launch));
        }
    }
    return launch;
}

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
    const auto append = [&all](std::string_view chunk) { all += chunk; };
    const auto never = [] { return false; };
    readUntil(fd, deadline, append, never);
    return all;
}

std::pair<std::string, std::string> readAllOfBoth(const Fd& first, const Fd& second,
                                                  Clock::time_point deadline) {
    const std::array<const Fd*, 2> fds{&first, &second};
    std::array<std::string, 2> read;
    std::array<bool, 2> open{static_cast<bool>(first), static_cast<bool>(second)};
    while (open[0] || open[1]) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        // A descriptor of -1 is left out of the poll.
        std::array<pollfd, 2> ready{};
        for (std::size_t i = 0; i < fds.size(); ++i) {
            ready[i] = {open[i] ? fds[i]->get() : -1, POLLIN, 0};
        }
        const int polled = ::poll(ready.data(), ready.size(), static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            fail("poll");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (ready[i].revents == 0) {
                continue;
            }
            std::array<char, chunkSize> buffer{};
            const ssize_t n = ::read(fds[i]->get(), buffer.data(), buffer.size());
            if (n > 0) {
                read[i].append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno == EIO) {
                open[i] = false;
            } else if (errno != EINTR) {
                fail("read");
            }
        }
    }
    return {std::move(read[0]), std::move(read[1])};
}

std::string headerOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string header(sizeof(Elf32_Ehdr), '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return header;
}

std::string missingLauncher(const char* launcher, const std::string& what,
                            const std::string& program, const char* runtime) {
    return *launcher != '\0' ? std::string()
                             : "testing " + what + " " + program + " needs " + runtime +
                                   " when the tests are configured";
}

Launch launchOf(const std::string& program) {
    const Binary binary{program, headerOf(program)};
    for (const auto& rules : platforms()) {
        if (rules.launch != nullptr) {
            if (auto found = rules.launch(binary)) {
                return *found;
            }
        }
    }
    return {};
}

Command commandFor(const std::string& program, std::vector<std::string> args) {
    return {program, std::move(args), launchOf(program)};
}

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
        void operator()(ToGoneReader /*unused*/) const {
            ends.childOutput_ = std::move(makePipe().write);
        }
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
        // A group of its own, which stop() ends whole: a launcher that does not exec, or
        // what the program starts, must not outlive it holding the test's pipes.
        if (::setpgid(0, 0) != 0) {
            line.failInChild("setpgid");
        }
        line.resetSignals();
        if (!becomeStandardStreams({ends.input.get(), ends.output.get(), ends.error.get()})) {
            line.failInChild("moving the standard streams");
        }
        if (fileLimit) {
            const rlimit limit{*fileLimit, *fileLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                line.failInChild("setrlimit");
            }
            if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
                line.failInChild("ignoring SIGXFSZ");
            }
        }
        line.exec();
    }
    // Also here, so that the group is there before anything could signal it.
    (void)::setpgid(pid_, pid_);
    // Only the program may hold its ends now, or the test would never see the end of its
    // output.
    ends = {};
    line.checkStarted(pid_);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a terminal's size, rows first as stty
Process::Process(const Command& command, std::pair<std::size_t, std::size_t> rowsAndColumns) {
    CommandLine line{command};
    provesWaiting_ = line.provesWaiting();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rowsAndColumns.first);
    size.ws_col = static_cast<unsigned short>(rowsAndColumns.second);
    // A terminal as a UTF-8 locale sets one up: Backspace takes back a whole character.
    termios mode = defaultTerminalMode();
    mode.c_iflag |= IUTF8;
    int terminal = -1;
    // A new session, whose group is the program's: stop() ends it whole.
    // cppcheck-suppress useInitializationList
    pid_ = ::forkpty(&terminal, nullptr, &mode, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        line.resetSignals();
        line.exec();
    }
    terminal_ = Fd(terminal);
    line.checkStarted(pid_);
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
    if (pid_ <= 0 || stopped_) {
        return;
    }
    if (running()) {
        status_ = stillRunning;
    }
    // Once only: the group's number is free for another once all of it has gone.
    stopped_ = true;
    ::kill(-pid_, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
}

bool Process::running() {
    if (!status_ && pid_ > 0) {
        // Seen, not reaped: until stop() reaps it, the program's number, which is its group's,
        // cannot go to another process, so that stop() cannot signal someone else's group.
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid_) {
            status_ = ended.si_code == CLD_EXITED ? ended.si_status : signalled + ended.si_status;
        }
    }
    return !status_ && pid_ > 0;
}

bool Process::blockedReadingInput() const {
    // A process blocked in a system call shows it in /proc as its number and arguments; a
    // running one shows "running". The numbers are those of the machine that the process's
    // binary is for: a 32-bit program that this kernel runs itself calls it by that machine's
    // numbers, and an emulator, or Node, by this machine's.
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream file(proc + "/syscall");
    long number = -1;
    std::string firstArgument;
    file >> number >> firstArgument;
    if (!file || firstArgument != "0x0") {
        return false;
    }
    const std::string header = headerOf(proc + "/exe");
    return std::ranges::any_of(platforms(), [&](const PlatformRules& rules) {
        return rules.readsInput != nullptr && rules.readsInput(header, number);
    });
}

bool Process::terminalInputPending() const {
    // The program's end of the terminal, opened only for the question: held open, it would
    // keep the terminal's output from ending when the program ends.
    constexpr std::size_t longestName = 64; // /dev/pts/N
    std::array<char, longestName> name{};
    if (::ptsname_r(terminal_.get(), name.data(), name.size()) != 0) {
        fail("ptsname_r");
    }
    const Fd program(::open(name.data(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!program) {
        fail("open the program's end of the terminal");
    }
    // Keys written to our end reach the program's later, from the kernel's worker; polling
    // first hands over what it still holds, and then sees a whole line, or an end of input
    // (Ctrl-D at the start of a line), that the program has yet to read. Counting the bytes
    // that are queued would see neither.
    pollfd ready{program.get(), POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, 0);
    } while (polled < 0 && errno == EINTR);
    if (polled < 0) {
        fail("poll");
    }
    return (ready.revents & POLLIN) != 0;
}

int Process::waitForEnd(Clock::time_point deadline) {
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    stop();
    return status_.value_or(stillRunning);
}

} // namespace harness
