// Placeholder until the terminal console lands.
#include "platform/terminal_console.h"

#include "platform/scripted_console.h"

namespace qv {
std::string terminal_problem() { return "the terminal console is not built yet"; }
std::unique_ptr<Console> make_terminal_console() { return std::make_unique<ScriptedConsole>(); }
}  // namespace qv
