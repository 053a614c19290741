#include "editing/edit.h"

#include <algorithm>

#include "core/policy.h"
#include "core/text.h"
#include "input/prompt.h"
#include "platform/cp437.h"

namespace qv {
namespace {

constexpr const char* kDataPrompt = "data input ?  DEC=xxx   HEX=&Hxx    BIN=&Bx..x   ? ";

// The shown text of the cursor line, or nullptr when the row is off the buffer.
std::string* cursor_text(EditorState& st) {
    if (st.cur_row < 1 || st.cur_row >= static_cast<int64_t>(st.record_buffer.size())) {
        return nullptr;
    }
    return &st.record_buffer[static_cast<size_t>(st.cur_row)].shown;
}

void show_input_hint(EditorState& st) {
    key_prompt(st, 7, 0, 14,
               cp437("ASCII-input≡type key     F5≡press only for HEX, BIN or DEC-input     "), "",
               -1);
}

}  // namespace

void write_typed_value(EditorState& st, double value) {
    double v = round_even(value);
    bool in_range = v >= 0 && v <= 255;
    std::string* shown = cursor_text(st);
    if (in_range && shown && static_cast<int64_t>(shown->size()) >= st.cur_col && st.cur_col >= 1) {
        (*shown)[static_cast<size_t>(st.cur_col - 1)] = static_cast<char>(static_cast<int>(v));
    }
    st.cur_col = std::min(st.cur_col + 1, st.max_col);
    if (st.cur_pos < 1 || st.cur_pos > st.file_len) return;
    st.changed = true;
    if (!in_range) return;
    std::string byte(1, static_cast<char>(static_cast<int>(v)));
    try {
        st.work_file.write_at(st.cur_pos - 1, byte);
    } catch (const Failure& f) {
        // The write is skipped, but the user sees that it failed.
        error_beep(st);
        show_key_lines(st, 7, 4, 14, std::string(" cannot write the byte: ") + f.what(), "");
        handle_failure(st, f);
    }
}

bool edit_step(EditorState& st) {
    if (st.overtype == 0) return true;
    std::string* shown = cursor_text(st);
    const size_t col = st.cur_col < 1 ? 0 : static_cast<size_t>(st.cur_col);
    if (st.key_len == 1 && st.key_code == 8) {
        if (shown && col >= 2 && col - 2 < shown->size()) shown->erase(col - 2, 1);
        st.key_len = 2;
        st.key_code = scan::Left;
        return true;
    }
    if (st.key_len == 2 && st.key_code == scan::Del) {
        if (shown && col >= 1 && col - 1 < shown->size()) shown->erase(col - 1, 1);
    }
    if (st.key_len == 1 && st.key_code == 25) {
        if (shown) shown->clear();
        return false;
    }
    if (st.key_len == 2 && st.key_code == scan::F5) {
        std::string answer = "&H";
        prompt_line(st, 1, 24, kDataPrompt, answer);
        double v = parse_number(answer);
        st.key_len = 1;
        st.key_code = v >= 0 && v < 256 ? static_cast<int>(round_even(v)) : -1;
        if (st.write_open) write_typed_value(st, v);
        return true;
    }
    if (st.key_len == 2) {
        show_input_hint(st);
        return true;
    }
    if (st.key_len == 1 && st.write_open) write_typed_value(st, st.key_code);
    return true;
}

}  // namespace qv
