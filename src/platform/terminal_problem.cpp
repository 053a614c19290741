// Whether qv can run on this terminal: both standard streams terminals and
// a terminfo entry that can address the cursor. Kept apart from the console
// because <term.h> defines a macro for every capability name.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal_console.h"
#include "platform/terminfo.h"

// Last: these define macros (clear, tone, lines, ...) that clash with names above.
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
    if (!term || !*term)
        return "TERM is not set (set it to the terminal type, e.g. xterm-256color)";
    TERMINAL* before = cur_term;
    if (!terminfo_load(term, 1)) {
        return "unknown terminal type \"" + printable(term) + "\" (no terminfo entry for it)";
    }
    // A cup qv cannot use (text parameters, unclosed padding) counts as
    // none: without it no screen can be drawn.
    const char* cup = tigetstr("cup");
    const bool has_cup = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != 0;
    const bool usable = !terminfo_param_string("cup", 2).empty();
    // At the start (no entry current before) a usable entry stays current
    // for the console, which then need not read it again.
    if (before != nullptr || !has_cup || !usable) {
        terminfo_unload();
        set_curterm(before);
    }
    const std::string name = "terminal \"" + printable(term) + "\" cannot move the cursor";
    if (!has_cup) return name + " (no cup)";
    if (!usable) return name + " (its cup capability is unusable)";
    return "";
}

}  // namespace qv
