// Edits of the open work copy as the editor makes them: the checks before
// a byte is written or taken back (the copy still at its name, its length
// the file's), the note a fatal signal prints once there are edits, and
// the sync of the copy and its journal soon after edits stop. Typed bytes
// (overtype editing), replacements and Alt+Z all go through here.
#pragma once

#include <span>

#include "core/editor_state.h"
#include "workfile/recovery.h"

namespace qv {

// Before bytes are written or taken back: the work copy is still the file
// at its name (one removed or replaced from outside is put back first), a
// change from outside at its length is noted for the save, and its length
// must be the file's (a byte written past a truncated end would grow it
// back with zeros). Throws Failure.
void check_work_copy(EditorState& st);

// Writes runs of bytes over the work copy through its journal (write_runs),
// after check_work_copy; from the first edit on a fatal signal says where
// the edits are, and the copy and the journal are synced soon after edits
// stop. `written` counts the runs that reached the copy. Throws Failure.
void write_work_runs(EditorState& st, std::span<const ByteRun> runs, size_t& written);

// After an edit or an undo: the copy and the journal are synced once edits
// stop for a moment (and at the latest a few seconds after the first
// unsynced one).
void sync_soon(EditorState& st);

// The work copy was removed or replaced from outside while open: it is put
// back under its name, or under a new visible name when that is taken, and
// the user is told where. False (after saying so) when it cannot be.
bool put_work_copy_back(EditorState& st);

}  // namespace qv
