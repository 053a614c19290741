// Whether qv can run on this terminal: both standard streams terminals and
// a terminfo entry that can address the cursor. Kept apart from the console
// because <term.h> defines a macro for every capability name.
#include "platform/terminal_console.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace qv {

namespace {

// TERM made safe to print: printable ASCII only.
std::string printable(const char* s) {
    std::string out;
    for (; *s && out.size() < 40; ++s) out += (*s >= 0x20 && *s < 0x7f) ? *s : '?';
    return out;
}

}  // namespace

std::string terminal_problem() {
    if (!isatty(0)) return "standard input is not a terminal";
    if (!isatty(1)) return "standard output is not a terminal";
    const char* term = std::getenv("TERM");
    if (!term || !*term) return "TERM is not set (set it to the terminal type, e.g. xterm-256color)";
    int err = 0;
    TERMINAL* before = cur_term;
    if (setupterm(term, 1, &err) != OK) {
        return "unknown terminal type \"" + printable(term) + "\" (no terminfo entry for it)";
    }
    char* cup = tigetstr("cup");
    bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != 0;
    del_curterm(cur_term);
    set_curterm(before);
    if (!addressable) return "terminal \"" + printable(term) + "\" cannot move the cursor (no cup)";
    return "";
}

}  // namespace qv
