// Status line and row 1 position fields: template fields, grouping, the
// overflow form, the byte and 16-bit values, the rounded percentage.
#include "display/status_line.h"

#include <gtest/gtest.h>

#include "platform/scripted_console.h"

namespace qv {
namespace {

struct StatusCase {
    StatusFields f;
    const char* expected;
};

TEST(StatusLine, RowTwoTexts) {
    const StatusCase cases[] = {
        {{1, 1, 1, 65, 16961},
         "Rec=      1 Col=  1 Pos=         1 Value= 65 (h41) 2-Byte-Int= 16961"},
        {{1234, 5, 19738, 10, 10},
         "Rec=  1,234 Col=  5 Pos=    19,738 Value= 10 (hA ) 2-Byte-Int=    10"},
        {{2, 3, 19, 255, -1},
         "Rec=      2 Col=  3 Pos=        19 Value=255 (hFF) 2-Byte-Int=    -1"},
        {{2, 3, 19, 0, -32768},
         "Rec=      2 Col=  3 Pos=        19 Value=  0 (h0 ) 2-Byte-Int=-32768"},
        {{999999, 999, 99999999, 0, 0},
         "Rec=999,999 Col=999 Pos=99,999,999 Value=  0 (h0 ) 2-Byte-Int=     0"},
        // Too wide for the field: "%" and the whole number, the rest moves right.
        {{1000000, 1, 1, 0, 0},
         "Rec=%1,000,000 Col=  1 Pos=         1 Value=  0 (h0 ) 2-Byte-Int=     0"},
        {{1, 1000, 1000, 0, 0},
         "Rec=      1 Col=%1000 Pos=     1,000 Value=  0 (h0 ) 2-Byte-Int=     0"},
        {{335544320, 16, 5368709120, 0, 0},
         "Rec=%335,544,320 Col= 16 Pos=%5,368,709,120 Value=  0 (h0 ) 2-Byte-Int=     0"},
        {{1, 1, 100000000, 0, 0},
         "Rec=      1 Col=  1 Pos=%100,000,000 Value=  0 (h0 ) 2-Byte-Int=     0"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_text(c.f), c.expected);
    EXPECT_EQ(status_text(cases[0].f).size(), 68u);
}

TEST(StatusLine, TemplateFields) {
    EXPECT_EQ(format_template("a_#b##c", {7}), "a#b 7c");
    EXPECT_EQ(format_template("####,", {1234}), "1,234");
    EXPECT_EQ(format_template("###,", {1234}), "%1,234");
    EXPECT_EQ(format_template("###", {-5}), " -5");
    EXPECT_EQ(format_template("##", {-50}), "%-50");
    EXPECT_EQ(format_template("[\\\\]", {}, {"ABC"}), "[AB]");
    EXPECT_EQ(format_template("[\\\\]", {}, {"F"}), "[F ]");
}

TEST(StatusLine, ByteAndInt16Values) {
    const std::string raw("\x0a\x00\xff\xff\x00\x80", 6);
    struct {
        int64_t col;
        int byte, int16;
    } cases[] = {{1, 10, 10}, {3, 255, -1}, {5, 0, -32768}, {6, 128, 0}, {7, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(byte_at(raw, c.col), c.byte) << c.col;
        EXPECT_EQ(int16_at(raw, c.col), c.int16) << c.col;
    }
}

TEST(StatusLine, PercentageRoundsHalfUp) {
    struct {
        int64_t pos, len, pct;
    } cases[] = {{1, 200, 1},
                 {1, 201, 0},
                 {3, 3, 100},
                 {17, 5, 340},
                 {1, 1, 100},
                 {0, 10, 0},
                 {5368709120LL, 5368709120LL, 100},
                 {20, 1, 2000},
                 {2684354560LL, 5368709120LL, 50}};
    for (const auto& c : cases) EXPECT_EQ(percentage(c.pos, c.len), c.pct) << c.pos << "/" << c.len;
}

TEST(StatusLine, RowOneText) {
    EXPECT_EQ(position_text(1, 200), "Pos at=  1% File Length= 200 ");
    EXPECT_EQ(position_text(3, 3), "Pos at=100% File Length= 3 ");
    EXPECT_EQ(position_text(20, 1), "Pos at=%2000% File Length= 1 ");
    EXPECT_EQ(position_text(5368709120LL, 5368709120LL), "Pos at=100% File Length= 5368709120 ");
}

// Row 1 from column 36 with the mode indicator placed on it: the usual
// layout while the length field fits before the indicator; beyond, the
// indicator one blank after the digits, and where that passes column 80
// the short label. No digit is covered in any case.
TEST(StatusLine, RowOneKeepsEveryDigit) {
    struct {
        int64_t pos, len;
        bool overtype;
        const char* row;  // columns 36-80, the indicator drawn over the fields
    } cases[] = {
        {1, 12345678, true, "Pos at=  0% File Length= 12345678 overtype"},
        {1, 123456789, false, "Pos at=  0% File Length= 123456789 * view *"},
        {1, 123456789, true, "Pos at=  0% File Length= 123456789 overtype"},
        {1, 1234567890, true, "Pos at=  0% File Length= 1234567890 overtype"},
        {1, 1234567890, false, "Pos at=  0% File Length= 1234567890 * view *"},
        {1, 12345678901, false, "Pos at=  0% File Length= 12345678901 * view *"},
        {1, 12345678901, true, "Pos at=  0% File Length= 12345678901 overtype"},
        {1, 123456789012, false, "Pos at=  0% Len= 123456789012      * view *"},
        {1, 123456789012, true, "Pos at=  0% Len= 123456789012     overtype"},
        {1, 9223372036854775807, true, "Pos at=  0% Len= 9223372036854775807 overtype"},
        {1, 9223372036854775807, false, "Pos at=  0% Len= 9223372036854775807 * view *"},
        // A wide percentage (the cursor far past the end of a small file).
        {20480, 5, true, "Pos at=%409600% File Length= 5    overtype"},
        {1, 1000000000, true, "Pos at=  0% File Length= 1000000000 overtype"},
    };
    for (const auto& c : cases) {
        const RowOne r = row_one(c.pos, c.len, c.overtype);
        std::string row(45, ' ');
        row.replace(0, r.fields.size(), r.fields);
        ASSERT_LE(r.indicator_col + 7, 80) << c.len;
        row.replace(r.indicator_col - 36, 8, c.overtype ? "overtype" : "* view *");
        while (row.back() == ' ') row.pop_back();
        EXPECT_EQ(row, c.row) << c.len;
        EXPECT_NE(row.find(" " + std::to_string(c.len) + " "), std::string::npos) << c.len;
    }
    // Where the usual layout fits, the indicator keeps its column.
    EXPECT_EQ(row_one(1, 1600, true).indicator_col, 70);
    EXPECT_EQ(row_one(1, 1600, false).indicator_col, 71);
}

TEST(StatusLine, LongNamesAreShortenedInTheMiddle) {
    EXPECT_EQ(row_one_name("F.BIN"), "F.BIN");
    const std::string fits(35, 'N');
    EXPECT_EQ(row_one_name(fits), fits);
    EXPECT_EQ(row_one_name("/HOME/USER/PROJECTS/ARCHIVE/2026/REPORT-FINAL.BIN"),
              "/HOME/USER/PROJ...REPORT-FINAL.BIN ");
    EXPECT_EQ(row_one_name(std::string(36, 'L')).size(), 35u);
    EXPECT_EQ(row_one_name(std::string(300, 'L')).size(), 35u);
}

// The rows are not cleared first: a longer earlier row leaves its tail.
TEST(StatusLine, RowsAreNotClearedFirst) {
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    st.file_len = 5368709120LL;
    draw_status_rows(st, {1000000, 1000, 5368709120LL, 0, 0});
    const std::string wide = con.screen().row_text(2);
    EXPECT_EQ(wide.substr(0, 33), "Rec=%1,000,000 Col=%1000 Pos=%5,3");
    st.file_len = 100;
    draw_status_rows(st, {1, 1, 1, 0, 0});
    const std::string now = con.screen().row_text(2);
    EXPECT_EQ(now.substr(0, 68), status_text({1, 1, 1, 0, 0}));
    EXPECT_EQ(now.substr(68), wide.substr(68));
    EXPECT_EQ(con.screen().row_text(1).substr(35, 29), "Pos at=  1% File Length= 100 ");
}

}  // namespace
}  // namespace qv
