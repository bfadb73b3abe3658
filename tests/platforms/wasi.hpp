// What differs for the WebAssembly module: it runs under Node's WASI, as the npm package's
// command runs it, and that command under the JavaScript runtimes that run it: Node, which the
// command is made for, and Bun and Deno, which run it too. Their WASI differs where WASI leaves it
// to the runtime (a file's offset, a failed write), so each is a platform of its own in the tables.
#pragma once

#include "harness/process.hpp"

#include <optional>
#include <string>

namespace harness {

// The module, run by the launcher that runs it as the npm package's command does, or that
// command itself; none for a header that is neither's. Each execs what runs the module in the
// process that it started, which reads the module's input itself.
std::optional<Launch> wasiLaunch(const Binary& binary);

// How the npm package's command (its namesort.cjs, as `found` launches it) is run under the
// runtime whose program is `runtime` (NAMESORT_TEST_RUNTIME), known by its file's name: node,
// bun or deno. Where it cannot be, `missing` says why.
Launch underRuntime(Launch found, const std::string& runtime);

} // namespace harness
