// The JavaScript runtimes that run the npm package's command: Node, which the command is made
// for, and Bun and Deno, which run it too. Their WASI differs where WASI leaves it to the
// runtime (a file's offset, a failed write), so each is a platform of its own in the tables.
#pragma once

#include "harness/process.hpp"

#include <string>

namespace harness {

// How the npm package's command (its namesort.cjs, as `found` launches it) is run under the
// runtime whose program is `runtime` (NAMESORT_TEST_RUNTIME), known by its file's name: node,
// bun or deno. Where it cannot be, `missing` says why.
Launch underRuntime(Launch found, const std::string& runtime);

} // namespace harness
