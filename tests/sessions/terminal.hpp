// A person at a terminal.
#pragma once

#include "harness/harness.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace harness {

// A person at a terminal of `rows` and `columns`: a pseudo-terminal, which Wine turns into a
// Windows console for a Windows program.
class TerminalSession {
public:
    static constexpr std::size_t rows = 24;
    static constexpr std::size_t columns = 80;

    explicit TerminalSession(const Command& command = withArguments({}));
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession(TerminalSession&&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    TerminalSession& operator=(TerminalSession&&) = delete;
    ~TerminalSession() = default;

    // Types keys as a person does: each key (a character, or a key's whole escape sequence) is
    // a write of its own, and the characters typed are seen on the screen before any other key
    // (Enter is "\r", Ctrl-C "\x03") and before this returns.
    void type(std::string_view keys);
    // Types keys once the screen shows `prompt` just before the cursor, as a person waits for
    // the question before answering it.
    void answer(std::string_view prompt, std::string_view keys);
    // The screen is `screen`, and the program then waits for input, having drawn nothing more.
    testing::AssertionResult waitsShowing(const Rows& screen);
    // Once the program waits for input, the screen shows the start of `transcript`: its rows
    // up to `row`, the cursor's, which is the start of that row of `transcript`, and `rest` is
    // what that row has beyond it.
    testing::AssertionResult waitsShowingTheStartOf(const Rows& transcript, std::size_t& row,
                                                    std::string& rest);
    // The program ends by itself with `status`, leaving the screen as `screen`.
    testing::AssertionResult endsShowing(const Rows& screen, int status = 0);

private:
    // Draws a chunk of what the terminal received, and keeps it for a failure to show.
    void draw(std::string_view chunk);
    // Draws what the terminal receives until `done()` holds, `deadline` passes or the output
    // ends; false when it ended.
    bool drawUntil(Clock::time_point deadline, const std::function<bool()>& done);
    void waitUntilShown(std::string_view text);
    // A Windows console takes keys only once it is ready for them.
    void waitUntilKeysAreTaken();
    [[nodiscard]] testing::AssertionResult screenIs(const Rows& screen) const;

    Platform platform_;
    Process process_;
    bool keysTaken_ = false;
    std::string received_;
    Screen screen_{rows, columns};
};

} // namespace harness
