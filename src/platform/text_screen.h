// The authoritative 80x25 text screen: cells of a code page 437 character and
// an attribute byte (foreground low 4 bits, background next 3 bits, blink top
// bit), the text cursor and the current colours. Rows and columns are 1-based.
// All drawing code writes here; the terminal backend only presents it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/screen_pos.h"

namespace qv {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// 4000 bytes: character then attribute for each of the 2000 cells in row order.
using Snapshot = std::array<uint8_t, 4000>;

class TextScreen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    TextScreen() { clear(); }

    // Colours: foreground 0..31 (16..31 blink), background 0..15 (8..15 show
    // as 0..7). Returns false, changing nothing, for values out of range.
    bool set_color(int fg, int bg);
    int fg() const { return fg_; }
    int bg() const { return bg_; }
    uint8_t attr() const;

    // Moves the text cursor; positions outside the screen are clipped.
    void locate(ScreenPos at);
    ScreenPos pos() const { return {row_, col_}; }
    int row() const { return row_; }
    int col() const { return col_; }

    // Writes code page 437 text at the cursor in the current colours; text
    // past column 80 continues at column 1 of the next row, text past the
    // last cell is dropped. The cursor ends after the last character.
    void print(std::string_view text);
    // Writes like print, but what would land below last_row is dropped: a
    // region of rows that wraps within itself and never writes past its end.
    void print_within(std::string_view text, int last_row);
    // A line end: column 1 of the next row; on row 25 the screen scrolls up.
    void newline();
    // Clears the whole screen to blanks in the current colours; cursor home.
    void clear();

    Cell cell(int row, int col) const;
    // The 80 cells of a row (1..25), left to right.
    const Cell* row_cells(int row) const { return &cells_[static_cast<size_t>((row - 1) * kCols)]; }
    uint8_t char_at(int row, int col) const { return cell(row, col).ch; }
    void put(int row, int col, Cell c);

    Snapshot snapshot() const;
    void restore(const Snapshot& s);

    // Cursor shape as start and end scan lines of the character cell.
    void set_cursor_visible(bool v) { cursor_visible_ = v; }
    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_shape(int start, int end) { shape_start_ = start, shape_end_ = end; }
    int cursor_shape_start() const { return shape_start_; }
    int cursor_shape_end() const { return shape_end_; }

    // 25 lines of 80 characters as code page 437 bytes, joined by '\n'.
    std::string to_text() const;
    // One row (1-based) as code page 437 bytes, 80 characters.
    std::string row_text(int row) const;
    // One row's attributes as hexadecimal pairs, for tests.
    std::string row_attrs(int row) const;

    // Counts changes, so a presenter can skip presenting an unchanged screen.
    uint64_t generation() const { return generation_; }

  private:
    std::array<Cell, kRows * kCols> cells_{};
    int fg_ = 7, bg_ = 0;
    int row_ = 1, col_ = 1;
    bool pending_wrap_ = false;
    bool cursor_visible_ = true;
    int shape_start_ = 7, shape_end_ = 8;
    uint64_t generation_ = 0;

    void scroll_up();
};

// Attribute byte of a colour pair, as the snapshot format stores it.
uint8_t make_attr(int fg, int bg);

}  // namespace qv
