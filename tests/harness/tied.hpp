// The tests, each run as the first process of PID and mount namespaces of its own, tied to the
// ctest that runs them: whatever a test starts (a daemon in a session of its own too) ends with
// it, when it ends and when that ctest is killed first, the kernel ending them.
#pragma once

#include <string>

namespace harness {

// Goes on in a child that is the namespaces' first process, the caller waiting for it and ending
// with its status; the two die with the process that started the caller. Empty, or why the
// namespaces cannot be had here (the caller goes on as it is then).
std::string tieToNamespacesOfItsOwn();
// Goes on in a child tied to the caller, which waits for it, reaping whatever else ends
// meanwhile, and ends with its status. Empty, or why it cannot.
std::string goOnInAChild();
// Gives the caller a /proc of its PID namespace, in a mount namespace of its own. Empty, or why
// it cannot.
std::string mountItsOwnProc();
// Goes on in a child as goOnInAChild does, the child with a /proc of the PID namespace that it
// is in (mountItsOwnProc), or ending at once, saying why. Empty, or why it cannot.
std::string goOnInAChildSeeingItsNamespace();
// Whether the tests are tied so here, in words: "each test runs in ...", or why not.
std::string canBeTied();
// The process that runs the tests (ctest), as the tests' process saw it before it was tied.
int testRunner();

} // namespace harness
