#include "workfile/work_edits.h"

#include <algorithm>

#include "core/text.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/files.h"

namespace qv {
namespace {

// How soon after edits stop the copy and the journal are synced, and how
// long edits that never stop may go unsynced (seconds).
constexpr double kSyncAfterEdits = 2.0;
constexpr double kSyncAtLatest = 5.0;

}  // namespace

void check_work_copy(EditorState& st) {
    CopyCheck c = check_copy(*st.work_log, *st.work_file);
    if (!c.at_name) put_work_copy_back(st);
    if (c.touched) st.work_log->touched = true;
    if (!st.work_damaged && c.length == st.file_len) return;
    st.work_damaged = true;
    throw Failure(code::past_end, st.work_file->name() + " was changed from outside (" +
                                      std::to_string(c.length) + " bytes, not " +
                                      std::to_string(st.file_len) + ")");
}

void sync_soon(EditorState& st) {
    if (st.work_log->work_name.empty() || !st.work_log->unsynced) return;
    const double now = st.console->clock_seconds();
    if (st.unsynced_since < 0) st.unsynced_since = now;
    st.console->set_idle_task(
        [&st] {
            sync_work_files(*st.work_log, *st.work_file);
            st.unsynced_since = -1;
        },
        std::min(now + kSyncAfterEdits, st.unsynced_since + kSyncAtLatest));
}

void write_work_runs(EditorState& st, std::span<const ByteRun> runs, size_t& written) {
    written = 0;
    const bool was_unsaved = st.work_log->record.state == WorkState::unsaved;
    // From the first edit on, a fatal signal says where the edits are; a
    // failure after some bytes went still leaves them to sync.
    auto note = [&] {
        if (!was_unsaved && st.work_log->record.state == WorkState::unsaved) {
            st.console->set_signal_note(signal_note(st.source_path, st.work_log->work_name));
        }
        sync_soon(st);
    };
    try {
        check_work_copy(st);
        write_runs(*st.work_log, *st.work_file, runs, written);
    } catch (const Failure&) {
        note();
        throw;
    }
    note();
}

bool put_work_copy_back(EditorState& st) {
    const std::string was = st.work_log->work_name;
    try {
        const std::string at = restore_work_copy(*st.work_log, *st.work_file);
        st.work_path = at;
        st.work_name = upper_case(at);
        if (st.work_log->record.state != WorkState::clean)
            st.console->set_signal_note(signal_note(st.source_path, at));
        const std::string how =
            at == was ? " was removed from outside" : " was replaced from outside";
        error_message(st, " " + was + how + ": the work copy is back in " + at, 8);
        // Also after the end: the edits may be under a name the user did not choose.
        add_exit_message(st, "qv: " + stderr_path(was) + how +
                                 " while qv ran; the work copy was put back in " + stderr_path(at));
        return true;
    } catch (const Failure& f) {
        error_message(st,
                      " " + was + " was removed or replaced from outside and cannot be put back (" +
                          f.what() + "): save now (F3) to keep your edits",
                      8);
        return false;
    }
}

}  // namespace qv
