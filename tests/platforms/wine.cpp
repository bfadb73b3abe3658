// Windows programs under Wine: the server that their runs share, and how Wine ends one.
#include "platforms/wine.hpp"

#include "harness/internal.hpp"
#include "harness/skipped.hpp"
#include "harness/tied.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace harness {

using namespace internal;

std::optional<Launch> windowsLaunch(const Binary& binary) {
    if (!binary.header.starts_with("MZ")) {
        return std::nullopt;
    }
    return Launch{.platform = Platform::windows,
                  .description = "under Wine, by " + std::string(NAMESORT_WINE_LAUNCHER),
                  .launcher = NAMESORT_WINE_LAUNCHER,
                  .directFirst = false,
                  .provesWaiting = false,
                  .missing = missingLauncher(NAMESORT_WINE_LAUNCHER, "the Windows program",
                                             binary.path, "Wine (wine64)")};
}

namespace {

// The keeper's process number, as the fixture that started it sees it: for the one that ends it.
std::string keeperFile() {
    return std::string(NAMESORT_WINE_LAUNCHER) + ".keeper";
}

// The launcher with OPTION, waited for, in a group of its own that goes if it overstays. Not
// under Process, which ends its whole group: the server and the services that the start leaves
// running must stay up for the tests. Making a new prefix takes far longer than `patience`.
int launcher(const char* option) {
    const auto deadline = Clock::now() + winePatience;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return EXIT_FAILURE;
    }
    if (pid == 0) {
        (void)::setpgid(0, 0);
        ::execl(NAMESORT_WINE_LAUNCHER, NAMESORT_WINE_LAUNCHER, option, nullptr);
        ::_exit(EXIT_FAILURE);
    }
    (void)::setpgid(pid, pid);
    int raw = 0;
    pid_t ended = 0;
    // Any other child is reaped too: the keeper's are the orphans of Wine's programs.
    while ((ended = ::waitpid(-1, &raw, WNOHANG)) != pid && ended >= 0 && Clock::now() < deadline) {
        if (ended == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    if (ended != pid) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        (void)std::fprintf(
            stderr, "namesort_tests: %s %s did not end within %lld s (killed)\n",
            NAMESORT_WINE_LAUNCHER, option,
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(winePatience).count()));
        return EXIT_FAILURE;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : EXIT_FAILURE;
}

struct KeeperEnds {
    int ready; // where it says how the start went
    int run;   // a pidfd of the run of the tests
};

// The keeper: it starts the server, says how that went, and ends the server once the run has
// gone, however it ended, or once the stop fixture asks (SIGTERM). As the first process of a PID
// namespace, it takes with it all that Wine started, daemons included.
[[noreturn]] void keep(KeeperEnds ends) {
    (void)::setsid(); // not in the run's group, which ctest may end before its cleanup
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGCHLD);
    (void)::sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int asked = ::signalfd(-1, &signals, SFD_CLOEXEC);
    const char started = launcher("--start") == 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t said = ::write(ends.ready, &started, 1);
    ::close(ends.ready);
    // Holding ctest's output open, it would keep the fixture from ending.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        (void)::dup2(nothing, fd);
    }
    if (started != 0) {
        // As the first process of its namespace, it reaps the orphans there: a zombie would
        // look alive to the server, which waits for its programs to go.
        std::array<pollfd, 2> awaited{pollfd{.fd = ends.run, .events = POLLIN, .revents = 0},
                                      pollfd{.fd = asked, .events = POLLIN, .revents = 0}};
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
    // Asked to end, the server keeps what it saved of the prefix, and its folder goes.
    ::_exit(launcher("--stop"));
}

