/*
 * Program takes over the tail string by move, and run returns 0 at once.
 */
#include "core/startup.h"
namespace qv {
Program::Program(Console& con, std::string tail) : con_(con), tail_(std::move(tail)) {}
int Program::run() { return 0; }
void Program::start() {}
void open_sequence(EditorState&, std::string) {}
void open_from_file_type_step(EditorState&) {}
}  // namespace qv
