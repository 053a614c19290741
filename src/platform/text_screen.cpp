/*
 * Keeps the grid as one flat array in row order and changes it in two ways. print, print_within
 * and newline work at the cursor with the current colours, while put and restore write cells
 * directly and leave the cursor alone. Filling the last cell sets pending_wrap_, which makes print
 * drop further text until locate, newline or clear resets it.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace qv {

// Foreground 20 on background 1 gives 0x80 | 0x10 | 4 = 0x94: blinking, with colour 4 in the low
// bits.
uint8_t make_attr(int fg, int bg) {
    int blink = fg >= 16 ? 0x80 : 0;
    return static_cast<uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
}

bool TextScreen::set_color(int fg, int bg) {
    if (fg < 0 || fg > 31 || bg < 0 || bg > 15) return false;
    fg_ = fg;
    bg_ = bg;
    return true;
}

uint8_t TextScreen::attr() const {
    return make_attr(fg_, bg_);
}

void TextScreen::locate(ScreenPos at) {
    row_ = std::clamp(at.row, 1, kRows);
    col_ = std::clamp(at.col, 1, kCols);
    pending_wrap_ = false;
    ++generation_;
}

void TextScreen::print(std::string_view text) {
    for (char c : text) {
        if (pending_wrap_) {
            // The previous character filled the last cell: drop the rest.
            return;
        }
        cells_[(row_ - 1) * kCols + (col_ - 1)] = Cell{static_cast<uint8_t>(c), attr()};
        if (col_ < kCols) {
            ++col_;
        } else if (row_ < kRows) {
            col_ = 1;
            ++row_;
        } else {
            pending_wrap_ = true;
        }
    }
    ++generation_;
}

void TextScreen::print_within(std::string_view text, int last_row) {
    if (pending_wrap_ || row_ > last_row) return;
    // From row 23, column 71, with last_row 24, there is room for 80 + 10 = 90 characters. The
    // check above keeps the row difference from going negative, which would become a huge size_t.
    const size_t room = static_cast<size_t>(last_row - row_) * kCols + (kCols - col_ + 1);
    print(text.substr(0, std::min(room, text.size())));
}

void TextScreen::newline() {
    pending_wrap_ = false;
    col_ = 1;
    if (row_ < kRows) {
        ++row_;
    } else {
        scroll_up();
    }
    ++generation_;
}

void TextScreen::scroll_up() {
    // The ranges overlap, but copying forward to a lower address reads each cell before it is
    // overwritten.
    std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr()});
}

void TextScreen::clear() {
    cells_.fill(Cell{' ', attr()});
    row_ = col_ = 1;
    pending_wrap_ = false;
    ++generation_;
}

Cell TextScreen::cell(int row, int col) const {
    // Outside the screen a default blank is returned, so row_text of a bad row is 80 spaces.
    if (row < 1 || row > kRows || col < 1 || col > kCols) return Cell{};
    return cells_[(row - 1) * kCols + (col - 1)];
}

void TextScreen::put(int row, int col, Cell c) {
    if (row < 1 || row > kRows || col < 1 || col > kCols) return;
    cells_[(row - 1) * kCols + (col - 1)] = c;
    ++generation_;
}

Snapshot TextScreen::snapshot() const {
    Snapshot s{};
    for (size_t i = 0; i < cells_.size(); ++i) {
        // Row 2, column 1 is cell 80 and fills bytes 160 and 161.
        s[2 * i] = cells_[i].ch;
        s[2 * i + 1] = cells_[i].attr;
    }
    return s;
}

void TextScreen::restore(const Snapshot& s) {
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i] = Cell{s[2 * i], s[2 * i + 1]};
    ++generation_;
}

std::string TextScreen::row_text(int row) const {
    std::string out;
    for (int c = 1; c <= kCols; ++c) out.push_back(static_cast<char>(cell(row, c).ch));
    return out;
}

std::string TextScreen::to_text() const {
    std::string out;
    for (int r = 1; r <= kRows; ++r) {
        out += row_text(r);
        if (r < kRows) out.push_back('\n');
    }
    return out;
}

std::string TextScreen::row_attrs(int row) const {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int c = 1; c <= kCols; ++c) {
        uint8_t a = cell(row, c).attr;
        out.push_back(hex[a >> 4]);
        out.push_back(hex[a & 15]);
    }
    return out;
}

}  // namespace qv
