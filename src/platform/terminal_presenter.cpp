// Text screen to terminal bytes: the frame writer. Cursor movements,
// attributes and colours are the terminfo entry's own strings; what the
// entry lacks is not sent.
#include "platform/terminal_presenter.h"

#include <ncursesw/curses.h>

#include <optional>

#include "platform/cp437.h"
#include "platform/terminfo.h"

namespace qv {

namespace {

constexpr int kCols = TextScreen::kCols;

// A capability with one or two parameters; nothing when it is absent.
std::optional<std::string> with_params(const std::string& cap, int a) {
    return expand(cap, a);
}

std::optional<std::string> with_params(const std::string& cap, int a, int b) {
    return expand(cap, a, b);
}

void keep_shorter(std::optional<std::string>& best, const std::optional<std::string>& other) {
    if (other && (!best || other->size() < best->size())) best = other;
}

// The shortest way to move the terminal's cursor to (r, c), given what the
// presenter knows; the cells it passes over on the same row are unchanged
// (they hold what the screen holds), so writing them again is one way.
std::string move_to(const Presenter& p, int r, int c) {
    std::optional<std::string> best = with_params(p.caps.cup, r - 1, c - 1);
    if (p.row > 0 && p.col > 0) {
        std::optional<std::string> vertical;
        const int dr = r - p.row;
        if (dr == 0)
            vertical = "";
        else
            vertical = dr > 0 ? with_params(p.caps.cud, dr) : with_params(p.caps.cuu, -dr);
        std::optional<std::string> across;
        const int dc = c - p.col;
        if (dc == 0) across = "";
        if (dc > 0) {
            keep_shorter(across, with_params(p.caps.cuf, dc));
            // Writing the cells passed over again, when they share the current style.
            if (dr == 0 && p.style_known) {
                std::string again;
                bool same = true;
                for (int k = p.col; k < c && same; ++k) {
                    const Cell& cell = p.last[static_cast<size_t>((r - 1) * kCols + (k - 1))];
                    same = shown_style(style_of(cell.attr, p.depth), p.caps) == p.style;
                    append_utf8(again, glyph_of(cell.ch));
                }
                if (same) keep_shorter(across, again);
            }
        }
        if (dc < 0) keep_shorter(across, with_params(p.caps.cub, -dc));
        if (dc != 0) {
            std::optional<std::string> from_start =
                c == 1 ? std::optional<std::string>("") : with_params(p.caps.cuf, c - 1);
            if (from_start) keep_shorter(across, "\r" + *from_start);
            keep_shorter(across, with_params(p.caps.hpa, c - 1));
        }
        if (vertical && across) keep_shorter(best, *vertical + *across);
        // Down a few rows to the start of a row: carriage return, then line
        // feeds (which land in column 1 whether or not the terminal adds a
        // carriage return to them); never from the last row, where a line
        // feed would scroll.
        if (dr > 0 && dr <= 4) {
            std::optional<std::string> from_start =
                c == 1 ? std::optional<std::string>("") : with_params(p.caps.cuf, c - 1);
            if (from_start)
                keep_shorter(best, "\r" + std::string(static_cast<size_t>(dr), '\n') + *from_start);
        }
    }
    if (r == 1 && c == 1 && !p.caps.home.empty()) keep_shorter(best, p.caps.home);
    return best.value_or("");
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
    c.hpa = one("hpa");
    c.clear = str("clear");
    c.home = str("home");
    c.civis = str("civis");
    c.cnorm = str("cnorm");
    c.auto_margins = tigetflag("am") > 0;
    c.eat_newline = tigetflag("xenl") > 0;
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
    p.depth = depth_of(p.caps);
}

std::string presenter_frame(Presenter& p, const TextScreen& screen) {
    std::string out;
    const bool full = !p.valid;
    if (full) {
        // Cleared with the terminal's own colours, then every cell drawn.
        out += p.caps.sgr0;
        p.style_known = false;
        out += p.caps.clear;
        if (!p.caps.clear.empty()) p.row = p.col = 1;
    }
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
            const Cell cell = screen.cell(r, c);
            Cell& last = p.last[static_cast<size_t>((r - 1) * kCols + (c - 1))];
            if (!full && cell == last) continue;
            last = cell;
            // The last cell would scroll a terminal that wraps at once.
            if (r == TextScreen::kRows && c == kCols && p.caps.auto_margins && !p.caps.eat_newline)
                continue;
            if (p.row != r || p.col != c) out += move_to(p, r, c);
            const CellStyle s = shown_style(style_of(cell.attr, p.depth), p.caps);
            if (!p.style_known || !(s == p.style)) {
                out += sgr_change(p.style_known ? &p.style : nullptr, s, p.caps, p.depth);
                p.style = s;
                p.style_known = true;
            }
            append_utf8(out, glyph_of(cell.ch));
            p.row = r;
            p.col = c + 1;
            // After the last column the cursor waits to wrap, or has wrapped.
            if (p.col > kCols) p.row = p.col = 0;
        }
    }
    p.valid = true;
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
    return out;
}

}  // namespace qv
