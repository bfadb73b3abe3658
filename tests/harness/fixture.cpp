// Programs that do what namesort must not, for the tests of the harness itself: each shows a
// fault that the harness must see rather than pass.
//   fixture reads-once      writes a prompt, reads its input once, and ends
//   fixture leaves-a-child  starts a child that keeps the output open, says "ready" and waits
//                           for input, as the child does
//   fixture signals         writes the numbers of the signals that it was started with ignored
//                           or blocked, each on a line
//   fixture floods-stderr   writes 100,000 bytes on standard error, more than a pipe holds,
//                           then a line on standard output, as a chatty launcher might

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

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

struct Mode {
    std::string_view name;
    int (*run)();
};

constexpr std::array<Mode, 4> modes = {{
    {"reads-once", readsOnce},
    {"leaves-a-child", leavesAChild},
    {"signals", signals},
    {"floods-stderr", floodsStderr},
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
    (void)std::fprintf(stderr, "fixture: reads-once, leaves-a-child, signals or floods-stderr\n");
    return EXIT_FAILURE;
}
