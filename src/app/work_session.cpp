// The work copy's life around the open sequence, the save and the end. The
// record beside the copy follows what the copy holds: "clean" when it is
// made, "unsaved" before the first edit reaches it (editing/edit.cpp),
// gone once a save put the edits in the source, "declined" after "N".
#include "app/work_session.h"

#include <unistd.h>

#include <ctime>

#include "core/text.h"
#include "input/prompt.h"
#include "platform/cp437.h"

namespace qv {
namespace {

constexpr const char* kWorkCopyName = "qv1.tmp";

enum class LeftAnswer { recover, discard, cancel };

// A name cut to at most width characters, keeping its end (the file name).
std::string fit(const std::string& name, size_t width) {
    if (name.size() <= width) return name;
    return "..." + name.substr(name.size() - (width - 3));
}

// A local time of day for the question: "2026-12-22 14:30".
std::string when_text(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&tt, &tm) == nullptr) return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Asks what becomes of the unsaved edits left in the work copy. A copy that
// cannot be recovered (its source is gone, or its length is not the
// source's) can only be kept as it is or discarded.
LeftAnswer ask_about_left_copy(EditorState& st, const LeftCopy& left, bool recoverable) {
    std::string row24 = " " + std::string(kWorkCopyName) + ": unsaved edits of " +
                        fit(left.record.source_name, 34) + ", " + when_text(left.modified_at);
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
    st.work_file = std::move(left.file);
    st.source_name = left.record.source_name;
    st.source_path = left.record.source_path;
    resume_log(st.work_log, kWorkCopyName, left.record, st.work_file);
    st.console->set_signal_note(signal_note(st.source_name, kWorkCopyName));
}

}  // namespace

LeftCopyChoice take_up_left_copy(EditorState& st) {
    st.work_damaged = false;
    remove_stale_temporaries(kWorkCopyName);
    LeftCopy left = find_left_copy(kWorkCopyName);
    if (!left.unsaved) return LeftCopyChoice::none;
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
    rec.made_at = static_cast<int64_t>(std::time(nullptr));
    return [&st, rec](const FileStamp& source, const FileStamp& copy) mutable {
        rec.source = source;
        rec.work_dev = copy.dev;
        rec.work_ino = copy.ino;
        write_record(kWorkCopyName, rec);
        ::unlink(journal_path(kWorkCopyName).c_str());  // the old copy's
        start_log(st.work_log, kWorkCopyName, rec);
    };
}

void edits_declined(EditorState& st) {
    if (st.work_log.record.state == WorkState::unsaved) {
        try {
            set_work_state(st.work_log, WorkState::declined);
        } catch (const Failure&) {
            // The record still says "unsaved": the edits are offered again.
        }
    }
    st.console->set_signal_note("");
}

void edits_saved(EditorState& st) {
    if (!st.work_log.work_name.empty()) remove_work_files(st.work_log.work_name);
    end_log(st.work_log);
    st.console->set_signal_note("");
}

bool source_may_be_replaced(EditorState& st) {
    if (st.work_log.work_name.empty()) return true;
    FileStamp now;
    try {
        // A source that is gone is created by the save: nothing is replaced.
        // One that is no file now (a directory, say) is refused by the save.
        if (!stamp_of_path(st.source_path, now) || now == st.work_log.record.source ||
            !now.regular)
            return true;
    } catch (const Failure&) {
        return true;  // the save itself says what is wrong with it
    }
    error_beep(st);
    int k = key_prompt(st, 7, 0, 14,
                       " " + fit(st.source_name, 40) + " has changed on disk since it was copied",
                       cp437(" y≡replace it with your edits   n≡keep it (the edits stay in qv1.tmp)"),
                       30);
    return upper_char(static_cast<uint8_t>(k)) == 'Y';
}

void leave_work_copy(EditorState& st) {
    if (st.work_file.is_open() && !st.work_log.work_name.empty() &&
        st.work_log.record.state == WorkState::clean) {
        remove_work_copy(st.work_file, st.work_log.work_name);
    }
    st.work_file.close();
    end_log(st.work_log);
    st.work_damaged = false;
    if (st.console) st.console->set_signal_note("");
}

void add_exit_message(EditorState& st, const std::string& line) {
    if (!st.exit_message.empty()) st.exit_message += "\n";
    st.exit_message += line;
}

}  // namespace qv
