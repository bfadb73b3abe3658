// What the tests of a run share and a fixture starts before them (the Wine server, the kept
// browsers), kept by a keeper: the first process of a PID namespace of its own, which ends it
// when the run of the tests ends, however it ends, or when the fixture after the tests asks.
// The kernel then ends whatever it started there, daemons included.
#pragma once

#include "harness/harness.hpp"

#include <string>
#include <vector>

namespace harness {

struct Kept {
    // Where the keeper's process number is kept, and, beside it (".log"), what its stop said.
    std::string file;
    // Run in the keeper's namespace, each in a group of its own that is ended if it takes longer
    // than `patience`: the first starts what the tests share and leaves it running, the second
    // ends it.
    std::vector<std::string> start;
    std::vector<std::string> stop;
    Clock::duration patience;
};

// For ctest's fixtures, with their statuses: before the tests, the keeper and its start (the
// keeper of a run before, if it is still there, is asked to end first); after them, the
// keeper's end.
int startKept(const Kept& kept);
int stopKept(const Kept& kept);

// Puts what the calling test starts from now on in the keeper's PID namespace, with a /proc of
// that namespace, and ties the test to the run. Empty, or why it cannot be done here (the test
// goes on as it is then).
std::string joinKept(const Kept& kept);

} // namespace harness
