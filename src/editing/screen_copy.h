// Screen copies: the whole 80x25 screen's characters to the printer (F6)
// or appended to "QV3.SCR" (the screen-copy key, at any moment).
#pragma once

#include "core/editor_state.h"

namespace qv {

// Sends ESC E, the 25 rows of 80 codes each with CR LF (control codes other
// than 0 as blanks), and one more CR LF; says so when the printer is not
// ready.
void screen_to_printer(EditorState& st);
// Appends 25 lines of 80 characters with CR LF to "QV3.SCR" (code 0 as a
// blank), over a Ctrl+Z that ends the file.
void screen_to_file(EditorState& st);

}  // namespace qv
