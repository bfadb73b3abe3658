// A script at a pipe that it holds open.
#include "sessions/pipe.hpp"

#include "harness/internal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace harness {

using namespace internal;

// Runs a program whose standard input is a pipe that the session keeps open, so a test can write,
// look at the output and write again. type() and feedForever() fill the pipe, shows() checks what
// came back and that the program then waits, and finish() collects the rest. The pipes are
// declared before the process because its constructor takes their ends.
PipeSession::PipeSession(const Command& command)
    : platform_(command.launch.platform),
      process_(command, outputs_.childEnds(std::move(input_.read)), std::nullopt) {}

PipeSession::~PipeSession() {
    process_.stop(); // a feeder blocked on the full pipe wakes up with EPIPE
    // After finish() the thread is already joined, and a second join would throw.
    if (feeder_.joinable()) {
        feeder_.join();
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const): writing changes what the program sees
void PipeSession::type(std::string_view bytes) {
    writeAll(input_.write, bytes); // if the program has gone, finish() tells how
}

void PipeSession::endInput() {
    input_.write.reset();
}

void PipeSession::feedForever(char byte) {
    // A thread of its own, since a write blocks once the pipe is full and the test must go on
    // meanwhile.
    feeder_ = std::thread([this, byte] {
        const std::string chunk(1 << 12, byte);
        const auto until = Clock::now() + 2 * patience;
        while (Clock::now() < until) {
            const ssize_t n = ::write(input_.write.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return; // nobody reads any more
            }
            // A write may take only part of the chunk, so the count grows by what the pipe
            // accepted.
            fed_ += static_cast<std::size_t>(n);
        }
    });
}

testing::AssertionResult PipeSession::shows(std::string_view text) {
    const std::string expected = withLineEnds(text, platform_ == Platform::windows);
    std::string seen;
    const std::string then =
        reachedThenWaits(process_, outputs_.output(), appendTo(seen),
                         {.reached = [&] { return seen.size() >= expected.size(); },
                          .inputPending =
                              [this] {
                                  int pending = 0;
                                  // Bytes still in the pipe mean that the program has yet to read
                                  // them; after endInput() none count as pending.
                                  return input_.write &&
                                         ::ioctl(input_.write.get(), FIONREAD, &pending) == 0 &&
                                         pending > 0;
                              }});
    if (seen != expected) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << "\n    instead of "
               << testing::PrintToString(expected) << "\n    and then " << then;
    }
    if (then != waitsForInput) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << " and then " << then;
    }
    return testing::AssertionSuccess();
}

Result PipeSession::finish() {
    // Collecting comes first: the program's end wakes a blocked feeder, and the join then makes
    // fed() final.
    Result result = collect(outputs_, process_);
    if (feeder_.joinable()) {
        feeder_.join();
    }
    return result;
}

} // namespace harness
