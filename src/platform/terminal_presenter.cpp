// Text screen to terminal bytes: the frame writer. Colours are sent as
// ECMA-48 SGR sequences (30-37 and 90-97 for the foreground, 40-47 for the
// background), cursor movements with the terminfo entry's own strings.
#include "platform/terminal_presenter.h"

#include <ncursesw/curses.h>

#include <optional>

#include "platform/cp437.h"

namespace qv {

namespace {

constexpr int kCols = TextScreen::kCols;

// A capability with one or two parameters; nothing when it is absent.
std::optional<std::string> with_params(const std::string& cap, int a) {
    if (cap.empty()) return std::nullopt;
    const char* s = tiparm(cap.c_str(), a);
    if (!s) return std::nullopt;
    return std::string(s);
}

std::optional<std::string> with_params(const std::string& cap, int a, int b) {
    if (cap.empty()) return std::nullopt;
    const char* s = tiparm(cap.c_str(), a, b);
    if (!s) return std::nullopt;
    return std::string(s);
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
                    same = style_of(cell.attr, p.depth) == p.style;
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

std::string sgr_change(const CellStyle* from, const CellStyle& to, ColorDepth depth) {
    // Bold, blink and reverse can only be switched off all together (0).
    const bool reset = !from || (from->bold && !to.bold) || (from->blink && !to.blink) ||
                       (from->reverse && !to.reverse);
    std::string params;
    auto add = [&](int n) {
        if (!params.empty()) params += ';';
        params += std::to_string(n);
    };
    if (reset) add(0);
    if (to.bold && (reset || !from->bold)) add(1);
    if (to.blink && (reset || !from->blink)) add(5);
    if (to.reverse && (reset || !from->reverse)) add(7);
    if (depth != ColorDepth::None) {
        // Light grey on black is shown in the terminal's own colours (as
        // a terminal's default text looks); every other pair as itself.
        auto is_default = [](const CellStyle& s) { return s.fg == 7 && s.bg == 0; };
        const bool was_default = reset || is_default(*from);
        if (is_default(to)) {
            if (!was_default) add(39), add(49);
        } else {
            if (was_default || from->fg != to.fg) add(to.fg < 8 ? 30 + to.fg : 90 + to.fg - 8);
            if (was_default || from->bg != to.bg) add(40 + to.bg);
        }
    }
    return params.empty() ? "" : "\x1b[" + params + "m";
}

std::string terminfo_string(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    std::string out = s;
    for (size_t at = 0; (at = out.find("$<", at)) != std::string::npos;) {
        size_t end = out.find('>', at);
        if (end == std::string::npos) break;
        if (out.find_first_not_of("0123456789.*/", at + 2) != end) {
            at += 2;
            continue;
        }
        out.erase(at, end + 1 - at);
    }
    return out;
}

TermCaps caps_of_terminal() {
    auto str = terminfo_string;
    TermCaps c;
    c.cup = str("cup");
    c.cuf = str("cuf");
    c.cub = str("cub");
    c.cud = str("cud");
    c.cuu = str("cuu");
    c.hpa = str("hpa");
    c.clear = str("clear");
    c.home = str("home");
    c.civis = str("civis");
    c.cnorm = str("cnorm");
    c.auto_margins = tigetflag("am") > 0;
    c.eat_newline = tigetflag("xenl") > 0;
    return c;
}

void presenter_init(Presenter& p) {
    presenter_invalidate(p);
    p.caps = caps_of_terminal();
    const int colors = has_colors() ? tigetnum("colors") : 0;
    p.depth = colors >= 16  ? ColorDepth::Sixteen
              : colors >= 8 ? ColorDepth::Eight
                            : ColorDepth::None;
}

std::string presenter_frame(Presenter& p, const TextScreen& screen) {
    std::string out;
    const bool full = !p.valid;
    if (full) {
        // Cleared with the terminal's own colours, then every cell drawn.
        out += "\x1b[0m";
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
            const CellStyle s = style_of(cell.attr, p.depth);
            if (!p.style_known || !(s == p.style)) {
                out += sgr_change(p.style_known ? &p.style : nullptr, s, p.depth);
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
