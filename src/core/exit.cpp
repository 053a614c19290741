#include "core/exit.h"

#include "core/policy.h"
#include "core/text.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/save.h"

namespace qv {

void save_question(EditorState& st) {
    error_beep(st);
    std::string answer = "Y";
    prompt_line(st, 1, 24, "save changed file (Y/n)? ", answer);
    if (upper_case(answer) == "N") return;
    save_changes(st);
}

void save_changes(EditorState& st) {
    FailurePolicy before = st.failure_policy;
    st.failure_policy = FailurePolicy::quiet;
    // The work copy by the name it was made under (never a look-alike).
    std::string work = st.work_file.is_open() ? st.work_file.name() : resolve_name(st.work_name);
    SaveResult r = save_changes_to(st.work_file, work, resolve_name(st.source_name));
    st.failure_policy = before;
    if (r.ok) {
        st.changed = false;
        return;
    }
    // A failed save is never hidden: say what failed and where the edits are.
    error_beep(st);
    std::string msg = " save failed: " + r.message;
    key_prompt(st, 7, 4, 14, msg.substr(0, 79), msg.size() > 79 ? msg.substr(79) : cp437("  press any key ..."),
               60);
    st.exit_message = "qv: save failed: " + r.message;
}

void exit_program(EditorState& st) {
    if (st.changed) save_question(st);
    st.screen().set_color(7, 0);
    st.screen().clear();
    st.work_file.close();
    throw ProgramExit{0};
}

}  // namespace qv
