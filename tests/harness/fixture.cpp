// Programs that do what namesort must not, for the tests of the harness itself: each shows a
// fault that the harness must see rather than pass.
//   fixture reads-once      writes a prompt, reads its input once, and ends
//   fixture leaves-a-child  starts a child that keeps the output open, says "ready" and waits
//                           for input, as the child does
//   fixture signals         writes the numbers of the signals that it was started with ignored
//                           or blocked, each on a line
//   fixture floods-stderr   writes 100,000 bytes on standard error, more than a pipe holds,
//                           then a line on standard output, as a chatty launcher might
//   fixture reads-a-timer   writes a prompt, waits in a read of a timer (not of its input) for
//                           300 ms, writes one more line, and then waits for input
//   fixture polls-input     writes a prompt, looks at its input without blocking for 300 ms,
//                           writes one more line, and then waits for input
//   fixture reads-late      writes a prompt, then waits in a read of descriptor 0, made another
//                           pipe, until 300 ms after its input has come; only then reads that
//                           input's first line, writes it back after "Got: ", and waits for more

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t bufferSize = 64;

void waitForInput() {
    std::array<char, bufferSize> buffer{};
    while (::read(STDIN_FILENO, buffer.data(), buffer.size()) > 0) {
    }
}

int readsOnce() {
    constexpr std::string_view prompt = "Name: ";
    std::array<char, bufferSize> buffer{};
    return ::write(STDOUT_FILENO, prompt.data(), prompt.size()) < 0 ||
                   ::read(STDIN_FILENO, buffer.data(), buffer.size()) < 0
               ? EXIT_FAILURE
               : EXIT_SUCCESS;
}

int leavesAChild() {
    const pid_t child = ::fork();
    if (child < 0) {
        return EXIT_FAILURE;
    }
    if (child > 0 && std::fputs("ready\n", stdout) >= 0 && std::fflush(stdout) == 0) {
        waitForInput();
    }
    waitForInput();
    return EXIT_SUCCESS;
}

int signals() {
    sigset_t blocked;
    if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return EXIT_FAILURE;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action = {};
        if (::sigaction(signal, nullptr, &action) == 0 &&
            (action.sa_handler == SIG_IGN || ::sigismember(&blocked, signal) == 1)) {
            (void)std::printf("%d\n", signal);
        }
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

int floodsStderr() {
    constexpr std::size_t flood = 100'000;
    const std::string bytes(flood, 'e');
    return std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size() &&
                   std::fputs("done\n", stdout) >= 0 && std::fflush(stdout) == 0
               ? EXIT_SUCCESS
               : EXIT_FAILURE;
}

// The moment that reads-a-timer and polls-input spend before their last line.
constexpr auto moment = std::chrono::milliseconds(300);

bool writes(std::string_view text) {
    return ::write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int readsATimer() {
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec once{};
    once.it_value.tv_nsec = std::chrono::nanoseconds(moment).count();
    std::uint64_t expired = 0;
    if (!writes("Name: ") || timer < 0 || ::timerfd_settime(timer, 0, &once, nullptr) != 0 ||
        ::read(timer, &expired, sizeof expired) < 0 || !writes("more\n")) {
        return EXIT_FAILURE;
    }
    waitForInput();
    return EXIT_SUCCESS;
}

int pollsInput() {
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (!writes("Name: ") || flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) {
        return EXIT_FAILURE;
    }
    const auto until = std::chrono::steady_clock::now() + moment;
    std::array<char, bufferSize> buffer{};
    while (std::chrono::steady_clock::now() < until) {
        (void)::read(STDIN_FILENO, buffer.data(), buffer.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (::fcntl(STDIN_FILENO, F_SETFL, flags) != 0 || !writes("more\n")) {
        return EXIT_FAILURE;
    }
    waitForInput();
    return EXIT_SUCCESS;
}

// Blocked in a read of descriptor 0 all the while its input is there to be read: only the input
// that is still pending tells that it has not taken it yet.
int readsLate() {
    std::array<int, 2> other{};
    const int input = ::dup(STDIN_FILENO);
    if (!writes("Name: ") || input < 0 || ::pipe(other.data()) != 0 ||
        ::dup2(other[0], STDIN_FILENO) < 0) {
        return EXIT_FAILURE;
    }
    std::thread waker([input, wake = other[1]] {
        pollfd come = {input, POLLIN, 0};
        (void)::poll(&come, 1, -1);
        std::this_thread::sleep_for(moment);
        (void)::write(wake, "x", 1);
    });
    char woken = 0;
    const bool wokeUp = ::read(STDIN_FILENO, &woken, 1) == 1;
    waker.join();
    std::string line;
    char byte = 0;
    if (!wokeUp || ::dup2(input, STDIN_FILENO) < 0) {
        return EXIT_FAILURE;
    }
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
        line += byte;
    }
    if (!writes("Got: " + line + "\n")) {
        return EXIT_FAILURE;
    }
    waitForInput();
    return EXIT_SUCCESS;
}

struct Mode {
    std::string_view name;
    int (*run)();
};

constexpr std::array<Mode, 7> modes = {{
    {"reads-once", readsOnce},
    {"leaves-a-child", leavesAChild},
    {"signals", signals},
    {"floods-stderr", floodsStderr},
    {"reads-a-timer", readsATimer},
    {"polls-input", pollsInput},
    {"reads-late", readsLate},
}};

} // namespace

int main(int argc, char** argv) {
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view mode = arguments.size() == 2 ? arguments[1] : "";
    for (const auto& known : modes) {
        if (known.name == mode) {
            return known.run();
        }
    }
    (void)std::fprintf(stderr, "fixture: no such mode\n");
    return EXIT_FAILURE;
}
