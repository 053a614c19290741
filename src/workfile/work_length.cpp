/*
 * Compares lengths and keeps the outcome in the editor state, so that repeated checks do not
 * repeat the message for one outside change.
 */
#include "workfile/work_length.h"

#include <string>

#include "input/prompt.h"
#include "platform/files.h"

namespace qv {

void check_work_length(EditorState& st) {
    if (!st.work_file->is_open()) return;
    const int64_t len = st.work_file->length();
    if (len == st.file_len) return;
    if (!st.write_open) {
        const int64_t was = st.file_len;
        // Once stored, the next check finds equal lengths and stays quiet; only the message still
        // needs the old value.
        st.file_len = len;
        error_message(st,
                      " " + st.source_name + " changed on disk: it now holds " +
                          std::to_string(len) + " bytes, not " + std::to_string(was),
                      8);
        return;
    }
    // Here file_len keeps the old length, so later checks can meet the same mismatch again; the
    // flag silences them.
    if (st.work_damaged) return;
    st.work_damaged = true;
    error_message(st,
                  " " + st.work_file->name() + " was changed from outside (" + std::to_string(len) +
                      " bytes, not " + std::to_string(st.file_len) + "): it will not be saved, " +
                      st.source_name + " stays as it is",
                  8);
}

}  // namespace qv
