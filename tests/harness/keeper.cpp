#include "harness/keeper.hpp"

#include "harness/internal.hpp"
#include "harness/process.hpp"
#include "harness/tied.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace harness {

using namespace internal;

namespace {

int pidfdOf(pid_t pid) {
    return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
}

// COMMAND, waited for. Not under Process, which ends its whole group: what the start leaves
// running must stay up for the tests.
int runWithin(const std::vector<std::string>& command, Clock::duration patience) {
    const auto deadline = Clock::now() + patience;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return EXIT_FAILURE;
    }
    if (pid == 0) {
        (void)::setpgid(0, 0);
        std::vector<std::string> words = command;
        std::vector<char*> argv(words.size() + 1, nullptr);
        std::ranges::transform(words, argv.begin(), [](std::string& word) { return word.data(); });
        ::execv(argv[0], argv.data());
        ::_exit(EXIT_FAILURE);
    }
    (void)::setpgid(pid, pid);
    int raw = 0;
    pid_t ended = 0;
    // Any other child is reaped too: the keeper's are the orphans of what it started.
    while ((ended = ::waitpid(-1, &raw, WNOHANG)) != pid && ended >= 0 && Clock::now() < deadline) {
        if (ended == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    if (ended != pid) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        (void)std::fprintf(stderr, "namesort_tests: %s %s did not end within %lld s (killed)\n",
                           command[0].c_str(), command.size() > 1 ? command[1].c_str() : "",
                           static_cast<long long>(
                               std::chrono::duration_cast<std::chrono::seconds>(patience).count()));
        return EXIT_FAILURE;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : EXIT_FAILURE;
}

struct KeeperEnds {
    int ready; // where it says how the start went
    int run;   // a pidfd of the run of the tests
};

// Starts, says how that went, and stops once the run has gone or the fixture after the tests
// asks (SIGTERM).
[[noreturn]] void keep(const Kept& kept, KeeperEnds ends) {
    (void)::setsid(); // not in the run's group, which ctest may end before its cleanup
    // What it starts finds its own by their numbers in its namespace, as a test's driver does.
    (void)mountItsOwnProc();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    (void)::sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int asked = ::signalfd(-1, &signals, SFD_CLOEXEC);
    const char started = runWithin(kept.start, kept.patience) == 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t said = ::write(ends.ready, &started, 1);
    ::close(ends.ready);
    // Holding ctest's output open, it would keep the fixture from ending; what the stop says
    // is shown by the fixture that asks for it.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int log = ::open((kept.file + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                           0644); // NOLINT(*-magic-*)
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int to = fd == STDERR_FILENO && log >= 0 ? log : nothing;
        if (to >= 0) {
            (void)::dup2(to, fd);
        }
    }
    std::array<pollfd, 2> awaited{pollfd{.fd = ends.run, .events = POLLIN, .revents = 0},
                                  pollfd{.fd = asked, .events = POLLIN, .revents = 0}};
    if (started != 0) {
        // As the first process of its namespace, it reaps the orphans there: a zombie would
        // look alive to whatever waits for it to go (Wine's server does).
        signalfd_siginfo arrived{};
        do {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            while (::poll(awaited.data(), awaited.size(), -1) < 0 && errno == EINTR) {
            }
        } while (awaited[0].revents == 0 &&
                 ::read(asked, &arrived, sizeof arrived) == sizeof arrived &&
                 arrived.ssi_signo == SIGCHLD);
    }
    int stopped = runWithin(kept.stop, kept.patience);
    // What began again while the stop ran (a Wine program starts a server of its own where it
    // finds none) ends here, and the stop runs once more, to remove what that made: as the
    // first process of its namespace, the keeper is then the last one in it.
    if (::getpid() == 1) {
        (void)::kill(-1, SIGKILL);
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        stopped = std::max(stopped, runWithin(kept.stop, kept.patience));
    }
    // Once the run has gone, no fixture is left to ask for these.
    if (started == 0 || awaited[0].revents != 0) {
        (void)std::remove(kept.file.c_str());
        (void)std::remove((kept.file + ".log").c_str());
    }
    ::_exit(stopped);
}

// Asks the keeper that the last start left, if it is still there, to stop, and waits for it.
// False if there is none: a keeper killed, or never started.
bool endKeeper(const Kept& kept) {
    pid_t keeper = 0;
    std::ifstream(kept.file) >> keeper;
    (void)std::remove(kept.file.c_str());
    const int pidfd = pidfdOf(keeper);
    // Its number may be another's now: only a keeper is asked.
    std::error_code failed;
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(keeper) + "/exe", failed);
    if (pidfd < 0 || failed || program != std::filesystem::read_symlink("/proc/self/exe") ||
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) != 0) {
        return false;
    }
    pollfd ended{.fd = pidfd, .events = POLLIN, .revents = 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(2 * kept.patience);
    while (::poll(&ended, 1, static_cast<int>(wait.count())) < 0 && errno == EINTR) {
    }
    if (ended.revents == 0) {
        (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    ::close(pidfd);
    return true;
}

} // namespace

int startKept(const Kept& kept) {
    // A keeper of a run that has just gone may still be stopping, and would stop this one's too.
    (void)endKeeper(kept);
    const int run = pidfdOf(::getppid()); // ctest, which runs this fixture and then the tests
    std::array<int, 2> ready{};
    if (run < 0 || ::pipe2(ready.data(), O_CLOEXEC) != 0) {
        return EXIT_FAILURE;
    }
    if (::unshare(CLONE_NEWPID) != 0) {
        (void)std::printf("namesort_tests: the keeper of %s has no PID namespace of its own here "
                          "(unshare: %s): what it started ends as its stop ends it\n",
                          kept.start[0].c_str(), std::strerror(errno));
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        return EXIT_FAILURE;
    }
    if (keeper == 0) {
        ::close(ready[0]);
        keep(kept, {.ready = ready[1], .run = run});
    }
    ::close(ready[1]);
    char started = 0;
    while (::read(ready[0], &started, 1) < 0 && errno == EINTR) {
    }
    if (started == 0) {
        return EXIT_FAILURE;
    }
    std::ofstream(kept.file) << keeper << '\n';
    return EXIT_SUCCESS;
}

int stopKept(const Kept& kept) {
    // What a keeper that was killed left goes too.
    if (!endKeeper(kept)) {
        return runWithin(kept.stop, kept.patience);
    }
    std::ifstream log(kept.file + ".log");
    const std::string said{std::istreambuf_iterator<char>(log), {}};
    (void)std::fputs(said.c_str(), stderr);
    (void)std::remove((kept.file + ".log").c_str());
    return EXIT_SUCCESS;
}

std::string joinKept(const Kept& kept) {
    pid_t keeper = 0;
    std::ifstream(kept.file) >> keeper;
    const int pidfd = pidfdOf(keeper);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || pidfd < 0 || ::setns(pidfd, CLONE_NEWPID) != 0) {
        return "the keeper's PID namespace cannot be joined here: " +
               std::string(std::strerror(errno));
    }
    ::close(pidfd);
    // No thread can be made until this process is in the namespace of its children.
    return goOnInAChildSeeingItsNamespace();
}

} // namespace harness
