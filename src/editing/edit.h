// Overtype editing: every plain key overwrites the byte under the cursor in
// the work file at once; F5 enters a byte as a number; Backspace, Del and
// Ctrl+Y change only the shown text of the cursor line.
#pragma once

#include "core/editor_state.h"

namespace qv {

// The edit step of a pass (does nothing in view mode). Returns false when
// the cursor step is to be skipped (after Ctrl+Y).
bool edit_step(EditorState& st);

// Writes one typed value at the cursor as the plain-key rule does. The
// screen and `changed` follow what reached the file: a byte that could not
// be written leaves both as they were.
void write_typed_value(EditorState& st, double value);

// Alt+Z: takes back the last overtype edit not yet taken back (its old byte
// is written back) and puts the cursor on it; the error beep when there is
// none.
void undo_last_edit(EditorState& st);

}  // namespace qv
