// The cursor step: column and row moves with their limits, the forward and
// backward reloads in both file modes, Ctrl+PgUp and Ctrl+PgDn, the beep
// after the end of the file.
#include "editing/cursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "display/filters.h"
#include "display/record_view.h"
#include "input/prompt.h"
#include "platform/scripted_console.h"
#include "scenario.h"
#include "view_fixture.h"

namespace qv {
namespace {

using test::TempDir;

// The view with its first drawing done, driven one cursor step at a time.
struct CursorView : test::View {
    explicit CursorView(const std::string& bytes, int64_t rec_len = 16, bool ascii = false)
        : View(bytes, rec_len, ascii) {
        draw_view(st);
    }
    // One pass of the cursor step with an extended key.
    void key(int scan_code) {
        st.key_len = 2;
        st.key_code = scan_code;
        cursor_step(st);
    }
    void plain(int code) {
        st.key_len = 1;
        st.key_code = code;
        cursor_step(st);
    }
    int64_t rec() const { return st.buf_rec + st.cur_row - 1; }
    // The text of the cursor line (mode A).
    std::string line() const { return st.record_buffer[st.cur_row].shown; }
};

using test::records;
using test::text_lines;

TEST(CursorStep, ColumnMoves) {
    CursorView v(records(100));
    struct {
        int64_t from;
        int key;
        int64_t to;
    } cases[] = {
        {5, scan::End, 16},     {5, scan::CtrlEnd, 16},   {9, scan::Home, 1},
        {9, scan::CtrlHome, 1}, {3, scan::CtrlRight, 13}, {10, scan::CtrlRight, 16},
        {5, scan::CtrlLeft, 1}, {15, scan::CtrlLeft, 5},  {16, scan::Right, 16},
        {1, scan::Left, 1},     {5, scan::Right, 6},      {5, scan::Left, 4},
        {5, scan::F1, 5},       {40, scan::F1, 16},  // other keys still apply the limits
    };
    for (const auto& c : cases) {
        v.st.cur_row = 3;
        v.st.cur_col = c.from;
        v.key(c.key);
        EXPECT_EQ(v.st.cur_col, c.to) << "key " << c.key << " from " << c.from;
        EXPECT_EQ(v.st.cur_row, 3) << "Right never moves to the next record";
        EXPECT_FALSE(v.st.skip_key_read);
    }
    // Plain keys move nothing and apply no limits.
    v.st.cur_col = 40;
    v.plain('x');
    EXPECT_EQ(v.st.cur_col, 40);
}

TEST(CursorStep, RowMovesInsideTheBuffer) {
    CursorView v(records(100));
    struct {
        int64_t from;
        int key;
        int64_t to;
    } cases[] = {{25, scan::PgUp, 6}, {3, scan::PgDn, 22}, {5, scan::Down, 6},
                 {5, scan::Up, 4},    {1, scan::Up, 1},    {20, scan::PgUp, 1}};
    for (const auto& c : cases) {
        v.st.cur_row = c.from;
        draw_view(v.st);
        v.key(c.key);
        EXPECT_EQ(v.st.cur_row, c.to) << c.from;
        EXPECT_EQ(v.st.buf_rec, 1) << "no reload";
    }
}

TEST(CursorStep, BackwardReloads) {
    CursorView v(records(100));
    // PgUp on line 10 of a buffer from record 50: 19 records earlier, the
    // cursor on the record just above.
    v.st.buf_pos = 49 * 16;
    refresh_buffer(v.st, BufferShift::none);
    v.st.cur_row = 10;
    draw_view(v.st);
    v.key(scan::PgUp);
    EXPECT_EQ(v.st.buf_rec, 31);
    EXPECT_EQ(v.rec(), 58);
    // Up on line 1: the record just above.
    v.st.cur_row = 1;
    draw_view(v.st);
    v.key(scan::Up);
    EXPECT_EQ(v.st.buf_rec, 12);
    EXPECT_EQ(v.rec(), 30);
    // PgUp on line 5 of a buffer from record 1: the same records, record 4.
    CursorView w(records(100));
    w.st.cur_row = 5;
    draw_view(w.st);
    w.key(scan::PgUp);
    EXPECT_EQ(w.st.buf_rec, 1);
    EXPECT_EQ(w.rec(), 4);
}

TEST(CursorStep, ForwardReloads) {
    CursorView v(records(100));
    v.st.cur_row = 38;
    draw_view(v.st);
    v.key(scan::Down);
    EXPECT_EQ(v.st.buf_rec, 30);
    EXPECT_EQ(v.rec(), 39);  // the record after the one it was on
    EXPECT_EQ(v.st.max_row_cur, 39);
    v.st.cur_row = 39;
    draw_view(v.st);
    v.key(scan::PgDn);
    EXPECT_EQ(v.st.buf_rec, 59);
    EXPECT_EQ(v.rec(), 69);
    // At the file's last record the cursor stays on it.
    v.key(scan::CtrlPgDn);
    ASSERT_EQ(v.rec(), 100);
    for (int key : {scan::PgDn, scan::Down, scan::Down}) {
        v.key(key);
        EXPECT_LE(v.rec(), 101);
        EXPECT_GE(v.rec(), 100);
    }
    // On the blank line after the last record it stays too (it used to go
    // up to record 100, and the next Down back down: back and forth).
    v.st.cur_row = v.st.max_row_cur;
    draw_view(v.st);
    v.key(scan::PgDn);
    EXPECT_EQ(v.rec(), 101);
}

// On the buffer's last line at the end of the file (the last record, or
// the blank one after a file of whole records) Down and PgDn reload and
// leave the cursor where it is: never a line up, never back and forth.
TEST(CursorStep, DownOnTheLastLineStaysThere) {
    for (const std::string& file : {records(100), records(100) + "tail"}) {
        CursorView v(file);
        v.key(scan::CtrlPgDn);
        v.st.cur_row = v.st.max_row_cur;
        draw_view(v.st);
        const int64_t last = v.st.cur_rec;
        const int64_t pos = v.st.cur_pos;
        for (int key : {scan::Down, scan::Down, scan::PgDn, scan::Down}) {
            v.key(key);
            EXPECT_EQ(v.st.cur_rec, last) << file.size() << " key " << key;
            EXPECT_EQ(v.st.cur_pos, pos) << file.size() << " key " << key;
            EXPECT_EQ(v.st.cur_row, 39) << file.size() << " key " << key;
        }
    }
}

TEST(CursorStep, CtrlPgUpAndCtrlPgDn) {
    CursorView v(records(100));
    v.key(scan::CtrlPgDn);
    EXPECT_EQ(v.st.cur_pos, 1600);
    EXPECT_EQ(v.st.cur_col, 16);
    EXPECT_EQ(v.st.max_row_cur, 39);
    v.st.cur_col = 7;
    v.key(scan::CtrlPgUp);
    EXPECT_EQ(v.st.buf_rec, 1);
    EXPECT_EQ(v.st.cur_row, 1);
    EXPECT_EQ(v.st.cur_col, 1);
    EXPECT_EQ(v.st.cur_pos, 1);
    // On record 1 itself the column stays.
    v.st.cur_col = 7;
    draw_view(v.st);
    v.key(scan::CtrlPgUp);
    EXPECT_EQ(v.st.cur_row, 1);
    EXPECT_EQ(v.st.cur_col, 7);
    // The whole file in the buffer: still the last byte.
    CursorView s("0123456789abcdefXYZ", 16);
    s.key(scan::CtrlPgDn);
    EXPECT_EQ(s.st.cur_row, 2);
    EXPECT_EQ(s.st.cur_col, 3);
    EXPECT_EQ(s.st.cur_pos, 19);
}

TEST(CursorStep, BeepOneKeyLateAfterTheEnd) {
    CursorView v("0123456789abcdefXYZ", 16);
    v.key(scan::CtrlPgDn);
    const int beeps = test::error_beeps(v.con);
    v.key(scan::Right);  // onto the position after the end: no beep yet
    EXPECT_EQ(v.st.cur_pos, 20);
    EXPECT_EQ(test::error_beeps(v.con), beeps);
    v.plain('x');  // every following key beeps
    EXPECT_EQ(test::error_beeps(v.con), beeps + 1);
    v.key(scan::Left);
    EXPECT_EQ(test::error_beeps(v.con), beeps + 2);
    v.key(scan::Left);  // back inside the file on the previous pass: quiet
    EXPECT_EQ(test::error_beeps(v.con), beeps + 2);
}

TEST(CursorStep, TextModeColumnFollowsTheLine) {
    std::string f =
        std::string(60, 'a') + "\r\n" + "0123456789\r\n" + std::string(70, 'b') + "\r\n\x1a";
    CursorView v(f, 16, true);
    v.st.cur_col = 50;
    v.key(scan::Down);
    EXPECT_EQ(v.st.cur_col, 12);  // the LF of a 10-character line
    EXPECT_EQ(v.st.cur_pos, 63 + 11);
    v.key(scan::Down);
    EXPECT_EQ(v.st.cur_col, 12);
    v.key(scan::End);
    EXPECT_EQ(v.st.cur_col, 72);
    EXPECT_EQ(v.st.record_buffer[v.st.cur_row].raw[v.st.cur_col - 1], '\n');
}

// Down from the first line to the last shows every line once and in order;
// Up back to the first does the same in reverse.
TEST(CursorStep, TextModeWalksTheWholeFile) {
    CursorView v(text_lines(1000), 16, true);
    auto name = [](int k) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "L%04d", k);
        return std::string(buf);
    };
    ASSERT_EQ(v.line(), name(1));
    for (int k = 2; k <= 1000; ++k) {
        v.key(scan::Down);
        ASSERT_EQ(v.line(), name(k)) << "down to line " << k;
        ASSERT_EQ(v.st.cur_pos, 7 * (k - 1) + 1);
    }
    v.key(scan::Down);
    EXPECT_EQ(v.line(), name(1000)) << "stays on the last line";
    for (int k = 999; k >= 1; --k) {
        v.key(scan::Up);
        ASSERT_EQ(v.line(), name(k)) << "up to line " << k;
    }
    v.key(scan::Up);
    EXPECT_EQ(v.line(), name(1));
}

