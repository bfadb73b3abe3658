// A person at a terminal: what they type and the screen they see. The Windows program meets a
// Windows console there (Wine's, drawn on the same terminal), which echoes and edits the line
// itself; where the two differ, a row has a screen for each.

#include "suites/typed.hpp"

#include <gtest/gtest.h>

namespace {

using namespace sessions;

TEST(Terminal, PersonTypesTwoNamesAndAWord) {
    typeTwoNamesAndAWord<TerminalSession>();
}

class Typed : public testing::TestWithParam<Typing> {};

TEST_P(Typed, ShowsTheScreen) {
    typeTheRow<TerminalSession>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, testing::ValuesIn(typings), byName);

} // namespace
