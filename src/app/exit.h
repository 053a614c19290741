// Leaving the program and saving the work copy in the source file's place.
#pragma once

#include "core/editor_state.h"

namespace qv {

// "save changed file (Y/n)? ": only the single letter N declines; any other
// answer saves. False when the save failed (the user was told where the
// edits are); F3 throws PromptAborted.
bool save_question(EditorState& st);
// Puts the work copy in the source file's place, keeping a backup; tells the
// user when a step fails and where the edited contents are. False on failure.
bool save_changes(EditorState& st);
// F3 in the main loop: the save question after changes, then the end.
[[noreturn]] void exit_program(EditorState& st);

}  // namespace qv
