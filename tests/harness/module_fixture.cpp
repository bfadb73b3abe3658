// A WebAssembly module that does what namesort's must not, for the harness's own tests under
// WASI: it writes a prompt, sleeps for 300 ms (in a wait of WASI's, not in a read of its
// input), writes one more line, and then waits for input. The harness must see the line, and
// not take the module for one that waits for input after its prompt.

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    constexpr long moment = 300'000'000; // nanoseconds
    const timespec sleep = {0, moment};
    if (std::fputs("Name: ", stdout) < 0 || std::fflush(stdout) != 0 ||
        ::nanosleep(&sleep, nullptr) != 0 || std::fputs("more\n", stdout) < 0 ||
        std::fflush(stdout) != 0) {
        return EXIT_FAILURE;
    }
    while (std::getchar() != EOF) {
    }
    return EXIT_SUCCESS;
}
