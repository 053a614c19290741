// List mode: the numeric columns of short records (from screen column 20)
// in the unit "hex", "dec", "oct", "bin" or "all", the list header, and the
// two helpers that write numbers with leading zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

constexpr std::string_view kListHeader = "Byte-No HEX DEC OCT   BIN";
constexpr int kListColumn = 20;
// The last screen row list columns may run on into (the window's last row).
constexpr int kListLastRow = EditorState::view_top + EditorState::half_rows;

// Puts fill in front of text until it is width long; never cuts.
std::string pad_left(std::string_view text, char fill, int width);
// The binary digits of value, left-padded with "0" to width.
std::string bin_padded(uint64_t value, int width);
// The list item of byte j (0-based) of buffer line i: the byte-number prefix
// (record length 1 only) and the parts the unit selects.
std::string list_item(const EditorState& st, int64_t i, int64_t j);
// Width of the parts of one item with its byte (no prefix): 3 "hex", 4
// "dec" and "oct", 9 "bin", 20 "all" with record length 1, else 0.
int parts_width(const EditorState& st);
// Draws the list columns of buffer line i at the screen cursor; cursor_col is
// the cursor's column when i is the cursor line, else 0.
void draw_list_columns(EditorState& st, int64_t i, int64_t cursor_col);

}  // namespace qv
