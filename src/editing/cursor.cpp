// Placeholder until the cursor step lands.
#include "editing/cursor.h"

#include "display/record_view.h"

namespace qv {
void cursor_step(EditorState& st) { draw_view(st); }
}  // namespace qv
