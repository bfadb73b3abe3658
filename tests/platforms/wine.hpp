// What differs for a Windows program under Wine: how it is run, how Wine ends it, and the server
// that its runs share.
#pragma once

#include "harness/harness.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace harness {

// A Windows program, run under Wine; none for a header that is not one's. Wine's server and
// console sit between the program and its input: the process started is not the one that
// reads it, so nothing shows it waiting.
std::optional<Launch> windowsLaunch(const Binary& binary);

// What a Unix parent sees of STATUS_CONTROL_C_EXIT (0xC000013A), with which Windows ends a
// console program at Ctrl-C: its low byte.
inline constexpr int controlCExit = 0x3a;
// The status that a Windows program ends with as the Wine in use ends it: Wine 8 and older
// end it with 0 at Ctrl-C, not with controlCExit. Any other status, and elsewhere, as it is.
int asWineEndsIt(int status);

// Puts what the calling test starts from now on into the PID namespace of the server that its
// runs share, which its keeper ends with the run of the tests, and ties the test to that run.
// Elsewhere they would not be the server's: it knows its programs by their process numbers as
// they see them. Empty, or why it cannot be done here (the test goes on as it is then).
std::string joinTheServersNamespace();

// For ctest's fixture around the tests of a Windows program: "start" or "stop" the Wine server
// of the prefix that its runs share. `skipped` for any other program.
int wineServer(std::string_view command);

} // namespace harness
