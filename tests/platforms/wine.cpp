// Windows programs under Wine: the server that their runs share, and how Wine ends one.
#include "platforms/wine.hpp"

#include "harness/internal.hpp"
#include "harness/skipped.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

int wineServer(std::string_view command) {
    if (platform() != Platform::windows) {
        recordSkip("wine." + std::string(command),
                   notTestedHere("Windows program", NAMESORT_WINDOWS_PRESETS));
        return skipped;
    }
    // Not under Process, which ends its whole group: the server and the services that start
    // leaves running must stay up for the tests. Making a new prefix takes far longer than
    // `patience`.
    const std::string option = "--" + std::string(command);
    // The run of the tests that this fixture is for: whatever ends it, the server ends with it.
    const std::string run = std::to_string(::getppid());
    const auto deadline = Clock::now() + winePatience;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return 1;
    }
    if (pid == 0) {
        (void)::setpgid(0, 0);
        ::execl(NAMESORT_WINE_LAUNCHER, NAMESORT_WINE_LAUNCHER, option.c_str(), run.c_str(),
                nullptr);
        ::_exit(EXIT_FAILURE);
    }
    (void)::setpgid(pid, pid);
    int raw = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &raw, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended != pid) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        (void)std::fprintf(
            stderr, "namesort_tests: %s %s did not end within %lld s (killed)\n",
            NAMESORT_WINE_LAUNCHER, option.c_str(),
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(winePatience).count()));
        return 1;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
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
