#include "chooser/chooser.h"

#include <algorithm>

#include "chooser/names.h"
#include "chooser/screens.h"
#include "core/failure.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr double kTickMs = 1000.0 / 18.2;

// The tones at the ends of the list: the top (1500 Hz) and the bottom (500 Hz).
void end_tone(EditorState& st, double hz) {
    st.console->tone(hz, 0.1 * kTickMs);
}

// The walking position: `off` names scrolled out above, `sel` the
// highlighted line (1-based).
struct Walk {
    int off = 0;
    int sel = 1;
};

// Moves for a key, as the chooser's keys say.
void move_for_key(Walk& p, const Key& k, int v) {
    if (k.len != 2) return;
    switch (k.code) {
        case scan::Up:
            --p.sel;
            break;
        case scan::Down:
            ++p.sel;
            break;
        case scan::Home:
            p.sel = 1;
            break;
        case scan::End:
            p.sel = v;
            break;
        case scan::PgUp:
            if (p.sel == 1)
                p.off -= v - 1;
            else
                p.sel = 1;
            break;
        case scan::PgDn:
            if (p.sel == v)
                p.off += v - 1;
            else
                p.sel = v;
            break;
        default:
            break;
    }
}

// Keeps the window inside the list, sounding the tone at either end.
void keep_inside(EditorState& st, Walk& p, int n, int v) {
    if (p.sel < 1) {
        p.sel = 1;
        --p.off;
    }
    if (p.off < 0) {
        p.off = 0;
        p.sel = 1;
        end_tone(st, 1500);
    }
    if (p.sel > v) {
        p.sel = v;
        ++p.off;
    }
    if (p.off > n - v) {
        p.off = n - v;
        p.sel = v;
        end_tone(st, 500);
    }
}

void draw_lines(TextScreen& scr, const ChooserWindow& g, const std::vector<std::string>& shown,
                const Walk& p) {
    for (int r = g.top + 1; r <= g.bottom - 1; ++r) {
        if (r == g.top + p.sel)
            scr.set_color(7, 0);
        else
            scr.set_color(0, 7);
        const std::string& name = shown[static_cast<size_t>(r - g.top + p.off - 1)];
        std::string line = " " + name;
        line.resize(static_cast<size_t>(g.line_width), ' ');
        scr.locate({r, g.left + 1});
        scr.print(line);
    }
}

}  // namespace

ChooserWindow chooser_window(int n, int w) {
    ChooserWindow g;
    g.name_width = std::min(w, kChooserMaxWidth);
    g.left = 38 - g.name_width / 2;
    g.right = g.name_width / 2 + 43;
    // One name still gets its line; from two names on the window shows one
    // line fewer than there are names, at most rows 6 to 22.
    g.bottom = std::min(n == 1 ? g.top + 2 : n + 5, 23);
    g.lines = g.bottom - g.top - 1;
    g.line_width = g.name_width + 3;
    return g;
}

std::string file_chooser(EditorState& st, const std::vector<std::string>& names) {
    TextScreen& scr = st.screen();
    const Snapshot snap = screen_save(st);
    const bool cursor_was = scr.cursor_visible();
    std::vector<std::string> shown;
    shown.reserve(names.size());
    int w = 0;
    for (const std::string& n : names) {
        shown.push_back(screen_name(n));
        w = std::max(w, static_cast<int>(shown.back().size()));
    }
    const int n = static_cast<int>(names.size());
    const ChooserWindow g = chooser_window(n, w);
    for (std::string& s : shown) s = cut_to_width(s, static_cast<size_t>(g.name_width));
    scr.set_color(0, 7);
    draw_frame(st, g.top, g.left, g.bottom, g.right);
    scr.set_cursor_visible(false);
    auto leave = [&] {
        screen_restore(st, snap);
        scr.set_cursor_visible(cursor_was);
    };
    Walk p;
    for (;;) {
        draw_lines(scr, g, shown, p);
        const Key k = *st.console->wait_key(-1);
        if (k == plain_key(27)) {
            leave();
            return "";
        }
        if (k == ext_key(scan::F3)) {
            leave();
            scr.set_color(7, 0);
            scr.clear();
            throw ProgramExit{0};
        }
        if (k == plain_key(13)) {
            leave();
            return n > 0 ? names[static_cast<size_t>(p.sel + p.off - 1)] : "";
        }
        if (n == 0) continue;
        move_for_key(p, k, g.lines);
        keep_inside(st, p, n, g.lines);
    }
}

}  // namespace qv
