// What the harness's parts share and no test uses: reading what a run writes, and the waits
// and texts of its failures.
#pragma once

#include "harness/harness.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace harness::internal {

using namespace std::chrono_literals;

// Starting a browser (Firefox's most of all) takes longer than any of its answers
// (`browserPatience`), and making a new Wine prefix longer still.
inline constexpr auto browserStartPatience = 120s;
inline constexpr auto winePatience = 180s;

std::string patienceText();
std::string describe(int status);
std::function<void(std::string_view)> appendTo(std::string& into);

// What a session waits for: what the program must have written, and whether input that it was
// given is still to be taken.
struct Awaited {
    std::function<bool()> reached;
    std::function<bool()> inputPending;
};

// What a program did once it had written what it wrote.
inline const std::string waitsForInput = "waits for input";
inline const std::string endedInstead = "ended instead of waiting for input";

// Takes what the program writes to `fd` until it waits for input, with what it wrote before
// that, and says what it did: `waitsForInput`, `endedInstead`, or what it did instead. A
// program waits once it has taken all the input that it was given (`inputPending` is false)
// and is blocked in a read of its input: a read that it began before it was given the last of
// it does not count. What it wrote is then all that it will write before more input comes, so
// a wrong text is known at once, without waiting for the right one. Where the launch cannot
// show the program blocked in a read, it is read until `reached()` and then a moment more.
std::string reachedThenWaits(Process& process, const Fd& fd,
                             const std::function<void(std::string_view)>& take,
                             const Awaited& awaited);
// Takes what the program writes to `fd` until `done()`, or until it is known that it will not
// hold without more input: the program has ended, or waits for input (as reachedThenWaits
// sees it) with all that it wrote taken. Where the launch cannot show that, until `done()`
// or `patience` has passed.
void takeUntil(Process& process, const Fd& fd, const std::function<void(std::string_view)>& take,
               const Awaited& awaited);
// A key whose character a terminal and a console both draw where the cursor is.
bool echoesItself(std::string_view key);
// What a terminal sends for each key: a key's whole escape sequence, a whole UTF-8 character,
// or one byte. The page's driver is handed the keys so split, and presses each as it is.
std::vector<std::string_view> keysOf(std::string_view bytes);
std::string withLineEnds(std::string_view text, bool crlf);
std::string listed(const Rows& rows);
// Reads the rest of the output and of standard error, both at once, with the status of
// `process`.
Result collect(const Outputs& outputs, Process& process);
// Starts the program with `input` as its standard input (empty: closed), runs `feed` and
// collects what the run left behind.
Result runOn(const Command& command, const Output& output, Fd input,
             const std::function<void()>& feed = {});

} // namespace harness::internal
