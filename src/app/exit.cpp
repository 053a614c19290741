#include "app/exit.h"

#include "app/work_session.h"
#include "core/policy.h"
#include "core/text.h"
#include "input/prompt.h"
#include "platform/save.h"

namespace qv {
namespace {

// Shows why a save did not happen and keeps it for the terminal after the
// end, with the way to get the edits back. Always false.
bool not_saved(EditorState& st, const std::string& why) {
    error_message(st, " " + why, 60);
    std::string line = "qv: " + why;
    if (st.work_log.record.state == WorkState::unsaved && !st.work_log.work_name.empty()) {
        line += "\nqv: " + recovery_hint(st.work_log.work_name);
    }
    add_exit_message(st, line);
    return false;
}

// A work copy whose length is not the file's was truncated or extended from
// outside: it never replaces the source.
bool damaged(EditorState& st, const std::string& work) {
    if (!st.work_file.is_open()) return false;
    const int64_t len = st.work_file.length();
    if (!st.work_damaged && len == st.file_len) return false;
    st.work_damaged = true;
    not_saved(st, "save refused: " + work + " was changed from outside (" +
                              std::to_string(len) + " bytes, not " +
                              std::to_string(st.file_len) + "); " + st.source_name +
                              " is unchanged, what is left of your edits is in " + work);
    return true;
}

}  // namespace

bool save_question(EditorState& st) {
    error_beep(st);
    std::string answer = "Y";
    prompt_line(st, 1, 24, "save changed file (Y/n)? ", answer);
    if (upper_case(answer) == "N") {
        edits_declined(st);
        return true;
    }
    return save_changes(st);
}

bool save_changes(EditorState& st) {
    // The work copy by the name it was made under (never a look-alike).
    std::string work = st.work_file.is_open() ? st.work_file.name() : st.work_path;
    const std::string& source = st.source_path;
    if (damaged(st, work)) return false;
    if (!source_may_be_replaced(st)) {
        return not_saved(st, st.source_name + " changed on disk and was not replaced; your edits are in " +
                                 work);
    }
    FailurePolicy before = st.failure_policy;
    st.failure_policy = FailurePolicy::quiet;
    TextScreen& scr = st.screen();
    SaveResult r = save_changes_to(
        st.work_file, work, source,
        [&](int64_t done, int64_t total) {
            scr.set_color(7, 0);
            scr.locate(25, 1);
            scr.print(" saving ... " + std::to_string(total > 0 ? done * 100 / total : 100) + "%  ");
            st.console->present_throttled();
        },
        st.file_len);
    st.failure_policy = before;
    if (r.ok || r.edits_at == source) {
        st.changed = false;
        edits_saved(st);
    }
    if (r.ok && r.warning.empty()) return true;
    if (!r.ok) return not_saved(st, r.message);
    // Saved, but the user must hear what was not done (no backup, and why),
    // here and after the end.
    error_message(st, " " + r.message, 60);
    add_exit_message(st, "qv: " + r.message);
    return true;
}

void exit_program(EditorState& st) {
    // A failed save was shown and goes to the terminal again after the end;
    // the edits stay in the work copy.
    if (st.changed) save_question(st);
    st.screen().set_color(7, 0);
    st.screen().clear();
    leave_work_copy(st);
    throw ProgramExit{0};
}

}  // namespace qv
