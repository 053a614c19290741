// F4: move the view to a record number or a byte position ("b" the first,
// "e" the last byte of the file).
#pragma once

#include "core/editor_state.h"

namespace qv {

// The key question, the record or byte prompt and the jump.
void locate(EditorState& st);

}  // namespace qv
