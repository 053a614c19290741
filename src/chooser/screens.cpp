/*
 * Draws pop-up frames and plays short cues around saving and restoring the screen. The caller
 * holds the snapshot between the two calls; nothing is kept here.
 */
#include "chooser/screens.h"

#include <array>
#include <string>

#include "core/text.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

constexpr double kTickMs = 1000.0 / 18.2;

struct Cue {
    const char* name;
    // A list of six tones needs no 0, as the array's end stops it.
    std::array<int, 6> hz;  // 0 ends the list
};

constexpr std::array<Cue, 2> kCues = {{
    {"FWEEP", {500, 700, 900, 1100, 1300, 1500}},
    {"FWOP", {1500, 1100, 700, 300, 0, 0}},
}};

}  // namespace

// An unknown name plays nothing. Each tone lasts a tenth of a tick, about 5.5 ms, so "FWEEP" holds
// the caller up for some 33 ms.
void sound_cue(EditorState& st, std::string_view name) {
    std::string key = upper_case(name);
    for (const Cue& c : kCues) {
        if (key != c.name) continue;
        for (int hz : c.hz) {
            if (hz == 0) break;
            st.console->tone(hz, 0.1 * kTickMs);
        }
    }
}

Snapshot screen_save(EditorState& st) {
    sound_cue(st, "FWEEP");
    return st.screen().snapshot();
}

void screen_restore(EditorState& st, const Snapshot& snap) {
    sound_cue(st, "FWOP");
    st.screen().restore(snap);
}

void draw_frame(EditorState& st, int top, int left, int bottom, int right) {
    TextScreen& scr = st.screen();
    int w = right - left - 1;
    std::string inner(static_cast<size_t>(w > 0 ? w : 0), '\xCD');
    scr.locate({top, left});
    scr.print("\xD5" + inner + "\xB8");
    scr.newline();
    scr.locate({bottom, left});
    scr.print("\xD4" + inner + "\xBE");
    scr.newline();
    for (int r = top + 1; r <= bottom - 1; ++r) {
        scr.locate({r, left});
        scr.print("\xB3" + std::string(inner.size(), ' ') + "\xB3");
        scr.newline();
    }
}

void end_screen(EditorState& st, std::string_view text) {
    draw_frame(st, 14, 20, 16, 60);
    // Centres on column 40: 10 characters start at column 35. Up to 39 fit between the sides;
    // longer text overwrites the frame.
    st.screen().locate({15, 40 - static_cast<int>(text.size() / 2)});
    st.screen().print(text);
}

}  // namespace qv
