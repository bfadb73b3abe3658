#include "harness/tied.hpp"

#include "harness/process.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harness {
namespace {

int runner() {
    static const int pid = ::getppid();
    return pid;
}

std::string why(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

int testRunner() {
    return runner();
}

std::string canBeTied() {
    const pid_t child = ::fork();
    if (child < 0) {
        return why("fork");
    }
    if (child == 0) {
        ::_exit(::unshare(CLONE_NEWPID | CLONE_NEWNS) == 0 ? EXIT_SUCCESS : errno);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS) {
        return "each test runs in PID and mount namespaces of its own";
    }
    errno = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return "the tests cannot have namespaces of their own here (" + why("unshare") +
           "): what a test starts in a session of its own may outlive it";
}

std::string tieToNamespacesOfItsOwn() {
    runner(); // before the tie, after which this process's parent is outside its namespace
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return why("prctl");
    }
    // The new PID namespace is its next child's; the mount namespace is its own at once.
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        return why("unshare");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return why("fork");
    }
    if (child == 0) {
        // Its /proc shows the processes of its namespace, by their numbers there, as the
        // harness reads them; mounted in its own mount namespace, it is seen by none outside.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
            ::_exit(EXIT_FAILURE);
        }
        return "";
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : signalled + WTERMSIG(status));
}

} // namespace harness
