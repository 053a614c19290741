// The record view: clamp, both loaders, drawing rows 1-23, locate_byte and
// reset_view, on small files written to a temporary directory.
#include "display/record_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "display/filters.h"
#include "display/list_mode.h"
#include "display/status_line.h"
#include "platform/scripted_console.h"
#include "scenario.h"
#include "view_fixture.h"

namespace qv {
namespace {

using test::TempDir;

using test::records;
using test::text_lines;
using test::View;

TEST(Clamp, LowBoundFirst) {
    struct {
        int64_t v, lo, hi, out;
        bool low, high;
    } cases[] = {
        {5, 1, 10, 5, false, false},
        {1, 1, 10, 1, false, false},
        {0, 1, 10, 1, true, false},
        {11, 1, 10, 10, false, true},
        {10, 1, 10, 10, false, false},
        {5, 3, 2, 2, false, true},
        {0, 3, 2, 2, true, true},
        {-5, 0, -100, -100, true, true},
        {6000000000LL, 1, 5368709120LL, 5368709120LL, false, true},
    };
    for (const auto& c : cases) {
        Clamped r = clamp(c.v, c.lo, c.hi);
        EXPECT_EQ(r.value, c.out) << c.v << " " << c.lo << " " << c.hi;
        EXPECT_EQ(r.hit_low, c.low) << c.v << " " << c.lo << " " << c.hi;
        EXPECT_EQ(r.hit_high, c.high) << c.v << " " << c.lo << " " << c.hi;
    }
}

TEST(RecordLoader, StartsOfLoads) {
    struct {
        int recs;
        int64_t rec_len, rec_offset;
        BufferShift shift;
        int64_t buf_pos, saved;
        int64_t want_rec;  // buf_rec after the load
    } cases[] = {
        {100, 16, 0, BufferShift::none, 0, 0, 1},
        {100, 16, 0, BufferShift::none, 20 * 16, 0, 21},
        {100, 16, 0, BufferShift::none, 20 * 16 + 5, 0, 21},  // rounded down
        {100, 16, 0, BufferShift::forward, 39 * 16, 0, 30},   // 29 records on
        {100, 16, 0, BufferShift::forward, 68 * 16, 29 * 16, 59},
        {50, 16, 0, BufferShift::forward, 39 * 16, 0, 13},    // ends with the file
        {100, 16, 0, BufferShift::backward, 0, 29 * 16, 11},  // 19 records back
        {100, 16, 0, BufferShift::backward, 0, 5 * 16, 1},    // at record 1 at most
        {100, 7, 0, BufferShift::forward, 39 * 7, 0, 30},     // odd length: 29.5 -> 29
        {10, 16, 0, BufferShift::none, 5 * 16, 0, 1},         // short file: from 0
        {100, 16, 0, BufferShift::none, 5000 * 16, 0, 63},    // past the end
    };
    for (const auto& c : cases) {
        View v(records(c.recs, static_cast<int>(c.rec_len)), c.rec_len);
        v.st.buf_pos = c.buf_pos;
        v.st.saved_buf_pos = c.saved;
        refresh_buffer(v.st, c.shift);
        const int64_t q = (c.want_rec - 1) * c.rec_len;
        EXPECT_EQ(v.st.buf_rec, c.want_rec) << c.buf_pos;
        EXPECT_EQ(v.st.saved_buf_pos, q);
        EXPECT_EQ(v.st.buf_pos, q + 39 * c.rec_len);
        EXPECT_EQ(v.line(1).pos, q + 1);
        EXPECT_EQ(v.line(39).pos, q + 38 * c.rec_len + 1);
        char want[16];
        std::snprintf(want, sizeof want, "R%04d", static_cast<int>(c.want_rec));
        EXPECT_EQ(v.line(1).raw.substr(0, 5), want);
    }
}

TEST(RecordLoader, ShortFileOffsetAndFilter) {
    View v(std::string("ab\x01\x00z", 5), 16);
    EXPECT_EQ(v.line(1).raw, std::string("ab\x01\x00z", 5));
    EXPECT_EQ(v.line(1).shown, std::string("ab.\x00z", 5));
    for (int j = 2; j <= 39; ++j) {
        EXPECT_EQ(v.line(j).raw, "");
        EXPECT_EQ(v.line(j).pos, 1 + 16 * (j - 1));
    }
    // A record offset: bytes before it are never in the buffer.
    View o(records(3), 16, false, 10);
    EXPECT_EQ(o.line(1).pos, 11);
    EXPECT_EQ(o.line(1).raw, records(3).substr(10, 16));
    // A negative offset counts as 0; one beyond the end gives blank lines.
    View n(records(3), 16, false, -7);
    EXPECT_EQ(n.line(1).pos, 1);
    View b(records(3), 16, false, 1000);
    EXPECT_EQ(b.line(1).raw, "");
    draw_view(b.st);
    for (int r = 4; r <= 23; ++r) EXPECT_EQ(b.text(r, 1, 16), std::string(16, ' ')) << r;
}

TEST(RecordLoader, ClearsRowThreeAndDropsTypeAhead) {
    View v(records(100));
    v.con.screen().locate({3, 1});
    v.con.screen().print(std::string(60, 'x'));
    v.con.key(ext_key(scan::Down)).key(ext_key(scan::Down));
    refresh_buffer(v.st, BufferShift::forward);
    EXPECT_EQ(v.con.keys_left(), 0u);
    EXPECT_EQ(v.text(3, 1, 39), std::string(39, ' '));
    EXPECT_EQ(v.attr(3, 1), make_attr(v.st.color_bg, v.st.color_fg));
    EXPECT_EQ(v.text(3, 40, 5), "xxxxx");
}

TEST(TextLoader, CutsLinesAndMarksTheEnd) {
    View v(text_lines(5), 16, true);
    EXPECT_EQ(v.st.max_row, 5);
    EXPECT_EQ(v.line(1).shown, "L0001");
    EXPECT_EQ(v.line(1).raw, "L0001\r\n");
    EXPECT_EQ(v.line(3).pos, 15);
    EXPECT_EQ(v.st.buf_pos, 36);  // the Ctrl-Z: first byte not taken
    EXPECT_EQ(v.line(6).shown, "");
    for (int k = 7; k <= 100; ++k) {
        EXPECT_EQ(v.line(k).shown, kEndOfFileMarker);
        EXPECT_EQ(v.line(k).pos, 36);
    }
    draw_view(v.st);
    EXPECT_EQ(v.text(8, 1, 6), "L0005 ");
    EXPECT_EQ(v.text(9, 1, 78), std::string(78, ' '));
    for (int r = 10; r <= 23; ++r) EXPECT_EQ(v.text(r, 1, 23), kEndOfFileMarker) << r;
}

TEST(TextLoader, CtrlZEndsTheText) {
    View v("one\r\ntwo\r\nth\x1aree\r\nfour\r\n\x1a", 16, true);
    EXPECT_EQ(v.st.max_row, 2);
    EXPECT_EQ(v.line(3).shown, "th\x1aree");
    EXPECT_EQ(v.st.buf_pos, 19);
    draw_view(v.st);
    EXPECT_EQ(v.text(6, 1, 7), "th\x1aree ");
    for (int r = 7; r <= 23; ++r) EXPECT_EQ(v.text(r, 1, 23), kEndOfFileMarker) << r;
}

// A closing Ctrl-Z alone is no line: a file holding only it shows a blank
// first line (no arrow glyph, byte value 0) and then the end-of-file marker.
TEST(TextLoader, ClosingCtrlZAloneIsNoLine) {
    struct {
        std::string file;
        int64_t max_row;
    } cases[] = {{"\x1a", 0}, {"\r\n\x1a", 1}, {"ab\r\n\x1a", 1}};
    for (const auto& c : cases) {
        View v(c.file, 16, true);
        EXPECT_EQ(v.st.max_row, c.max_row) << c.file.size();
        const BufferLine& after = v.line(static_cast<int>(c.max_row) + 1);
        EXPECT_EQ(after.shown, "") << c.file.size();
        EXPECT_EQ(after.raw, "") << c.file.size();
        EXPECT_EQ(text_row_limit(v.st), std::max<int64_t>(1, c.max_row));
    }
    View v("\x1a", 16, true);
    draw_view(v.st);
    EXPECT_EQ(v.row(4), std::string(80, ' '));
    EXPECT_EQ(v.row(2).substr(0, 50), "Rec=      0 Col=  1 Pos=         1 Value=  0 (h0 )");
    for (int r = 5; r <= 23; ++r) EXPECT_EQ(v.text(r, 1, 23), kEndOfFileMarker) << r;
    // Two Ctrl-Z bytes are a line that holds one.
    View w("\x1a\x1a", 16, true);
    EXPECT_EQ(w.st.max_row, 0);
    EXPECT_EQ(w.line(1).shown, "\x1a\x1a");
}

// Mode B forward loads with a record offset stop where the bytes after the
// offset end: the buffer ends with the file's last record.
TEST(RecordLoader, ForwardLoadWithAnOffsetEndsWithTheFile) {
    View v(records(100), 16, false, 800);  // 50 records after the offset
    v.st.buf_pos = 39 * 16;
    refresh_buffer(v.st, BufferShift::forward);
    EXPECT_EQ(v.st.buf_rec, 13);
    EXPECT_EQ(v.line(38).raw, records(100).substr(1600 - 16));
    EXPECT_EQ(v.line(39).raw, "");
}

TEST(TextLoader, TwoHundredLinesAtMost) {
    View v(text_lines(300), 16, true);
    EXPECT_EQ(v.st.max_row, 200);
    EXPECT_EQ(v.line(200).shown, "L0200");
    EXPECT_EQ(v.st.buf_pos, 200 * 7 + 1);
}

TEST(TextLoader, BacksUpToALineStart) {
    // 3000 lines of 7 bytes; a load from the middle of line 101 starts at line 101.
    View v(text_lines(3000), 16, true);
    struct {
        int64_t from, start;
    } cases[] = {{703, 701}, {701, 701}, {706, 708}, {707, 708}, {2, 1}, {1, 1}};
    for (const auto& c : cases) {
        v.st.buf_pos = c.from;
        refresh_buffer(v.st, BufferShift::none);
        EXPECT_EQ(v.line(1).pos, c.start) << c.from;
        EXPECT_EQ(v.st.saved_buf_pos, c.from);
    }
    // Near the end a load starts 1000 bytes before it, at a line start.
    v.st.buf_pos = v.st.file_len;
    refresh_buffer(v.st, BufferShift::none);
    EXPECT_EQ(v.line(1).pos, 20000);  // line 2858, before position 20001
}

// The scan back reads blocks: a CR LF just across a block boundary is found.
TEST(TextLoader, BackwardScanAcrossBlocks) {
    std::string f = std::string(4999, 'y') + "\r\n" + std::string(6996, 'y') + "\r\n\x1a";
    View v(f, 16, true);
    for (int64_t from : {9096, 9097, 9095, 5000, 5001, 5002}) {
        v.st.buf_pos = from;
        refresh_buffer(v.st, BufferShift::none);
        EXPECT_EQ(v.line(1).pos, 5002) << from;
    }
}

// A line longer than a chunk is shown in pieces of 8000 bytes, and forward
// loads continue after each piece.
TEST(TextLoader, LongLineInPieces) {
    std::string f = std::string(20000, 'x') + "\r\nend\r\n\x1a";
    View v(f, 16, true);
    EXPECT_EQ(v.st.max_row, 1);
    EXPECT_EQ(v.line(1).raw, std::string(8000, 'x'));
    EXPECT_EQ(v.st.buf_pos, 8001);
    refresh_buffer(v.st, BufferShift::forward);
    EXPECT_EQ(v.line(1).pos, 8001);
    EXPECT_EQ(v.line(1).raw.size(), 8000u);
    refresh_buffer(v.st, BufferShift::forward);
    EXPECT_EQ(v.line(1).pos, 16001);
    EXPECT_EQ(v.line(1).raw, std::string(4000, 'x') + "\r\n");
    EXPECT_EQ(v.line(2).shown, "end");
    EXPECT_EQ(v.st.max_row, 2);
    // A piece never ends between CR and LF.
    View c(std::string(7999, 'x') + "\r\nnext\r\n" + std::string(1000, 'p') + "\r\n\x1a", 16, true);
    EXPECT_EQ(c.line(1).raw, std::string(7999, 'x'));
    refresh_buffer(c.st, BufferShift::forward);
    EXPECT_EQ(c.line(1).raw, "\r\n");
    EXPECT_EQ(c.line(2).shown, "next");
}

TEST(TextLoader, BackwardLoadEndsWhereTheChunkBegan) {
    View v(text_lines(3000), 16, true);
    v.st.buf_pos = 20000;  // line 2858
    refresh_buffer(v.st, BufferShift::none);
    ASSERT_EQ(v.line(1).pos, 20000);
    refresh_buffer(v.st, BufferShift::backward);
    EXPECT_EQ(v.st.max_row, 200);
    EXPECT_EQ(v.line(1).pos, 20000 - 1400);
    EXPECT_EQ(v.line(200).pos, 20000 - 7);
    EXPECT_EQ(v.line(201).shown, "");
    EXPECT_EQ(v.st.buf_pos, 20000);
    // Reaching the file's start: a full chunk from line 1.
    v.st.buf_pos = 701;
    refresh_buffer(v.st, BufferShift::none);
    refresh_buffer(v.st, BufferShift::backward);
    EXPECT_EQ(v.line(1).pos, 1);
    EXPECT_EQ(v.st.max_row, 200);
}

// The lines a whole walk through a text file gives, each as its raw bytes:
// forward from the first load, continuing after the last line taken as the
// cursor does, or backward from a load at the file's end. Lines a load
// repeats are taken once; a gap or an overlap fails.
std::vector<std::string> walk_lines(test::View& v, const std::string& file, bool backward) {
    std::vector<std::string> out;
    auto loaded = [&] {
        std::vector<const BufferLine*> l;
        for (int k = 1; k <= v.st.max_row; ++k) l.push_back(&v.line(k));
        return l;
    };
    const int64_t end = v.st.file_len + 1 - (file.ends_with('\x1a') ? 1 : 0);
    if (!backward) {
        int64_t next = 1;
        for (int guard = 0; next < end && guard < 10000; ++guard) {
            for (const BufferLine* l : loaded()) {
                if (l->pos < next) continue;
                EXPECT_EQ(l->pos, next);
                out.push_back(l->raw);
                next = l->pos + static_cast<int64_t>(l->raw.size());
            }
            v.st.buf_pos = next;
            refresh_buffer(v.st, BufferShift::forward);
        }
        EXPECT_EQ(next, end);
        return out;
    }
    locate_byte(v.st, v.st.file_len);
    std::vector<const BufferLine*> l = loaded();
    EXPECT_FALSE(l.empty());
    if (l.empty()) return out;
    EXPECT_EQ(l.back()->pos + static_cast<int64_t>(l.back()->raw.size()), end);
    for (auto it = l.rbegin(); it != l.rend(); ++it) out.push_back((*it)->raw);
    int64_t first = l.front()->pos;
    for (int guard = 0; first > 1 && guard < 10000; ++guard) {
        refresh_buffer(v.st, BufferShift::backward);
        int64_t until = first;
        l = loaded();
        for (auto it = l.rbegin(); it != l.rend(); ++it) {
            if ((*it)->pos >= first) continue;
            EXPECT_EQ((*it)->pos + static_cast<int64_t>((*it)->raw.size()), until);
            until = (*it)->pos;
            out.push_back((*it)->raw);
        }
        EXPECT_LT(until, first) << "no progress back from " << first;
        first = until;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Line ends in file mode A: an LF ends a line, a CR right before it belongs
// to the line end, a lone CR is text. Each unit is repeated until the file
// spans several loads (over 200 lines and 8000 bytes), and the lines must
// come out the same walking forward and backward.
TEST(TextLoader, LineEndsBothWays) {
    struct {
        const char* name;
        std::vector<std::string> unit;  // the raw lines of one unit
        const char* closing;            // what follows the last unit
    } cases[] = {
        {"LF", {"alpha\n", "beta gamma\n", "d\n"}, ""},
        {"CR LF", {"alpha\r\n", "beta gamma\r\n", "d\r\n"}, "\x1a"},
        {"mixed", {"one\r\n", "two\n", "\r\n", "\n", "three\r\n"}, ""},
        {"lone CR", {"a\rb\n", "c\r\r\n", "\rd\r\n", "e\r\n"}, ""},
        {"Ctrl-Z after LF lines", {"log line\n", "another\n"}, "\x1a"},
        {"empty lines", {"\n", "\n", "x\n", "\n"}, ""},
        {"last line without an end", {"tail\n", "end\n"}, "last"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        std::string file;
        while (lines.size() < 700 || file.size() < 20000)
            for (const std::string& l : c.unit) lines.push_back(l), file += l;
        file += c.closing;
        if (std::string(c.closing) == "last") lines.push_back("last");
        for (bool backward : {false, true}) {
            test::View v(file, 16, true);
            EXPECT_EQ(walk_lines(v, file, backward), lines)
                << c.name << (backward ? " backward" : "");
        }
        // What is shown is the line without its line end; a lone CR stays.
        test::View v(file, 16, true);
        for (int k = 1; k <= v.st.max_row; ++k) {
            std::string want = lines[k - 1];
            if (want.ends_with("\r\n"))
                want.resize(want.size() - 2);
            else if (want.ends_with("\n"))
                want.pop_back();
            EXPECT_EQ(v.line(k).shown, want) << c.name << " line " << k;
        }
    }
}

// Files of one line end or nothing but line ends.
TEST(TextLoader, TinyLfFiles) {
    struct {
        std::string file;
        int64_t lines;
    } cases[] = {{"\n", 1}, {"\n\n", 2}, {"\r\n", 1}, {"\r", 1}, {"\n\x1a", 1}, {"x", 1}};
    for (const auto& c : cases) {
        test::View v(c.file, 16, true);
        EXPECT_EQ(v.st.max_row, c.lines) << testing::PrintToString(c.file);
        EXPECT_EQ(v.line(1).pos, 1);
        draw_view(v.st);
        EXPECT_EQ(v.text(5 + static_cast<int>(c.lines), 1, 23), kEndOfFileMarker)
            << testing::PrintToString(c.file);
    }
}

// A line longer than a load comes in pieces both ways; the pieces join to
// the file, and a piece never ends between the CR and the LF of a line end.
TEST(TextLoader, LongLfLineInPiecesBothWays) {
    for (const std::string end : {"\n", "\r\n"}) {
        std::string f = "first" + end;
        for (int i = 0; i < 30000; ++i) f.push_back(static_cast<char>('0' + i / 100 % 10));
        f += end + "after" + end;
        // The CR of the long line's end falls on the last byte of a load.
        std::string g = std::string(7999, 'y') + end + "next" + end;
        for (const std::string& file : {f, g}) {
            test::View v(file, 16, true);
            const std::vector<std::string> lines = walk_lines(v, file, false);
            std::string joined;
            for (const std::string& l : lines) {
                EXPECT_LE(l.size(), 8000u);
                EXPECT_FALSE(l.ends_with("\r")) << l.size();
                joined += l;
            }
            EXPECT_EQ(joined, file);
            EXPECT_EQ(lines.back(), (file == f ? "after" : "next") + end);
        }
        // Backward, the pieces come from the end; the first chunk of the
        // file is then loaded whole, and what it takes ends with the first
        // line (the bytes up to the piece seen last are passed over).
        test::View v(f, 16, true);
        locate_byte(v.st, v.st.file_len);
        std::vector<int64_t> firsts;
        for (int guard = 0; v.line(1).pos > 1 && guard < 20; ++guard) {
            firsts.push_back(v.line(1).pos);
            EXPECT_LE(v.line(1).raw.size(), 8000u);
            EXPECT_EQ(v.line(1).raw, f.substr(v.line(1).pos - 1, v.line(1).raw.size()));
            refresh_buffer(v.st, BufferShift::backward);
        }
        const int64_t tail = v.st.file_len - 1000;  // where the load at the end starts
        const std::vector<int64_t> want{tail, tail - 8000, tail - 16000, tail - 24000};
        EXPECT_EQ(firsts, want);
        EXPECT_EQ(v.line(1).raw, "first" + end);
    }
    // Forward, the long LF line is shown piece after piece and then its end.
    std::string f = std::string(20000, 'x') + "\nend\n";
    test::View v(f, 16, true);
    EXPECT_EQ(v.line(1).raw, std::string(8000, 'x'));
    refresh_buffer(v.st, BufferShift::forward);
    refresh_buffer(v.st, BufferShift::forward);
    EXPECT_EQ(v.line(1).raw, std::string(4000, 'x') + "\n");
    EXPECT_EQ(v.line(2).shown, "end");
}

struct Drawn {
    int row;
    const char* text;
};

TEST(DrawView, WindowFollowsTheCursor) {
    View v(records(100));
    struct {
        int64_t cur_row;
        int first_rec, cursor_screen_row;
    } cases[] = {{25, 6, 23}, {20, 1, 23}, {19, 1, 22}, {1, 1, 4}, {38, 19, 23}};
    for (const auto& c : cases) {
        v.st.cur_row = c.cur_row;
        draw_view(v.st);
        char want[8];
        std::snprintf(want, sizeof want, "R%04d", c.first_rec);
        EXPECT_EQ(v.text(4, 1, 5), want) << c.cur_row;
        EXPECT_EQ(v.con.screen().row(), c.cursor_screen_row);
        EXPECT_EQ(v.st.cur_rec, c.cur_row);
        EXPECT_EQ(v.st.cur_pos, (c.cur_row - 1) * 16 + 1);
        const uint8_t cursor_attr = make_attr(v.st.color_fg, v.st.mark_bg);
        EXPECT_EQ(v.attr(c.cursor_screen_row, 1), cursor_attr);
        EXPECT_EQ(v.attr(c.cursor_screen_row == 4 ? 5 : 4, 1),
                  make_attr(v.st.color_fg, v.st.color_bg));
    }
}

TEST(DrawView, RowsOneAndTwo) {
    View v(records(100));
    v.st.cur_row = 2;
    v.st.cur_col = 3;
    draw_view(v.st);
    EXPECT_EQ(v.row(2).substr(0, 68), status_text({2, 3, 19, '0', 12336}));
    EXPECT_EQ(v.text(1, 36, 30), "Pos at=  1% File Length= 1600 ");
    EXPECT_EQ(v.text(1, 71, 8), "* view *");
    EXPECT_EQ(v.attr(1, 71), make_attr(v.st.color_fg, v.st.mark_bg));
    EXPECT_EQ(v.attr(2, 1), make_attr(v.st.color_fg, v.st.color_bg));
    EXPECT_EQ(v.con.screen().cursor_shape_start(), 7);
    EXPECT_EQ(v.con.screen().cursor_shape_end(), 8);
    EXPECT_TRUE(v.con.screen().cursor_visible());
    EXPECT_EQ(v.con.screen().col(), 3);
    // Overtype: indicator at column 70, taller cursor; back to view leaves the "o".
    v.st.overtype = 1;
    draw_view(v.st);
    EXPECT_EQ(v.text(1, 70, 8), "overtype");
    EXPECT_EQ(v.con.screen().cursor_shape_start(), 4);
    v.st.overtype = 0;
    draw_view(v.st);
    EXPECT_EQ(v.text(1, 70, 9), "o* view *");
    // The colours stay at color_fg on mark_bg for the next writer.
    EXPECT_EQ(v.con.screen().fg(), v.st.color_fg);
    EXPECT_EQ(v.con.screen().bg(), v.st.mark_bg);
}

// Lengths of 10 digits and more: the mode indicator never covers a digit.
TEST(DrawView, LongLengthsStayWholeOnRowOne) {
    View v(records(100));
    for (int64_t len : {1234567890LL, 12345678901LL, 123456789012LL}) {
        for (int overtype : {1, 0}) {
            v.st.file_len = len;
            v.st.overtype = overtype;
            v.con.screen().locate({1, 36});
            v.con.screen().print(std::string(45, ' '));
            draw_view(v.st);
            const std::string row = v.row(1);
            const std::string mode = overtype ? "overtype" : "* view *";
            const size_t at = row.find(" " + std::to_string(len) + " ");
            ASSERT_NE(at, std::string::npos) << len << " " << row;
            EXPECT_GT(row.find(mode), at + std::to_string(len).size()) << row;
            EXPECT_EQ(v.attr(1, static_cast<int>(row.find(mode)) + 1),
                      make_attr(v.st.color_fg, v.st.mark_bg));
        }
    }
}

TEST(DrawView, HorizontalShift) {
    View v(records(10, 100), 100);
    EXPECT_EQ(v.st.view_width, 78);
    v.st.cur_col = 100;
    draw_view(v.st);
    EXPECT_EQ(v.text(4, 1, 78), records(1, 100).substr(22, 78));
    EXPECT_EQ(v.con.screen().col(), 78);
    EXPECT_EQ(v.row(2).substr(11, 8), " Col=100");
}

TEST(DrawView, BlockHighlighting) {
    View v(records(100));
    const uint8_t plain = make_attr(v.st.color_fg, v.st.color_bg);
    const uint8_t mark = make_attr(v.st.color_fg, v.st.mark_bg);
    struct {
        int64_t beg, end;
        int row;
        const char* attrs;  // one letter per column 1-16: p plain, m marked
    } cases[] = {
        {20, 24, 5, "pppmmmmmmmmmmmmm"},  // begins and ends in record 2: to the line end
        {20, 60, 6, "mmmmmmmmmmmmmmmm"},  // record 3 lies inside
        {20, 60, 7, "mmmmmmmmmmmmpppp"},  // ends at byte 60 = column 12 of record 4
        {20, 60, 8, "pppppppppppppppp"},
        {17, 60, 5, "mmmmmmmmmmmmmmmm"},  // begins at the record's first byte
        // A mark of 0 was never set (F8 alone): no block to highlight.
        {0, 40, 4, "pppppppppppppppp"},
        {0, 40, 6, "pppppppppppppppp"},
    };
    for (const auto& c : cases) {
        v.st.block_beg = c.beg;
        v.st.block_end = c.end;
        v.st.cur_row = 20;  // window on lines 1-20, cursor on row 23
        draw_view(v.st);
        std::string got;
        for (int col = 1; col <= 16; ++col) {
            uint8_t a = v.attr(c.row, col);
            got += a == mark ? 'm' : a == plain ? 'p' : '?';
        }
        EXPECT_EQ(got, c.attrs) << c.beg << "-" << c.end << " row " << c.row;
    }
    // Reversed marks: nothing marked, the cursor line in mark_fg on color_bg.
    v.st.block_beg = 50;
    v.st.block_end = 20;
    v.st.cur_row = 2;
    draw_view(v.st);
    EXPECT_EQ(v.attr(5, 1), make_attr(v.st.mark_fg, v.st.color_bg));
    EXPECT_EQ(v.attr(6, 1), plain);
}

TEST(DrawView, ListColumnsAndHeader) {
    View v(std::string("AB") + std::string(14, '\0') + records(5), 16);
    draw_view(v.st);
    EXPECT_EQ(v.text(4, 20, 12), " 41 42 00 00");
    EXPECT_EQ(v.text(4, 20 + 48, 1), " ");
    // The cursor's byte item is on mark_bg.
    EXPECT_EQ(v.attr(4, 21), make_attr(v.st.color_fg, v.st.mark_bg));
    EXPECT_EQ(v.attr(4, 24), make_attr(v.st.color_fg, v.st.color_bg));
    // Unit "all" with a record length above 1: no items, but the header.
    v.st.unit = "all";
    v.con.screen().locate({5, 20});
    v.con.screen().print("....");
    draw_view(v.st);
    EXPECT_EQ(v.text(3, 20, 25), kListHeader);
    EXPECT_EQ(v.text(5, 20, 4), "....");
    // A key waiting: list columns are skipped and keep what was there.
    v.st.unit = "hex";
    v.con.key(ext_key(scan::Down));
    draw_view(v.st);
    EXPECT_EQ(v.text(5, 20, 4), "....");
}

TEST(DrawView, RecordLengthOneAllUnits) {
    std::string f(30, 'A');
    View v(f, 1);
    v.st.unit = "all";
    draw_view(v.st);
    EXPECT_EQ(v.text(3, 20, 25), "Byte-No HEX DEC OCT   BIN");
    EXPECT_EQ(v.text(10, 20, 27), "007:    41 065 101 01000001");
    v.st.cur_row = 38;
    draw_view(v.st);
    // Window lines 19..38: line 31 is past the end and shows only its prefix.
    EXPECT_EQ(v.text(4 + 31 - 19, 20, 8), "031:    ");
}

TEST(DrawView, ListItemsRunOnIntoTheNextRowButNeverBelowTheWindow) {
    struct {
        int len;
        const char* unit;
    } cases[] = {{8, "bin"}, {16, "bin"}, {16, "dec"}, {16, "oct"}, {7, "bin"}};
    for (const auto& c : cases) {
        for (int n : {50, 5}) {  // a full window, and one that runs past the end
            View v(records(n, c.len), c.len);
            v.st.unit = c.unit;
            const std::string row24 = v.row(24), row25 = v.row(25);
            draw_view(v.st);
            const std::string what =
                std::string(c.unit) + " " + std::to_string(c.len) + " " + std::to_string(n);
            // The message area under the window keeps its help line.
            EXPECT_EQ(v.row(24), row24) << what;
            EXPECT_EQ(v.row(25), row25) << what;
            std::string items;
            for (int j = 0; j < c.len; ++j) {
                const std::string item = list_item(v.st, 20, j);
                items += item.empty() ? std::string(parts_width(v.st), ' ') : item;
            }
            EXPECT_EQ(v.text(23, 20, 61), items.substr(0, 61)) << what;
            for (int r = 4; r <= 23; ++r) {
                // Each row shows its own record, and the gap before the list
                // holds no part of the row above.
                const int64_t i = r - 3;
                EXPECT_EQ(v.text(r, 1, c.len),
                          v.line(i).shown + std::string(c.len - v.line(i).shown.size(), ' '))
                    << what << " row " << r;
                EXPECT_EQ(v.text(r, c.len + 1, 19 - c.len), std::string(19 - c.len, ' '))
                    << what << " row " << r;
            }
        }
    }
    // Record length 4, bin: 36 characters, columns 20-55.
    View w(records(50, 4), 4);
    w.st.unit = "bin";
    draw_view(w.st);
    EXPECT_EQ(w.text(4, 20, 36), list_item(w.st, 1, 0) + list_item(w.st, 1, 1) +
                                     list_item(w.st, 1, 2) + list_item(w.st, 1, 3));
    EXPECT_EQ(w.text(4, 56, 3), "   ");
    // Record length 17: no list columns at all.
    View x(records(50, 17), 17);
    draw_view(x.st);
    EXPECT_EQ(x.text(4, 20, 40), std::string(40, ' '));
}

// Every byte value through a mode B view: the screen shows the filter's output.
TEST(DrawView, AllByteValuesThroughEachFilter) {
    std::string f;
    for (int b = 0; b < 256; ++b) f.push_back(static_cast<char>(b));
    View v(f, 16);
    for (int t = 0; t < 4; ++t) {
        v.st.filter_current = v.st.filter_tables[t];
        v.st.buf_pos = 0;
        refresh_buffer(v.st, BufferShift::none);
        draw_view(v.st);
        for (int b = 0; b < 256; ++b) {
            const int row = 4 + b / 16, col = 1 + b % 16;
            const std::string want = apply_filter(v.st.filter_current, f.substr(b, 1));
            EXPECT_EQ(v.con.screen().cell(row, col).ch, static_cast<uint8_t>(want[0]))
                << "table " << t + 1 << " byte " << b;
        }
    }
}

TEST(DrawView, TextModeLinesAreUnfiltered) {
    View v("a\x01\x02\xfe\r\nb\r\n\x1a", 16, true);
    draw_view(v.st);
    EXPECT_EQ(v.text(4, 1, 5), "a\x01\x02\xfe ");
    EXPECT_EQ(v.st.view_width, 78);
}

TEST(DrawView, InvalidColourIsSkippedInTheMainLoop) {
    View v(records(5));
    v.st.color_fg = 40;
    EXPECT_FALSE(set_colors(v.st, 40, 7));
    draw_view(v.st);
    EXPECT_EQ(v.text(4, 1, 5), "R0001");
}

TEST(LocateByte, CursorOnTheByte) {
    View v(records(100));
    struct {
        int64_t p, rec, row, col;
    } cases[] = {
        {1, 1, 1, 1},        {17, 2, 1, 1},       {40, 3, 1, 8},         {0, 1, 1, 1},
        {1600, 100, 38, 16}, {1595, 100, 38, 11}, {5000, 101, 39, 3400},
    };
    for (const auto& c : cases) {
        locate_byte(v.st, c.p);
        EXPECT_EQ(v.st.buf_rec + v.st.cur_row - 1, c.rec) << c.p;
        EXPECT_EQ(v.st.cur_row, c.row) << c.p;
        EXPECT_EQ(v.st.cur_col, c.col) << c.p;
    }
    View o(records(10), 16, false, 3);
    locate_byte(o.st, 4);
    EXPECT_EQ(o.st.cur_row, 1);
    EXPECT_EQ(o.st.cur_col, 1);
    locate_byte(o.st, 3 + 16 * 2 + 5);
    EXPECT_EQ(o.st.buf_rec + o.st.cur_row - 1, 3);
    EXPECT_EQ(o.st.cur_col, 5);
}

TEST(LocateByte, TextLines) {
    View v(text_lines(3000), 16, true);
    struct {
        int64_t p;
        const char* line;
        int64_t col;
    } cases[] = {{1, "L0001", 1},    {7, "L0001", 7},     {8, "L0002", 1},     {14, "L0002", 7},
                 {7003, "L1001", 3}, {20001, "L2858", 2}, {20000, "L2858", 1}, {19999, "L2857", 7}};
    for (const auto& c : cases) {
        locate_byte(v.st, c.p);
        EXPECT_EQ(v.line(static_cast<int>(v.st.cur_row)).shown, c.line) << c.p;
        EXPECT_EQ(v.st.cur_col, c.col) << c.p;
    }
    // LF lines of 6 bytes: the cursor stands on the byte, the LF included.
    View w(text_lines(3000, "\n"), 16, true);
    struct {
        int64_t p;
        const char* line;
        int64_t col;
    } lf[] = {{1, "L0001", 1},    {6, "L0001", 6},     {7, "L0002", 1},     {12, "L0002", 6},
              {6003, "L1001", 3}, {18000, "L3000", 6}, {17995, "L3000", 1}, {17994, "L2999", 6}};
    for (const auto& c : lf) {
        locate_byte(w.st, c.p);
        EXPECT_EQ(w.line(static_cast<int>(w.st.cur_row)).shown, c.line) << c.p;
        EXPECT_EQ(w.st.cur_col, c.col) << c.p;
        EXPECT_EQ(w.st.record_buffer[w.st.cur_row].pos + w.st.cur_col - 1, c.p) << c.p;
    }
}

TEST(ResetView, StartsAfresh) {
    View v(records(100));
    v.st.key_len = 2;
    v.st.key_code = 80;
    v.st.cur_row = 30;
    v.st.cur_col = 9;
    v.st.skip_key_read = false;
    // The notice shows while the view is rebuilt (the help page's wait comes
    // before the load) and goes with the load.
    std::string notice;
    v.con.on_wait = [&] { notice = v.text(20, 20, 21); };
    reset_view(v.st);
    EXPECT_EQ(notice, "please be patient ...");
    EXPECT_EQ(v.st.key_len, 0);
    EXPECT_EQ(v.st.key_code, 0);
    EXPECT_TRUE(v.st.skip_key_read);
    EXPECT_EQ(v.st.cur_row, 1);
    EXPECT_EQ(v.st.cur_col, 1);
    EXPECT_EQ(v.st.max_row_cur, 38);
    EXPECT_EQ(v.st.max_col, 16);
    EXPECT_EQ(v.st.buf_rec, 1);
    EXPECT_EQ(v.text(20, 20, 45), std::string(45, ' '));
    View a(text_lines(5), 16, true);
    EXPECT_EQ(a.st.max_col, 255);
    EXPECT_EQ(a.st.max_row_cur, 5);
    EXPECT_EQ(a.st.view_width, 78);
}

// Files of 4 GiB and more: true positions on the status line and row 1.
TEST(BigFile, FiveGibSparseFile) {
    TempDir dir;
    const int64_t len = 5LL << 30;
    {
        FILE* f = std::fopen("BIG.BIN", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(fileno(f), len), 0);
        std::fputc('Z', f);  // byte 1
        std::fclose(f);
        ASSERT_EQ(::truncate("BIG.BIN", len), 0);
    }
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    build_filter_tables(st);
    st.work_file->open("BIG.BIN", FileHandle::Mode::read);
    st.file_len = len;
    st.rec_len = 16;
    reset_view(st);
    locate_byte(st, len);
    draw_view(st);
    EXPECT_EQ(st.cur_pos, len);
    EXPECT_NE(con.screen().row_text(2).find("Pos=%5,368,709,120"), std::string::npos);
    EXPECT_NE(con.screen().row_text(2).find("Rec=%335,544,320"), std::string::npos);
    EXPECT_NE(con.screen().row_text(1).find("Pos at=100% File Length= 5368709120"),
              std::string::npos);
    // File mode A on it: zeros without CR LF, shown in pieces up to the end.
    st.ascii_mode = true;
    reset_view(st);
    EXPECT_EQ(st.record_buffer[1].raw.size(), 8000u);
    locate_byte(st, len);
    st.max_col = static_cast<int64_t>(st.record_buffer[st.cur_row].raw.size());
    draw_view(st);
    EXPECT_EQ(st.cur_pos, len);
    std::remove("BIG.BIN");
}

}  // namespace
}  // namespace qv
