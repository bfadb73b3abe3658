#include "harness/tied.hpp"

#include "harness/process.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// Waits for CHILD, reaping whatever else ends meanwhile, and gives its status as a shell would.
int statusOnceReaped(pid_t child) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(-1, &status, 0)) != child) {
        if (ended < 0 && errno != EINTR) {
            return EXIT_FAILURE;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : signalled + WTERMSIG(status);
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

std::string goOnInAChild() {
    const pid_t child = ::fork();
    if (child < 0) {
        return why("fork");
    }
    if (child == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            ::_exit(EXIT_FAILURE);
        }
        return "";
    }
    ::_exit(statusOnceReaped(child));
}

std::string mountItsOwnProc() {
    // It shows the processes of the caller's PID namespace, by their numbers there, as the
    // harness reads them; mounted in a mount namespace of the caller's own, it is seen by none
    // outside.
    if (::unshare(CLONE_NEWNS) != 0) {
        return why("unshare");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return why("mount");
    }
    return "";
}

std::string goOnInAChildSeeingItsNamespace() {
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

std::string tieToNamespacesOfItsOwn() {
    runner(); // before the tie, after which this process's parent is outside its namespace
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return why("prctl");
    }
    // The new PID namespace is its next child's.
    if (::unshare(CLONE_NEWPID) != 0) {
        return why("unshare");
    }
    if (std::string problem = goOnInAChildSeeingItsNamespace(); !problem.empty()) {
        return problem;
    }
    // The first process of the namespace reaps what the test leaves, as it waits for the test:
    // a zombie would look alive to whatever waits for it to go.
    return goOnInAChild();
}

} // namespace harness
