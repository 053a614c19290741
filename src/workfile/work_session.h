// The work copy of a write open through its life: made afresh, or the one
// an earlier session left with unsaved edits taken up again; its record
// kept up to date; and at the end removed when it holds no edits, or kept
// (and offered back by the next write open) when it does.
#pragma once

#include <string>

#include "core/editor_state.h"
#include "platform/files.h"
#include "workfile/save.h"
#include "workfile/work_copy.h"

namespace qv {

// How a write open goes on after looking at what an earlier session left.
enum class LeftCopyChoice {
    none,       // nothing to offer, or the edits discarded: make a fresh copy
    recovered,  // the left copy is the work file now
    cancelled,  // back to the file choice
};

// The first step of a write open's work copy. Removes what killed sessions
// left (temporaries no session holds, an empty copy); when "qv1.tmp" holds
// unsaved edits of an earlier session of this user, asks: recover (the copy
// becomes the work file and that session's source the open file:
// source_name and source_path are its, and the log says "unsaved edits"),
// discard or cancel. Another user's files there are a refusal (cancelled);
// a copy that may hold edits but cannot be taken up is kept aside under a
// visible name first, and the user is told.
LeftCopyChoice take_up_left_copy(EditorState& st);
// The hook for make_work_copy that writes the record of a fresh copy of
// file ("no edits") before the copy takes its name, and starts its log.
BeforePublish record_fresh_copy(EditorState& st, const FileName& file);

// True while the work copy holds edits that are not saved.
bool edits_unsaved(const EditorState& st);
// The save question was answered "N": the edits stay in the work copy, but
// the next write open will not offer them back.
void edits_declined(EditorState& st);
// The source holds the edits now: the record and the journal go.
void edits_saved(EditorState& st);
// Before the save: true when the source is still the file the copy was made
// from, or the user agrees to replace it although it changed on disk or to
// create it although it is gone (asked by the path the edits would go to;
// no answer is no). `target` is then what the save must still find there.
bool source_may_be_replaced(EditorState& st, SaveTarget& target);
// Before another file opens, and at every end: a work copy without edits
// is removed with its record; one with edits stays. Closes the work file.
void leave_work_copy(EditorState& st);

}  // namespace qv
