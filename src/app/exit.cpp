#include "app/exit.h"

#include "core/policy.h"
#include "core/text.h"
#include "input/prompt.h"
#include "platform/save.h"

namespace qv {

bool save_question(EditorState& st) {
    error_beep(st);
    std::string answer = "Y";
    prompt_line(st, 1, 24, "save changed file (Y/n)? ", answer);
    if (upper_case(answer) == "N") return true;
    return save_changes(st);
}

bool save_changes(EditorState& st) {
    FailurePolicy before = st.failure_policy;
    st.failure_policy = FailurePolicy::quiet;
    // The work copy by the name it was made under (never a look-alike).
    std::string work = st.work_file.is_open() ? st.work_file.name() : st.work_path;
    const std::string& source = st.source_path;
    TextScreen& scr = st.screen();
    SaveResult r = save_changes_to(st.work_file, work, source, [&](int64_t done, int64_t total) {
        scr.set_color(7, 0);
        scr.locate(25, 1);
        scr.print(" saving ... " + std::to_string(total > 0 ? done * 100 / total : 100) + "%  ");
        st.console->present_throttled();
    });
    st.failure_policy = before;
    if (r.ok || r.edits_at == source) st.changed = false;
    if (r.ok && r.warning.empty()) return true;
    // A failed save is never hidden: say what failed and where the edits are.
    error_message(st, " " + r.message, 60);
    if (r.ok) return true;
    st.exit_message = "qv: " + r.message;
    return false;
}

void exit_program(EditorState& st) {
    // A failed save was shown and goes to the terminal again after the end;
    // the edits stay in the work copy.
    if (st.changed) save_question(st);
    st.screen().set_color(7, 0);
    st.screen().clear();
    st.work_file.close();
    throw ProgramExit{0};
}

}  // namespace qv
