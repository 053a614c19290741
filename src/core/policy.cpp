/*
 * Turns a failure into the outcome the policy in force calls for: ignored, a prompt abort passed
 * on, or the end of the program. The fatal screen leaves only by throwing: a restart, or an exit
 * when a key of code 3 or 27 is already waiting.
 */
#include "core/policy.h"

#include <string>

#include "files/screens.h"

namespace qv {

void handle_failure(EditorState& st, const Failure& f) {
    switch (st.failure_policy) {
        case FailurePolicy::quiet:
            return;
        case FailurePolicy::main_loop:
            if (dynamic_cast<const PromptAborted*>(&f)) throw PromptAborted();
            return;
        case FailurePolicy::chooser:
            // Does not return, so control cannot run on into the cases below.
            fatal_error_screen(st, f.code);
        case FailurePolicy::none:
        case FailurePolicy::startup: {
            TextScreen& scr = st.screen();
            scr.print("error " + std::to_string(f.code));
            st.exit_message = "error " + std::to_string(f.code);
            std::string detail = f.what();
            // Failure's default text and the prompt abort's add nothing to the code, so they are
            // left out.
            if (detail.rfind("failure ", 0) != 0 && detail != "prompt aborted") {
                st.exit_message += " (" + detail + ")";
            }
            throw ProgramExit{1};
        }
    }
}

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
