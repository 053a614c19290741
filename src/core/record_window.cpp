/*
 * Works out line and record figures from the editor state without changing it. Line lookups go
 * through buffer_line, so an index outside the buffer reads as an empty line. The record length is
 * raised to at least 1 before it divides.
 */
#include "core/record_window.h"

#include <algorithm>

namespace qv {
namespace {

const BufferLine kNoLine{};

// a / b rounded down (b > 0).
int64_t floor_div(int64_t a, int64_t b) {
    // Built-in division truncates toward zero, so a negative a with a remainder needs one less: -1
    // / 10 gives 0, here -1.
    return a / b - ((a % b != 0) && (a < 0));
}

}  // namespace

const BufferLine& buffer_line(const EditorState& st, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(st.record_buffer.size())) return kNoLine;
    return st.record_buffer[static_cast<size_t>(i)];
}

int64_t line_length(const EditorState& st, int64_t i) {
    return static_cast<int64_t>(buffer_line(st, i).raw.size());
}

int64_t loaded_lines(const EditorState& st) {
    const int64_t last = static_cast<int64_t>(st.record_buffer.size()) - 1;
    if (!st.ascii_mode) return std::min<int64_t>(EditorState::buffer_lines, last);
    int64_t lines = std::clamp<int64_t>(st.max_row, 0, last);
    if (lines < last && buffer_line(st, lines + 1).shown.find('\x1a') != std::string::npos) ++lines;
    return lines;
}

int64_t text_row_limit(const EditorState& st) {
    const bool ctrl_z_line =
        buffer_line(st, st.max_row + 1).shown.find('\x1a') != std::string::npos;
    return ctrl_z_line ? st.max_row + 1 : std::max<int64_t>(1, st.max_row);
}

int64_t record_bytes(const EditorState& st) {
    return std::max<int64_t>(0, st.file_len - std::max<int64_t>(0, st.rec_offset));
}

int64_t record_count(const EditorState& st) {
    const int64_t r = std::max<int64_t>(1, st.rec_len);
    const int64_t bytes = record_bytes(st);
    // 100 bytes in records of 30 make 3 full ones and a short one: 4.
    return std::max<int64_t>(1, bytes / r + (bytes % r != 0));
}

int64_t window_start(const EditorState& st, int64_t p) {
    const int64_t r = std::max<int64_t>(1, st.rec_len);
    // With rec_len 10 and rec_offset 5, p = 16 gives 10 and p = 5 gives -10.
    return floor_div(p - st.rec_offset - 1, r) * r;
}

}  // namespace qv