// The same walk over files whose lines end in LF, CR LF or both, and over
// files of short lines, whose last 1000 bytes hold more than the 200 lines
// of a load: every line start is passed once each way, and the cursor
// reaches the last line and stays there.
TEST(CursorStep, TextModeWalksEveryKindOfLineEnd) {
    auto numbered = [](int n, const std::string& end) {
        std::vector<std::string> v;
        for (int k = 1; k <= n; ++k) v.push_back("line " + std::to_string(k) + end);
        return v;
    };
    struct {
        const char* name;
        std::vector<std::string> lines;
        const char* closing;
    } cases[] = {
        {"LF", numbered(900, "\n"), ""},
        {"CR LF", numbered(900, "\r\n"), "\x1a"},
        {"short LF lines", std::vector<std::string>(1500, "x\n"), ""},
        {"empty LF lines", std::vector<std::string>(1500, "\n"), "\x1a"},
        {"empty CR LF lines", std::vector<std::string>(800, "\r\n"), "\x1a"},
        {"mixed", {}, ""},
    };
    for (int k = 0; k < 1200; ++k) cases[5].lines.push_back(k % 3 ? "m\n" : "m\r\n");
    for (const auto& c : cases) {
        std::string f;
        std::vector<int64_t> starts;
        for (const std::string& l : c.lines) {
            starts.push_back(static_cast<int64_t>(f.size()) + 1);
            f += l;
        }
        f += c.closing;
        CursorView v(f, 16, true);
        for (size_t k = 1; k < starts.size(); ++k) {
            v.key(scan::Down);
            ASSERT_EQ(v.st.cur_pos, starts[k]) << c.name << " down to line " << k + 1;
        }
        v.key(scan::Down);
        EXPECT_EQ(v.st.cur_pos, starts.back()) << c.name << ": stays on the last line";
        v.key(scan::End);
        EXPECT_EQ(v.st.cur_pos, static_cast<int64_t>(f.size() - std::string(c.closing).size()))
            << c.name << ": End stands on the last LF";
        v.key(scan::Home);
        for (size_t k = starts.size() - 1; k-- > 0;) {
            v.key(scan::Up);
            ASSERT_EQ(v.st.cur_pos, starts[k]) << c.name << " up to line " << k + 1;
        }
        // Ctrl+PgDn: the last byte, or the LF before a closing Ctrl-Z, which
        // is on no line.
        v.key(scan::CtrlPgDn);
        EXPECT_EQ(v.st.cur_pos, static_cast<int64_t>(f.size() - std::string(c.closing).size()))
            << c.name << ": Ctrl+PgDn";
    }
}

