/*
 * Turns a stream of terminal bytes into a grid of cells, each holding one glyph as a string. Bytes
 * collect in `pending_`, and draw() takes one character or control sequence after another from its
 * front, moving the cursor and changing cells as it goes. A step that takes nothing ends the loop:
 * either the sequence is still incomplete and waits for the next call, or unknown() has set
 * `error_`, which stops all later drawing. rows() and beforeCursor() read the grid back as text
 * without changing it.
 */
#include "harness/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace harness {
namespace {

constexpr char escape = '\x1b';
// Erased or untouched cells equal a drawn space, so rows() cannot tell them apart.
const std::string blank = " ";
constexpr unsigned char continuationMask = 0xc0;
constexpr unsigned char continuationBits = 0x80;

// The length of the UTF-8 character that `lead` starts, or 0 for a byte that starts none.
std::size_t utf8Length(unsigned char lead) {
    // The range starts above 0xc0 and 0xc1, which could only start overlong forms, and `beyond`
    // excludes leads past U+10FFFF. Continuation bytes fall below it and yield 0 as well.
    constexpr unsigned char twoBytes = 0xc2;
    constexpr unsigned char threeBytes = 0xe0;
    constexpr unsigned char fourBytes = 0xf0;
    constexpr unsigned char beyond = 0xf5;
    if (lead >= twoBytes && lead < threeBytes) {
        return 2;
    }
    if (lead >= threeBytes && lead < fourBytes) {
        return 3;
    }
    if (lead >= fourBytes && lead < beyond) {
        return 4;
    }
    return 0;
}

} // namespace

// Both sizes must be at least 1: the cursor starts in the first cell, and `columns_ - 1` is
// unsigned.
Screen::Screen(std::size_t rows, std::size_t columns)
    : columns_(columns), cells_(rows, std::vector<std::string>(columns, blank)) {}

void Screen::draw(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t taken = 0;
    while (error_.empty() && !pending_.empty() && (taken = drawOne()) != 0) {
        pending_.erase(0, taken);
    }
}

std::size_t Screen::drawOne() {
    const auto byte = static_cast<unsigned char>(pending_.front());
    switch (byte) {
    case escape:
        return drawEscape();
    case '\r':
        column_ = 0;
        wrapPending_ = false;
        return 1;
    case '\n':
        lineFeed();
        return 1;
    case '\t': {
        // To the next tab stop, every eight columns, or the last column; nothing is drawn.
        constexpr std::size_t tabStop = 8;
        // From column 2 this gives (2 / 8 + 1) * 8 = 8; from column 8 of 10 it gives 16, held to
        // 9.
        column_ = std::min(columns_ - 1, (column_ / tabStop + 1) * tabStop);
        wrapPending_ = false;
        return 1;
    }
    case '\b':
        // From the last column with a wrap pending, a terminal steps back from that column.
        if (!wrapPending_ && column_ > 0) {
            --column_;
        }
        wrapPending_ = false;
        return 1;
    default:
        break;
    }
    if (!drawnAsItself(byte)) {
        unknown(1, "a control character");
        return 0;
    }
    if (byte < continuationBits) {
        put(std::string(1, static_cast<char>(byte)));
        return 1;
    }
    const std::size_t length = utf8Length(byte);
    if (length == 0) {
        unknown(1, "a byte that starts no UTF-8 character");
        return 0;
    }
    // Nothing is judged until the whole character is here, so a lone lead byte stays pending
    // without an error.
    if (pending_.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(pending_[i]) & continuationMask) != continuationBits) {
            unknown(i + 1, "a broken UTF-8 character");
            return 0;
        }
    }
    // U+0080 to U+009F are encoded as 0xc2 followed by 0x80 to 0x9f; they are controls even though
    // their bytes pass drawnAsItself().
    constexpr unsigned char c1Lead = 0xc2;
    constexpr unsigned char c1End = 0xa0;
    if (byte == c1Lead && static_cast<unsigned char>(pending_[1]) < c1End) {
        unknown(length, "a C1 control character");
        return 0;
    }
    put(pending_.substr(0, length));
    return length;
}