// Asks the keeper that the last start left, if it is still there, to end the server, and waits
// for it. False if there is none: a keeper killed, or never started.
bool endKeeper() {
    pid_t keeper = 0;
    std::ifstream(keeperFile()) >> keeper;
    (void)std::remove(keeperFile().c_str());
    const int pidfd = keeper > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, keeper, 0)) : -1;
    // Its number may be another's now: only a keeper is asked.
    std::error_code failed;
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(keeper) + "/exe", failed);
    if (pidfd < 0 || failed || program != std::filesystem::read_symlink("/proc/self/exe") ||
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) != 0) {
        return false;
    }
    pollfd ended{.fd = pidfd, .events = POLLIN, .revents = 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(winePatience);
    while (::poll(&ended, 1, static_cast<int>(wait.count())) < 0 && errno == EINTR) {
    }
    if (ended.revents == 0) {
        (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    }
    ::close(pidfd);
    return true;
}

int startServer() {
    // A keeper of a run that has just gone may still be ending its server, and would end this
    // one's with it.
    (void)endKeeper();
    // ctest, which runs this fixture and then the tests.
    const int run = static_cast<int>(::syscall(SYS_pidfd_open, ::getppid(), 0));
    std::array<int, 2> ready{};
    if (run < 0 || ::pipe2(ready.data(), O_CLOEXEC) != 0) {
        return EXIT_FAILURE;
    }
    if (::unshare(CLONE_NEWPID) != 0) {
        (void)std::printf("namesort_tests: the Wine server has no PID namespace of its own here "
                          "(unshare: %s): what it starts ends as it ends them\n",
                          std::strerror(errno));
    }
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        return EXIT_FAILURE;
    }
    if (keeper == 0) {
        ::close(ready[0]);
        keep({.ready = ready[1], .run = run});
    }
    ::close(ready[1]);
    std::ofstream(keeperFile()) << keeper << '\n';
    char started = 0;
    while (::read(ready[0], &started, 1) < 0 && errno == EINTR) {
    }
    return started != 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

int stopServer() {
    // What a keeper that was killed left goes too.
    return endKeeper() ? EXIT_SUCCESS : launcher("--stop");
}

} // namespace

std::string joinTheServersNamespace() {
    pid_t keeper = 0;
    std::ifstream(keeperFile()) >> keeper;
    const int pidfd = keeper > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, keeper, 0)) : -1;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || pidfd < 0 || ::setns(pidfd, CLONE_NEWPID) != 0) {
        return std::string("the Wine server's PID namespace cannot be joined here: ") +
               std::strerror(errno);
    }
    ::close(pidfd);
    // No thread can be made until this process is in the namespace of its children.
    if (std::string problem = goOnInAChild(); !problem.empty()) {
        return problem;
    }
    // Past the namespace's door, the harness cannot read its programs without it.
    if (const std::string problem = mountItsOwnProc(); !problem.empty()) {
        (void)std::fprintf(stderr, "namesort_tests: %s\n", problem.c_str());
        ::_exit(EXIT_FAILURE);
    }
    return "";
}

int wineServer(std::string_view command) {
    if (platform() != Platform::windows) {
        recordSkip("wine." + std::string(command),
                   notTestedHere("Windows program", NAMESORT_WINDOWS_PRESETS));
        return skipped;
    }
    return command == "start" ? startServer() : stopServer();
}

int asWineEndsIt(int status) {
    if (platform() != Platform::windows || status != controlCExit) {
        return status;
    }
    // "wine-8.0 (Debian 8.0~repack-4)"
    static const int major = [] {
        const Result version =
            runOn(commandFor(NAMESORT_WINE_LAUNCHER, {"--version"}), ToPipe{}, Fd());
        constexpr std::string_view prefix = "wine-";
        int found = 0;
        if (version.out.starts_with(prefix)) {
            std::istringstream(version.out.substr(prefix.size())) >> found;
        }
        return found;
    }();
    constexpr int lastThatEndsWithZero = 8;
    return major > 0 && major <= lastThatEndsWithZero ? 0 : status;
}

namespace {

[[maybe_unused]] const bool added = addPlatform({.launch = windowsLaunch});

} // namespace

} // namespace harness
