// The main loop: one pass per key, the key table in its fixed order, the
// edit step, the cursor step and the redraw.
#pragma once

#include <span>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// Ends the current pass at once (a command entered the open sequence).
struct EndPass {};

struct KeyCommand {
    int len;       // 1 plain, 2 extended
    int code_low;  // key codes code_low..code_high match
    int code_high;
    bool (*condition)(const EditorState&);  // nullptr: always
    void (*command)(EditorState&);
    std::string_view what;
};

// The key table in the order the tests are made in every pass.
std::span<const KeyCommand> key_table();

// Reads one key into key_len and key_code.
void read_key(EditorState& st);
// Runs one pass of the main loop.
void main_pass(EditorState& st);
// Runs passes until the program ends.
[[noreturn]] void main_loop(EditorState& st);

}  // namespace qv
