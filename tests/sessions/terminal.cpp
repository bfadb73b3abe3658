// A person at a terminal.
#include "sessions/terminal.hpp"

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

// Plays a person at a pseudo-terminal: keys go to the program one write at a time, and what it
// sends back is drawn on an emulated screen that the checks compare row by row. All output passes
// through draw(), which also keeps the raw bytes for failure messages. Typing reads output too,
// because it waits for the echo, so the screen carries over from call to call and each check sees
// all that was drawn before it. An error of the screen ends the waits early and is reported by the
// check that follows.
TerminalSession::TerminalSession(const Command& command)
    : platform_(command.launch.platform), process_(command, {rows, columns}) {}

void TerminalSession::draw(std::string_view chunk) {
    received_ += chunk;
    screen_.draw(chunk);
}

bool TerminalSession::drawUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    // A screen error stops the reading as `done` does, since no later output clears up what the
    // test has to report.
    return readUntil(
        process_.terminal(), deadline, [this](std::string_view chunk) { draw(chunk); },
        [&] { return !screen_.error().empty() || done(); });
}

void TerminalSession::waitUntilShown(std::string_view text) {
    // With no text there is no echo to wait for, so nothing is read; type() relies on this when
    // its last key was not a character.
    if (!text.empty()) {
        takeUntil(
            process_, process_.terminal(), [this](std::string_view chunk) { draw(chunk); },
            {.reached =
                 [&] { return !screen_.error().empty() || screen_.beforeCursor().ends_with(text); },
             .inputPending = [this] { return process_.terminalInputPending(); }});
    }
}

void TerminalSession::waitUntilKeysAreTaken() {
    // A Windows console takes keys only once it has taken the terminal out of canonical mode;
    // keys typed before that are garbled.
    if (platform_ == Platform::windows && !keysTaken_) {
        const auto deadline = Clock::now() + patience;
        termios mode{};
        // The mode is polled, as nothing announces its change; a failed tcgetattr or the deadline
        // also ends the loop, and typing then goes ahead.
        while (::tcgetattr(process_.terminal().get(), &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // Set even when the wait ran out, so a session waits at most once.
    keysTaken_ = true;
}

void TerminalSession::type(std::string_view keys) {
    waitUntilKeysAreTaken();
    // A person sees what they typed before pressing the next key that is not a character,
    // such as Enter or Ctrl-C; a console that has not drawn the characters yet may not have
    // taken them either.
    std::string typed;
    // For "ab\r", `a` and `b` are written at once, the loop waits until the text before the cursor
    // ends with "ab", and only then writes Enter. Typed characters are gathered so that one wait
    // covers the whole stretch.
    for (const auto key : keysOf(keys)) {
        if (!echoesItself(key)) {
            waitUntilShown(typed);
            typed.clear();
        }
        writeAll(process_.terminal(), key);
        if (echoesItself(key)) {
            typed += key;
        }
    }
    waitUntilShown(typed);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void TerminalSession::answer(std::string_view prompt, std::string_view keys) {
    waitUntilShown(prompt);
    type(keys);
}

testing::AssertionResult TerminalSession::screenIs(const Rows& screen) const {
    // The error goes first: after it the rows may differ for that reason alone, and a comparison
    // would hide the cause.
    if (!screen_.error().empty()) {
        return testing::AssertionFailure() << screen_.error() << "\n    the terminal received "
                                           << testing::PrintToString(received_);
    }
    if (screen_.rows() != screen) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen_.rows()) << "\n    instead of"
               << listed(screen) << "\n    the terminal received "
               << testing::PrintToString(received_);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::waitsShowing(const Rows& screen) {
    const std::string then = reachedThenWaits(
        process_, process_.terminal(), [this](std::string_view chunk) { draw(chunk); },
        {.reached = [&] { return !screen_.error().empty() || screen_.rows() == screen; },
         .inputPending = [this] { return process_.terminalInputPending(); }});
    // Compared again after the wait, because the program may have drawn more between reaching the
    // wanted screen and waiting for input.
    if (auto same = screenIs(screen); !same) {
        return same << "\n    and then the program " << then;
    }
    if (then != waitsForInput) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen) << "\n    and then the program " << then;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::waitsShowingTheStartOf(const Rows& transcript,
                                                                 std::size_t& row,
                                                                 std::string& rest) {
    // Rows above the last must match whole, and the last need only begin its row of the
    // transcript. The size checks come first: they keep `end() - 1` and the index within range
    // when the screen is empty or longer than the transcript.
    const auto startShown = [&] {
        const Rows shown = screen_.rows();
        return !shown.empty() && shown.size() <= transcript.size() &&
               std::equal(shown.begin(), shown.end() - 1, transcript.begin()) &&
               transcript[shown.size() - 1].starts_with(shown.back());
    };
    const std::string then = reachedThenWaits(
        process_, process_.terminal(), [this](std::string_view chunk) { draw(chunk); },
        {.reached = [&] { return !screen_.error().empty() || startShown(); },
         .inputPending = [this] { return process_.terminalInputPending(); }});
    if (!screen_.error().empty() || !startShown()) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen_.rows()) << "\n    and then the program "
               << then << "\n    where it should show the start of" << listed(transcript)
               << "\n    the terminal received " << testing::PrintToString(received_);
    }
    if (then != waitsForInput) {
        return testing::AssertionFailure() << "the screen shows" << listed(screen_.rows())
                                           << "\n    and then the program " << then;
    }
    const Rows shown = screen_.rows();
    // With the rows "Smith", "Ad" shown and the transcript "Smith", "Adams", "bye", `row` becomes
    // 1 and `rest` "ams". Both are set on success only; after a failure they hold what the caller
    // put there.
    row = shown.size() - 1;
    rest = transcript[row].substr(shown.back().size());
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::endsShowing(const Rows& screen, int status) {
    // Once the program has ended, the terminal's end of output comes when whatever else held
    // it (a Windows console) has drawn all it was given and gone.
    const auto deadline = Clock::now() + patience;
    // The condition never holds, so this reads until the output ends, the deadline passes or the
    // screen reports an error. Stopping at the wanted screen would miss anything drawn after it.
    drawUntil(deadline, [] { return false; });
    // The same deadline serves both steps, so a slow drain leaves less time for the exit.
    const int ended = process_.waitForEnd(deadline);
    // A wrong screen is reported before a wrong status, with the status added, since the two often
    // have one cause.
    if (auto same = screenIs(screen); !same) {
        return same << "\n    the program ended with " << describe(ended);
    }
    if (ended != status) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen) << "\n    and the program ended with "
               << describe(ended) << " instead of " << status;
    }
    return testing::AssertionSuccess();
}

} // namespace harness
