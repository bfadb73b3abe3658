// Windows programs under Wine: the server that their runs share, and how Wine ends one.
#include "platforms/wine.hpp"

#include "harness/internal.hpp"
#include "harness/keeper.hpp"
#include "harness/skipped.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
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

// The server and the services that the start leaves running stay up for the tests, in the
// keeper's namespace; making a new prefix takes far longer than `patience`.
const Kept& server() {
    static const Kept kept{.file = std::string(NAMESORT_WINE_LAUNCHER) + ".keeper",
                           .start = {NAMESORT_WINE_LAUNCHER, "--start"},
                           .stop = {NAMESORT_WINE_LAUNCHER, "--stop"},
                           .patience = winePatience};
    return kept;
}

} // namespace

std::string joinTheServersNamespace() {
    return joinKept(server());
}

int wineServer(std::string_view command) {
    if (platform() != Platform::windows) {
        recordSkip("wine." + std::string(command),
                   notTestedHere("Windows program", NAMESORT_WINDOWS_PRESETS));
        return skipped;
    }
    return command == "start" ? startKept(server()) : stopKept(server());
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
