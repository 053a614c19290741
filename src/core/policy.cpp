#include "core/policy.h"
namespace qv {
void handle_failure(EditorState&, const Failure&) {}
void fatal_error_screen(EditorState&, int) { throw ProgramExit{1}; }
}  // namespace qv
