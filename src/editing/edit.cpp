#include "editing/edit.h"

#include <algorithm>

#include "core/record_window.h"
#include "core/text.h"
#include "display/record_view.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "workfile/recovery.h"
#include "workfile/work_edits.h"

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

// Writes one byte of the work copy through the journal (the record says
// "unsaved edits" before the first byte). False, after telling the user and
// applying the failure policy, when it could not be written.
bool write_byte(EditorState& st, int64_t offset, uint8_t byte) {
    const ByteRun run{offset, std::string(1, static_cast<char>(byte))};
    size_t written = 0;
    try {
        write_work_runs(st, std::span<const ByteRun>(&run, 1), written);
    } catch (const Failure& f) {
        error_beep(st);
        show_key_lines(st, 7, 4, 14, std::string(" cannot write the byte: ") + f.what(), "");
        handle_failure(st, f);
        return false;
    }
    return true;
}

// Puts the cursor on the byte at 1-based position p, with the lines around
// it loaded again from the file, so that the view shows what it holds. The
// load starts where the last one did when p is among its lines.
void show_byte(EditorState& st, int64_t p) {
    if (st.ascii_mode)
        st.buf_pos = std::max<int64_t>(1, st.record_buffer[1].pos - 2);
    else
        st.buf_pos = st.saved_buf_pos;
    refresh_buffer(st, BufferShift::none);
    const int64_t lines = loaded_lines(st);
    int64_t row = 0;
    for (int64_t i = 1; i <= lines && row == 0; ++i) {
        const BufferLine& l = st.record_buffer[static_cast<size_t>(i)];
        const int64_t len = st.ascii_mode ? static_cast<int64_t>(l.raw.size()) : st.rec_len;
        if (l.pos <= p && p < l.pos + len) row = i;
    }
    if (row == 0) {
        locate_byte(st, p);
    } else {
        st.cur_row = row;
        st.cur_col = p - st.record_buffer[static_cast<size_t>(row)].pos + 1;
    }
    st.max_row_cur = std::max<int64_t>(
        st.cur_row, st.ascii_mode ? std::max<int64_t>(1, loaded_lines(st)) : st.max_row);
    if (st.ascii_mode) {
        st.max_col = line_length(st, st.cur_row);
    }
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
    const int64_t col = st.cur_col;
    st.cur_col = std::min(st.cur_col + 1, st.max_col);
    if (st.cur_pos < 1 || st.cur_pos > st.file_len) return;
    if (!in_range) {
        st.changed = true;
        return;
    }
    const auto byte = static_cast<uint8_t>(static_cast<int>(v));
    if (!write_byte(st, st.cur_pos - 1, byte)) return;
    // The view shows what the file holds: the character goes in, and the
    // file counts as changed, only once the byte is written.
    std::string* shown = cursor_text(st);
    if (shown && col >= 1 && static_cast<int64_t>(shown->size()) >= col) {
        (*shown)[static_cast<size_t>(col - 1)] = static_cast<char>(byte);
    }
    st.changed = true;
}

void undo_last_edit(EditorState& st) {
    if (!st.write_open || !st.work_file->is_open()) {
        error_beep(st);
        return;
    }
    int64_t offset = 0;
    bool undone = false;
    try {
        check_work_copy(st);
        undone = undo_edit(*st.work_log, *st.work_file, offset);
        sync_soon(st);
    } catch (const Failure& f) {
        error_beep(st);
        show_key_lines(st, 7, 4, 14, std::string(" cannot take the edit back: ") + f.what(), "");
        handle_failure(st, f);
        return;
    }
    if (!undone) {
        error_beep(st);
        return;
    }
    show_byte(st, offset + 1);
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
        prompt_line(st, {24, 1}, kDataPrompt, answer);
        double v = parse_number(answer);
        st.key_len = 1;
        st.key_code = v >= 0 && v < 256 ? static_cast<int>(round_even(v)) : -1;
        if (st.write_open) write_typed_value(st, v);
        return true;
    }
    // Every other extended key shows the input hint; Alt+Z (undo), Alt+B
    // (find backward) and Alt+S (replace) do not.
    if (st.key_len == 2 && st.key_code != scan::AltZ && st.key_code != scan::AltB &&
        st.key_code != scan::AltS) {
        show_input_hint(st);
        return true;
    }
    if (st.key_len == 2) return true;
    if (st.key_len == 1 && st.write_open) write_typed_value(st, st.key_code);
    return true;
}

}  // namespace qv
