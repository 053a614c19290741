// EditorState: everything that must survive from one key to the next, one
// instance for the whole run. Positions are 1-based file positions unless a
// field says otherwise; they are 64-bit so files of any size work.
//
// The state is the ground floor: it includes no other folder. It holds the
// console by its interface (core/console.h) and the work file and its log
// by name only (Held); code that uses them includes platform/files.h and
// workfile/recovery.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/held.h"

namespace qv {

class FileHandle;  // platform/files.h
struct WorkLog;    // workfile/recovery.h: the record and journal of the work copy

// One line of the record buffer.
struct BufferLine {
    std::string shown;  // what is drawn (filtered in file mode B, no line end in mode A)
    std::string raw;    // the bytes as read (mode A: with the line end)
    int64_t pos = 0;    // 1-based file position of the first byte
};

enum class BufferShift { none, forward, backward };

enum class FailurePolicy { none, chooser, startup, quiet, main_loop };

struct EditorState {
    static constexpr int half_rows = 19;
    static constexpr int view_top = 4;
    static constexpr int view_left = 1;
    static constexpr int buffer_lines = 2 * half_rows + 1;  // 39 records in file mode B
    static constexpr int text_lines = 200;                  // text lines of one mode A load

    // The open file. The names are for the screen and comparisons; the paths
    // are the files on disk they were looked up as, once, when given.
    std::string source_name;
    std::string work_name;
    std::string source_path;
    std::string work_path;
    bool write_open = false;
    int64_t file_len = 0;
    bool ascii_mode = false;
    std::string mode_letter;
    int64_t rec_len = 0;
    int64_t rec_offset = 0;
    bool changed = false;
    // Opened as a dBASE file (the "Y" answer): the values window names the
    // field under the cursor.
    bool dbase_file = false;

    // Mode and keys.
    int overtype = 0;
    int help_page = 0;
    int key_len = 0;
    int key_code = 0;
    bool skip_key_read = false;

    // Display settings, kept when another file is opened. The file names
    // offered again as defaults keep beside them the file they were looked
    // up as, which an unchanged answer means.
    std::string unit = "hex";
    std::array<std::string, 4> filter_tables;
    std::string filter_current;
    std::string conversion_file_name;
    std::string conversion_file_path;
    std::string copy_mask;
    int64_t block_beg = 0;
    int64_t block_end = 0;
    char wild_open = '#';
    char wild_close = '#';
    std::string dir_mask;
    std::string find_string;
    std::string replace_with;  // the last answer to the replacement question
    std::string block_dest;
    std::string block_dest_path;
    int color_fg = 0;
    int color_bg = 7;
    int mark_fg = 4;
    int mark_bg = 10;
    int command_color = 1;

    // Record window and cursor.
    int64_t buf_pos = 0;        // mode B: offset relative to rec_offset; mode A: file position
    int64_t saved_buf_pos = 0;  // start of the last load
    int64_t buf_rec = 0;        // record number of the first buffered record (mode B loads)
    int64_t view_width = 16;
    int64_t cur_col = 1;
    int64_t cur_row = 1;
    int64_t max_col = 16;
    int64_t max_row = 2 * half_rows;
    int64_t max_row_cur = 2 * half_rows;
    int64_t cur_pos = 1;
    int64_t cur_rec = 1;
    // Index 0 is never filled; 202 entries at least.
    std::vector<BufferLine> record_buffer = std::vector<BufferLine>(text_lines + 2);

    // The program's own bookkeeping.
    FailurePolicy failure_policy = FailurePolicy::none;
    std::string command_tail;
    char work_file_answer = 0;  // 'r' or 'w' given ahead for the first open, 0 = ask
    char file_mode_answer = 0;  // 'A' or 'B' given ahead for the first open, 0 = last byte
    std::string exit_message;   // printed after the terminal is restored
    Held<FileHandle> work_file;
    // Write open: the record beside the work copy and the journal of its
    // edits (Alt+Z); work_damaged once the copy's length was found changed
    // from outside (it is not saved then).
    Held<WorkLog> work_log;
    bool work_damaged = false;
    // When the oldest edit not yet synced to disk came (console clock), -1
    // when all are synced: the sync follows soon after edits stop.
    double unsynced_since = -1;
    Console* console = nullptr;

    TextScreen& screen() { return console->screen(); }
};

// The key was the command's: no later command of the pass, nor the edit
// and cursor steps, takes it for theirs.
inline void consume_key(EditorState& st) {
    st.key_len = 0;
    st.key_code = 0;
}
// No later command of the pass reacts to the key, but it stays an extended
// key: the edit step still shows its input hint and the cursor step still
// brings the cursor within its limits (the percentage jump keeps the
// cursor's line, which the new load may not fill).
inline void keep_key_for_cursor_step(EditorState& st) {
    st.key_code = 0;
}

// A block is marked when both marks are set (a mark of 0 never was) and
// the end lies after the beginning.
inline bool block_marked(const EditorState& st) {
    return st.block_beg > 0 && st.block_beg < st.block_end;
}

}  // namespace qv
