// Alt+S (replace), in write open only: asks for the bytes to replace (a
// find string without a wildcard), what to put in their place (as many
// bytes: the file never grows or shrinks) and whether case matters, then
// goes from hit to hit from the byte under the cursor, the cursor on each:
// r replaces it, s skips it, a replaces it and all the rest (a key stops
// that), anything else ends. Every replacement goes through the work
// copy's journal as typed bytes do, so recovery keeps it and Alt+Z takes
// it back as a whole.
#pragma once

#include "core/editor_state.h"

namespace qv {

// The command of the main loop for extended key 31.
void replace_command(EditorState& st);

}  // namespace qv
