// The presenter: DOS attributes to terminal styles, and a whole text screen
// rendered with a terminfo entry's strings, whose bytes are then checked
// (glyphs, colours, no stray control codes, only changes sent, nothing the
// entry lacks).
#include "platform/terminal_presenter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminfo.h"
#include "scenario.h"

namespace qv {
namespace {

TEST(TerminalPresenter, DosColoursSwapRedAndBlue) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(ansi_of(dos), expected[dos]) << dos;
}

TEST(TerminalPresenter, StyleOfAttribute) {
    struct Case {
        uint8_t attr;
        ColorDepth depth;
        CellStyle style;
    };
    const Case cases[] = {
        {0x07, ColorDepth::Sixteen, {7, 0, false, false, false}},
        {0x1e, ColorDepth::Sixteen, {11, 4, false, false, false}},  // yellow on blue
        {0x4f, ColorDepth::Sixteen, {15, 1, false, false, false}},  // white on red
        {0x9c, ColorDepth::Sixteen, {9, 4, false, true, false}},    // blinking light red on blue
        {0x1e, ColorDepth::Eight, {3, 4, true, false, false}},      // bright as bold
        {0x0c, ColorDepth::Eight, {1, 0, true, false, false}},
        {0x71, ColorDepth::Eight, {4, 7, false, false, false}},
        {0x70, ColorDepth::None, {7, 0, false, false, true}},  // background as reverse
        {0x8f, ColorDepth::None, {7, 0, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(style_of(c.attr, c.depth), c.style) << int(c.attr);
}

// Loads a terminfo entry as the current terminal for the presenter.
class FakeTerminal {
  public:
    explicit FakeTerminal(const char* term) {
        old_locale_ = setlocale(LC_CTYPE, nullptr);
        setlocale(LC_CTYPE, "C.UTF-8");
        out_ = std::tmpfile();
        ok_ = terminfo_load(term, fileno(out_));
    }
    ~FakeTerminal() {
        if (ok_) terminfo_unload();
        std::fclose(out_);
        setlocale(LC_CTYPE, old_locale_.c_str());
    }
    bool ok() const { return ok_; }

  private:
    std::string old_locale_;
    FILE* out_ = nullptr;
    bool ok_ = false;
};

TEST(TerminalPresenter, SgrChangesOnlyWhatDiffers) {
    struct Case {
        const char* term;
        std::optional<CellStyle> from;
        CellStyle to;
        ColorDepth depth;
        std::string want;
    };
    const Case cases[] = {
        // Light grey on black is sent as the palette's colours, like any
        // other pair: a light-background terminal's own colours would make
        // it look like black on light grey.
        {"xterm-256color", std::nullopt, {7, 0}, ColorDepth::Sixteen, "\x1b[0;37;40m"},
        {"xterm-256color", CellStyle{7, 0}, {7, 0}, ColorDepth::Sixteen, ""},
        {"xterm-256color", CellStyle{7, 0}, {11, 0}, ColorDepth::Sixteen, "\x1b[93m"},
        {"xterm-256color", CellStyle{7, 0}, {7, 4}, ColorDepth::Sixteen, "\x1b[44m"},
        {"xterm-256color", CellStyle{11, 0}, {11, 4}, ColorDepth::Sixteen, "\x1b[44m"},
        {"xterm-256color", CellStyle{11, 4}, {7, 0}, ColorDepth::Sixteen, "\x1b[37;40m"},
        {"xterm", CellStyle{7, 0, true}, {7, 0}, ColorDepth::Eight, "\x1b[0;37;40m"},
        {"xterm", CellStyle{7, 0}, {3, 4, true}, ColorDepth::Eight, "\x1b[1;33;44m"},
        {"xterm", CellStyle{7, 0}, {7, 0, false, true, true}, ColorDepth::None, "\x1b[5;7m"},
        // vt100: attributes without their padding, no colours.
        {"vt100", std::nullopt, {7, 0, true, false, true}, ColorDepth::None, "\x1b[0;1;7m"},
        // vt52 has no attribute at all: nothing is sent.
        {"vt52", std::nullopt, {7, 0, true, true, true}, ColorDepth::None, ""},
    };
    for (const Case& c : cases) {
        FakeTerminal t(c.term);
        ASSERT_TRUE(t.ok()) << c.term;
        const TermCaps caps = caps_of_terminal();
        EXPECT_EQ(sgr_change(c.from ? &*c.from : nullptr, shown_style(c.to, caps), caps, c.depth),
                  c.want)
            << c.term << " " << c.want;
    }
}

// Strings that are not plain SGR are sent as they are, after the joined
// SGR; attributes an entry cannot switch off again (no sgr0) are not used.
TEST(TerminalPresenter, SgrOfOtherStrings) {
    TermCaps caps;
    caps.sgr0 = "<off>";
    caps.bold = "<bold>";
    caps.rev = "\x1b[7m";
    caps.fg[3] = "\x1b[33m";
    caps.bg[4] = "<bg4>";
    EXPECT_EQ(sgr_change(nullptr, CellStyle{3, 4, true, false, true}, caps, ColorDepth::Eight),
              "<off>\x1b[7;33m<bold><bg4>");
    caps.sgr0.clear();
    EXPECT_EQ(shown_style(CellStyle{3, 4, true, true, true}, caps), (CellStyle{3, 4}));
}

// A terminal that understands what the presenter sends for xterm-like
// entries: CSI H A B C D G J L M S T m r, ?25 h/l, ?12 l, 34 h, ESC M, ESC ( B,
// SI, CR, LF (which scrolls the region at its bottom row), UTF-8 text with
// the wrap at the right margin. It has 80 columns and 25 rows or more (the
// text screen is its top left corner). With bce, rows that come in take
// the current background and no foreground the test may rely on; without,
// the terminal's own colours. As a VT52 it knows only ESC Y, ESC H and
// ESC J, and does not wrap. Anything else fails the test.
struct Emulator {
    static constexpr int kMaxRows = 30;
    static constexpr int kAnyFg = -2;  // a blank's foreground: not shown
    struct Pen {
        int fg = -1, bg = -1;  // -1: the terminal's own
        bool bold = false, blink = false, reverse = false;
    };
    char32_t glyph[kMaxRows][80];
    Pen pen_at[kMaxRows][80];
    Pen pen;
    int rows = 25;
    int row = 1, col = 1;
    int region_top = 1, region_bottom = 25;
    bool wrap_pending = false;
    bool cursor_visible = true;
    bool vt52 = false;
    bool bce = false;

    explicit Emulator(bool as_vt52 = false, bool with_bce = false, int height = 25)
        : rows(height), region_bottom(height), vt52(as_vt52), bce(with_bce) {
        erase();
    }
    void blank_cell(int r, int c) {
        glyph[r - 1][c - 1] = U' ';
        pen_at[r - 1][c - 1] = bce ? Pen{kAnyFg, pen.bg} : Pen{};
    }
    void erase_from_cursor() {
        for (int r = row; r <= rows; ++r)
            for (int c = r == row ? col : 1; c <= 80; ++c) blank_cell(r, c);
    }
    void erase_to_end_of_row() {
        for (int c = col; c <= 80; ++c) blank_cell(row, c);
        wrap_pending = false;
    }
    void erase() {
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 80; ++c) blank_cell(r, c);
    }
    int scrolls = 0;  // how often rows were moved
    // Rows top..bottom move up by n (down when n < 0); rows that come in are blank.
    void scroll(int top, int bottom, int n) {
        ++scrolls;
        auto copy_row = [&](int to, int from) {
            for (int c = 0; c < 80; ++c) {
                glyph[to - 1][c] = glyph[from - 1][c];
                pen_at[to - 1][c] = pen_at[from - 1][c];
            }
        };
        auto blank_row = [&](int r) {
            for (int c = 1; c <= 80; ++c) blank_cell(r, c);
        };
        if (n > 0) {
            for (int r = top; r <= bottom; ++r) r + n <= bottom ? copy_row(r, r + n) : blank_row(r);
        } else {
            for (int r = bottom; r >= top; --r) r + n >= top ? copy_row(r, r + n) : blank_row(r);
        }
    }
    // Whether the frame set the scroll region: a line feed on the last row
    // is meant then.
    bool region_set = false;
    void play(const std::string& s) {
        region_set = false;
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == 0x1b && vt52) {
                ASSERT_LT(i + 1, s.size());
                const char f = s[i + 1];
                if (f == 'Y') {
                    ASSERT_LT(i + 3, s.size());
                    row = s[i + 2] - 31, col = s[i + 3] - 31;
                    ASSERT_TRUE(row >= 1 && row <= 25 && col >= 1 && col <= 80)
                        << row << "," << col;
                    i += 4;
                } else {
                    ASSERT_TRUE(std::string("HJKACD").find(f) != std::string::npos)
                        << "VT52 escape " << f << " at " << i;
                    if (f == 'H') row = col = 1;
                    if (f == 'A') {
                        ASSERT_GT(row--, 1);
                    }
                    if (f == 'C') {
                        ASSERT_LT(col++, 80);
                    }
                    if (f == 'D') {
                        ASSERT_GT(col--, 1);
                    }
                    if (f == 'J') erase_from_cursor();
                    if (f == 'K') erase_to_end_of_row();
                    i += 2;
                }
                continue;
            }
            if (c == 0x1b && i + 2 < s.size() && s[i + 1] == '(' && s[i + 2] == 'B') {
                i += 3;  // ASCII as the character set (in sgr0)
                continue;
            }
            if (c == 0x0f) {
                ++i;  // SI: the first character set (in sgr0)
                continue;
            }
            if (c == 0x1b && i + 1 < s.size() && s[i + 1] == 'M') {
                // Reverse index: up a row, at the region's top the region scrolls down.
                wrap_pending = false;
                if (row == region_top) {
                    scroll(region_top, region_bottom, -1);
                } else {
                    ASSERT_GT(row, 1) << "a reverse index on the first row";
                    --row;
                }
                i += 2;
                continue;
            }
            if (c == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "escape at " << i;
                size_t j = i + 2;
                bool priv = j < s.size() && s[j] == '?';
                if (priv) ++j;
                std::vector<int> args{0};
                bool any = false;
                while (j < s.size() &&
                       (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
                    if (s[j] == ';')
                        args.push_back(0);
                    else
                        args.back() = args.back() * 10 + (s[j] - '0'), any = true;
                    ++j;
                }
                ASSERT_LT(j, s.size());
                csi(s[j], args, any, priv);
                i = j + 1;
                continue;
            }
            if (c == '\r') {
                col = 1, wrap_pending = false, ++i;
                continue;
            }
            if (c == '\b') {
                ASSERT_FALSE(wrap_pending) << "a backspace where the cursor waits to wrap";
                ASSERT_GT(col, 1) << "a backspace in column 1";
                --col, ++i;
                continue;
            }
            if (c == '\n') {
                wrap_pending = false, ++i;
                if (row == region_bottom) {
                    ASSERT_TRUE(region_set || region_top > 1 || region_bottom < rows)
                        << "a line feed on the last row scrolls the whole terminal";
                    scroll(region_top, region_bottom, 1);
                } else {
                    ASSERT_LT(row, rows) << "a line feed below the region";
                    ++row;
                }
                continue;
            }
            ASSERT_GE(c, 0x20) << "control byte " << int(c) << " at " << i;
            // One UTF-8 character.
            char32_t cp = c;
            size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            if (len > 1) cp = c & (0xff >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
            put(cp);
            i += len;
        }
    }
    void put(char32_t cp) {
        if (wrap_pending) {
            wrap_pending = false;
            col = 1;
            ASSERT_LT(row, 25) << "wrote past the last cell";
            ++row;
        }
        glyph[row - 1][col - 1] = cp;
        pen_at[row - 1][col - 1] = pen;
        if (col == 80)
            wrap_pending = !vt52;
        else
            ++col;
    }
    void csi(char f, const std::vector<int>& a, bool any, bool priv) {
        auto n = [&](size_t k) { return k < a.size() && a[k] > 0 ? a[k] : 1; };
        wrap_pending = false;
        if (priv) {
            ASSERT_TRUE(f == 'h' || f == 'l') << f;
            for (int v : a) ASSERT_TRUE(v == 25 || (v == 12 && f == 'l')) << v;
            for (int v : a)
                if (v == 25) cursor_visible = f == 'h';
            return;
        }
        switch (f) {
            case 'H':
                row = n(0), col = n(1);
                break;
            case 'A':
                row -= n(0);
                break;
            case 'B':
                row += n(0);
                break;
            case 'C':
                col += n(0);
                break;
            case 'D':
                col -= n(0);
                break;
            case 'G':
                col = n(0);
                break;
            case 'J':
                erase();
                break;
            case 'K':
                ASSERT_FALSE(any) << "only the erase to the end of the row";
                erase_to_end_of_row();
                break;
            case 'r':
                // The scroll region; the cursor goes home.
                region_top = any ? n(0) : 1;
                region_bottom = a.size() > 1 && a[1] > 0 ? a[1] : rows;
                ASSERT_TRUE(region_top < region_bottom && region_bottom <= rows)
                    << region_top << ";" << region_bottom;
                row = col = 1;
                region_set = true;
                break;
            case 'S':
            case 'T':
                // The region scrolls up (down) by n; the cursor stays.
                scroll(region_top, region_bottom, f == 'S' ? n(0) : -n(0));
                break;
            case 'L':
            case 'M':
                // Lines inserted or deleted at the cursor's row, down to the
                // region's bottom; the cursor goes to column 1.
                ASSERT_TRUE(row >= region_top && row <= region_bottom);
                scroll(row, region_bottom, f == 'L' ? -n(0) : n(0));
                col = 1;
                break;
            case 'm':
                for (int v : a) {
                    if (v == 0)
                        pen = Pen{};
                    else if (v == 1)
                        pen.bold = true;
                    else if (v == 5)
                        pen.blink = true;
                    else if (v == 7)
                        pen.reverse = true;
                    else if (v >= 30 && v <= 37)
                        pen.fg = v - 30;
                    else if (v >= 90 && v <= 97)
                        pen.fg = v - 90 + 8;
                    else if (v >= 40 && v <= 47)
                        pen.bg = v - 40;
                    else if (v == 39)
                        pen.fg = -1;
                    else if (v == 49)
                        pen.bg = -1;
                    else
                        ADD_FAILURE() << "SGR " << v;
                }
                (void)any;
                break;
            case 'h':  // tmux's cnorm: CSI 34 h (cursor not very visible: off)
                ASSERT_TRUE(a.size() == 1 && a[0] == 34) << a[0];
                break;
            default:
                ADD_FAILURE() << "CSI " << f;
        }
        ASSERT_TRUE(row >= 1 && row <= rows && col >= 1 && col <= 80) << row << "," << col;
    }
    // Whether the terminal shows the screen, cell by cell, with its scroll
    // region set back to all of it.
    void expect_shows(const TextScreen& ts, const Presenter& presenter) {
        ASSERT_EQ(region_top, 1);
        ASSERT_EQ(region_bottom, rows);
        const ColorDepth depth = presenter.depth;
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
                const Cell cell = ts.cell(r, c);
                ASSERT_EQ(glyph[r - 1][c - 1], glyph_of(cell.ch)) << r << "," << c;
                const CellStyle s = shown_style(style_of(cell.attr, depth), presenter.caps);
                const Pen& p = pen_at[r - 1][c - 1];
                ASSERT_EQ(p.bold, s.bold) << r << "," << c;
                ASSERT_EQ(p.blink, s.blink) << r << "," << c;
                ASSERT_EQ(p.reverse, s.reverse) << r << "," << c;
                if (depth != ColorDepth::None) {
                    if (p.fg == kAnyFg)
                        ASSERT_TRUE(glyph_of(cell.ch) == U' ' && !s.reverse) << r << "," << c;
                    else
                        ASSERT_EQ(p.fg, s.fg) << r << "," << c;
                    ASSERT_EQ(p.bg, s.bg) << r << "," << c;
                }
            }
        }
        // A terminal without civis (vt100) cannot hide the cursor.
        if (!presenter.caps.civis.empty()) {
            ASSERT_EQ(cursor_visible, ts.cursor_visible());
        }
        if (ts.cursor_visible()) {
            ASSERT_EQ(row, ts.row());
            ASSERT_EQ(col, ts.col());
        }
    }
};

// A screen showing all 256 codes, in several colours.
TextScreen all_codes_screen() {
    TextScreen ts;
    for (int code = 0; code < 256; ++code) {
        ts.put(1 + code / 64, 1 + code % 64,
               Cell{static_cast<uint8_t>(code), static_cast<uint8_t>(code & 0x7f)});
    }
    ts.put(10, 1, Cell{'Y', 0x1e});
    ts.put(25, 80, Cell{'Z', 0x07});
    return ts;
}

// Moves rows top..bottom of the screen up by n (down when n < 0), as a view
// that scrolls; the rows that come in get random text.
void shift_screen(TextScreen& ts, int top, int bottom, int n, std::mt19937& rng) {
    auto copy_row = [&](int to, int from) {
        for (int c = 1; c <= 80; ++c) ts.put(to, c, ts.cell(from, c));
    };
    auto new_row = [&](int r) {
        const uint8_t attr = rng() % 2 ? 0x07 : 0x1e;
        for (int c = 1; c <= 80; ++c)
            ts.put(r, c, Cell{static_cast<uint8_t>(c < 40 ? 'a' + rng() % 26 : ' '), attr});
    };
    if (n > 0) {
        for (int r = top; r <= bottom; ++r) r + n <= bottom ? copy_row(r, r + n) : new_row(r);
    } else {
        for (int r = bottom; r >= top; --r) r + n >= top ? copy_row(r, r + n) : new_row(r);
    }
}

// The screen of all codes, then 300 frames of random changes, a third of
// them with rows moved by one to four, some by up to twelve: after each the emulated terminal
// shows the screen. Gives the number of frames in which the terminal
// moved rows itself.
int play_random_frames(Presenter& p, Emulator term) {
    TextScreen ts = all_codes_screen();
    term.play(presenter_frame(p, ts));
    if (::testing::Test::HasFatalFailure()) return -1;
    term.expect_shows(ts, p);
    if (::testing::Test::HasFatalFailure()) return -1;
    // Random changes: a few cells, runs, colours, the cursor; sometimes a repaint.
    std::mt19937 rng(11);
    int moved = 0;
    for (int frame = 0; frame < 300; ++frame) {
        if (rng() % 3 == 0) {
            const int top = 1 + static_cast<int>(rng() % 12);
            const int bottom = top + 6 + static_cast<int>(rng() % (20 - top));
            // Mostly by a few rows, sometimes by half a window.
            const int n = 1 + static_cast<int>(rng() % 4 ? rng() % 4 : rng() % 12);
            shift_screen(ts, top, std::min(bottom, 25), rng() % 2 ? n : -n, rng);
        }
        const int changes = static_cast<int>(rng() % 40);
        for (int k = 0; k < changes; ++k) {
            const int r = 1 + static_cast<int>(rng() % 25), c = 1 + static_cast<int>(rng() % 80);
            const int run = 1 + static_cast<int>(rng() % 12);
            const uint8_t attr = rng() % 3 ? 0x07 : static_cast<uint8_t>(rng());
            for (int i = 0; i < run && c + i <= 80; ++i)
                ts.put(r, c + i,
                       Cell{static_cast<uint8_t>(rng() % 4 ? 'a' + rng() % 26 : rng()), attr});
        }
        ts.locate({1 + static_cast<int>(rng() % 25), 1 + static_cast<int>(rng() % 80)});
        ts.set_cursor_visible(rng() % 4 != 0);
        if (rng() % 50 == 0) presenter_invalidate(p);
        const int scrolls = term.scrolls;
        const std::string out = presenter_frame(p, ts);
        term.play(out);
        term.expect_shows(ts, p);
        if (::testing::Test::HasFatalFailure()) {
            ADD_FAILURE() << "frame " << frame;
            return -1;
        }
        if (term.scrolls != scrolls) ++moved;
    }
    // Nothing changed: nothing sent.
    EXPECT_EQ(presenter_frame(p, ts), "");
    return moved;
}

// Random frames on entries of each kind: 256 colours with bce, the same
// without (tmux), 8 colours, no colours with padded strings and a scroll
// region but no line insert (vt100), and a VT52 (no ECMA-48 sequence, no
// attribute, no colour, no wrap, no scrolling); one terminal taller than
// the screen. Where the entry can, the terminal moves the rows itself.
TEST(TerminalPresenter, FramesMakeTheTerminalShowTheScreen) {
    struct Case {
        const char* term;
        int rows;
        bool moves_rows;
    };
    const Case cases[] = {
        {"xterm-256color", 25, true}, {"xterm-256color", 30, true}, {"tmux-256color", 25, true},
        {"xterm", 25, true},          {"vt100", 25, true},          {"vt52", 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.rows) + " rows");
        FakeTerminal t(c.term);
        ASSERT_TRUE(t.ok());
        Presenter p;
        presenter_init(p);
        p.term_rows = c.rows;
        const bool vt52 = std::string(c.term) == "vt52";
        const int moved = play_random_frames(p, Emulator(vt52, p.caps.bce, c.rows));
        ASSERT_GE(moved, 0);
        if (c.moves_rows)
            EXPECT_GE(moved, 40);
        else
            EXPECT_EQ(moved, 0);
    }
}