TEST(CursorStep, TextModePageUpAndCtrlPgUp) {
    CursorView v(text_lines(3000), 16, true);
    locate_byte(v.st, 7 * 2500 + 1);  // line 2501
    draw_view(v.st);
    ASSERT_EQ(v.line(), "L2501");
    ASSERT_EQ(v.st.cur_row, 1);
    v.key(scan::PgUp);
    EXPECT_EQ(v.line(), "L2500");  // the line just above the old first line
    v.key(scan::PgUp);
    EXPECT_EQ(v.line(), "L2481");
    v.st.cur_col = 3;
    v.key(scan::CtrlPgUp);
    EXPECT_EQ(v.line(), "L0001");
    EXPECT_EQ(v.st.cur_row, 1);
    EXPECT_EQ(v.st.cur_col, 1);
    EXPECT_EQ(v.st.cur_pos, 1);
    v.st.cur_col = 4;
    v.key(scan::CtrlPgUp);
    EXPECT_EQ(v.st.cur_col, 4);  // on the first line: nothing changes
    v.key(scan::CtrlPgDn);
    EXPECT_EQ(v.line(), "L3000");
}

// A line longer than a chunk: Down and Up pass through it piece by piece,
// with CR LF and with LF line ends.
TEST(CursorStep, TextModeLongLine) {
    for (const std::string end : {"\r\n", "\n"}) {
        const int64_t e = static_cast<int64_t>(end.size());
        std::string f = "first" + end + std::string(20000, 'x') + end + "end" + end + "\x1a";
        CursorView v(f, 16, true);
        std::vector<int64_t> starts;
        for (int i = 0; i < 6; ++i) {
            starts.push_back(v.st.record_buffer[v.st.cur_row].pos);
            v.key(scan::Down);
        }
        const int64_t s = 6 + e;  // the long line's start
        EXPECT_EQ(starts,
                  (std::vector<int64_t>{1, s, s + 8000, s + 16000, s + 20000 + e, s + 20000 + e}));
        EXPECT_EQ(v.line(), "end");
        // Up: every step shows earlier bytes, leaving no gap, back to line 1.
        int64_t prev = v.st.record_buffer[v.st.cur_row].pos;
        for (int i = 0; i < 10 && prev > 1; ++i) {
            v.key(scan::Up);
            const BufferLine& l = v.st.record_buffer[v.st.cur_row];
            EXPECT_LT(l.pos, prev);
            EXPECT_GE(l.pos + static_cast<int64_t>(l.raw.size()), prev);
            prev = l.pos;
        }
        EXPECT_EQ(prev, 1);
        EXPECT_EQ(v.line(), "first");
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(CursorStep, ShortFileMovesWithinTheBuffer) {
    CursorView v("abcde", 16);
    for (int i = 0; i < 37; ++i) v.key(scan::Down);
    EXPECT_EQ(v.st.cur_row, 38);
    v.key(scan::Down);  // reloads the same records, the cursor stays
    EXPECT_EQ(v.st.buf_rec, 1);
    EXPECT_EQ(v.st.cur_row, 38);
    v.key(scan::Down);
    EXPECT_EQ(v.st.cur_row, 39);
    EXPECT_EQ(v.st.cur_pos, 38 * 16 + 1);
}

// After a forward reload the line holding the Ctrl-Z can be reached, and
// no empty stand-in line below the text.
TEST(CursorStep, TextModeCtrlZLineReachable) {
    CursorView v("one\r\ntwo\r\nth\x1aree\r\nfour\r\n\x1a", 16, true);
    v.key(scan::Down);
    v.key(scan::Down);
    EXPECT_EQ(v.line(), "two");
    v.key(scan::Down);
    EXPECT_EQ(v.line(), "th\x1aree");
    v.key(scan::Down);
    EXPECT_EQ(v.line(), "th\x1aree");
    CursorView w(text_lines(3), 16, true);
    for (int i = 0; i < 4; ++i) w.key(scan::Down);
    EXPECT_EQ(w.line(), "L0003");
    EXPECT_EQ(w.st.cur_row, 3);
}

}  // namespace
}  // namespace qv
