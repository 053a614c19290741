// The values window (Alt+V): the bytes at the cursor read as integers of 8,
// 16, 32 and 64 bits, signed and unsigned, both byte orders, as float32 and
// float64, and the byte in binary; in a file opened as a dBASE file also the
// field under the cursor, from the field descriptors of the file's header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor_state.h"

namespace qv {

// The rows of number values for the bytes at the cursor (up to 8; fewer
// where the file ends): each row a label, its little-endian and its
// big-endian text. A value that needs more bytes than there are is "".
// 8-bit values and the binary byte have no big-endian text.
struct ValueRow {
    std::string label;
    std::string little;
    std::string big;
};
std::vector<ValueRow> value_rows(std::string_view bytes);

// A float as the window writes it: the shortest text that reads back as the
// same value, "-0" for negative zero, "Infinity", "-Infinity", "NaN" and
// "-NaN" (a NaN with its sign bit set).
std::string float_text(double v);
std::string float_text(float v);

// One field descriptor of a dBASE header.
struct DbaseField {
    std::string name;   // up to 11 bytes, ended by the first byte 0
    char type = 0;      // C, N, D, L, M, F, ...
    int length = 0;     // bytes in the record
    int decimals = 0;   // decimal places (numeric fields)
    int64_t start = 0;  // offset in the record (1: the byte after the deletion flag)
};

// The field layout of a dBASE file: the header length (offset 8) and the
// record length (offset 10), each 16 bits little-endian, and the 32-byte
// field descriptors after the first 32 bytes, up to the byte 13 that ends
// them. `problem` says why there is no layout ("" when there is one).
struct DbaseLayout {
    int64_t header_len = 0;
    int64_t record_len = 0;
    std::vector<DbaseField> fields;
    std::string problem;
};

// Reads the layout from the first bytes of a file of file_len bytes (at
// least the first 65,535, or the whole file when it is shorter). Every
// length the header gives is checked against the bytes there are; a
// damaged or cut-short header gives a problem, never a read past them.
DbaseLayout dbase_layout(std::string_view head, int64_t file_len);

// How many first bytes of a file dbase_layout needs.
constexpr int64_t kDbaseHeadMax = 65535;

// The columns a line of the window has for its text.
constexpr size_t kValueWidth = 72;

// Reads n bytes of the file at a 0-based offset (fewer where it ends).
using FileReader = std::function<std::string(int64_t offset, size_t n)>;

// The lines the window shows about the dBASE field at 0-based offset o of
// a file of file_len bytes opened as a dBASE file: the field's name, type,
// length and decimals, its value in the record (cut to kValueWidth) and
// whether the record is marked deleted; or where the cursor is instead (the
// deletion flag, the header, the end mark, a record the end cuts short);
// or "no field layout" and why. No line is wider than kValueWidth.
std::vector<std::string> dbase_field_lines(const FileReader& read_bytes, int64_t file_len,
                                           int64_t o);

// Alt+V: the framed window over the view, until any key (which is not
// acted on); the view is put back afterwards.
void values_window(EditorState& st);

}  // namespace qv
