// List columns: one item per byte position of a record, written one after
// the other from column 20; items that pass column 80 run on into the next
// row (the text screen wraps), where the next window line overwrites them.
// Nothing runs on below the window's last row: the message area under it
// holds the help line, and a blank there would have the main loop redraw
// the help page (and swallow a key) on every pass.
#include "display/list_mode.h"

#include <cstdio>

#include "display/record_view.h"
#include "platform/text_screen.h"

namespace qv {

std::string pad_left(std::string_view text, char fill, int width) {
    std::string out(text);
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), fill);
    return out;
}

std::string bin_padded(uint64_t value, int width) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    return pad_left(digits, '0', width);
}

namespace {

// One number in a base, upper-case digits, left-padded with "0".
std::string in_base(unsigned v, const char* fmt, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    return pad_left(buf, '0', width);
}

}  // namespace

std::string list_item(const EditorState& st, int64_t i, int64_t j) {
    std::string item;
    const bool one = st.rec_len == 1;
    if (one) item = pad_left(std::to_string(st.buf_rec + i - 1), '0', 3) + ":   ";
    const std::string& raw = st.record_buffer[i].raw;
    if (j < 0 || j >= static_cast<int64_t>(raw.size())) return item;
    unsigned v = static_cast<uint8_t>(raw[j]);
    const bool all = st.unit == "all" && one;
    if (all || st.unit == "hex") item += " " + in_base(v, "%X", 2);
    if (all || st.unit == "dec") item += " " + in_base(v, "%u", 3);
    if (all || st.unit == "oct") item += " " + in_base(v, "%o", 3);
    if (all || st.unit == "bin") item += " " + bin_padded(v, 8);
    return item;
}

int parts_width(const EditorState& st) {
    if (st.unit == "all") return st.rec_len == 1 ? 3 + 4 + 4 + 9 : 0;
    if (st.unit == "hex") return 3;
    if (st.unit == "dec" || st.unit == "oct") return 4;
    if (st.unit == "bin") return 9;
    return 0;
}

void draw_list_columns(EditorState& st, int64_t i, int64_t cursor_col) {
    TextScreen& scr = st.screen();
    const int fg = scr.fg();
    const int64_t bytes = static_cast<int64_t>(st.record_buffer[i].raw.size());
    for (int64_t j = 0; j < st.view_width; ++j) {
        set_colors(st, fg, j + 1 == cursor_col ? st.mark_bg : st.color_bg);
        std::string item = list_item(st, i, j);
        // A byte past the end of the file has no value: its place is blank,
        // not left showing the value an earlier line drew there.
        if (j >= bytes) item.append(static_cast<size_t>(parts_width(st)), ' ');
        scr.print_within(item, kListLastRow);
    }
}

}  // namespace qv
