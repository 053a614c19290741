// The record view and its loaders.
//
// Model: record_buffer[1..] holds the loaded lines (index 0 is never used).
// File mode B: 39 records of rec_len bytes from a record offset, read with one
// read per load; buf_pos/saved_buf_pos are offsets relative to rec_offset.
// File mode A: up to 200 text lines from one chunk of at most 8000 bytes,
// each ended by an LF or a CR LF (core/line_end.h; a lone CR ends no line);
// buf_pos is the 1-based position where the next forward load continues.
// Screen rows 1-23 are redrawn by draw_view after every key.
//
// Text lines longer than a chunk: when a chunk holds no line end at all, its
// bytes become one line without a line end (a "piece", at most 8000 bytes;
// one byte shorter when the chunk ends in a CR, so that a CR LF is never
// split between two loads). The next forward load continues right after the piece,
// so such a line is shown piece by piece instead of stopping the view.
// Going back in file mode A loads the chunk that ends where the current one
// begins (see load_text_before).
#include "display/record_view.h"

#include <algorithm>

#include "core/line_end.h"
#include "display/filters.h"
#include "display/list_mode.h"
#include "display/status_line.h"
#include "input/help.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "workfile/work_length.h"

namespace qv {

Clamped clamp(int64_t value, int64_t low, int64_t high) {
    Clamped c{value, false, false};
    if (c.value < low) c.value = low, c.hit_low = true;
    if (c.value > high) c.value = high, c.hit_high = true;
    return c;
}

bool set_colors(EditorState& st, int fg, int bg) {
    return attempt(st, [&] {
        if (!st.screen().set_color(fg, bg)) throw Failure(code::illegal_function, "bad colour");
    });
}

namespace {

constexpr int64_t kScanBlock = 4096;  // bytes per read of the backward line-start scan
constexpr int64_t kTailKeep = 1000;   // a text load starts at least this far before the end
constexpr std::string_view kPatience = "please be patient ...                        ";

// Reads up to n bytes at a file offset through the failure policy; a failed
// read gives no bytes.
std::string read_bytes(EditorState& st, int64_t offset, int64_t n) {
    std::string out;
    if (n <= 0 || offset < 0) return out;
    attempt(st, [&] { out = st.work_file->read_at(offset, static_cast<size_t>(n)); });
    return out;
}

// The mode B loader: 39 records from the relative offset worked out from
// the shift, read with one read.
void load_records(EditorState& st, BufferShift shift) {
    const int64_t r = std::max<int64_t>(1, st.rec_len);
    const int64_t hr = EditorState::half_rows;
    int64_t q = st.buf_pos;
    if (shift == BufferShift::forward) q = st.buf_pos - r * hr / 2;
    if (shift == BufferShift::backward) q = st.saved_buf_pos - r * hr;
    // The latest start that still fills 38 lines is counted in the bytes
    // after the record offset, where q is counted too.
    const int64_t off = std::max<int64_t>(0, st.rec_offset);
    q = clamp(q, 0, record_bytes(st) - 2 * hr * r).value;
    if (q < 0) q = 0;
    q -= q % r;
    st.saved_buf_pos = q;
    st.buf_rec = 1 + q / r;

    TextScreen& scr = st.screen();
    set_colors(st, st.color_fg, st.color_bg);
    scr.locate({3, 1});
    scr.print("please wait ...                        ");

    const std::string data = read_bytes(st, off + q, r * EditorState::buffer_lines);
    for (int j = 1; j <= EditorState::buffer_lines; ++j) {
        BufferLine& l = st.record_buffer[j];
        const int64_t at = q - st.saved_buf_pos;
        l.pos = off + q + 1;
        l.raw = at < static_cast<int64_t>(data.size()) ? data.substr(at, r) : std::string();
        l.shown = apply_filter(st.filter_current, l.raw);
        q += r;
    }
    st.buf_pos = q;

    set_colors(st, st.color_bg, st.color_fg);
    scr.locate({3, 1});
    scr.print(std::string(39, ' '));
}

// The bytes of a text load: n bytes from position start, and whether the
// byte before them is a CR (read in the same read), which tells an LF at the
// chunk's first byte from the tail of a CR LF that began before it.
struct Chunk {
    std::string bytes;
    bool cr_before = false;
};

Chunk read_chunk(EditorState& st, int64_t start, int64_t n) {
    Chunk c;
    if (start <= 1) {
        c.bytes = read_bytes(st, 0, n);
        return c;
    }
    c.bytes = read_bytes(st, start - 2, n + 1);
    if (!c.bytes.empty()) {
        c.cr_before = c.bytes[0] == '\r';
        c.bytes.erase(0, 1);
    }
    return c;
}

// Scans back from position `from` for the LF of a line end at position x +
// 1, x = from, from-1, ..., 2, and returns the position after it (a line
// start; the LF of a CR LF is its last byte too). Reads blocks backwards.
// At most `limit` bytes are looked at: when the scan reaches position 1 the
// result is 1, when the limit stops it first the result is `from` itself
// (the load then starts inside a long line).
int64_t back_to_line_start(EditorState& st, int64_t from, int64_t limit) {
    if (from <= 1) return from;
    const bool reaches_start = from - limit + 1 <= 2;
    const int64_t lowest = std::max<int64_t>(2, from - limit + 1);
    for (int64_t hi = from; hi >= lowest;) {
        const int64_t lo = std::max(lowest, hi - kScanBlock + 1);
        const std::string b = read_bytes(st, lo - 1, hi + 1 - lo + 1);  // positions lo..hi+1
        for (int64_t x = hi; x >= lo; --x) {
            const size_t k = static_cast<size_t>(x - lo);
            if (k + 1 < b.size() && b[k + 1] == '\n') return x + 2;
        }
        hi = lo - 1;
    }
    return reaches_start ? 1 : from;
}

// Cuts the text lines of a chunk that begins at file position `start` into
// the buffer. `ends_at_boundary`: the chunk ends where known lines begin (a
// backward load), so bytes after its last line end are a piece of their
// own. `cr_before`: the byte before the chunk is a CR. Returns true when the
// cut stopped at a line holding a Ctrl-Z.
bool cut_chunk(EditorState& st, int64_t start, const std::string& chunk, bool ends_at_boundary,
               bool cr_before) {
    const bool at_eof = start - 1 + static_cast<int64_t>(chunk.size()) >= st.file_len;
    size_t p = 0;
    int k = 1;
    bool ctrl_z = false;
    for (; k <= EditorState::text_lines; ++k) {
        BufferLine& l = st.record_buffer[k];
        const LineEnd end = next_line_end(chunk, p, cr_before);
        size_t next;
        if (end.found()) {
            next = end.after();
            l.shown = chunk.substr(p, end.at - p);
        } else {
            // Text after the last line end at the end of the file (a last
            // line without one, before the closing Ctrl-Z or not) is a line
            // of its own; the closing Ctrl-Z alone is not.
            const bool closing_ctrl_z = at_eof && chunk.compare(p, std::string::npos, "\x1a") == 0;
            if (p >= chunk.size() || closing_ctrl_z) break;
            if (k > 1 && !ends_at_boundary && !at_eof) break;
            next = chunk.size();
            if (!ends_at_boundary && !at_eof && next - p > 1 && chunk[next - 1] == '\r') --next;
            l.shown = chunk.substr(p, next - p);
        }
        l.raw = chunk.substr(p, next - p);
        l.pos = start + static_cast<int64_t>(p);
        p = next;
        if (l.shown.find('\x1a') != std::string::npos) {
            ctrl_z = true;
            break;
        }
    }
    st.max_row = k - 1;
    st.buf_pos = start + static_cast<int64_t>(p);
    if (!ctrl_z) {
        // The line after the last one cut is blank (not left over from an
        // earlier load): the text goes on at buf_pos.
        BufferLine& l = st.record_buffer[st.max_row + 1];
        l.shown.clear();
        l.raw.clear();
        l.pos = st.buf_pos;
    }
    for (int64_t i = st.max_row + 2; i <= 100; ++i) {
        BufferLine& l = st.record_buffer[i];
        l.shown = std::string(kEndOfFileMarker);
        l.raw.clear();
        l.pos = st.file_len;
    }
    return ctrl_z;
}

// Going back in file mode A: loads the lines that end where the current
// chunk begins (position s): at most 8000 bytes and 200 lines before s,
// starting after the first line end of that stretch (or at its start when
// it holds none: the tail of a long line). When that reaches the file's
// first byte, a normal chunk is loaded from there instead, so the window is
// full.
void load_text_before(EditorState& st, int64_t s) {
    const int64_t region = std::max<int64_t>(1, s - kChunkBytes);
    const Chunk c = read_chunk(st, region, s - region);
    const std::string& b = c.bytes;
    size_t first = 0;
    if (region > 1) {
        const LineEnd e = next_line_end(b, 0, c.cr_before);
        if (e.found() && e.after() < b.size()) first = e.after();
    }
    std::vector<size_t> starts{first};
    for (LineEnd e = next_line_end(b, first, c.cr_before); e.found();
         e = next_line_end(b, e.after()))
        if (e.after() < b.size()) starts.push_back(e.after());
    if (starts.size() > static_cast<size_t>(EditorState::text_lines))
        first = starts[starts.size() - EditorState::text_lines];
    const int64_t start = region + static_cast<int64_t>(first);
    st.saved_buf_pos = start;
    if (start == 1) {
        cut_chunk(st, 1, read_bytes(st, 0, std::min(kChunkBytes, st.file_len)), false, false);
        return;
    }
    // After the first line end the byte before is its LF.
    cut_chunk(st, start, b.substr(first), true, first == 0 && c.cr_before);
}

// The colours of buffer line i's text (before block highlighting).
void line_colors(const EditorState& st, bool cursor_line, int& fg, int& bg) {
    fg = st.color_fg;
    bg = st.color_bg;
    if (cursor_line && st.block_beg == st.block_end) bg = st.mark_bg;
    if (cursor_line && st.block_beg != st.block_end) fg = st.mark_fg;
}

// Writes v in two colour pairs: its first n characters, then the rest.
void print_split(EditorState& st, const std::string& v, int64_t n, int fg1, int bg1, int fg2,
                 int bg2) {
    const size_t cut = static_cast<size_t>(std::clamp<int64_t>(n, 0, v.size()));
    set_colors(st, fg1, bg1);
    st.screen().print(std::string_view(v).substr(0, cut));
    set_colors(st, fg2, bg2);
    st.screen().print(std::string_view(v).substr(cut));
}

// Draws the text of buffer line i on a screen row, with block highlighting
// and the padding through the window's last column.
void draw_line_text(EditorState& st, int64_t i, int row, bool cursor_line, int64_t h, int64_t w) {
    TextScreen& scr = st.screen();
    const BufferLine& l = buffer_line(st, i);
    int fg, bg;
    line_colors(st, cursor_line, fg, bg);
    set_colors(st, fg, bg);
    const std::string v = static_cast<size_t>(h - 1) < l.shown.size()
                              ? l.shown.substr(h - 1, static_cast<size_t>(w))
                              : std::string();
    scr.locate({row, EditorState::view_left});
    const int64_t P = l.pos;
    const int64_t N = st.ascii_mode ? buffer_line(st, i + 1).pos : P + st.rec_len;
    const int64_t beg = st.block_beg, end = st.block_end;
    if (!block_marked(st)) {
        scr.print(v);
    } else if (P < beg && beg < N) {
        print_split(st, v, beg - P + 1 - h, st.color_fg, st.color_bg, st.color_fg, st.mark_bg);
    } else if (beg <= P && end > N) {
        set_colors(st, fg, st.mark_bg);
        scr.print(v);
    } else if (P <= end && end <= N) {
        print_split(st, v, end - P + 2 - h, st.color_fg, st.mark_bg, st.color_fg, st.color_bg);
    } else {
        scr.print(v);
    }
    set_colors(st, scr.fg(), st.color_bg);
    scr.print(std::string(static_cast<size_t>(w) - v.size(), ' '));
}

}  // namespace

void load_text_lines(EditorState& st, BufferShift shift) {
    const int64_t first_pos = st.record_buffer[1].pos;
    if (shift == BufferShift::backward && first_pos > 1) {
        load_text_before(st, first_pos);
        return;
    }
    const int64_t wanted = st.buf_pos;
    st.saved_buf_pos = wanted;
    int64_t p = clamp(st.buf_pos, 1, st.file_len - kTailKeep).value;
    if (p < 0) p = 0;
    // A forward load continues where the last one stopped, which is a line
    // start or the end of a piece already: no scan (it would skip an empty
    // line there, or go back to the start of a long line).
    const bool continuing = shift == BufferShift::forward && p == st.buf_pos;
    if (!continuing) p = back_to_line_start(st, p, kChunkBytes);
    // The line start found may lie up to two bytes past the tail limit. After
    // a CR LF the load still starts at the limit, inside that line end, as
    // it always has for DOS files; after an LF alone it starts at a line
    // start, so that no load begins with the last bytes of a line: the one
    // found, or the empty line just before it when the limit ends a line.
    const int64_t tail = st.file_len - kTailKeep;
    if (p > tail && tail >= 1 && !continuing && read_bytes(st, p - 3, 1) != "\r") {
        if (p == tail + 2 && read_bytes(st, tail - 1, 1) == "\n") p = tail + 1;
    } else {
        p = clamp(p, 1, tail).value;
    }
    if (p < 1) p = 1;
    const Chunk c = read_chunk(st, p, std::min(kChunkBytes, st.file_len - p + 1));
    const bool ctrl_z = cut_chunk(st, p, c.bytes, false, c.cr_before);
    if (ctrl_z || wanted < st.buf_pos || st.buf_pos > st.file_len) return;
    if (st.buf_pos == st.file_len && read_bytes(st, st.file_len - 1, 1) == "\x1a") return;
    // The load started kTailKeep bytes before the end, and the lines it took
    // (200 short ones, or a long line's piece) ended before the byte asked
    // for: loading from there again would never reach it, nor the file's
    // last lines. The last lines of the file are loaded instead, or, when
    // the byte lies before them, the lines from its own line on.
    load_text_before(st, st.file_len + 1);
    st.saved_buf_pos = wanted;
    if (st.record_buffer[1].pos <= wanted) return;
    // A forward load continues at a line start or a piece's end already;
    // otherwise the scan looks for a line end from the byte after its start.
    p = shift == BufferShift::forward
            ? wanted
            : back_to_line_start(st, std::max<int64_t>(1, wanted - 2), kChunkBytes);
    const Chunk from_wanted = read_chunk(st, p, std::min(kChunkBytes, st.file_len - p + 1));
    cut_chunk(st, p, from_wanted.bytes, false, from_wanted.cr_before);
}

void refresh_buffer(EditorState& st, BufferShift shift) {
    check_work_length(st);
    if (st.ascii_mode)
        load_text_lines(st, shift);
    else
        load_records(st, shift);
    flush_keys(st);
}

void draw_view(EditorState& st) {
    TextScreen& scr = st.screen();
    scr.set_cursor_visible(false);
    const int64_t c = std::max<int64_t>(1, std::min(st.cur_row, st.max_row_cur));
    const int64_t col = std::max<int64_t>(1, std::min(st.cur_col, st.max_col));
    const int64_t t = std::max<int64_t>(1, c - EditorState::half_rows);
    const int64_t w = std::clamp<int64_t>(st.view_width, 1, 78);
    const int64_t h = col > w ? col - w + 1 : 1;
    for (int k = 0; k <= EditorState::half_rows; ++k) {
        const int64_t i = t + k;
        const int row = EditorState::view_top + k;
        draw_line_text(st, i, row, i == c, h, w);
        if (w <= 16 && !st.console->key_waiting()) {
            // The gap before the list is blanked too: the line above may
            // have run on into it.
            scr.print(std::string(static_cast<size_t>(kListColumn - 1 - w), ' '));
            draw_list_columns(st, i, i == c ? col : 0);
        } else {
            scr.locate({row, kListColumn});
        }
    }
    set_colors(st, st.color_fg, st.color_bg);
    const BufferLine& cl = buffer_line(st, c);
    st.cur_pos = cl.pos + col - 1;
    st.cur_rec = st.buf_rec + c - 1;
    const StatusFields f{st.cur_rec, col, st.cur_pos, byte_at(cl.raw, col), int16_at(cl.raw, col)};
    if (st.unit == "all") {
        scr.locate({3, kListColumn});
        scr.print(kListHeader);
    }
    scr.set_cursor_visible(true);
    const int indicator_col = draw_status_rows(st, f);
    set_colors(st, st.color_fg, st.mark_bg);
    scr.locate({1, indicator_col});
    scr.print(st.overtype ? "overtype" : "* view *");
    scr.locate({static_cast<int>(EditorState::view_top + (c - t)),
                static_cast<int>(col + EditorState::view_left - h)});
    scr.set_cursor_shape(st.overtype ? 4 : 7, 8);
    scr.set_cursor_visible(true);
}

void locate_byte(EditorState& st, int64_t p) {
    p = std::max<int64_t>(1, p);
    const int64_t r = std::max<int64_t>(1, st.rec_len);
    // Mode A: two bytes earlier, so that the line-start scan, which skips a
    // line end found at its first look, never starts the chunk after p.
    if (st.ascii_mode)
        st.buf_pos = std::max<int64_t>(1, p - 2);
    else
        st.buf_pos = window_start(st, p);
    refresh_buffer(st, BufferShift::none);
    // Mode A lines have their own lengths; the last line searched is the
    // last complete one.
    const int64_t last =
        st.ascii_mode ? std::max<int64_t>(1, st.max_row) : EditorState::buffer_lines;
    int64_t i = 1;
    auto holds_up_to = [&](int64_t k) {
        const BufferLine& l = buffer_line(st, k);
        return l.pos + (st.ascii_mode ? static_cast<int64_t>(l.raw.size()) : r);
    };
    while (i < last && !(holds_up_to(i) > p)) ++i;
    st.cur_row = i;
    // A mode A load holds as many lines as its chunk gives: the cursor may
    // not go on into lines an earlier, longer load left in the buffer.
    if (st.ascii_mode) st.max_row_cur = text_row_limit(st);
    // A byte inside the record offset lies before record 1: its first column.
    st.cur_col = std::max<int64_t>(1, p - buffer_line(st, i).pos + 1);
}

void reset_view(EditorState& st) {
    TextScreen& scr = st.screen();
    const int fg = scr.fg(), bg = scr.bg();
    scr.clear();
    scr.locate({20, 20});
    scr.print(kPatience);
    show_help_page(st, st.help_page);
    consume_key(st);
    if (st.ascii_mode) {
        st.max_col = 255;
        st.max_row = EditorState::text_lines;
    } else {
        st.max_row = 2 * EditorState::half_rows;
    }
    st.buf_pos = 0;
    refresh_buffer(st, BufferShift::none);
    // The notice goes with the load: short records and list columns would
    // not cover it, and it would stay on row 20 for good.
    scr.set_color(fg, bg);
    scr.locate({20, 20});
    scr.print(std::string(kPatience.size(), ' '));
    st.cur_col = 1;
    st.cur_row = 1;
    // A text chunk without a complete line (a first line holding a Ctrl-Z)
    // still lets the cursor stand on line 1.
    st.max_row_cur = st.ascii_mode ? std::max<int64_t>(1, st.max_row) : st.max_row;
    st.view_width = std::clamp<int64_t>(st.ascii_mode ? 78 : st.rec_len, 1, 78);
    if (!st.ascii_mode) st.max_col = st.rec_len;
    st.skip_key_read = true;
}

}  // namespace qv
