// Blocks: F7 and F8 set the block marks at the cursor, Alt+W writes the
// marked bytes to another file (replacing or appending to it) through the
// copy mask. Nothing here ever writes onto the open file.
#pragma once

#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// F7 (block begin) or F8 (block end) at cur_pos, then the block size line
// on row 3 in the colours in force.
void mark_block(EditorState& st);

// Alt+W: the destination prompt, the checks, the overtype-or-append
// question and the copy with its progress line.
void write_block(EditorState& st);

// The block size line: «Block Size: 100 - 200   (= 101 bytes     )».
std::string block_size_line(int64_t beg, int64_t end);
// The progress line after a piece: written bytes and the rest of the block.
std::string block_progress_line(int64_t written, int64_t total);

// A name cut to at most width characters: its tail kept, "..." in front.
std::string shorten_name(std::string_view name, size_t width);
// The overtype-or-append question, its name shortened so that the whole
// question fits in 79 columns.
std::string overtype_question(std::string_view name);

// True when path (following symlinks) is the open work file or, in write
// open, the source file it was copied from, or one of the work copy's
// record and journal.
bool is_open_file(const EditorState& st, const std::string& path);

// True when path (following symlinks) is the hidden record or journal
// beside the work copy "qv1.tmp" of the current directory: the same file
// under any name, or that name in that directory while it is absent (the
// journal comes with the first edit). Overwriting either would lose what
// lets unsaved edits be recovered after a crash.
bool is_work_log_file(const std::string& path);

}  // namespace qv
