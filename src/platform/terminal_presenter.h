// Presents the 80x25 text screen on the terminal: each cell as the Unicode
// glyph of its code page 437 code, its DOS attribute as the terminal's
// colours. The presenter remembers what the terminal shows (cells, cursor
// position, colours) and makes each frame one string of bytes holding only
// what changed: the changed cells, the shortest cursor movements between
// them (relative or absolute moves, or the unchanged cells written again
// when that is shorter) and colour changes only where the colours change.
// When rows of the screen hold what other rows held before (a view that
// moved by a line or a few), the terminal shifts them itself with its
// scroll region or its line insert and delete, and only the rows that come
// in are drawn; the presenter sees that from the two screens alone.
// The caller writes the frame with one write. Coordinates: the text screen
// is 1-based, the terminal's top left corner is shared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace qv {

// Terminal (ANSI) colour number of a DOS colour number: bits 0 and 2 swap
// (DOS 1 is blue and 4 red, ANSI the other way round).
constexpr int ansi_of(int dos) {
    return (dos & ~5) | ((dos & 1) << 2) | ((dos & 4) >> 2);
}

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

// The terminal's cursor and screen controls and its attribute and colour
// strings (terminfo strings, parameterised ones still to be expanded; ""
// when the terminal lacks one or it cannot be used safely).
struct TermCaps {
    std::string cup;               // absolute move (row, column; 0-based)
    std::string cuf, cub;          // right, left by n
    std::string cud, cuu;          // down, up by n
    std::string hpa;               // to a column (0-based)
    std::string cuf1, cub1, cuu1;  // one column right, left; one row up
    std::string home;              // cursor to the top left corner
    std::string clear;             // clear the screen, cursor home
    std::string civis, cnorm;      // cursor hidden, shown
    std::string csr;               // scroll region (first row, last row; 0-based)
    std::string ind, ri;           // at the region's bottom / top: scroll it up / down
    std::string indn, rin;         // ... by n rows
    std::string il1, dl1;          // insert / delete the cursor's line
    std::string il, dl;            // ... n lines
    std::string el;                // erase from the cursor to the end of its row
    bool auto_margins = true;      // am: writing the last column wraps
    bool eat_newline = true;       // xenl: ... only at the next character
    bool bce = false;              // rows scrolled in take the current background
    // Control sequences of ECMA-48 (CSI, "ESC ["): the entry moves the
    // cursor with them, so the terminal ignores one it does not know.
    bool ecma48 = true;
    std::string sgr0;                // all attributes off
    std::string bold, blink, rev;    // one attribute on
    std::array<std::string, 16> fg;  // foreground by terminal colour number
    std::array<std::string, 8> bg;   // background by terminal colour number
};

// The capabilities of the current terminfo entry (after setupterm). qv
// writes these strings with write(2), not through tputs: they come without
// their padding (a terminal today needs no delays, and a crafted "$<...>"
// must not stall qv).
TermCaps caps_of_terminal();

// The colour depth the capabilities can show.
ColorDepth depth_of(const TermCaps& caps);

// The style as the terminal can show it: attributes it lacks (or cannot
// switch off again, without sgr0) are dropped.
CellStyle shown_style(CellStyle s, const TermCaps& caps);

// The bytes that turn the style from (when known) into to, made of the
// entry's own strings; those in the ECMA-48 SGR form are sent as one
// sequence. Colours are always the palette's own, never the terminal's
// default colours: on a light-background terminal those would look like
// black on light grey.
std::string sgr_change(const CellStyle* from, const CellStyle& to, const TermCaps& caps,
                       ColorDepth depth);

// The bytes that move the cursor to a cell (1-based), "" without cup.
std::string cursor_to(const TermCaps& caps, int row, int col);

// What the presenter knows the terminal shows.
struct TerminalShows {
    std::array<Cell, TextScreen::kRows * TextScreen::kCols> last{};
    bool valid = false;  // last[] matches the terminal
    // Rows whose cells are not known (scrolled in as the terminal's own
    // blank): drawn in full.
    std::array<bool, TextScreen::kRows> stale{};
    // What the terminal is known to show; 0 or -1 for unknown.
    int row = 0, col = 0;
    bool style_known = false;
    CellStyle style;
    int cursor_visible = -1;
};

struct Presenter : TerminalShows {
    ColorDepth depth = ColorDepth::None;
    TermCaps caps;
    // The terminal's rows: a scroll region is set back to all of them.
    int term_rows = TextScreen::kRows;
    // Cursor moves already expanded (cup for each cell, the moves by n
    // for each n), made as they are first needed: the length (-1 not made
    // yet or too long to keep, -2 the entry has none) and the bytes. Kept
    // small: the whole table is in memory from the first frame on.
    static constexpr size_t kMoveSlots = TextScreen::kRows * TextScreen::kCols + 5 * 81;
    struct Move {
        int8_t len = -1;
        std::array<char, 15> bytes{};
    };
    mutable std::vector<Move> moves;
    // How each attribute shows, once first drawn.
    mutable std::vector<std::optional<CellStyle>> looks;
};

// Takes the capabilities of the current terminfo entry and its colour depth.
void presenter_init(Presenter& p);

// The bytes that make the terminal show the screen (everything after
// invalidate, with a clear first; else only the changes), ending with the
// text cursor shown at the screen's cursor, or hidden. Updates what the
// presenter knows the terminal shows.
std::string presenter_frame(Presenter& p, const TextScreen& screen);

// Forgets what the terminal shows (after a resize, the shell or other output).
inline void presenter_invalidate(Presenter& p) {
    p.valid = false;
    p.row = p.col = 0;
    p.style_known = false;
    p.cursor_visible = -1;
}

}  // namespace qv
