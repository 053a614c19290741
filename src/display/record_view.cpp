// Placeholder until the record view lands.
#include "display/record_view.h"

namespace qv {
Clamped clamp(int64_t value, int64_t low, int64_t high) {
    Clamped c{value, false, false};
    if (c.value < low) c.value = low, c.hit_low = true;
    if (c.value > high) c.value = high, c.hit_high = true;
    return c;
}
void refresh_buffer(EditorState&, BufferShift) {}
void load_text_lines(EditorState&, BufferShift) {}
void draw_view(EditorState&) {}
void locate_byte(EditorState&, int64_t) {}
void reset_view(EditorState& st) { st.skip_key_read = true; }
}  // namespace qv
