// The three help pages of the message area.
#pragma once

#include "core/editor_state.h"

namespace qv {

// Draws help page 0, 1 or 2 (other numbers draw nothing) and waits up to one
// second; a key pressed meanwhile is consumed.
void show_help_page(EditorState& st, int page);

}  // namespace qv
