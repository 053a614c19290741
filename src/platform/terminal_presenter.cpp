// Text screen to curses cells. Pair numbers: background * foreground count +
// foreground, with white on black moved to pair 0 (set by
// assume_default_colors) so that 8x8 combinations fit the 64 pairs of an
// 8-colour terminal.
#include "platform/terminal_presenter.h"

#include <ncursesw/curses.h>

#include "platform/cp437.h"

namespace qv {

namespace {

constexpr int kWhiteOnBlack = 7;

int foreground_count(ColorDepth d) { return d == ColorDepth::Sixteen ? 16 : 8; }

}  // namespace

CellStyle style_of(uint8_t attr, ColorDepth depth) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    CellStyle s;
    s.blink = (attr & 0x80) != 0;
    switch (depth) {
    case ColorDepth::Sixteen:
        s.fg = ansi_of(fg);
        s.bg = ansi_of(bg);
        break;
    case ColorDepth::Eight:
        s.fg = ansi_of(fg & 7);
        s.bg = ansi_of(bg);
        s.bold = fg >= 8;
        break;
    case ColorDepth::None:
        s.fg = 7;
        s.bg = 0;
        s.bold = fg >= 8;
        s.reverse = bg != 0;
        break;
    }
    return s;
}

int pair_of(const CellStyle& s, ColorDepth depth) {
    if (depth == ColorDepth::None) return 0;
    int idx = s.bg * foreground_count(depth) + s.fg;
    if (idx == kWhiteOnBlack) return 0;
    return idx < kWhiteOnBlack ? idx + 1 : idx;
}

void presenter_init(Presenter& p) {
    p.depth = ColorDepth::None;
    p.valid = false;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) p.depth = ColorDepth::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) p.depth = ColorDepth::Eight;
    else return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int nfg = foreground_count(p.depth);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < nfg; ++fg) {
            CellStyle s{fg, bg};
            int pair = pair_of(s, p.depth);
            if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
        }
    }
}

int presenter_draw(Presenter& p, const TextScreen& screen) {
    int drawn = 0;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kCols; ++c) {
            Cell cell = screen.cell(r, c);
            Cell& last = p.last[(r - 1) * TextScreen::kCols + (c - 1)];
            if (p.valid && cell == last) continue;
            last = cell;
            CellStyle s = style_of(cell.attr, p.depth);
            attr_t a = A_NORMAL;
            if (s.bold) a |= A_BOLD;
            if (s.blink) a |= A_BLINK;
            if (s.reverse) a |= A_REVERSE;
            wchar_t wc[2] = {static_cast<wchar_t>(glyph_of(cell.ch)), 0};
            cchar_t cc;
            setcchar(&cc, wc, a, static_cast<short>(pair_of(s, p.depth)), nullptr);
            // The last cell reports ERR although it is drawn (no scrolling).
            mvwadd_wch(stdscr, r - 1, c - 1, &cc);
            ++drawn;
        }
    }
    p.valid = true;
    return drawn;
}

}  // namespace qv
