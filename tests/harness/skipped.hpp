// Why tests were skipped, said once at the end of a ctest run: each test that skips records its
// reason, and the run's last command counts them, each reason once. The records of one run are
// kept apart from those of another run in the same build (the presets that drive another
// build's binary share the default build's tests) by the ctest that runs them.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// Records each skipped test's reason, where a ctest run has begun its records.
void recordSkippedTests();
// Records that the fixture `test` was skipped, and why.
void recordSkip(std::string_view test, std::string_view reason);
// For ctest, before its tests ("begin") and after them ("end": says how many were skipped,
// and why, and forgets the run's records).
int skippedTests(std::string_view command);

// Why a test of what other builds test is skipped in this one: "this build tests no WHAT;
// the presets PRESETS do".
std::string notTestedHere(std::string_view what, std::string_view presets);

} // namespace harness
