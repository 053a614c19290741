// The three help pages: pairs of message lines listing keys.
#include "input/help.h"

#include <array>
#include <string>

#include "input/prompt.h"
#include "platform/cp437.h"

namespace qv {
namespace {

struct HelpPage {
    const char* line24;
    const char* line25;
};

// Written in UTF-8 here; converted to code page 437 when drawn.
constexpr std::array<HelpPage, 3> kHelpPages = {{
    {" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more...",
     "ESC≡help F2≡DIR F3≡exit F7≡block beg F8≡block end F9≡DOS Alt+m≡file mode"},
    {" Alt+r≡record length   Alt+i≡Display filter   F4≡locate  ESC≡more...",
     " ALT+o≡record offset   Alt+c≡copy maske   ALt+u≡unit (bin/oct/dec/hex/all)"},
    {" F6≡screen copy to line printer  Alt+h=hits",
     " Shift+ESC≡Screen copy to file QV3.SCR    ESC≡more ..."},
}};

}  // namespace

void show_help_page(EditorState& st, int page) {
    if (page < 0 || page > 2) return;
    const HelpPage& h = kHelpPages[static_cast<size_t>(page)];
    key_prompt(st, 7, 0, 14, cp437(h.line24), cp437(h.line25), -1);
}

}  // namespace qv
