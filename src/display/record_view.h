// The record view: a 20-line window onto the work file, in file mode B as
// fixed-length records, in file mode A as text lines, loaded through a small
// record buffer. Screen rows 1-23 are drawn here.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/editor_state.h"
#include "core/record_window.h"

namespace qv {

struct Clamped {
    int64_t value;
    bool hit_low;
    bool hit_high;
};

// Limits value to low..high; the low bound is applied first.
Clamped clamp(int64_t value, int64_t low, int64_t high);

// Reloads the record buffer (mode B records or mode A text lines).
void refresh_buffer(EditorState& st, BufferShift shift);
// The mode A loader (called by refresh_buffer only).
void load_text_lines(EditorState& st, BufferShift shift);
// Redraws rows 1-23 and places the cursor; sets cur_pos and cur_rec.
void draw_view(EditorState& st);
// Brings the byte at a 1-based position under the cursor, reloading first.
void locate_byte(EditorState& st, int64_t position);
// Starts the view afresh at record 1 (after an open or a geometry change).
void reset_view(EditorState& st);

// Sets the screen colours through the failure policy: an invalid colour
// number is failure 5 (the start-up policy ends the program, the main loop
// keeps the previous colours). True when the colours were set.
bool set_colors(EditorState& st, int fg, int bg);

// Text-mode chunk limits: at most this many bytes are read per load.
constexpr int64_t kChunkBytes = 8000;
constexpr std::string_view kEndOfFileMarker = "-----  end of file ----";

}  // namespace qv
