#include "console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <limits>
#include <system_error>

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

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

[[noreturn]] void execProgram(const Wiring& wiring) {
    std::signal(SIGPIPE, SIG_DFL); // the test ignores it; the program must not inherit that
    std::vector<char*> argv{const_cast<char*>(wiring.program.c_str())};
    for (const auto& arg : wiring.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

void PrintTo(const Result& result, std::ostream* os) {
    *os << "\n  out:    " << testing::PrintToString(result.out)
        << "\n  err:    " << testing::PrintToString(result.err)
        << "\n  status: " << describe(result.status);
}

Session::Session(Wiring wiring) {
    std::signal(SIGPIPE, SIG_IGN);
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

Session::Session(Terminal) {
    std::signal(SIGPIPE, SIG_IGN);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = ::forkpty(&output_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        execProgram(Wiring{});
    }
    ::fcntl(output_, F_SETFD, FD_CLOEXEC);
    input_ = ::dup(output_);
}

Session Session::terminal() {
    return Session(Terminal{});
}

void Session::spawn(const Wiring& wiring, int inputFd, int outputFd, int errorFd) {
    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ != 0) {
        return;
    }
    // Move every source out of the way first: one of them may itself be 0, 1 or 2 when the
    // test runs with a standard stream closed.
    const int sources[] = {inputFd, outputFd, errorFd};
    int moved[3];
    for (int target = 0; target < 3; ++target) {
        moved[target] = sources[target] < 0 ? -1 : ::fcntl(sources[target], F_DUPFD_CLOEXEC, 10);
    }
    for (int target = 0; target < 3; ++target) {
        if (moved[target] < 0) {
            ::close(target);
        } else {
            ::dup2(moved[target], target);
        }
    }
    execProgram(wiring);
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

void Session::type(std::string_view bytes) {
    writeAll(input_, bytes); // if the program has gone, finish() tells how
}

void Session::endInput() {
    closeFd(input_);
}

void Session::feedForever(char byte) {
    feeder_ = std::thread([this, byte] {
        const std::string chunk(4096, byte);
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

bool Session::readFor(int fd, std::string& into, Clock::duration wait, std::size_t until) {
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
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false; // end of output; a terminal reports it as EIO
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool Session::running() {
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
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

testing::AssertionResult Session::shows(std::string_view expected) {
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
    Session session(std::move(wiring));
    return session.finish();
}

Result runFromPipe(std::string_view input, Wiring wiring) {
    Session session(std::move(wiring));
    session.type(input);
    session.endInput();
    return session.finish();
}

} // namespace console
