// The WebAssembly module under Node, and the npm package's command under each JavaScript runtime.
#include "platforms/wasi.hpp"

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {
namespace {

// Each runtime by its program's name: the platform that its runs are, and what it takes before
// the script. Deno asks for the right to read the module, and at a terminal it draws (and
// erases) a line of progress while a slow start goes on, unless it is told to be quiet.
struct Runtime {
    std::string_view name;
    Platform platform;
    std::vector<std::string> args;
};

const std::array<Runtime, 3> runtimes = {{
    {"node", Platform::wasi, {}},
    {"bun", Platform::bun, {}},
    {"deno", Platform::deno, {"run", "--quiet", "--allow-all"}},
}};

constexpr std::string_view wasmMagic("\0asm", 4);
constexpr std::string_view nodeScript = "#!/usr/bin/env node\n";

} // namespace

std::optional<Launch> wasiLaunch(const Binary& binary) {
    if (binary.header.starts_with(wasmMagic)) {
        return Launch{.platform = Platform::wasi,
                      .description = "under Node's WASI, by " + std::string(NAMESORT_WASI_LAUNCHER),
                      .launcher = NAMESORT_WASI_LAUNCHER,
                      .directFirst = false,
                      .missing = missingLauncher(NAMESORT_WASI_LAUNCHER, "the WebAssembly module",
                                                 binary.path, "Node (nodejs)")};
    }
    if (binary.header.starts_with(nodeScript)) {
        return Launch{.platform = Platform::wasi,
                      .description = "under Node's WASI, by the npm package's command"};
    }
    return std::nullopt;
}

Launch underRuntime(Launch found, const std::string& runtime) {
    const std::string name = runtime.substr(runtime.rfind('/') + 1);
    found.description = "under " + runtime + " (NAMESORT_TEST_RUNTIME)";
    // The module itself runs by a launcher of Node's; only the command's script is a script
    // that any runtime runs.
    if (found.platform != Platform::wasi || !found.launcher.empty()) {
        found.missing = "NAMESORT_TEST_RUNTIME runs the npm package's command, namesort.cjs; "
                        "NAMESORT_TEST_PROGRAM must name that";
        return found;
    }
    for (const auto& known : runtimes) {
        if (known.name == name) {
            found.platform = known.platform;
            found.launcher = runtime;
            found.launcherArgs = known.args;
            found.directFirst = false;
            return found;
        }
    }
    found.missing = "NAMESORT_TEST_RUNTIME names " + runtime +
                    ", which is none of the runtimes that the tests know: node, bun and deno";
    return found;
}

namespace {

// The program under test under the runtime that NAMESORT_TEST_RUNTIME names, if it names one.
Launch runtimeUnderTest(Launch launch) {
    const char* runtime = std::getenv("NAMESORT_TEST_RUNTIME");
    return runtime != nullptr && *runtime != '\0' ? underRuntime(std::move(launch), runtime)
                                                  : launch;
}

[[maybe_unused]] const bool added =
    addPlatform({.launch = wasiLaunch, .underTest = runtimeUnderTest});

} // namespace

} // namespace harness
