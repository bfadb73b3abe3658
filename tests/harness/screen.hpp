// What a person sees at a terminal: the bytes the program's terminal receives, drawn into rows
// of the terminal's size. It knows only what a Unix terminal driver and Wine's console send to
// draw this program's dialogue; anything else is reported, with the bytes, rather than guessed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// The screen from its top row down to the last row that holds anything or the cursor. Blanks
// at the end of a row are not seen, except before the cursor: a prompt that ends in a blank
// reads "Enter a name (last, first): " while the cursor waits after it.
using Rows = std::vector<std::string>;

// A byte that a terminal draws where the cursor is, rather than acts on: no control character.
constexpr bool drawnAsItself(unsigned char byte) {
    constexpr unsigned char firstPrintable = 0x20;
    constexpr unsigned char deleteCharacter = 0x7f;
    return byte >= firstPrintable && byte != deleteCharacter;
}

class Screen {
public:
    Screen(std::size_t rows, std::size_t columns);

    // Draws what the terminal received next. A sequence split across two calls is drawn once
    // it is whole.
    void draw(std::string_view bytes);
    [[nodiscard]] Rows rows() const;
    // What the screen shows from its top left up to the cursor, each row before the cursor's
    // as wide as the screen: the text that was typed last ends there.
    [[nodiscard]] std::string beforeCursor() const;
    // Empty, or why the bytes could not be drawn; nothing is drawn after that.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    // Takes the control sequence or character at the start of `pending_`; 0 while it is
    // incomplete.
    std::size_t drawOne();
    std::size_t drawEscape();
    void put(std::string glyph);
    void lineFeed();
    void unknown(std::size_t length, std::string_view what);

    std::size_t columns_;
    std::vector<std::vector<std::string>> cells_; // one glyph (a UTF-8 character) per cell
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    // The cursor stands on the last column after filling it; the next character wraps first.
    bool wrapPending_ = false;
    std::string pending_;
    std::string error_;
};

} // namespace harness
