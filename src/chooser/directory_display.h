// The directory display: a listing for any mask, with the free space, in a
// loop of its own prompt.
#pragma once

#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// Asks "directory? (back with SPACE, Enter) " at row 24, starting with
// `mask` (code page 437, as the prompt shows it), lists the answer and asks
// again with it; returns when the answer is a single blank. F3 in the
// prompt raises the prompt abort for the caller's policy.
void show_directory(EditorState& st, std::string mask = "*.*");

// Writes the listing for a mask (as the file system spells names) at the
// cursor: a line end, the entries in cells of 18 columns, a line end, the
// free space line and a line end.
void write_listing(EditorState& st, std::string_view mask);

// The cells of one listing entry: name in 8 columns, "." and extension in
// 4, then "<DIR> " or 6 blanks; a longer name takes as many whole 18-column
// cells as it needs, at most 4 (cut with a marker beyond that).
std::string listing_cells(std::string_view name, bool is_dir);

}  // namespace qv
