// Text screen to terminal bytes: the frame writer. Cursor movements,
// attributes and colours are the terminfo entry's own strings; what the
// entry lacks is not sent.
#include "platform/terminal_presenter.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminfo.h"

namespace qv {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;

// A capability with one or two parameters; nothing when it is absent.
std::optional<std::string> with_params(const std::string& cap, int a) {
    return expand(cap, a);
}

std::optional<std::string> with_params(const std::string& cap, int a, int b) {
    return expand(cap, a, b);
}

// The same for the cursor moves, remembered: the presenter weighs the same
// moves for every frame, and each expansion runs the terminfo interpreter.
// Slots: cup by row and column, then cud, cuu, cuf, cub and hpa by their
// parameter (0-80); other strings and parameters are expanded each time.
// presenter_init empties them with the entry they came from.
std::optional<std::string> remembered(const Presenter& p, size_t slot, const std::string& cap,
                                      int a, int b, int params) {
    if (p.moves.empty()) p.moves.resize(Presenter::kMoveSlots);
    Presenter::Move& known = p.moves[slot];
    if (known.len == -2) return std::nullopt;
    if (known.len >= 0) return std::string(known.bytes.data(), static_cast<size_t>(known.len));
    std::optional<std::string> made = params == 1 ? expand(cap, a) : expand(cap, a, b);
    if (!made) {
        known.len = -2;
    } else if (made->size() <= known.bytes.size()) {
        std::copy(made->begin(), made->end(), known.bytes.begin());
        known.len = static_cast<int8_t>(made->size());
    }
    return made;
}

std::optional<std::string> with_params(const Presenter& p, const std::string& cap, int a) {
    const std::string* const ones[] = {&p.caps.cud, &p.caps.cuu, &p.caps.cuf, &p.caps.cub,
                                       &p.caps.hpa};
    for (size_t k = 0; k < std::size(ones); ++k)
        if (ones[k] == &cap && a >= 0 && a <= kCols)
            return remembered(p, kRows * kCols + k * (kCols + 1) + static_cast<size_t>(a), cap, a,
                              0, 1);
    return expand(cap, a);
}

std::optional<std::string> with_params(const Presenter& p, const std::string& cap, int a, int b) {
    if (&cap == &p.caps.cup && a >= 0 && a < kRows && b >= 0 && b < kCols)
        return remembered(p, static_cast<size_t>(a * kCols + b), cap, a, b, 2);
    return expand(cap, a, b);
}

void keep_shorter(std::optional<std::string>& best, const std::optional<std::string>& other) {
    if (other && (!best || other->size() < best->size())) best = other;
}

// How a cell's attribute shows on the terminal, kept for each attribute
// once worked out (the entry and its depth stay the same).
CellStyle look_of(const Presenter& p, uint8_t attr) {
    if (p.looks.empty()) p.looks.resize(256);
    auto& known = p.looks[attr];
    if (!known) known = shown_style(style_of(attr, p.depth), p.caps);
    return *known;
}

// The shortest way to move the terminal's cursor from (fr, fc) to (r, c)
// (from an unknown place when fr or fc is 0); the cells it passes over on
// the same row are unchanged (they hold what the screen holds), so writing
// them again is one way.
std::string move_from(const Presenter& p, int fr, int fc, int r, int c) {
    std::optional<std::string> best = with_params(p, p.caps.cup, r - 1, c - 1);
    if (fr > 0 && fc > 0) {
        std::optional<std::string> vertical;
        const int dr = r - fr;
        if (dr == 0)
            vertical = "";
        else
            vertical = dr > 0 ? with_params(p, p.caps.cud, dr) : with_params(p, p.caps.cuu, -dr);
        if (dr == -1 && !p.caps.cuu1.empty()) keep_shorter(vertical, p.caps.cuu1);
        std::optional<std::string> across;
        const int dc = c - fc;
        if (dc == 0) across = "";
        if (dc > 0) {
            keep_shorter(across, with_params(p, p.caps.cuf, dc));
            if (dc == 1 && !p.caps.cuf1.empty()) keep_shorter(across, p.caps.cuf1);
            // Writing the cells passed over again, when they share the current style.
            if (dr == 0 && p.style_known) {
                std::string again;
                bool same = true;
                for (int k = fc; k < c && same; ++k) {
                    const Cell& cell = p.last[static_cast<size_t>((r - 1) * kCols + (k - 1))];
                    same = look_of(p, cell.attr) == p.style;
                    append_utf8(again, glyph_of(cell.ch));
                }
                if (same) keep_shorter(across, again);
            }
        }
        if (dc < 0) keep_shorter(across, with_params(p, p.caps.cub, -dc));
        if (dc == -1 && !p.caps.cub1.empty()) keep_shorter(across, p.caps.cub1);
        if (dc != 0) {
            std::optional<std::string> from_start =
                c == 1 ? std::optional<std::string>("") : with_params(p, p.caps.cuf, c - 1);
            if (from_start) keep_shorter(across, "\r" + *from_start);
            keep_shorter(across, with_params(p, p.caps.hpa, c - 1));
        }
        if (vertical && across) keep_shorter(best, *vertical + *across);
        // Down a few rows to the start of a row: carriage return, then line
        // feeds (which land in column 1 whether or not the terminal adds a
        // carriage return to them); never from the last row, where a line
        // feed would scroll.
        if (dr > 0 && dr <= 4) {
            std::optional<std::string> from_start =
                c == 1 ? std::optional<std::string>("") : with_params(p, p.caps.cuf, c - 1);
            if (from_start)
                keep_shorter(best, "\r" + std::string(static_cast<size_t>(dr), '\n') + *from_start);
        }
    }
    if (r == 1 && c == 1 && !p.caps.home.empty()) keep_shorter(best, p.caps.home);
    return best.value_or("");
}

// Whether the cursor, after the row's last column is written, waits there
// to wrap with the next character: so do the ECMA-48 terminals that have
// the eat-newline flag. Its row is then known, its column not: a carriage
// return takes it to the start of that row.
bool waits_at_margin(const TermCaps& caps) {
    return caps.auto_margins && caps.eat_newline && caps.ecma48;
}

// The shortest way from where the cursor is to (r, c).
std::string move_to(const Presenter& p, int r, int c) {
    if (p.row > 0 && p.col == 0) {
        std::string from_start = move_from(p, p.row, 1, r, c);
        if (from_start.empty() || from_start[0] != '\r') from_start.insert(0, "\r");
        std::string direct = move_from(p, 0, 0, r, c);
        return !direct.empty() && direct.size() <= from_start.size() ? direct : from_start;
    }
    return move_from(p, p.row, p.col, r, c);
}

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

namespace {

// The parameters of a plain ECMA-48 SGR string ("\x1b[1m" gives "1",
// "\x1b[m" gives "0"); nothing for any other string.
std::optional<std::string> sgr_params(const std::string& s) {
    if (s.size() < 3 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return std::nullopt;
    std::string params = s.substr(2, s.size() - 3);
    if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
    return params.empty() ? "0" : params;
}

}  // namespace

CellStyle shown_style(CellStyle s, const TermCaps& caps) {
    const bool can_reset = !caps.sgr0.empty();
    s.bold = s.bold && can_reset && !caps.bold.empty();
    s.blink = s.blink && can_reset && !caps.blink.empty();
    s.reverse = s.reverse && can_reset && !caps.rev.empty();
    return s;
}

std::string sgr_change(const CellStyle* from, const CellStyle& to, const TermCaps& caps,
                       ColorDepth depth) {
    // Bold, blink and reverse can only be switched off all together (sgr0).
    const bool reset = !from || (from->bold && !to.bold) || (from->blink && !to.blink) ||
                       (from->reverse && !to.reverse);
    std::string out, params, others;
    auto add = [&](const std::string& s) {
        if (auto p = sgr_params(s)) {
            if (!params.empty()) params += ';';
            params += *p;
        } else {
            others += s;
        }
    };
    if (reset && !caps.sgr0.empty()) {
        // An sgr0 holding the ECMA-48 reset joins the sequence as its "0"
        // (the rest of it, a character set choice, qv never changes).
        if (caps.sgr0.find("\x1b[m") != std::string::npos ||
            caps.sgr0.find("\x1b[0m") != std::string::npos)
            params = "0";
        else
            out += caps.sgr0;
    }
    if (to.bold && (reset || !from->bold)) add(caps.bold);
    if (to.blink && (reset || !from->blink)) add(caps.blink);
    if (to.reverse && (reset || !from->reverse)) add(caps.rev);
    if (depth != ColorDepth::None) {
        if (reset || from->fg != to.fg) add(caps.fg[static_cast<size_t>(to.fg & 15)]);
        if (reset || from->bg != to.bg) add(caps.bg[static_cast<size_t>(to.bg & 7)]);
    }
    if (!params.empty()) out += "\x1b[" + params + "m";
    return out + others;
}

std::string cursor_to(const TermCaps& caps, int row, int col) {
    return with_params(caps.cup, row - 1, col - 1).value_or("");
}

TermCaps caps_of_terminal() {
    auto str = terminfo_string;
    auto one = [](const char* name) { return terminfo_param_string(name, 1); };
    TermCaps c;
    c.cup = terminfo_param_string("cup", 2);
    c.cuf = one("cuf");
    c.cub = one("cub");
    c.cud = one("cud");
    c.cuu = one("cuu");
    // Moves by one: only control sequences (some entries move right by
    // writing a space, which would overwrite the cell).
    auto control = [&](const char* name) {
        std::string s = str(name);
        return s.empty() || s[0] == '\x1b' || s == "\b" ? s : std::string();
    };
    c.cuf1 = control("cuf1");
    c.cub1 = control("cub1");
    c.cuu1 = control("cuu1");
    c.hpa = one("hpa");
    c.clear = str("clear");
    c.home = str("home");
    c.civis = str("civis");
    c.cnorm = str("cnorm");
    c.csr = terminfo_param_string("csr", 2);
    c.ind = str("ind");
    c.ri = str("ri");
    c.indn = one("indn");
    c.rin = one("rin");
    c.il1 = str("il1");
    c.dl1 = str("dl1");
    c.il = one("il");
    c.dl = one("dl");
    c.el = str("el");
    c.auto_margins = tigetflag("am") > 0;
    c.eat_newline = tigetflag("xenl") > 0;
    c.bce = tigetflag("bce") > 0;
    c.ecma48 = c.cup.compare(0, 2, "\x1b[") == 0;
    c.sgr0 = str("sgr0");
    c.bold = str("bold");
    c.blink = str("blink");
    c.rev = str("rev");
    // Colours: setaf/setab number them as the terminal does, the older
    // setf/setb as DOS does (red and blue swapped).
    const int colors = tigetnum("colors");
    const std::string setaf = one("setaf"), setab = one("setab");
    const std::string setf = one("setf"), setb = one("setb");
    const bool ansi = !setaf.empty() && !setab.empty();
    const bool dos = !setf.empty() && !setb.empty();
    for (int n = 0; n < 16 && n < colors && (ansi || dos); ++n) {
        auto colour = [&](const std::string& a, const std::string& d) {
            return (ansi ? with_params(a, n) : with_params(d, ansi_of(n))).value_or("");
        };
        c.fg[static_cast<size_t>(n)] = colour(setaf, setf);
        if (n < 8) c.bg[static_cast<size_t>(n)] = colour(setab, setb);
    }
    return c;
}

ColorDepth depth_of(const TermCaps& caps) {
    auto all = [](const auto& strings, size_t n) {
        for (size_t k = 0; k < n; ++k)
            if (strings[k].empty()) return false;
        return true;
    };
    if (!all(caps.bg, 8)) return ColorDepth::None;
    return all(caps.fg, 16)  ? ColorDepth::Sixteen
           : all(caps.fg, 8) ? ColorDepth::Eight
                             : ColorDepth::None;
}

void presenter_init(Presenter& p) {
    presenter_invalidate(p);
    p.caps = caps_of_terminal();
    p.moves.clear();
    p.looks.clear();
    p.depth = depth_of(p.caps);
}

namespace {

// Shifts of up to all rows but one are looked for: the view moves a line
// for each key, a few when keys came faster than frames, half a view when
// a window of records is loaded afresh around the cursor.
constexpr int kMaxShift = kRows - 1;

// A shift pays when it saves more cells than this; whether it does in
// bytes is then measured on the frame itself.
constexpr int kMinCellsSaved = 16;

const Cell* shown_row(const TerminalShows& t, int r) {
    return &t.last[static_cast<size_t>((r - 1) * kCols)];
}

Cell* shown_row(TerminalShows& t, int r) {
    return &t.last[static_cast<size_t>((r - 1) * kCols)];
}

bool same_row(const Cell* a, const Cell* b) {
    return std::memcmp(a, b, sizeof(Cell) * kCols) == 0;
}

int cells_differing(const Cell* a, const Cell* b) {
    int n = 0;
    for (int c = 0; c < kCols; ++c) n += a[c] == b[c] ? 0 : 1;
    return n;
}

int cells_other_than(const Cell* a, Cell blank) {
    int n = 0;
    for (int c = 0; c < kCols; ++c) n += a[c] == blank ? 0 : 1;
    return n;
}

// Rows top..bottom (1-based) move by `by` rows: up when by > 0 (row r then
// shows what row r + by showed), down when by < 0. The rows left open at
// the other end come in blank.
struct RowShift {
    int top = 0, bottom = 0, by = 0;
};

// The blanks the terminal may fill rows that come in with, as cells of
// the screen: with bce the current background, which qv sets first to one
// of the screen's most common blanks (each is tried); without, the
// terminal's own colours, which only a terminal without colours shares
// with the palette. Only a style without bold, blink or reverse: a blank
// never takes those. Nothing when rows that come in are unknown.
constexpr size_t kBlanksTried = 3;

std::vector<std::optional<Cell>> incoming_blanks(const Presenter& p, const TextScreen& screen) {
    if (p.depth != ColorDepth::None && !p.caps.bce) return {std::nullopt};
    std::array<int, 256> count{};
    for (int r = 1; r <= kRows; ++r) {
        const Cell* row = screen.row_cells(r);
        for (int c = 0; c < kCols; ++c)
            if (row[c].ch == ' ') ++count[row[c].attr];
    }
    std::vector<std::pair<int, int>> found;  // count, attribute
    for (int attr = 0; attr < 256; ++attr) {
        const CellStyle s = look_of(p, static_cast<uint8_t>(attr));
        if (s.bold || s.blink || s.reverse || count[static_cast<size_t>(attr)] == 0) continue;
        found.emplace_back(count[static_cast<size_t>(attr)], attr);
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    std::vector<std::optional<Cell>> blanks;
    for (size_t k = 0; k < found.size() && k < kBlanksTried; ++k)
        blanks.emplace_back(Cell{' ', static_cast<uint8_t>(found[k].second)});
    if (blanks.empty()) blanks.emplace_back(std::nullopt);
    return blanks;
}

// The shift of rows that leaves the fewest cells to draw, when it saves
// enough of them. Rows are compared as the terminal shows them against
// the screen; a row the terminal shows unknown never moves.
std::optional<RowShift> find_shift(const Presenter& p, const TextScreen& screen,
                                   std::optional<Cell> blank) {
    // Cells to draw for each row: left in place, brought in blank.
    std::array<int, kRows + 1> stay{}, fresh{};
    int changed = 0;
    for (int r = 1; r <= kRows; ++r) {
        const Cell* now = screen.row_cells(r);
        const Cell* was = shown_row(p, r);
        stay[static_cast<size_t>(r)] = p.stale[static_cast<size_t>(r - 1)] ? kCols
                                       : same_row(now, was)                ? 0
                                                            : cells_differing(now, was);
        if (stay[static_cast<size_t>(r)] > 0) ++changed;
    }
    if (changed < 3) return std::nullopt;
    for (int r = 1; r <= kRows; ++r)
        fresh[static_cast<size_t>(r)] =
            blank ? cells_other_than(screen.row_cells(r), *blank) : kCols;
    std::optional<RowShift> best;
    int best_saved = kMinCellsSaved;
    for (int d = 1; d <= kMaxShift; ++d) {
        for (const int by : {d, -d}) {
            // Worth a closer look only when changed rows are found whole,
            // `by` rows away.
            int found = 0;
            for (int r = std::max(1, 1 - by); r <= std::min(kRows, kRows - by); ++r)
                if (stay[static_cast<size_t>(r)] > 0 && !p.stale[static_cast<size_t>(r + by - 1)] &&
                    same_row(screen.row_cells(r), shown_row(p, r + by)))
                    ++found;
            if (found < 2) continue;
            // Sums from row 1 of the cells saved by a row moved in, or
            // brought in blank.
            std::array<int, kRows + 1> moved_sum{}, fresh_sum{};
            for (int r = 1; r <= kRows; ++r) {
                const int from = r + by;
                const int moved = from < 1 || from > kRows || p.stale[static_cast<size_t>(from - 1)]
                                      ? kCols
                                      : cells_differing(screen.row_cells(r), shown_row(p, from));
                moved_sum[static_cast<size_t>(r)] =
                    moved_sum[static_cast<size_t>(r - 1)] + stay[static_cast<size_t>(r)] - moved;
                fresh_sum[static_cast<size_t>(r)] = fresh_sum[static_cast<size_t>(r - 1)] +
                                                    stay[static_cast<size_t>(r)] -
                                                    fresh[static_cast<size_t>(r)];
            }
            auto sum = [](const std::array<int, kRows + 1>& a, int from, int to) {
                return a[static_cast<size_t>(to)] - a[static_cast<size_t>(from - 1)];
            };
            for (int top = 1; top <= kRows; ++top) {
                for (int bottom = top + d; bottom <= kRows; ++bottom) {
                    const int saved =
                        by > 0 ? sum(moved_sum, top, bottom - d) +
                                     sum(fresh_sum, bottom - d + 1, bottom)
                               : sum(fresh_sum, top, top + d - 1) + sum(moved_sum, top + d, bottom);
                    if (saved > best_saved) {
                        best_saved = saved;
                        best = RowShift{top, bottom, by};
                    }
                }
            }
        }
    }
    return best;
}

// What the terminal shows after the shift: the rows moved, those that came
// in blank or unknown.
void shift_shown(TerminalShows& t, const RowShift& s, std::optional<Cell> blank) {
    const int d = std::abs(s.by);
    auto copy_row = [&](int to, int from) {
        std::memcpy(shown_row(t, to), shown_row(t, from), sizeof(Cell) * kCols);
        t.stale[static_cast<size_t>(to - 1)] = t.stale[static_cast<size_t>(from - 1)];
    };
    auto clear_row = [&](int r) {
        Cell* row = shown_row(t, r);
        for (int c = 0; c < kCols; ++c) row[c] = blank.value_or(Cell{});
        t.stale[static_cast<size_t>(r - 1)] = !blank;
    };
    if (s.by > 0) {
        for (int r = s.top; r <= s.bottom - d; ++r) copy_row(r, r + d);
        for (int r = s.bottom - d + 1; r <= s.bottom; ++r) clear_row(r);
    } else {
        for (int r = s.bottom; r >= s.top + d; --r) copy_row(r, r - d);
        for (int r = s.top; r < s.top + d; ++r) clear_row(r);
    }
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// n times the capability that acts once, or the one that takes n, whichever
// is shorter; nothing when the entry has neither.
std::optional<std::string> times(const Presenter& p, const std::string& one,
                                 const std::string& many, int n) {
    std::optional<std::string> best;
    if (!one.empty()) best = repeated(one, n);
    if (!many.empty()) keep_shorter(best, with_params(p, many, n));
    return best;
}

void set_style(Presenter& p, const CellStyle& s, std::string& out) {
    if (p.style_known && s == p.style) return;
    out += sgr_change(p.style_known ? &p.style : nullptr, s, p.caps, p.depth);
    p.style = s;
    p.style_known = true;
}

// Whether s is ECMA-48 control sequences with the final byte f only
// ("\x1b[M", "\x1b[3L"): line inserts and deletes of that standard leave
// the cursor in its column or take it to column 1.
bool only_csi(const std::string& s, char f) {
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, 2, "\x1b[") != 0) return false;
        i += 2;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == s.size() || s[i] != f) return false;
        ++i;
    }
    return !s.empty();
}

void draw_changes(Presenter& p, const TextScreen& screen, std::string& out, int first = 1,
                  int last_row = kRows, size_t limit = std::string::npos);

// The shift with a scroll region: set to the rows, the cursor to its
// bottom (top) row, index (reverse index) once for each row, the region
// set back to the whole terminal. The cursor is then unknown.
bool shift_with_region(Presenter& p, const RowShift& s, std::string& out) {
    const auto step =
        s.by > 0 ? times(p, p.caps.ind, p.caps.indn, s.by) : times(p, p.caps.ri, p.caps.rin, -s.by);
    if (!step) return false;
    const auto set = with_params(p, p.caps.csr, s.top - 1, s.bottom - 1);
    const auto reset = with_params(p, p.caps.csr, 0, p.term_rows - 1);
    const auto at = with_params(p, p.caps.cup, (s.by > 0 ? s.bottom : s.top) - 1, 0);
    if (!set || !reset || !at) return false;
    out += *set + *at + *step + *reset;
    p.row = p.col = 0;
    return true;
}

// The shift with line deletes and inserts: the lines that leave are
// deleted (the rows below them move up, the terminal's last rows too),
// then as many blank lines are inserted where the new ones come in, which
// moves the rows below the region back where they were. Moving up, the
// rows that stay are drawn between the two, where they already stand:
// the cursor is then next to the lines that come in.
bool shift_with_lines(Presenter& p, const RowShift& s, std::optional<Cell> blank,
                      const TextScreen& screen, std::string& out, size_t limit) {
    const int d = std::abs(s.by);
    const std::optional<std::string> del = times(p, p.caps.dl1, p.caps.dl, d);
    const std::optional<std::string> ins = times(p, p.caps.il1, p.caps.il, d);
    if (!del || !ins) return false;
    auto lines = [&](int row, const std::string& op, char f) {
        if (p.row != row || p.col != 1) {
            const std::string move = move_to(p, row, 1);
            if (move.empty()) return false;
            out += move;
        }
        out += op;
        // Where another terminal leaves the cursor is its own: back to column 1.
        if (!only_csi(op, f)) out += "\r";
        p.row = row;
        p.col = 1;
        return true;
    };
    // Rows that come in take the current colours, with bce.
    auto colours = [&] {
        if (blank) set_style(p, look_of(p, blank->attr), out);
    };
    if (s.by > 0) {
        if (!lines(s.top, *del, 'M')) return false;
        shift_shown(p, RowShift{s.top, kRows, d}, std::nullopt);
        draw_changes(p, screen, out, s.top, s.bottom - d, limit);
        colours();
        if (!lines(s.bottom - d + 1, *ins, 'L')) return false;
        shift_shown(p, RowShift{s.bottom - d + 1, kRows, -d}, blank);
    } else {
        colours();
        if (!lines(s.bottom - d + 1, *del, 'M')) return false;
        shift_shown(p, RowShift{s.bottom - d + 1, kRows, d}, std::nullopt);
        if (!lines(s.top, *ins, 'L')) return false;
        shift_shown(p, RowShift{s.top, kRows, -d}, blank);
    }
    return true;
}

// Shifts rows on the terminal, one way or the other (0: scroll region,
// 1: lines), with the colours rows come in with. False when the entry
// lacks what that way needs.
bool shift_terminal(Presenter& p, const RowShift& s, std::optional<Cell> blank, int way,
                    const TextScreen& screen, std::string& out, size_t limit) {
    if (p.caps.cup.empty() || (way == 0 && p.caps.csr.empty())) return false;
    if (way == 1) return shift_with_lines(p, s, blank, screen, out, limit);
    if (blank) set_style(p, look_of(p, blank->attr), out);
    if (!shift_with_region(p, s, out)) return false;
    shift_shown(p, s, blank);
    return true;
}

// Whether erasing to the end of a row leaves the cells in a style that
// shows as the cell's: with bce the current colours, without the
// terminal's own, which only an entry without colours shares.
bool erase_shows(const Presenter& p, const CellStyle& s) {
    if (p.caps.el.empty() || s.bold || s.blink || s.reverse) return false;
    return p.caps.bce || p.depth == ColorDepth::None;
}

// The cells of rows first..last (1-based) that differ from what the
// terminal shows (all of a row it shows unknown), in row order. A row
// that ends in blanks of one style, several of them to draw, has them
// erased to its end instead.
// Stops early, the frame then unfinished, once it is longer than limit.
void draw_changes(Presenter& p, const TextScreen& screen, std::string& out, int first, int last_row,
                  size_t limit) {
    for (int r = first; r <= last_row && out.size() <= limit; ++r) {
        const Cell* now = screen.row_cells(r);
        Cell* shown = shown_row(p, r);
        const bool stale = p.stale[static_cast<size_t>(r - 1)];
        if (!stale && same_row(now, shown)) continue;
        p.stale[static_cast<size_t>(r - 1)] = false;
        // Where the row's blank tail starts, and how many of its cells differ.
        int tail = kCols;
        while (tail > 0 && now[tail - 1].ch == ' ' && now[tail - 1] == now[kCols - 1]) --tail;
        int tail_changes = 0;
        for (int c = tail; c < kCols; ++c) tail_changes += stale || !(now[c] == shown[c]) ? 1 : 0;
        const CellStyle tail_style = look_of(p, now[kCols - 1].attr);
        const bool erase_tail = tail < kCols && tail_changes > static_cast<int>(p.caps.el.size()) &&
                                now[kCols - 1].ch == ' ' && erase_shows(p, tail_style);
        for (int c = 1; c <= kCols; ++c) {
            const Cell cell = now[c - 1];
            Cell& last = shown[c - 1];
            if (!stale && cell == last) continue;
            if (erase_tail && c > tail) {
                if (p.row != r || p.col != c) out += move_to(p, r, c);
                if (!p.style_known || !(tail_style == p.style)) {
                    out +=
                        sgr_change(p.style_known ? &p.style : nullptr, tail_style, p.caps, p.depth);
                    p.style = tail_style;
                    p.style_known = true;
                }
                out += p.caps.el;
                for (int k = c; k <= kCols; ++k) shown[k - 1] = now[k - 1];
                p.row = r;
                p.col = c;
                break;
            }
            last = cell;
            // The last cell would scroll a terminal that wraps at once.
            if (r == kRows && c == kCols && p.caps.auto_margins && !p.caps.eat_newline) continue;
            const CellStyle s = look_of(p, cell.attr);
            if (p.row != r || p.col != c) {
                std::string move = move_to(p, r, c);
                // The colours change anyway: the cells passed over, when they
                // have the new ones, may be written again after the change.
                if ((!p.style_known || !(s == p.style)) && p.row == r && p.col > 0 && p.col < c) {
                    std::string again;
                    bool same = true;
                    for (int k = p.col; k < c && same; ++k) {
                        same = look_of(p, shown[k - 1].attr) == s;
                        append_utf8(again, glyph_of(shown[k - 1].ch));
                    }
                    if (same && again.size() < move.size()) {
                        out += sgr_change(p.style_known ? &p.style : nullptr, s, p.caps, p.depth);
                        p.style = s;
                        p.style_known = true;
                        move = std::move(again);
                    }
                }
                out += move;
            }
            if (!p.style_known || !(s == p.style)) {
                out += sgr_change(p.style_known ? &p.style : nullptr, s, p.caps, p.depth);
                p.style = s;
                p.style_known = true;
            }
            append_utf8(out, glyph_of(cell.ch));
            p.row = r;
            p.col = c + 1;
            // After the last column the cursor waits to wrap, or has wrapped.
            if (p.col > kCols) {
                p.col = 0;
                if (!waits_at_margin(p.caps)) p.row = 0;
            }
        }
    }
}

// The text cursor at the screen's cursor, or hidden.
void place_cursor(Presenter& p, const TextScreen& screen, std::string& out) {
    const int visible = screen.cursor_visible() ? 1 : 0;
    if (visible && (p.row != screen.row() || p.col != screen.col())) {
        out += move_to(p, screen.row(), screen.col());
        p.row = screen.row();
        p.col = screen.col();
    }
    if (visible != p.cursor_visible) {
        out += visible ? p.caps.cnorm : p.caps.civis;
        p.cursor_visible = visible;
    }
}

}  // namespace

