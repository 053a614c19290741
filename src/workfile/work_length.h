// The work file's length, checked before every load of the record buffer:
// another program may truncate or extend the file while it is open.
#pragma once

#include "core/editor_state.h"

namespace qv {

// Compares the work file's length with file_len. Read open: the view takes
// the new length and says that the file changed on disk. Write open: the
// work copy was changed from outside, so it is marked damaged (it is never
// saved over the source) and the user is told, once.
void check_work_length(EditorState& st);

}  // namespace qv
