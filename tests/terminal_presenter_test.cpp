// The presenter: DOS attributes to terminal styles, and a whole text screen
// rendered through ncursesw into a file standing in for the terminal, whose
// bytes are then checked (glyphs, colours, no stray control codes, only
// changes sent).
#include "platform/terminal_presenter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/cp437.h"

#include <ncursesw/curses.h>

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
        {0x1e, ColorDepth::Sixteen, {11, 4, false, false, false}},   // yellow on blue
        {0x4f, ColorDepth::Sixteen, {15, 1, false, false, false}},   // white on red
        {0x9c, ColorDepth::Sixteen, {9, 4, false, true, false}},     // blinking light red on blue
        {0x1e, ColorDepth::Eight, {3, 4, true, false, false}},       // bright as bold
        {0x0c, ColorDepth::Eight, {1, 0, true, false, false}},
        {0x71, ColorDepth::Eight, {4, 7, false, false, false}},
        {0x70, ColorDepth::None, {7, 0, false, false, true}},        // background as reverse
        {0x8f, ColorDepth::None, {7, 0, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(style_of(c.attr, c.depth), c.style) << int(c.attr);
}

TEST(TerminalPresenter, PairsAreDistinctAndFitThePairCount) {
    for (auto [depth, nfg, limit] : {std::tuple{ColorDepth::Sixteen, 16, 256}, {ColorDepth::Eight, 8, 64}}) {
        std::set<int> pairs;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < nfg; ++fg) {
                int p = pair_of(CellStyle{fg, bg}, depth);
                EXPECT_GE(p, 0);
                EXPECT_LT(p, limit);
                pairs.insert(p);
            }
        }
        EXPECT_EQ(pairs.size(), size_t(nfg * 8));
        EXPECT_EQ(pair_of(CellStyle{7, 0}, depth), 0);
    }
}

// An ncursesw screen writing to a temporary file instead of a terminal.
class FakeTerminal {
public:
    explicit FakeTerminal(const char* term) {
        old_locale_ = setlocale(LC_CTYPE, nullptr);
        setlocale(LC_CTYPE, "C.UTF-8");
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        screen_ = newterm(term, out_, in_);
        if (screen_) set_term(screen_);
    }
    ~FakeTerminal() {
        if (screen_) {
            endwin();
            delscreen(screen_);
        }
        std::fclose(out_);
        std::fclose(in_);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        setlocale(LC_CTYPE, old_locale_.c_str());
    }
    bool ok() const { return screen_ != nullptr; }
    // Bytes written since the last call.
    std::string take_output() {
        std::fflush(out_);
        long end = std::ftell(out_);
        std::string s(static_cast<size_t>(end - taken_), '\0');
        std::fseek(out_, taken_, SEEK_SET);
        size_t got = std::fread(s.data(), 1, s.size(), out_);
        s.resize(got);
        std::fseek(out_, end, SEEK_SET);
        taken_ = end;
        return s;
    }

private:
    std::string old_locale_;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    SCREEN* screen_ = nullptr;
    long taken_ = 0;
};

// Removes escape sequences (CSI, OSC, two-byte ESC forms) from terminal output.
std::string without_escapes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 0x1b) {
            out += s[i];
            continue;
        }
        if (i + 1 >= s.size()) break;
        char k = s[++i];
        if (k == '[') {
            while (++i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) {
            }
        } else if (k == ']') {
            while (++i < s.size() && s[i] != 0x07 && !(s[i] == 0x1b && i + 1 < s.size() && s[i + 1] == '\\')) {
            }
            if (i < s.size() && s[i] == 0x1b) ++i;
        } else if (k == '(' || k == ')' || k == '#') {
            ++i;
        }
    }
    return out;
}

// A screen showing all 256 codes, in several colours.
TextScreen all_codes_screen() {
    TextScreen ts;
    for (int code = 0; code < 256; ++code) {
        ts.put(1 + code / 64, 1 + code % 64, Cell{static_cast<uint8_t>(code), static_cast<uint8_t>(code & 0x7f)});
    }
    ts.put(10, 1, Cell{'Y', 0x1e});
    ts.put(25, 80, Cell{'Z', 0x07});
    return ts;
}

TEST(TerminalPresenter, RendersGlyphsAndColoursWithoutStrayControls) {
    FakeTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    Presenter p;
    presenter_init(p);
    EXPECT_EQ(p.depth, ColorDepth::Sixteen);
    TextScreen ts = all_codes_screen();
    EXPECT_EQ(presenter_draw(p, ts), 2000);
    refresh();
    std::string out = t.take_output();

    std::string text = without_escapes(out);
    for (int code = 1; code < 256; ++code) {
        if (code == ' ') continue;
        std::string glyph;
        append_utf8(glyph, glyph_of(static_cast<uint8_t>(code)));
        EXPECT_NE(text.find(glyph), std::string::npos) << "code " << code;
    }
    // Outside escape sequences only cursor motion bytes and UTF-8 glyphs.
    for (unsigned char c : text) {
        EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\b' || c == '\t') << int(c);
        EXPECT_NE(c, 0x7f);
    }
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        EXPECT_FALSE(a == 0xc2 && b >= 0x80 && b <= 0x9f) << "C1 control at " << i;
    }
    // Yellow on blue: bright yellow foreground (ANSI 11) on blue (ANSI 4).
    EXPECT_NE(out.find("\x1b[93m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[44m"), std::string::npos);
}

TEST(TerminalPresenter, SendsOnlyChangedCells) {
    FakeTerminal t("xterm-256color");
    ASSERT_TRUE(t.ok());
    Presenter p;
    presenter_init(p);
    TextScreen ts = all_codes_screen();
    presenter_draw(p, ts);
    refresh();
    t.take_output();

    EXPECT_EQ(presenter_draw(p, ts), 0);
    refresh();
    EXPECT_EQ(t.take_output(), "");

    ts.put(12, 40, Cell{0x01, 0x07});
    EXPECT_EQ(presenter_draw(p, ts), 1);
    refresh();
    std::string out = t.take_output();
    EXPECT_NE(out.find("\xe2\x98\xba"), std::string::npos);  // the smiley
    EXPECT_LT(out.size(), 40u);

    presenter_invalidate(p);
    EXPECT_EQ(presenter_draw(p, ts), 2000);
}

TEST(TerminalPresenter, EightColourTerminalShowsBrightAsBold) {
    FakeTerminal t("xterm");
    ASSERT_TRUE(t.ok());
    Presenter p;
    presenter_init(p);
    EXPECT_EQ(p.depth, ColorDepth::Eight);
    TextScreen ts;
    ts.put(1, 1, Cell{'A', 0x0e});
    presenter_draw(p, ts);
    refresh();
    std::string out = t.take_output();
    EXPECT_NE(out.find("1m"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[93m"), std::string::npos);
}

}  // namespace
}  // namespace qv
