// Screen copies: the whole 80x25 screen's characters to the printer (F6)
// or appended to "QV3.SCR" (the screen-copy key, at any moment).
#pragma once

#include "core/editor_state.h"

namespace qv {

// Sends ESC E, the 25 rows of 80 codes each with CR LF, and one more CR LF.
void screen_to_printer(EditorState& st);
// Appends 25 lines of 80 characters with CR LF to "QV3.SCR" (code 0 as a
// blank), starting at a Ctrl+Z found in the file's last 256 bytes.
void screen_to_file(EditorState& st);

}  // namespace qv