TEST(TerminalPresenter, NoControlBytesOutsideEscapes) {
    FakeTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    Presenter p;
    presenter_init(p);
    const std::string out = presenter_frame(p, all_codes_screen());
    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0x1b) {
            text += out[i];
            continue;
        }
        while (++i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e && out[i] != '[')) {
        }
    }
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << int(c);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        EXPECT_FALSE(a == 0xc2 && b >= 0x80 && b <= 0x9f) << "C1 control at " << i;
    }
}

TEST(TerminalPresenter, EightColourTerminalShowsBrightAsBold) {
    FakeTerminal t("xterm");
    ASSERT_TRUE(t.ok());
    Presenter p;
    presenter_init(p);
    EXPECT_EQ(p.depth, ColorDepth::Eight);
    TextScreen ts;
    ts.put(1, 1, Cell{'A', 0x0e});
    Emulator term(false, p.caps.bce);
    ASSERT_NO_FATAL_FAILURE(term.play(presenter_frame(p, ts)));
    ASSERT_NO_FATAL_FAILURE(term.expect_shows(ts, p));
    EXPECT_TRUE(term.pen_at[0][0].bold);
    EXPECT_EQ(term.pen_at[0][0].fg, 3);
}

// The screens of a real session, one at every wait for a key: over 16-byte
// records, or (text) over CR LF lines ended by Ctrl+Z. Keys: d Down, u Up,
// r Right, b F7 (block begin), P PgDn.
std::vector<TextScreen> session_screens(const std::string& keys_after_open, bool text = false,
                                        int records = 256) {
    test::Scenario s;
    std::string bytes;
    if (text) {
        // Lines of 10-70 letters, unlike their neighbours, a few with control
        // and line-drawing bytes.
        std::mt19937 rng(5);
        for (int i = 0; i < 400; ++i) {
            const int n = 10 + static_cast<int>(rng() % 60);
            for (int k = 0; k < n; ++k) bytes += static_cast<char>('a' + rng() % 26);
            bytes += i % 9 == 0 ? "\x01\xb0\r\n" : "\r\n";
        }
        bytes += '\x1a';
    } else {
        for (int i = 0; i < 16 * records; ++i)
            bytes += static_cast<char>(i % 7 == 0 ? i % 256 : 'a' + i % 26);
    }
    s.dir.write("rec.bin", bytes);
    std::vector<TextScreen> seen;
    s.con.on_wait = [&] { seen.push_back(s.con.screen()); };
    s.con.key(plain_key('r'));
    for (char k : keys_after_open) {
        const int code = k == 'd'   ? scan::Down
                         : k == 'u' ? scan::Up
                         : k == 'r' ? scan::Right
                         : k == 'b' ? scan::F7
                                    : scan::PgDn;
        s.con.key(ext_key(code), test::kAfterWait);
    }
    s.run("rec.bin");
    return seen;
}

