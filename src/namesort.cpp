// namesort: asks for two names and writes them back in byte order.

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main() {
    constexpr std::size_t nameCapacity = 50; // 49 bytes of name and its terminating zero
    char name1[nameCapacity];
    char name2[nameCapacity];

    // std::cin is tied to std::cout, so every read below first flushes what has been written:
    // each prompt is on the screen while we wait for its answer. A line read stores at most 49
    // bytes; a longer line leaves the input failed, and a read that finds the input ended or
    // failed takes nothing, stores an empty name and does not wait.
    std::cout << "Enter a name (last, first): ";
    std::cin.getline(name1, nameCapacity);
    std::cout << "Enter another name (last, first): ";
    std::cin.getline(name2, nameCapacity);

    std::cout << "Here are the names sorted alphabetically:\n";
    const int order = std::strcmp(name1, name2);
    if (order < 0) {
        std::cout << name1 << std::endl << name2 << std::endl;
    } else if (order > 0) {
        std::cout << name2 << std::endl << name1 << std::endl;
    } else {
        std::cout << "You entered the same name twice!\n";
    }

    // Closing pause: blank input does not end it, one word does. The word is taken a byte at a
    // time and at most 49 are stored; the rest of a longer word is left unread, so that no
    // input, however long, can keep the program here.
    std::cin >> std::ws;
    std::size_t stored = 0;
    while (stored < nameCapacity - 1) {
        const int next = std::cin.peek();
        if (next == std::char_traits<char>::eof() || next == '\0' || std::isspace(next) != 0) {
            break;
        }
        name1[stored++] = static_cast<char>(std::cin.get());
    }
    name1[stored] = '\0';

    // Output that could not be written is a failed run, not a successful one.
    return std::cout.flush() ? EXIT_SUCCESS : EXIT_FAILURE;
}
