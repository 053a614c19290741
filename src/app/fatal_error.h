// The fatal error screen of the chooser policy: the failure's text in a
// frame and a two-note tune, then the end or a restart.
#pragma once

#include "core/editor_state.h"

namespace qv {

// Framed text for the code, the tune, then ProgramExit on ESC or Ctrl+C,
// else ProgramRestart.
[[noreturn]] void fatal_error_screen(EditorState& st, int code);

}  // namespace qv
