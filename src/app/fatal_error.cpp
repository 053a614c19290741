#include "app/fatal_error.h"

#include "chooser/screens.h"
#include "core/failure.h"
#include "platform/text_screen.h"

namespace qv {

void fatal_error_screen(EditorState& st, int code) {
    end_screen(st, failure_text(code));
    // Note A at 220 Hz, then an octave lower; quarter notes at tempo 120,
    // seven eighths sounding.
    for (double hz : {220.0, 110.0}) {
        st.console->tone(hz, 500.0 * 7 / 8);
        st.console->rest(500.0 / 8);
    }
    if (st.console->key_waiting()) {
        auto k = st.console->wait_key(0);
        if (k && k->len == 1 && (k->code == 3 || k->code == 27)) {
            st.screen().set_color(7, 0);
            st.screen().clear();
            throw ProgramExit{1};
        }
    }
    throw ProgramRestart{};
}

}  // namespace qv