// Downs past the window's last row in both file modes, with the block
// highlight (F7, then the block grows with the cursor) and the list
// columns: each frame leaves the terminal showing the screen, the view's
// one-line scrolls are done by the terminal, and they cost a fraction of
// a redraw.
TEST(TerminalPresenter, ScrollingFramesInBothModes) {
    for (const char* term : {"xterm-256color", "vt100"}) {
        for (const bool text : {false, true}) {
            SCOPED_TRACE(std::string(term) + (text ? " text" : " records"));
            FakeTerminal t(term);
            ASSERT_TRUE(t.ok());
            const std::vector<TextScreen> screens =
                session_screens("b" + std::string(30, 'd') + std::string(24, 'u'), text);
            ASSERT_GE(screens.size(), 40u);
            Presenter p;
            presenter_init(p);
            Emulator emu(false, p.caps.bce);
            int scrolled = 0;
            for (size_t k = 0; k < screens.size(); ++k) {
                const int before = emu.scrolls;
                const std::string out = presenter_frame(p, screens[k]);
                ASSERT_NO_FATAL_FAILURE(emu.play(out)) << "frame " << k;
                ASSERT_NO_FATAL_FAILURE(emu.expect_shows(screens[k], p)) << "frame " << k;
                if (emu.scrolls != before && k > 2) {
                    ++scrolled;
                    EXPECT_LE(out.size(), 400u) << "frame " << k;
                }
            }
            EXPECT_GE(scrolled, 10);
        }
    }
}

