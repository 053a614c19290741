// The work copy's life around the open sequence, the save and the end. The
// record beside the copy follows what the copy holds: "clean" when it is
// made, "unsaved" before the first edit reaches it (editing/edit.cpp),
// gone once a save put the edits in the source, "declined" after "N".
#include "workfile/work_session.h"

#include "core/text.h"
#include "input/policy.h"
#include "input/prompt.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "workfile/recovery.h"

namespace qv {
namespace {

enum class LeftAnswer { recover, discard, cancel };

// Screen cells cut to at most width, the middle left out ("...") so that
// both the start of a path and its file name stay.
std::string fit_middle(const std::string& cells, size_t width) {
    if (cells.size() <= width) return cells;
    const size_t keep = width > 3 ? width - 3 : 0;
    const size_t head = keep / 3;
    return cells.substr(0, head) + "..." + cells.substr(cells.size() - (keep - head));
}

// A path (UTF-8 bytes as the file system holds them) as screen cells of at
// most width columns.
std::string shown_path(const std::string& path, size_t width) {
    return fit_middle(screen_name(path), width);
}

// A local time of day for the question: "2026-12-22 14:30".
std::string when_text(int64_t t) {
    const std::string text = local_time_text(t, "%Y-%m-%d %H:%M");
    return text.empty() ? "?" : text;
}

// Asks what becomes of the unsaved edits left in the work copy, naming the
// file they are edits of by its real path. A copy that cannot be recovered
// (its source is gone, or its length is not the source's) can only be kept
// as it is or discarded.
LeftAnswer ask_about_left_copy(EditorState& st, const LeftCopy& left, bool recoverable) {
    const std::string head = " " + std::string(kWorkCopyName) + ": unsaved edits of ";
    const std::string tail = ", " + when_text(left.modified_at);
    const size_t width = 79 - head.size() - tail.size();
    std::string row24 = head + shown_path(left.source_shown, width) + tail;
    std::string row25;
    if (recoverable) {
        row25 = cp437(" r≡recover them   d≡discard them   c≡cancel");
        if (left.source_changed) row25 += "   (the file has changed since)";
    } else {
        row25 = cp437(" r≡keep qv1.tmp as it is   d≡discard the edits   c≡cancel");
        row25 += left.source_exists ? "   (qv1.tmp damaged)" : "   (the file is gone)";
    }
    for (;;) {
        int k = key_prompt(st, 7, 0, 14, row24, row25, 30);
        int u = upper_char(static_cast<uint8_t>(k));
        if (u == 'R' || (!recoverable && u == 'K')) return LeftAnswer::recover;
        if (u == 'D') return LeftAnswer::discard;
        // No key in 30 seconds, an extended key, C or ESC: nothing changes.
        if (u == 'C' || k == 0 || k == 27) return LeftAnswer::cancel;
        error_beep(st);
    }
}

// Takes up the copy an earlier session left: its source becomes the open
// file, its journal the journal of this session.
void take_up(EditorState& st, LeftCopy& left) {
    *st.work_file = std::move(left.file);
    st.source_name = left.record.source_name;
    st.source_path = left.record.source_path;
    resume_log(*st.work_log, kWorkCopyName, left.record, *st.work_file);
    WorkRecord on_disk;
    if (read_record(kWorkCopyName, on_disk) && on_disk.state != st.work_log->record.state) {
        try {
            // A save that was cut short: its copy holds unsaved edits again.
            write_record(kWorkCopyName, st.work_log->record);
        } catch (const Failure&) {
        }
    }
    st.console->set_signal_note(signal_note(st.source_path, kWorkCopyName));
}

}  // namespace

LeftCopyChoice take_up_left_copy(EditorState& st) {
    st.work_damaged = false;
    remove_stale_temporaries(kWorkCopyName);
    LeftCopy left = find_left_copy(kWorkCopyName);
    switch (left.kind) {
        case LeftCopy::Kind::none:
        case LeftCopy::Kind::saved:  // the save had put the edits in place
            return LeftCopyChoice::none;
        case LeftCopy::Kind::refused:
            // Someone else's edits, maybe: neither opened nor replaced.
            error_message(st, " " + screen_name(left.why) + ": no write open here", 8);
            return LeftCopyChoice::cancelled;
        case LeftCopy::Kind::aside:
            error_message(st,
                          std::string(" ") + kWorkCopyName + " " + left.why + ": kept as " +
                              screen_name(left.aside_name) + ", in case it holds edits",
                          8);
            add_exit_message(st, "qv: " + stderr_path(kWorkCopyName) + " " + left.why +
                                     "; it is kept as " + stderr_path(left.aside_name));
            return LeftCopyChoice::none;
        case LeftCopy::Kind::unsaved:
            break;
    }
    const bool intact = left.length == left.record.source.size;
    const bool recoverable = intact && left.source_exists;
    switch (ask_about_left_copy(st, left, recoverable)) {
        case LeftAnswer::cancel:
            return LeftCopyChoice::cancelled;
        case LeftAnswer::recover:
            if (!recoverable) {
                key_prompt(st, 7, 0, 14,
                           " qv1.tmp is kept as it is: copy it elsewhere to keep its bytes",
                           "  press any key ...", 8);
                return LeftCopyChoice::cancelled;
            }
            take_up(st, left);
            return LeftCopyChoice::recovered;
        case LeftAnswer::discard:
            break;
    }
    // The left copy's lock goes with it here: the new copy claims the name.
    return LeftCopyChoice::none;
}

BeforePublish record_fresh_copy(EditorState& st, const FileName& file) {
    WorkRecord rec;
    rec.source_path = absolute_path(file.path);
    rec.source_name = file.shown;
    rec.made_at = wall_clock_seconds();
    return [&st, rec](const FileStamp& source, const FileId& copy) mutable {
        rec.source = source;
        rec.work = copy;
        write_record(kWorkCopyName, rec);
        (void)remove_file(journal_path(kWorkCopyName));  // the old copy's
        start_log(*st.work_log, kWorkCopyName, rec);
    };
}

bool edits_unsaved(const EditorState& st) {
    const WorkState s = st.work_log->record.state;
    return !st.work_log->work_name.empty() &&
           (s == WorkState::unsaved || s == WorkState::publishing);
}

void edits_declined(EditorState& st) {
    if (edits_unsaved(st)) {
        try {
            set_work_state(*st.work_log, WorkState::declined);
        } catch (const Failure&) {
            // The record still says "unsaved": the edits are offered again.
        }
    }
    st.console->set_signal_note("");
}

void edits_saved(EditorState& st) {
    if (!st.work_log->work_name.empty()) remove_work_files(st.work_log->work_name);
    end_log(*st.work_log);
    st.console->set_idle_task(nullptr, 0);
    st.console->set_signal_note("");
}

bool source_may_be_replaced(EditorState& st, SaveTarget& target) {
    if (st.work_log->work_name.empty()) return true;
    target = save_target(st.source_path);
    FileStamp now;
    bool exists = false;
    try {
        // One that is no file now (a directory, say) is refused by the save.
        exists = stamp_of_path(st.source_path, now);
        if (exists && (now == st.work_log->record.source || !now.regular)) return true;
    } catch (const Failure&) {
        return true;  // the save itself says what is wrong with it
    }
    // Not the file the copy was made from (or none at all): the user decides,
    // seeing where the edits would go; no means no, and so does silence.
    error_beep(st);
    const std::string where = shown_path(target.path, 40);
    int k =
        exists
            ? key_prompt(
                  st, 7, 0, 14, " " + where + " has changed on disk since it was copied",
                  cp437(" y≡replace it with your edits   n≡keep it (the edits stay in qv1.tmp)"),
                  30)
            : key_prompt(
                  st, 7, 0, 14, " " + where + " no longer exists",
                  cp437(" y≡create it with your edits   n≡do not (the edits stay in qv1.tmp)"), 30);
    return upper_char(static_cast<uint8_t>(k)) == 'Y';
}

void leave_work_copy(EditorState& st) {
    if (st.console) st.console->set_idle_task(nullptr, 0);
    const std::string& work = st.work_log->work_name;
    if (st.work_file->is_open() && !work.empty()) {
        if (st.work_log->record.state == WorkState::clean) {
            remove_work_copy(*st.work_file, work);
        } else {
            sync_work_files(*st.work_log, *st.work_file);  // the edits stay: on disk
            // A copy put back under a name of its own is not offered again:
            // its record and journal would only be left behind.
            if (work != kWorkCopyName) remove_work_files(work);
        }
    }
    st.work_file->close();
    end_log(*st.work_log);
    st.work_damaged = false;
    st.unsynced_since = -1;
    if (st.console) st.console->set_signal_note("");
}

}  // namespace qv
