// Presents the 80x25 text screen on an ncursesw screen: each cell as the
// Unicode glyph of its code page 437 code, its DOS attribute as the
// terminal's colours. The presenter remembers the cells it last drew and
// hands ncurses only the changed ones. Coordinates: the text screen is
// 1-based, the curses window 0-based, top left corner shared.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text_screen.h"

namespace qv {

// Terminal (ANSI) colour number of a DOS colour number: bits 0 and 2 swap
// (DOS 1 is blue and 4 red, ANSI the other way round).
constexpr int ansi_of(int dos) { return (dos & ~5) | ((dos & 1) << 2) | ((dos & 4) >> 2); }

// How a DOS attribute is shown with the colours a terminal has.
struct CellStyle {
    int fg = 7;  // terminal colour number
    int bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;  // terminals without colour: background as reverse
    bool operator==(const CellStyle&) const = default;
};

// Colour depth the presenter works with: 16 foregrounds, 8 (bright ones as
// bold), or none (monochrome).
enum class ColorDepth { Sixteen, Eight, None };

CellStyle style_of(uint8_t attr, ColorDepth depth);

// Colour pair number of a style (pair 0 is white on black).
int pair_of(const CellStyle& s, ColorDepth depth);

struct Presenter {
    ColorDepth depth = ColorDepth::None;
    std::array<Cell, TextScreen::kRows * TextScreen::kCols> last{};
    bool valid = false;  // last[] matches the terminal
};

// Sets up colours on the current curses screen and picks the depth.
void presenter_init(Presenter& p);

// Draws the cells that changed since the last call into stdscr (all of
// them after invalidate); the caller refreshes. Returns the cell count drawn.
int presenter_draw(Presenter& p, const TextScreen& screen);

// Forgets what the terminal shows (after a resize or the shell).
inline void presenter_invalidate(Presenter& p) { p.valid = false; }

}  // namespace qv