// Down held through a file of 4096 records: past the window of loaded
// records the view is loaded again around the cursor, half a view further
// on. The terminal moves the rows that stay there too, so no frame after
// the first redraws the view (about 1470 bytes).
TEST(TerminalPresenter, ReloadedWindowMovesItsRows) {
    FakeTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    const std::vector<TextScreen> screens = session_screens(std::string(70, 'd'), false, 4096);
    ASSERT_GE(screens.size(), 70u);
    Presenter p;
    presenter_init(p);
    Emulator emu(false, p.caps.bce);
    size_t largest = 0;
    for (size_t k = 0; k < screens.size(); ++k) {
        const std::string out = presenter_frame(p, screens[k]);
        ASSERT_NO_FATAL_FAILURE(emu.play(out)) << "frame " << k;
        ASSERT_NO_FATAL_FAILURE(emu.expect_shows(screens[k], p)) << "frame " << k;
        if (k > 2) largest = std::max(largest, out.size());
    }
    EXPECT_LE(largest, 1000u);
}

// Small changes and the bytes they may cost on xterm: after a row's last
// column the cursor waits there, so the next row's start is a carriage
// return and a line feed away, not a cursor address.
TEST(TerminalPresenter, FewBytesForSmallChanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> cells;  // changed cells, row and column
        size_t most;
    };
    const Case cases[] = {
        {"last column, then the next row's first", {{5, 80}, {6, 1}}, 12},
        {"last column, then two rows down", {{5, 80}, {7, 3}}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTerminal t("xterm-256color");
        ASSERT_TRUE(t.ok());
        Presenter p;
        presenter_init(p);
        Emulator emu(false, p.caps.bce);
        TextScreen ts;
        ts.set_cursor_visible(false);
        for (int r = 1; r <= 25; ++r)
            for (int col = 1; col <= 80; ++col) ts.put(r, col, Cell{'.', 0x07});
        ASSERT_NO_FATAL_FAILURE(emu.play(presenter_frame(p, ts)));
        for (const auto& [r, col] : c.cells) ts.put(r, col, Cell{'x', 0x07});
        const std::string out = presenter_frame(p, ts);
        ASSERT_NO_FATAL_FAILURE(emu.play(out));
        ASSERT_NO_FATAL_FAILURE(emu.expect_shows(ts, p));
        EXPECT_LE(out.size(), c.most) << ::testing::PrintToString(out);
    }
}

TEST(TerminalPresenter, BytesPerKeyInARecordFile) {
    FakeTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    // Keys: Right (the first key also redraws row 1), then Down Down Up
    // PgDn PgDn; the last screens are those after them.
    const std::vector<TextScreen> screens = session_screens("rdduPP");
    ASSERT_GE(screens.size(), 6u);
    Presenter p;
    presenter_init(p);
    Emulator term(false, p.caps.bce);
    const size_t first = screens.size() - 6;
    term.play(presenter_frame(p, screens[first]));
    const size_t aims[] = {120, 120, 120, 1800, 1800};
    for (size_t k = 0; k < 5; ++k) {
        const std::string out = presenter_frame(p, screens[first + 1 + k]);
        EXPECT_LE(out.size(), aims[k]) << "key " << k;
        ASSERT_NO_FATAL_FAILURE(term.play(out));
        ASSERT_NO_FATAL_FAILURE(term.expect_shows(screens[first + 1 + k], p));
    }
}

}  // namespace
}  // namespace qv
