#include "app/exit.h"

#include "core/failure.h"
#include "core/text.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text_screen.h"
#include "workfile/recovery.h"
#include "workfile/save.h"
#include "workfile/work_edits.h"
#include "workfile/work_session.h"

namespace qv {
namespace {

// What the next write open in the work copy's directory will do with edits
// that stay there: the way to get them back, or, where that open can only
// keep the copy as it is, that.
std::string next_open_hint(EditorState& st) {
    const std::string& work = st.work_log->work_name;
    if (base_of(work) != kWorkCopyName) return recovery_hint(work);
    FileStamp now;
    bool source_there = true;
    try {
        source_there = stamp_of_path(st.source_path, now);
    } catch (const Failure&) {
    }
    if (!st.work_damaged && source_there) return recovery_hint(work);
    const std::string why = st.work_damaged ? stderr_path(work) + " no longer has the file's length"
                                            : stderr_path(st.source_path) + " is gone";
    return why + ", so the next write open in " + stderr_path(dir_of(work)) +
           " offers only to keep it as it is or to discard it: copy it elsewhere to keep its bytes";
}

// Shows why a save did not happen (`why`, screen text) and keeps it for the
// terminal after the end (`line`, with real paths), with what the next
// write open will do with the edits. Always false.
bool not_saved(EditorState& st, const std::string& why, const std::string& line) {
    error_message(st, " " + why, 60);
    std::string text = "qv: " + line;
    if (edits_unsaved(st)) text += "\nqv: " + next_open_hint(st);
    add_exit_message(st, text);
    return false;
}

// A work copy whose length is not the file's was truncated or extended from
// outside: it never replaces the source.
bool damaged(EditorState& st, const std::string& work) {
    if (!st.work_file->is_open()) return false;
    const int64_t len = st.work_file->length();
    if (!st.work_damaged && len == st.file_len) return false;
    st.work_damaged = true;
    const std::string sizes = " was changed from outside (" + std::to_string(len) + " bytes, not " +
                              std::to_string(st.file_len) + "); ";
    not_saved(st,
              "save refused: " + work + sizes + st.source_name +
                  " is unchanged, what is left of your edits is in " + work,
              "save refused: " + stderr_path(work) + sizes + stderr_path(st.source_path) +
                  " is unchanged, what is left of your edits is in " + stderr_path(work));
    return true;
}

// A work copy whose change time moved since qv last wrote it was written
// from outside, at its length: saved only when the user says so (no answer
// is no).
bool outside_change_accepted(EditorState& st, const std::string& work) {
    const CopyCheck c = check_copy(*st.work_log, *st.work_file);
    if (c.touched) st.work_log->touched = true;
    if (!st.work_log->touched) return true;
    error_beep(st);
    int k = key_prompt(st, 7, 0, 14, " " + work + " was changed from outside since your last edit",
                       cp437(" y≡save it as it is now   n≡do not save it (it stays as it is)"), 30);
    if (upper_char(static_cast<uint8_t>(k)) == 'Y') {
        // Taken as it is now: asked once, not again after a failed save.
        st.work_log->touched = false;
        note_own_write(*st.work_log, *st.work_file);
        return true;
    }
    not_saved(st,
              work + " was changed from outside and was not saved; " + st.source_name +
                  " is unchanged, " + work + " holds your edits and that change",
              stderr_path(work) + " was changed from outside and was not saved; " +
                  stderr_path(st.source_path) + " is unchanged, " + stderr_path(work) +
                  " holds your edits and that change");
    return false;
}

}  // namespace

bool save_question(EditorState& st) {
    error_beep(st);
    std::string answer = "Y";
    prompt_line(st, {24, 1}, "save changed file (Y/n)? ", answer);
    if (upper_case(answer) == "N") {
        edits_declined(st);
        return true;
    }
    return save_changes(st);
}

bool save_changes(EditorState& st) {
    const bool logged = st.work_file->is_open() && !st.work_log->work_name.empty();
    // A work copy removed or replaced from outside is put back first.
    if (logged && !check_copy(*st.work_log, *st.work_file).at_name) put_work_copy_back(st);
    // The work copy by the name it was made under (never a look-alike).
    std::string work = st.work_file->is_open() ? st.work_file->name() : st.work_path;
    const std::string& source = st.source_path;
    if (damaged(st, work)) return false;
    if (logged && !outside_change_accepted(st, work)) return false;
    SaveTarget target;
    if (!source_may_be_replaced(st, target)) {
        const bool gone = !target.exists;
        const std::string what = gone ? " no longer exists and was not made again"
                                      : " changed on disk and was not replaced";
        return not_saved(st, st.source_name + what + "; your edits are in " + work,
                         stderr_path(source) + what + "; your edits are in " + stderr_path(work));
    }
    FailurePolicy before = st.failure_policy;
    st.failure_policy = FailurePolicy::quiet;
    TextScreen& scr = st.screen();
    SaveResult r = save_changes_to(
        *st.work_file, work, source,
        [&](int64_t done, int64_t total) {
            scr.set_color(7, 0);
            scr.locate({25, 1});
            scr.print(" saving ... " + std::to_string(total > 0 ? done * 100 / total : 100) +
                      "%  ");
            st.console->present_throttled();
        },
        st.file_len, logged ? &target : nullptr,
        [&](const std::string& to) {
            // Before the edits go in: a kill from here on leaves a record
            // that lets the next write open tell a finished save.
            if (logged) set_work_state(*st.work_log, WorkState::publishing, to);
        });
    st.failure_policy = before;
    if (r.ok || r.edits_at == source) {
        st.changed = false;
        edits_saved(st);
    } else if (logged) {
        // Nothing was replaced: the copy holds unsaved edits as before. The
        // save itself changed its mode, so its change time is qv's own.
        note_own_write(*st.work_log, *st.work_file);
        try {
            set_work_state(*st.work_log, WorkState::unsaved);
        } catch (const Failure&) {
            // Left "publishing": the next write open compares and offers them.
        }
    }
    if (r.ok && r.warning.empty()) return true;
    if (!r.ok) return not_saved(st, r.message, r.message);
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
