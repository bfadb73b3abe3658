// A script at a pipe that it holds open.
#pragma once

#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string_view>
#include <thread>

namespace harness {

// A script at a pipe that it holds open: it writes, looks at what came back, writes on.
class PipeSession {
public:
    explicit PipeSession(const Command& command = withArguments({}));
    PipeSession(const PipeSession&) = delete;
    PipeSession(PipeSession&&) = delete;
    PipeSession& operator=(const PipeSession&) = delete;
    PipeSession& operator=(PipeSession&&) = delete;
    ~PipeSession();

    // Writes bytes to the program's standard input in one go, as a script would.
    void type(std::string_view bytes);
    // Closes the test's end of the input pipe: the program sees end of input.
    void endInput();
    // Keeps writing `byte` to the input until the program stops reading it (it exits).
    void feedForever(char byte);
    // The output written since the last look is exactly `text` (in the line ends of the
    // session's program), and the program then waits for input, having written nothing more.
    testing::AssertionResult shows(std::string_view text);
    // Reads the rest of the output and waits for the program to end, within `patience`.
    Result finish();
    // After finish(): how many bytes feedForever got into the pipe before the program went.
    [[nodiscard]] std::size_t fed() const { return fed_; }

private:
    Platform platform_;
    Pipe input_ = makePipe();
    Outputs outputs_{ToPipe{}};
    Process process_;
    std::thread feeder_;
    std::atomic<std::size_t> fed_{0};
};

} // namespace harness
