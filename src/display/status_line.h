// The status line of row 2 (record, column, position, byte value, 16-bit
// value) and the position fields of row 1 (percentage, file length), made
// from number templates: a run of "#" is a right-aligned number field, a ","
// right after the run widens it by one and groups digits by three, "\\" is a
// two-position text field, "_" makes the next character literal. A number too
// wide for its field is written whole after a "%", pushing the rest right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor_state.h"

namespace qv {

constexpr std::string_view kStatusTemplate =
    "Rec=######, Col=### Pos=#########, Value=### (h\\\\) 2_-Byte_-Int=######";
constexpr std::string_view kPercentTemplate = "Pos at=###%";

// What the status line shows about the cursor.
struct StatusFields {
    int64_t rec = 0;
    int64_t col = 0;
    int64_t pos = 0;
    int byte_value = 0;
    int int16_value = 0;
};

// Fills a template: number fields take numbers in order, text fields texts.
std::string format_template(std::string_view tmpl, const std::vector<int64_t>& numbers,
                            const std::vector<std::string>& texts = {});
// The byte at column col (1-based) of raw, 0 when there is none.
int byte_at(std::string_view raw, int64_t col);
// Bytes col and col+1 of raw as a signed 16-bit number, low byte first; 0
// when fewer than two bytes remain.
int int16_at(std::string_view raw, int64_t col);
// cur_pos * 100 / file_len, rounded half up.
int64_t percentage(int64_t cur_pos, int64_t file_len);
// The text of row 2.
std::string status_text(const StatusFields& f);
// The text of row 1 from column 36: "Pos at=###%", " File Length=", the length.
std::string position_text(int64_t cur_pos, int64_t file_len);

// Row 1 from column 36 and the column of the mode indicator ("overtype" at
// 70, "* view *" at 71). A length whose field (with its blanks) reaches the
// indicator moves the indicator right, one blank after the digits; when it
// would then pass column 80, " File Length=" shortens to " Len=". No digit
// is ever covered.
struct RowOne {
    std::string fields;
    int indicator_col;
};
RowOne row_one(int64_t cur_pos, int64_t file_len, bool overtype);

// Row 1 gives the name columns 1-35: a longer name is shortened in the
// middle with "..." and followed by a blank, so the fields after it stay
// whole and apart from it.
constexpr size_t kNameColumns = 35;
std::string row_one_name(std::string_view name);

// Writes row 2 from column 1 and row 1 from column 36 in the current colours
// (neither row is cleared first). Returns the mode indicator's column.
int draw_status_rows(EditorState& st, const StatusFields& f);

}  // namespace qv
