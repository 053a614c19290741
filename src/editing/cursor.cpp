// The cursor step: moves the cursor inside the record buffer, reloads the
// buffer forward or backward when a key takes the cursor past its first or
// last usable line, jumps to the ends of the file, beeps while the cursor
// stands after the end of the file, and redraws.
//
// Placement after a reload: forward, the cursor goes to the record (mode B)
// or text line (mode A) after the one it stood on; on the file's last record
// it stays on that record. Backward, it goes to the record just before the
// one it stood on (mode B), or to the last line of the earlier chunk, the
// line just above the old first line (mode A).
#include "editing/cursor.h"

#include <algorithm>

#include "core/record_window.h"
#include "display/record_view.h"
#include "input/prompt.h"

namespace qv {

namespace {

// The row effect of a key (Up, Down, PgUp, PgDn, Ctrl+PgUp).
void row_effect(EditorState& st, int code) {
    switch (code) {
        case scan::Up:
            st.cur_row -= 1;
            break;
        case scan::Down:
            st.cur_row += 1;
            break;
        case scan::PgUp:
            st.cur_row -= EditorState::half_rows;
            break;
        case scan::PgDn:
            st.cur_row += EditorState::half_rows;
            break;
        case scan::CtrlPgUp:
            st.buf_pos = 0;
            st.saved_buf_pos = 0;
            st.cur_row = 0;
            break;
        default:
            break;
    }
}

// The column effect of a key (Right, Left, Ctrl+Right/Left, Home, End).
void column_effect(EditorState& st, int code) {
    switch (code) {
        case scan::Right:
            st.cur_col += 1;
            break;
        case scan::Left:
            st.cur_col -= 1;
            break;
        case scan::CtrlRight:
            st.cur_col += 10;
            break;
        case scan::CtrlLeft:
            st.cur_col -= 10;
            break;
        case scan::Home:
        case scan::CtrlHome:
            st.cur_col = 1;
            break;
        case scan::End:
        case scan::CtrlEnd:
            st.cur_col = st.max_col;
            break;
        default:
            break;
    }
}

// Limits the row to the loaded lines (at least line 1).
void limit_row(EditorState& st) {
    st.cur_row = clamp(st.cur_row, 1, std::max<int64_t>(1, st.max_row)).value;
}

// The first text line of 1..last for which pred holds, or 0.
template <class Pred>
int64_t find_line(const EditorState& st, int64_t last, Pred pred) {
    for (int64_t i = 1; i <= last; ++i)
        if (pred(st.record_buffer[i])) return i;
    return 0;
}

// Forward reload in mode B: the cursor goes to the record after its old one.
// At the end of the file the reload gives the same buffer and the cursor's
// record may be on the line after max_row, which the bound after a forward
// reload allows: it stays there rather than moving up a line.
void forward_records(EditorState& st) {
    const int64_t target = st.cur_rec < record_count(st) ? st.cur_rec + 1 : st.cur_rec;
    refresh_buffer(st, BufferShift::forward);
    st.cur_row = clamp(target - st.buf_rec + 1, 1, st.max_row + 1).value;
}

// Forward reload in mode A: the next chunk begins with the line after the
// cursor's old line, and the cursor goes there; at the end of the file it
// stays on its line.
void forward_text(EditorState& st, int64_t old_row) {
    const int64_t row_was = std::clamp<int64_t>(old_row, 1, text_row_limit(st));
    const bool on_line = old_row >= 1 && old_row <= st.max_row;
    const int64_t here = st.record_buffer[row_was].pos;
    const int64_t target = on_line ? here + line_length(st, old_row) : st.buf_pos;
    // Nothing but (at most) the closing Ctrl-Z follows: stay, read nothing.
    if (target >= st.file_len) {
        st.cur_row = row_was;
        return;
    }
    st.buf_pos = target;
    refresh_buffer(st, BufferShift::forward);
    int64_t row = find_line(st, st.max_row, [&](const BufferLine& l) { return l.pos >= target; });
    if (row == 0)
        row = find_line(st, text_row_limit(st), [&](const BufferLine& l) { return l.pos == here; });
    st.cur_row = row != 0 ? row : std::max<int64_t>(1, st.max_row);
    st.cur_row = clamp(st.cur_row, 1, text_row_limit(st)).value;
}

// Backward reload in mode A: the chunk that ends where the current one
// begins; the cursor goes to the line holding the byte just before.
void backward_text(EditorState& st) {
    const int64_t old_first = st.record_buffer[1].pos;
    refresh_buffer(st, BufferShift::backward);
    const int64_t row = find_line(st, st.max_row, [&](const BufferLine& l) {
        return l.pos <= old_first - 1 && old_first - 1 < l.pos + static_cast<int64_t>(l.raw.size());
    });
    st.cur_row = row != 0 ? row : std::max<int64_t>(1, st.max_row);
    limit_row(st);
    st.max_row_cur = text_row_limit(st);
}

// Ctrl+PgUp in mode A: the file's first line, column 1 (nothing changes on
// that line itself).
void text_start(EditorState& st, int64_t old_row) {
    if (st.record_buffer[1].pos <= 1 && old_row == 1) {
        st.cur_row = 1;
        return;
    }
    st.buf_pos = 1;
    refresh_buffer(st, BufferShift::none);
    st.cur_row = 1;
    st.cur_col = 1;
    st.max_row_cur = text_row_limit(st);
}

// The reloads and jumps that follow the move (steps for a row limit hit and
// Ctrl+PgDn).
void reload_if_needed(EditorState& st, const Clamped& row, int code, int64_t old_row) {
    if (code == scan::CtrlPgDn) {
        locate_byte(st, st.file_len);
        st.max_row_cur = st.ascii_mode ? text_row_limit(st) : st.max_row + 1;
    } else if (row.hit_high) {
        if (st.ascii_mode) {
            forward_text(st, old_row);
            st.max_row_cur = text_row_limit(st);
        } else {
            forward_records(st);
            st.max_row_cur = st.max_row + 1;
        }
    } else if (row.hit_low && st.ascii_mode) {
        if (code == scan::CtrlPgUp)
            text_start(st, old_row);
        else if (st.record_buffer[1].pos > 1)
            backward_text(st);
    } else if (row.hit_low && st.cur_rec > 1) {
        refresh_buffer(st, BufferShift::backward);
        st.cur_row = st.cur_rec - st.buf_rec;
        limit_row(st);
        if (code == scan::CtrlPgUp) st.cur_row = 1, st.cur_col = 1;
    }
    if (st.ascii_mode) st.max_col = line_length(st, st.cur_row);
}

}  // namespace

void cursor_step(EditorState& st) {
    if (st.ascii_mode) st.max_col = line_length(st, st.cur_row);
    const bool extended = st.key_len == 2;
    const int64_t old_row = st.cur_row;
    Clamped row{st.cur_row, false, false};
    if (extended) {
        if (!st.ascii_mode || st.key_code != scan::CtrlPgUp)
            row_effect(st, st.key_code);
        else
            st.cur_row = 0;
        row = clamp(st.cur_row, 1, st.max_row_cur);
        st.cur_row = row.value;
        if (st.ascii_mode) st.max_col = line_length(st, st.cur_row);
        column_effect(st, st.key_code);
        st.cur_col = clamp(st.cur_col, 1, st.max_col).value;
    }
    if (st.cur_pos > st.file_len) error_beep(st);
    if (extended) reload_if_needed(st, row, st.key_code, old_row);
    draw_view(st);
    st.skip_key_read = false;
}

}  // namespace qv
