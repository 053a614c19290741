// The file chooser: a framed list of file names walked with the arrow keys.
#pragma once

#include <string>
#include <vector>

#include "core/editor_state.h"

namespace qv {

// The chooser's window for n names whose longest shown form is w cells.
struct ChooserWindow {
    int top = 5, left = 0, bottom = 0, right = 0;
    int lines = 0;       // visible lines, rows top + 1 to bottom - 1
    int name_width = 0;  // w, capped so that the frame fits the screen
    int line_width = 0;  // a line: a blank, the name and blanks, w + 3 cells
};
ChooserWindow chooser_window(int n, int w);

// The widest name the window shows whole; longer ones are cut with a marker.
constexpr int kChooserMaxWidth = 75;

// Shows the names (real names, sorted) in a frame and lets the user walk
// them: returns the chosen real name, or "" for ESC (and for Enter on an
// empty list). F3 puts the screen back and ends the program. Takes its own
// snapshot around itself.
std::string file_chooser(EditorState& st, const std::vector<std::string>& names);

}  // namespace qv
