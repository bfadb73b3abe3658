// What the harness's parts share: reading what a run writes, and the texts of its failures.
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
#include <tuple>
#include <utility>

namespace harness::internal {

std::string patienceText() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
           " s";
}

std::string describe(int status) {
    if (status == stillRunning) {
        return "still running after " + patienceText() + " (killed)";
    }
    return std::to_string(status);
}

std::function<void(std::string_view)> appendTo(std::string& into) {
    return [&into](std::string_view chunk) { into += chunk; };
}

namespace {

// Reads what `fd` delivers in short looks, each a little longer than the last while nothing
// comes, until `done()`, the program waits for input or has ended, or `deadline`; what it
// did then, or "" at the deadline. Asking whether the program waits costs a look at /proc,
// so it is asked between looks rather than for each chunk.
std::string takeUntilSettled(Process& process, const Fd& fd,
                             const std::function<void(std::string_view)>& take,
                             const Awaited& awaited, const std::function<bool()>& done,
                             Clock::time_point deadline) {
    constexpr std::chrono::milliseconds firstLook{1};
    constexpr std::chrono::milliseconds longestLook{16};
    auto look = firstLook;
    bool open = true;
    while (open && process.running() && !done() && Clock::now() < deadline) {
        if (!awaited.inputPending() && process.blockedReadingInput()) {
            // Blocked in a read of its input, the program has written all that it will
            // before more input comes; what it wrote is then all there, once drained.
            open = drain(fd, take) && open;
            return open && process.running() ? waitsForInput : endedInstead;
        }
        bool came = false;
        open = readUntil(
            fd, std::min(deadline, Clock::now() + look),
            [&](std::string_view chunk) {
                came = true;
                take(chunk);
            },
            done);
        look = came ? firstLook : std::min(2 * look, longestLook);
    }
    open = drain(fd, take) && open;
    if (!open || !process.running()) {
        return endedInstead;
    }
    return done() ? "" : "did not wait for input within " + patienceText();
}

} // namespace

std::string reachedThenWaits(Process& process, const Fd& fd,
                             const std::function<void(std::string_view)>& take,
                             const Awaited& awaited) {
    const auto deadline = Clock::now() + patience;
    const auto never = [] { return false; };
    if (process.provesWaiting()) {
        return takeUntilSettled(process, fd, take, awaited, never, deadline);
    }
    bool open = readUntil(fd, deadline, take, awaited.reached);
    if (open && awaited.reached()) {
        open = readUntil(fd, Clock::now() + quiet, take, never);
    }
    if (!open || !process.running()) {
        return endedInstead;
    }
    return awaited.reached() ? waitsForInput : "wrote nothing more within " + patienceText();
}

void takeUntil(Process& process, const Fd& fd, const std::function<void(std::string_view)>& take,
               const Awaited& awaited) {
    const auto deadline = Clock::now() + patience;
    if (process.provesWaiting()) {
        takeUntilSettled(process, fd, take, awaited, awaited.reached, deadline);
    } else {
        readUntil(fd, deadline, take, awaited.reached);
    }
}

// A key whose character a terminal and a console both draw where the cursor is.
bool echoesItself(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        return drawnAsItself(static_cast<unsigned char>(c));
    });
}

// What a terminal sends for each key: a key's whole escape sequence, a whole UTF-8 character
// (a terminal hands over a character's bytes at once), or one byte.
std::vector<std::string_view> keysOf(std::string_view bytes) {
    constexpr unsigned char firstLead = 0xc2;
    constexpr unsigned char beyondLead = 0xf5;
    constexpr unsigned char continuationMask = 0xc0;
    constexpr unsigned char continuation = 0x80;
    constexpr std::size_t longest = 4;
    std::vector<std::string_view> keys;
    while (!bytes.empty()) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(bytes.front());
        if (bytes.starts_with("\x1b[")) {
            const std::size_t final = bytes.find_first_not_of("0123456789;", 2);
            length = final == std::string_view::npos ? bytes.size() : final + 1;
        } else if (lead >= firstLead && lead < beyondLead) {
            while (length < std::min(longest, bytes.size()) &&
                   (static_cast<unsigned char>(bytes[length]) & continuationMask) == continuation) {
                ++length;
            }
        }
        keys.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return keys;
}

std::string withLineEnds(std::string_view text, bool crlf) {
    std::string written;
    for (const char c : text) {
        if (c == '\n' && crlf) {
            written += '\r';
        }
        written += c;
    }
    return written;
}

std::string listed(const Rows& rows) {
    std::string list;
    for (const auto& row : rows) {
        list += "\n      " + testing::PrintToString(row);
    }
    return list;
}

// Reads the rest of the output and of standard error, with the status of `process`.
Result collect(const Outputs& outputs, Process& process) {
    const auto deadline = Clock::now() + patience;
    Result result;
    std::tie(result.out, result.err) = readAllOfBoth(outputs.output(), outputs.error(), deadline);
    result.status = process.waitForEnd(deadline);
    if (outputs.file()) {
        ::lseek(outputs.file().get(), 0, SEEK_SET);
        result.out += readAll(outputs.file(), deadline);
    }
    return result;
}

// Starts the program with `input` as its standard input (empty: closed), runs `feed` and
// collects what the run left behind.
Result runOn(const Command& command, const Output& output, Fd input,
             const std::function<void()>& feed) {
    Outputs outputs(output);
    Process process(command, outputs.childEnds(std::move(input)), outputs.fileLimit());
    if (feed) {
        feed();
    }
    return collect(outputs, process);
}

} // namespace harness::internal
