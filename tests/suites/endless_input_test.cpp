// Input that never ends must not hold the program: it reads a bounded amount, then finishes by
// itself while the writer is still going.

#include "sessions/pipe.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using namespace harness;

// The pipe itself holds 64 KiB and the program buffers a few more; a program that read on
// would take in many times this before the test gave up on it.
constexpr std::size_t boundedRead = 1 << 20;

TEST(EndlessInput, FirstLineIsCutAndTheRunEnds) {
    PipeSession session;
    session.feedForever('a');
    EXPECT_EQ(session.finish(), exited(asked + "\n" + std::string(49, 'a') + "\n"));
    EXPECT_LT(session.fed(), boundedRead);
}

TEST(EndlessInput, ClosingWordIsCutAndTheRunEnds) {
    PipeSession session;
    session.type("Smith, John\nAdams, Ann\n");
    EXPECT_TRUE(session.shows(asked + "Adams, Ann\nSmith, John\n"));
    session.feedForever('w');
    EXPECT_EQ(session.finish(), exited(""));
    EXPECT_LT(session.fed(), boundedRead);
}

} // namespace
