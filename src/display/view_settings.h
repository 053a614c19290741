// The view settings commands of the main loop: the line number (Ctrl+L),
// record length (Alt+R), list unit (Alt+U), display filter (Alt+I), record
// offset (Alt+O), copy mask (Alt+C), file mode (Alt+M) and the percentage
// jump (Alt+1 .. Alt+0). Each reads its answer, changes the state and, where
// the geometry changed, starts the view afresh; the main loop's end of pass
// draws the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

constexpr std::string_view kRecordLengthPrompt =
    "(choose record length=16 to display HEX-code) new record length? ";
constexpr std::string_view kRecordOffsetPrompt = "choose new record offset? ";
constexpr std::string_view kFileModePrompt = "change file mode (A=ASCII   B=BINARY)? ";
constexpr std::string_view kConversionPrompt = "(give conversion file to load (256 Bytes long)? ";
constexpr std::string_view kLinePrompt = "line nr?";
constexpr int64_t kMaxRecordLength = 1024;
constexpr size_t kMaxCopyMask = 79;
// Record offsets beyond this are taken as this: far past any file's end
// (the window is blank), yet every position worked out from it stays in range.
constexpr int64_t kMaxRecordOffset = int64_t{1} << 62;

// The copy mask prompt: the question padded to 80 columns (row 22), then
// the ruler of 80 columns (row 23), so the answer is typed on row 24.
std::string copy_mask_prompt();

// Ctrl+L: "line nr?" at row 23, column 5; the cursor goes to that buffer
// line, limited to 1..max_row_cur. The key is taken by the command.
void line_number_command(EditorState& st);
// Alt+R (file mode B): a new record length, 1..1024; the view restarts
// when it changed (true).
bool record_length_command(EditorState& st);
// Alt+U: the list unit menu.
void list_unit_command(EditorState& st);
// Alt+I: the display filter menu, with the conversion file for "5"; the
// buffered lines are filtered again at once.
void display_filter_command(EditorState& st);
// Alt+O: a new record offset (below 0 counts as 0); the view restarts.
void record_offset_command(EditorState& st);
// Alt+C: the copy mask, at most 79 characters.
void copy_mask_command(EditorState& st);
// Alt+M: asks the file mode letter. True when it changed: the screen is
// cleared and the open sequence is to go on at its file type step.
bool file_mode_command(EditorState& st);
// Alt+1 .. Alt+0: loads the buffer from n tenths of the file (n = 1..10),
// the cursor keeping its buffer line.
void percentage_jump(EditorState& st);

// Loads a conversion file into filter_current: up to 256 bytes from its
// start. The file is opened by `path` and never created; on failure the
// table stays and the reason is thrown as a Failure.
void load_conversion_file(EditorState& st, const std::string& path);
// Filters the buffered lines of the current load again (the first 39).
void refilter_buffer(EditorState& st);

}  // namespace qv
