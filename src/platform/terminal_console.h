// The terminal console: the text screen presented with the terminfo entry's
// own strings, keys decoded from the terminal's bytes by our own parser, the
// terminal restored on every way out.
#pragma once

#include <memory>
#include <string>

#include "core/console.h"

namespace qv {

// Why qv cannot run on this terminal ("" when it can): standard input or
// output not a terminal, or a terminal that cannot address the cursor.
std::string terminal_problem();

// Takes over the terminal; the console's destructor gives it back.
std::unique_ptr<Console> make_terminal_console();

}  // namespace qv
