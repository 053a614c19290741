// Screen snapshots around pop-up screens, frames, the end screen and the
// named sound cues.
#pragma once

#include <string_view>

#include "core/editor_state.h"
#include "platform/text_screen.h"

namespace qv {

// Plays "FWEEP" and returns a copy of all 2000 cells.
Snapshot screen_save(EditorState& st);
// Plays "FWOP" and writes the snapshot back; cursor and colours unchanged.
void screen_restore(EditorState& st, const Snapshot& snap);
// Draws a frame (double top and bottom edges, single sides) in the current
// colours; the inside is cleared to blanks.
void draw_frame(EditorState& st, int top, int left, int bottom, int right);
// The framed one-line message of the fatal error screen.
void end_screen(EditorState& st, std::string_view text);
// Plays a named cue ("FWEEP", "FWOP"; upper-cased first).
void sound_cue(EditorState& st, std::string_view name);

}  // namespace qv
