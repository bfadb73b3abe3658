#include "console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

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
    std::string path = (std::filesystem::temp_directory_path() / "namesort-input-XXXXXX").string();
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

// The program's command line, made before fork so that the child has only to exec it.
class CommandLine {
public:
    explicit CommandLine(const Wiring& wiring) {
        const char* const launcher = NAMESORT_LAUNCHER;
        if (*launcher != '\0') {
            words_.emplace_back(launcher);
        }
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
            ::execv(argv_.front(), argv_.data());
        }
        ::_exit(notStarted);
    }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Appends what `fd` delivers within `wait`, stopping once `into` holds `until` bytes; false
// when `fd` reached its end (or there is none).
bool readFor(int fd, std::string& into, Clock::duration wait, std::size_t until) {
    if (fd < 0) {
        return false;
    }
    const auto deadline = Clock::now() + wait;
    while (into.size() < until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return polled == 0;
        }
        std::array<char, chunkSize> buffer{};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // end of output; a terminal reports it as EIO
        }
        into.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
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
    const std::string& program = programUnderTest();
    const std::string_view suffix = ".exe";
    return program.size() > suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), program.rbegin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string onScreen(std::string_view text) {
    const bool crlf = windowsProgram();
    std::string screen;
    for (const char c : text) {
        if (c == '\n' && crlf) {
            screen += '\r';
        }
        screen += c;
    }
    return screen;
}

Result exited(std::string_view out, int status) {
    return Result{onScreen(out), "", status};
}

void PrintTo(const Result& result, std::ostream* os) {
    *os << "\n  out:    " << testing::PrintToString(result.out)
        << "\n  err:    " << testing::PrintToString(result.err)
        << "\n  status: " << describe(result.status);
}

Session::Session(const Wiring& wiring) {
    ignoreSigpipe();
    int childIn = -1;
    if (wiring.inputFile) {
        childIn = fileHolding(*wiring.inputFile);
    } else if (!wiring.inputClosed) {
        const Pipe in = makePipe();
        childIn = in.read;
        input_ = in.write;
    }
    int childOut = -1;
    if (wiring.output == Output::Pipe) {
        const Pipe out = makePipe();
        childOut = out.write;
        output_ = out.read;
    } else if (wiring.output == Output::Full) {
        childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (childOut < 0) {
            fail("open /dev/full");
        }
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

Session::Session(Terminal /*unused*/) {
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
    input_ = ::fcntl(output_, F_DUPFD_CLOEXEC, 0);
    if (input_ < 0) {
        fail("fcntl");
    }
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
}

// NOLINTNEXTLINE(readability-make-member-function-const): typing changes what the program sees
void Session::type(std::string_view bytes) {
    writeAll(input_, bytes); // if the program has gone, finish() tells how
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
    const std::string expected = onScreen(text);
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

Result Session::finish() {
    const auto deadline = Clock::now() + patience;
    Result result;
    readFor(output_, result.out, patience, std::numeric_limits<std::size_t>::max());
    while (running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (killIfRunning()) {
        status_ = stillRunning;
    }
    result.status = *status_;
    readFor(error_, result.err, patience, std::numeric_limits<std::size_t>::max());
    fed();
    return result;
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