// ESC [ parameters final: the cursor moves, the erase and the cursor's visibility.
std::size_t Screen::drawEscape() {
    if (pending_.size() < 2) {
        return 0;
    }
    if (pending_[1] != '[') {
        unknown(2, "an escape sequence");
        return 0;
    }
    constexpr char firstFinal = 0x40;
    constexpr char lastFinal = 0x7e;
    std::size_t end = 2;
    while (end < pending_.size() && (pending_[end] < firstFinal || pending_[end] > lastFinal)) {
        ++end;
    }
    if (end == pending_.size()) {
        return 0;
    }
    const std::size_t length = end + 1;
    const std::string parameters = pending_.substr(2, end - 2);
    const char final = pending_[end];
    if (parameters == "?25" && (final == 'l' || final == 'h')) {
        return length; // the cursor hidden or shown: nothing on the screen changes
    }
    // Also true for no parameters at all, which is why the count below tests for empty before
    // std::stoul.
    const bool number =
        std::ranges::all_of(parameters, [](char c) { return c >= '0' && c <= '9'; });
    if (!number) {
        unknown(length, "an escape sequence");
        return 0;
    }
    // A missing or zero count moves by one, as terminals do. Erasing looks at `parameters`
    // instead, since there 0 and 1 differ.
    const std::size_t count =
        std::max<std::size_t>(parameters.empty() ? 1 : std::stoul(parameters), 1);
    wrapPending_ = false;
    switch (final) {
    case 'K':
        // 0 (or none): from the cursor to the end of the row; 1: from its start to the cursor.
        if (parameters.empty() || parameters == "0") {
            std::fill(cells_[row_].begin() + static_cast<std::ptrdiff_t>(column_),
                      cells_[row_].end(), blank);
        } else if (parameters == "1") {
            // The cursor's own cell is erased too, hence the + 1: with "abcdef" and the cursor on
            // column 3, columns 0 to 3 go blank and "ef" stays.
            std::fill(cells_[row_].begin(),
                      cells_[row_].begin() + static_cast<std::ptrdiff_t>(column_) + 1, blank);
        } else {
            unknown(length, "an escape sequence");
            return 0;
        }
        return length;
    case 'C':
        column_ = std::min(column_ + count, columns_ - 1);
        return length;
    case 'D':
        // Taking the smaller value stops at the first column; the unsigned subtraction would wrap
        // round otherwise.
        column_ -= std::min(column_, count);
        return length;
    case 'A':
        row_ -= std::min(row_, count);
        return length;
    default:
        unknown(length, "an escape sequence");
        return 0;
    }
}

// Filling the last column leaves the cursor on it and only notes the wrap, so a full row followed
// by CR LF moves down one row, not two.
void Screen::put(std::string glyph) {
    if (wrapPending_) {
        column_ = 0;
        lineFeed();
    }
    cells_[row_][column_] = std::move(glyph);
    if (column_ + 1 == columns_) {
        wrapPending_ = true;
    } else {
        ++column_;
    }
}

// Keeps the column; only a carriage return or put() goes back to the first. On the bottom row the
// top row is dropped and a blank one added, so `row_` stays valid and the grid keeps its size.
void Screen::lineFeed() {
    wrapPending_ = false;
    if (row_ + 1 < cells_.size()) {
        ++row_;
        return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_, blank);
}

// Leaves `pending_` as it is; callers return 0 after this, which ends draw()'s loop.
void Screen::unknown(std::size_t length, std::string_view what) {
    error_ = "the terminal received " + std::string(what) + " that this screen does not draw: " +
             testing::PrintToString(pending_.substr(0, length));
}

Rows Screen::rows() const {
    Rows rows;
    for (std::size_t r = 0; r < cells_.size(); ++r) {
        const auto& cells = cells_[r];
        std::size_t width = cells.size();
        while (width > 0 && cells[width - 1] == blank) {
            --width;
        }
        // Keeps typed blanks before the cursor: "ab " trims to 2 cells, but the cursor on column 3
        // restores the third.
        if (r == row_) {
            width = std::max(width, column_);
        }
        std::string text;
        for (std::size_t c = 0; c < width; ++c) {
            text += cells[c];
        }
        rows.push_back(std::move(text));
    }
    // The cursor's row is kept even when empty; rows below it count only up to the last one with
    // text.
    std::size_t last = row_ + 1;
    for (std::size_t r = last; r < rows.size(); ++r) {
        if (!rows[r].empty()) {
            last = r + 1;
        }
    }
    rows.resize(last);
    return rows;
}

std::string Screen::beforeCursor() const {
    std::string text;
    for (std::size_t r = 0; r <= row_; ++r) {
        // With a wrap pending the cursor is still on the last cell, already filled, so the full
        // width is taken; `column_` alone would lose that glyph.
        const std::size_t width = r < row_ || wrapPending_ ? columns_ : column_;
        for (std::size_t c = 0; c < width; ++c) {
            text += cells_[r][c];
        }
    }
    return text;
}

} // namespace harness
