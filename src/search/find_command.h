// Alt+F (find), Alt+B (find backward) and Alt+H (count hits): ask for a
// find string and whether case matters, then scan the work file from the
// byte under the cursor (Alt+B: from the byte before it toward the start).
// Find stops at each hit, shows it and offers to continue with "c"; count
// walks from hit to hit (each scan restarting 3 bytes after a hit) and
// reports how many it met. A key pressed during a scan ends it silently.
#pragma once

#include <cstdint>
#include <string>

#include "core/editor_state.h"

namespace qv {

// The command of the main loop for extended keys 33 (find), 48 (find
// backward) and 35 (count).
void find_command(EditorState& st);

// The progress line of a scan at row 24 (the find string and the record
// of a window's first byte).
void draw_find_progress(EditorState& st, int64_t window_pos);

// Reloads the record buffer around the window that holds a hit, reports
// the hit on row 24 with a count and puts the cursor on it.
void show_find_hit(EditorState& st, int64_t window_pos, int64_t hit, int64_t counter);

// Takes a waiting key (it is dropped); true when there was one.
bool key_stops(Console& con);

// The progress line text for a window starting at a 1-based position.
std::string find_progress_text(const std::string& find_string, int64_t window_pos, int64_t rec_len);

}  // namespace qv
