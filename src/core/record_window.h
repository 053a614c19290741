// The record window's rules that every floor needs, each written once: a
// buffer line and its length, the lines the latest load filled, the bytes
// after the record offset and the records they make, and the buffer start
// that brings a file position into a mode B window. They read the fields
// of the open file and of the record window in the editor state
// (record_buffer, max_row, ascii_mode, rec_len, rec_offset, file_len); the
// loads themselves are the record view's (display/record_view.h).
#pragma once

#include <cstdint>

#include "core/editor_state.h"

namespace qv {

// Buffer line i, or an empty line for an index outside the buffer.
const BufferLine& buffer_line(const EditorState& st, int64_t i);
// The bytes of buffer line i as read (mode A: with its line end); 0 outside
// the buffer.
int64_t line_length(const EditorState& st, int64_t i);

// Buffer lines the latest load filled: 39 records in file mode B; in file
// mode A the text lines plus the line holding a closing Ctrl-Z after them.
int64_t loaded_lines(const EditorState& st);
// The last buffer line the cursor may stand on after a mode A load: the
// lines loaded, and the line after them only when it holds the Ctrl-Z
// (otherwise it is an empty stand-in and moving onto it would show a line
// that is not there).
int64_t text_row_limit(const EditorState& st);

// The bytes of the file after the record offset (mode B records and the
// tenths of the percentage jump are counted in them).
int64_t record_bytes(const EditorState& st);
// The number of the last record (mode B): the records those bytes make,
// the last one perhaps short; at least 1.
int64_t record_count(const EditorState& st);

// The buffer start (buf_pos: an offset from the record offset, a whole
// number of records) of a mode B load whose first line is the record
// holding the 1-based file position p; negative for a byte before the
// record offset.
int64_t window_start(const EditorState& st, int64_t p);

}  // namespace qv