std::string presenter_frame(Presenter& p, const TextScreen& screen) {
    std::string out;
    if (!p.valid) {
        // Cleared with the terminal's own colours, then every cell drawn.
        out += p.caps.sgr0;
        p.style_known = false;
        out += p.caps.clear;
        if (!p.caps.clear.empty()) p.row = p.col = 1;
        p.stale.fill(true);
        p.valid = true;
        draw_changes(p, screen, out);
        place_cursor(p, screen, out);
        return out;
    }
    // Rows shifted, for each blank rows may come in with.
    std::vector<std::pair<std::optional<Cell>, RowShift>> shifts;
    for (const std::optional<Cell>& blank : incoming_blanks(p, screen))
        if (const std::optional<RowShift> shift = find_shift(p, screen, blank))
            shifts.emplace_back(blank, *shift);
    if (shifts.empty()) {
        draw_changes(p, screen, out);
        place_cursor(p, screen, out);
        return out;
    }
    // The frame with the rows shifted, for each shift and each way the
    // entry allows, and the one without: the shortest is sent. Each is
    // given up once longer than the shortest so far. The rows above the
    // shifted ones are drawn first: the cursor is then near the rows below
    // when the shift is done.
    const TerminalShows before = p;
    TerminalShows best = p;
    bool found = false;
    auto keep = [&](std::string& frame) {
        if (found && frame.size() >= out.size()) return;
        out = std::move(frame);
        best = p;
        found = true;
    };
    for (const auto& [blank, shift] : shifts) {
        for (int way = 0; way < 2; ++way) {
            static_cast<TerminalShows&>(p) = before;
            const size_t limit = found ? out.size() : std::string::npos;
            std::string shifted;
            draw_changes(p, screen, shifted, 1, shift.top - 1, limit);
            if (!shift_terminal(p, shift, blank, way, screen, shifted, limit)) continue;
            draw_changes(p, screen, shifted, shift.top, kRows, limit);
            if (shifted.size() > limit) continue;
            place_cursor(p, screen, shifted);
            keep(shifted);
        }
    }
    static_cast<TerminalShows&>(p) = before;
    std::string plain;
    const size_t limit = found ? out.size() : std::string::npos;
    draw_changes(p, screen, plain, 1, kRows, limit);
    if (plain.size() <= limit) {
        place_cursor(p, screen, plain);
        keep(plain);
    }
    static_cast<TerminalShows&>(p) = best;
    return out;
}

}  // namespace qv
