#include "editing/locate.h"

#include <algorithm>

#include "core/record_window.h"
#include "core/text.h"
#include "display/record_view.h"
#include "input/prompt.h"
#include "platform/cp437.h"

namespace qv {
namespace {

// Record n (from 1) at the cursor; a number past the end goes to the last
// record. False when nothing moved.
bool locate_record(EditorState& st) {
    if (st.ascii_mode) {
        // Records are text lines in file mode A: there is no record length
        // to count them by.
        error_message(st, " locating a record works in file mode B; here, locate to a byte", 8);
        return false;
    }
    std::string answer = default_number(st.cur_rec);
    prompt_line(st, {24, 1}, "give record number ? ", answer);
    int64_t n = whole_number(answer);
    if (n <= 0) return false;
    const int64_t len = std::max<int64_t>(1, st.rec_len);
    n = std::min(n, record_count(st));
    st.buf_pos = len * (n - 1);
    refresh_buffer(st, BufferShift::none);
    st.cur_row = n - st.buf_rec + 1;
    return true;
}

// A byte position at the cursor: "B" is 1, "E" the last byte, a number
// beyond the file its last byte.
bool locate_position(EditorState& st) {
    std::string answer = default_number(st.cur_pos);
    prompt_line(st, {24, 1}, "give byte   number (or: b=begin e=end)? ", answer);
    const std::string up = upper_case(answer);
    int64_t p;
    if (up == "B")
        p = 1;
    else if (up == "E")
        p = st.file_len;
    else
        p = std::min(whole_number(answer), st.file_len);
    locate_byte(st, p);
    return true;
}

}  // namespace

void locate(EditorState& st) {
    int k = key_prompt(st, 7, 0, 14, cp437(" r≡locate to record   b≡locate to byte"), "", 30);
    const uint8_t c = upper_char(static_cast<uint8_t>(k));
    bool moved = false;
    if (c == 'R')
        moved = locate_record(st);
    else if (c == 'B')
        moved = locate_position(st);
    // The line after the last one holding data is where Ctrl+PgDn leaves
    // the cursor too: let the cursor step keep it there.
    if (moved && st.cur_row == st.max_row + 1) st.max_row_cur = st.max_row + 1;
}

}  // namespace qv
