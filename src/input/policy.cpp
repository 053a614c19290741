/*
 * Decides what a failed step leads to: a plain return lets the caller go on, a throw unwinds to
 * whoever handles that exception. Text for after the program's end gathers in st.exit_message.
 */
#include "input/policy.h"

#include <string>

#include "core/failure.h"
#include "platform/text_screen.h"

namespace qv {

void add_exit_message(EditorState& st, const std::string& line) {
    if (!st.exit_message.empty()) st.exit_message += "\n";
    st.exit_message += line;
}

void handle_failure(EditorState& st, const Failure& f) {
    switch (st.failure_policy) {
        case FailurePolicy::quiet:
            return;
        case FailurePolicy::main_loop:
            if (dynamic_cast<const PromptAborted*>(&f)) throw PromptAborted();
            return;
        case FailurePolicy::chooser:
            // The program's top shows the fatal error screen for it.
            throw FatalFailure{f.code};
        case FailurePolicy::none:
        case FailurePolicy::startup: {
            TextScreen& scr = st.screen();
            scr.print("error " + std::to_string(f.code));
            // Replaces lines gathered by add_exit_message instead of adding to them.
            st.exit_message = "error " + std::to_string(f.code);
            std::string detail = f.what();
            // The detail is added only when it says more than the code or a bare abort.
            if (detail.rfind("failure ", 0) != 0 && detail != "prompt aborted") {
                st.exit_message += " (" + detail + ")";
            }
            throw ProgramExit{1};
        }
    }
}

}  // namespace qv
