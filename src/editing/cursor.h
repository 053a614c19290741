// The cursor step of every main-loop pass: the cursor keys, the reloads of
// the record buffer when the cursor leaves it, the beep after the end of the
// file, and the redraw.
#pragma once

#include "core/editor_state.h"

namespace qv {

// Moves the cursor for the key of the pass, reloads when needed, draws.
void cursor_step(EditorState& st);

}  // namespace qv
