// The work copy of a write open through its life: made afresh, or the one
// an earlier session left with unsaved edits taken up again; its record
// kept up to date; and at the end removed when it holds no edits, or kept
// (and offered back by the next write open) when it does.
#pragma once

#include <string>

#include "core/editor_state.h"

namespace qv {

constexpr const char* kWorkCopyName = "qv1.tmp";

// The work copy of a write open of file. First removes what killed sessions
// left (temporaries no session holds, an empty copy); when "qv1.tmp" holds
// unsaved edits of an earlier session, asks: recover (that session's
// source is opened with the copy as its work copy: `recovered` is set and
// source_name/source_path are its), discard (a fresh copy is made) or
// cancel. False when no work copy is open (cancelled, or the user was told
// why); the caller goes back to the file choice.
bool open_work_copy(EditorState& st, const FileName& file, bool& recovered);

// The save question was answered "N": the edits stay in the work copy, but
// the next write open will not offer them back.
void edits_declined(EditorState& st);
// The source holds the edits now: the record and the journal go.
void edits_saved(EditorState& st);
// Before the save: true when the source is still the file the copy was made
// from, or the user agrees to replace it although it changed on disk.
bool source_may_be_replaced(EditorState& st);
// Before another file opens, and at every end: a work copy without edits
// is removed with its record; one with edits stays. Closes the work file.
void leave_work_copy(EditorState& st);

// Adds a line for the terminal after the end of the program.
void add_exit_message(EditorState& st, const std::string& line);

}  // namespace qv
