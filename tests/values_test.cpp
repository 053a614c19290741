// The values window (Alt+V): the numbers the bytes at the cursor make, both
// byte orders, blank where the file ends; the window over the view and the
// view put back; the dBASE field under the cursor, and headers that give no
// field layout.
#include "editing/values.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kAltV = ext_key(scan::AltV), kF4 = ext_key(scan::F4);

// ---- The numbers

// label -> {little-endian, big-endian}
using Values = std::map<std::string, std::pair<std::string, std::string>>;

Values values_of(std::string_view bytes) {
    Values v;
    for (const ValueRow& r : value_rows(bytes)) v[r.label] = {r.little, r.big};
    return v;
}

struct NumberCase {
    const char* name;
    std::string bytes;
    Values expected;  // the rows to check; every other row is not looked at
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, BothByteOrders) {
    const NumberCase& c = GetParam();
    const Values got = values_of(c.bytes);
    for (const auto& [label, want] : c.expected) {
        ASSERT_TRUE(got.count(label)) << label;
        EXPECT_EQ(got.at(label).first, want.first) << label << " little-endian";
        EXPECT_EQ(got.at(label).second, want.second) << label << " big-endian";
    }
}

std::string b(std::initializer_list<int> bytes) {
    std::string s;
    for (int x : bytes) s.push_back(static_cast<char>(x));
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Numbers,
    ::testing::Values(
        NumberCase{"ascending bytes",
                   b({1, 2, 3, 4, 5, 6, 7, 8}),
                   {{"uint8", {"1", ""}},
                    {"int8", {"1", ""}},
                    {"uint16", {"513", "258"}},
                    {"int16", {"513", "258"}},
                    {"uint32", {"67305985", "16909060"}},
                    {"uint64", {"578437695752307201", "72623859790382856"}},
                    {"float32", {"1.5399896e-36", "2.3879393e-38"}},
                    {"float64", {"5.447603722011605e-270", "8.20788039913184e-304"}},
                    {"binary", {"00000001", ""}}}},
        NumberCase{"all ones: the largest unsigned, -1 signed, NaN with the sign bit",
                   std::string(8, '\xFF'),
                   {{"uint8", {"255", ""}},
                    {"int8", {"-1", ""}},
                    {"uint16", {"65535", "65535"}},
                    {"int16", {"-1", "-1"}},
                    {"uint32", {"4294967295", "4294967295"}},
                    {"int32", {"-1", "-1"}},
                    {"uint64", {"18446744073709551615", "18446744073709551615"}},
                    {"int64", {"-1", "-1"}},
                    {"float32", {"-NaN", "-NaN"}},
                    {"float64", {"-NaN", "-NaN"}},
                    {"binary", {"11111111", ""}}}},
        NumberCase{"the sign bit alone: the smallest signed, negative zero big-endian",
                   b({0x80, 0, 0, 0, 0, 0, 0, 0}),
                   {{"int8", {"-128", ""}},
                    {"int16", {"128", "-32768"}},
                    {"int32", {"128", "-2147483648"}},
                    {"uint64", {"128", "9223372036854775808"}},
                    {"int64", {"128", "-9223372036854775808"}},
                    {"float32", {"1.8e-43", "-0"}},
                    {"float64", {"6.3e-322", "-0"}},
                    {"binary", {"10000000", ""}}}},
        NumberCase{"negative zero little-endian, a tiny number big-endian",
                   b({0, 0, 0, 0, 0, 0, 0, 0x80}),
                   {{"float32", {"0", "0"}},
                    {"float64", {"-0", "6.3e-322"}},
                    {"int64", {"-9223372036854775808", "128"}}}},
        NumberCase{"float32 one and pi",
                   b({0, 0, 0x80, 0x3F, 0xDB, 0x0F, 0x49, 0x40}),
                   {{"float32", {"1", "4.6006e-41"}},
                    {"uint32", {"1065353216", "32831"}},
                    {"float64", {"50.12387841939926", "6.96690596092187e-310"}}}},
        NumberCase{"float64 pi",
                   b({0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}),
                   {{"float64", {"3.141592653589793", "3.207375630676366e-192"}},
                    {"float32", {"3.3702806e+12", "2.2394223e-24"}}}},
        NumberCase{
            "float32 infinity", b({0, 0, 0x80, 0x7F}), {{"float32", {"Infinity", "4.6096e-41"}}}},
        NumberCase{"float32 minus infinity",
                   b({0, 0, 0x80, 0xFF}),
                   {{"float32", {"-Infinity", "4.6275e-41"}}}},
        NumberCase{"float64 infinity",
                   b({0, 0, 0, 0, 0, 0, 0xF0, 0x7F}),
                   {{"float64", {"Infinity", "3.0418e-319"}}}},
        NumberCase{"float64 minus infinity",
                   b({0, 0, 0, 0, 0, 0, 0xF0, 0xFF}),
                   {{"float64", {"-Infinity", "3.04814e-319"}}}},
        NumberCase{
            "quiet NaNs without the sign bit",
            b({0x7F, 0xC0, 0, 0, 0, 0, 0xF8, 0x7F}),
            {{"float32", {"6.9055e-41", "NaN"}}, {"float64", {"NaN", "2.247116418609636e+307"}}}},
        // Digits in full up to the type's precision, an exponent beyond.
        NumberCase{"float32 1e8 in full",
                   b({32, 188, 190, 76}),
                   {{"float32", {"100000000", "3.1974367e-19"}}}},
        NumberCase{"float32 1e9 with an exponent",
                   b({40, 107, 110, 78}),
                   {{"float32", {"1e+09", "1.3069039e-14"}}}},
        NumberCase{"float64 0.0001 in full",
                   b({45, 67, 28, 235, 226, 54, 26, 63}),
                   {{"float64", {"0.0001", "1.17284221540043e-90"}}}},
        NumberCase{"float64 1e-5 with an exponent",
                   b({241, 104, 227, 136, 181, 248, 228, 62}),
                   {{"float64", {"1e-05", "-2.0258655953149838e+238"}}}},
        NumberCase{"float64 sixteen digits in full",
                   b({0, 235, 42, 242, 84, 139, 17, 67}),
                   {{"float64", {"1234567890123456", "3.0950539745194145e-304"}}}},
        NumberCase{"float64 1e16 with an exponent",
                   b({0, 128, 224, 55, 121, 195, 65, 67}),
                   {{"float64", {"1e+16", "3.004000389388245e-306"}}}},
        NumberCase{"three bytes: the wider values are blank",
                   b({0x34, 0x12, 0xAB}),
                   {{"uint8", {"52", ""}},
                    {"uint16", {"4660", "13330"}},
                    {"uint32", {"", ""}},
                    {"int32", {"", ""}},
                    {"uint64", {"", ""}},
                    {"float32", {"", ""}},
                    {"float64", {"", ""}},
                    {"binary", {"00110100", ""}}}},
        NumberCase{"seven bytes: only the 64-bit values are blank",
                   b({1, 0, 0, 0, 0, 0, 0}),
                   {{"uint32", {"1", "16777216"}},
                    {"float32", {"1e-45", "2.3509887e-38"}},
                    {"uint64", {"", ""}},
                    {"int64", {"", ""}},
                    {"float64", {"", ""}}}},
        NumberCase{"no byte (past the end): every value blank",
                   "",
                   {{"uint8", {"", ""}},
                    {"int8", {"", ""}},
                    {"uint16", {"", ""}},
                    {"int64", {"", ""}},
                    {"float64", {"", ""}},
                    {"binary", {"", ""}}}}));

// Every row the window draws, in its order.
TEST(Numbers, RowsInOrder) {
    std::vector<std::string> labels;
    for (const ValueRow& r : value_rows("abcdefgh")) labels.push_back(r.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"uint8", "int8", "uint16", "int16", "uint32", "int32",
                                        "uint64", "int64", "float32", "float64", "binary"}));
}

// ---- The window

// The screen shows the text (UTF-8) somewhere.
bool shows(Scenario& s, const std::string& utf8) {
    return s.screen_text().find(cp437(utf8)) != std::string::npos;
}

// Twenty bytes: records "ABCDEFGH\0\0\x80\x7F\xFF\xFF\xFF\xFF" and "wxyz".
const std::string kTwenty = std::string("ABCDEFGH\0\0\x80\x7F\xFF\xFF\xFF\xFF", 16) + "wxyz";

TEST(ValuesWindow, DrawsTheValuesInAFrameOverTheView) {
    Scenario s;
    open_file(s, kTwenty);
    s.con.key(kAltV, kAfterWait);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);  // waiting in the window
    const TextScreen& scr = s.con.screen();
    // The frame: double top and bottom edges, single sides, rows 3 to 19.
    EXPECT_EQ(scr.char_at(3, 3), 0xD5);
    EXPECT_EQ(scr.char_at(3, 78), 0xB8);
    EXPECT_EQ(scr.char_at(19, 3), 0xD4);
    EXPECT_EQ(scr.char_at(19, 78), 0xBE);
    EXPECT_EQ(scr.char_at(10, 3), 0xB3);
    EXPECT_EQ(scr.char_at(10, 78), 0xB3);
    // The position it describes first, then the columns.
    EXPECT_EQ(s.row(4).substr(2),
              cp437("│ Values at position 1 of 20") + std::string(47, ' ') + cp437("│  "));
    EXPECT_EQ(s.row(5).substr(4, 50), "          little-endian             big-endian    ");
    EXPECT_EQ(s.row(6).substr(4, 20), "uint8     65        ");
    EXPECT_EQ(s.row(8).substr(4, 46), "uint16    16961                     16706     ");
    EXPECT_EQ(s.row(12).substr(4, 60),
              "uint64    5208208757389214273       4702394921427289928     ");
    EXPECT_EQ(s.row(16).substr(4, 18), "binary    01000001");
    EXPECT_TRUE(shows(s, "press any key to return to the editor"));
    // The status line and the file name above it stay in sight.
    EXPECT_EQ(s.row(2).substr(0, 4), "Rec=");
    EXPECT_FALSE(scr.cursor_visible());
    // No dBASE line in a file not opened as one.
    EXPECT_FALSE(shows(s, "field"));
}

// The key that closes the window is not acted on (ESC would turn the help
// page, Down move the cursor), and the view is back as it was, the FWEEP
// and FWOP cues around it.
TEST(ValuesWindow, AnyKeyClosesItAndIsNotActedOn) {
    for (Key closing : {plain_key(27), ext_key(scan::Down), ext_key(scan::F3), plain_key('x')}) {
        Scenario view;  // the view without the window
        open_file(view, kTwenty);
        view.run("f.bin");
        Scenario s;
        open_file(s, kTwenty);
        s.con.key(kAltV, kAfterWait).key(closing, 100);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted) << closing.code;
        EXPECT_EQ(s.screen_text(), view.screen_text()) << closing.code;
        EXPECT_EQ(s.st().help_page, 0);
        EXPECT_EQ(s.st().cur_row, 1);
        EXPECT_TRUE(s.con.screen().cursor_visible());
        ASSERT_EQ(s.con.tones().size(), 10u);  // six tones up, four down
        EXPECT_EQ(s.con.tones()[0].hz, 500);
        EXPECT_EQ(s.con.tones()[9].hz, 300);
    }
}

// Values reach into the next record and end where the file ends; a cursor
// past the end has every value blank and says so on the first line.
TEST(ValuesWindow, ValuesAcrossRecordsAndPastTheEnd) {
    Scenario s;
    open_file(s, kTwenty);
    for (int i = 0; i < 14; ++i) s.con.key(ext_key(scan::Right), i == 0 ? kAfterWait : 10);
    s.con.key(kAltV, 10);  // position 15: FF FF w x y z
    s.run("f.bin");
    EXPECT_TRUE(shows(s, "Values at position 15 of 20"));
    EXPECT_EQ(s.row(8).substr(4, 46), "uint16    65535                     65535     ");
    EXPECT_EQ(s.row(10).substr(4, 46), "uint32    2021130239                4294932344");
    EXPECT_EQ(s.row(12).substr(2, 76), cp437("│ uint64") + std::string(67, ' ') + cp437("│"));

    Scenario past;
    open_file(past, kTwenty);
    past.con.key(ext_key(scan::Down), kAfterWait).key(ext_key(scan::Down), 10).key(kAltV, 10);
    past.run("f.bin");
    EXPECT_TRUE(shows(past, "Values at position 33, past the end of the file (20 bytes)"));
    for (int r = 6; r <= 16; ++r) EXPECT_EQ(past.row(r).substr(14, 60), std::string(60, ' ')) << r;
}

// In overtype mode the key types nothing and shows no input hint; the
// values are those of the file with the edit just made.
// In overtype mode the key types nothing and shows no input hint (whose
// second of swallowing keys would take the W); the values are those of the
// file with the edit just made.
TEST(ValuesWindow, OvertypeModeTypesNothing) {
    Scenario s;
    edit_file(s, kTwenty);
    // Z over the first byte; Left (with its input hint) back onto it.
    s.con.key(plain_key('Z'), kAfterWait).key(ext_key(scan::Left), 100);
    s.con.key(kAltV, kAfterWait).key(plain_key('q'), 100).key(plain_key('W'), 100);
    bool window_seen = false;
    s.con.on_wait = [&] { window_seen |= shows(s, "uint8     90 "); };
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(window_seen);
    // Neither Alt+V nor the q that closed the window was typed; W was.
    EXPECT_EQ(s.dir.read("qv1.tmp"), "W" + kTwenty.substr(1));
    EXPECT_EQ(s.st().cur_col, 2);
}

TEST(ValuesWindow, FileModeA) {
    Scenario s;
    open_file(s, "AB\r\nline\r\n\x1A");
    s.con.key(ext_key(scan::Down), kAfterWait).key(kAltV, 10);
    s.run("f.bin");
    EXPECT_TRUE(s.st().ascii_mode);
    EXPECT_TRUE(shows(s, "Values at position 5 of 11"));
    EXPECT_EQ(s.row(8).substr(4, 46), "uint16    26988                     27753     ");
}

// ---- The dBASE field under the cursor

// A dBASE III file: fields NAME C 10, AMOUNT N 8.2, BORN D 8, MEMBER L 1
// (records of 28 bytes after a 161-byte header); three records, the second
// marked deleted, the third's name holding control codes; the end mark 26.
std::string descriptor(const std::string& name, char type, int len, int dec) {
    std::string d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = type;
    d[16] = static_cast<char>(len);
    d[17] = static_cast<char>(dec);
    return d;
}

std::string dbase_header(int header_len, int record_len, const std::string& descriptors) {
    std::string h(32, '\0');
    h[0] = 3;
    h[4] = 3;
    h[8] = static_cast<char>(header_len & 0xFF);
    h[9] = static_cast<char>(header_len >> 8);
    h[10] = static_cast<char>(record_len & 0xFF);
    h[11] = static_cast<char>(record_len >> 8);
    return h + descriptors;
}

const std::string kFields = descriptor("NAME", 'C', 10, 0) + descriptor("AMOUNT", 'N', 8, 2) +
                            descriptor("BORN", 'D', 8, 0) + descriptor("MEMBER", 'L', 1, 0);
const std::string kRecords = std::string(" Ada Lovela   12.5018151210T") +
                             "*Bob           3.0019700101F" +
                             std::string(" Cy\x1B[2J\n\r     -7.2520000229?");

std::string dbase_file() {
    return dbase_header(161, 28, kFields + "\r") + kRecords + "\x1A";
}

// Opens t.dbf as a dBASE file, puts the cursor on byte `pos` (F4 b), and
// opens the window.
void window_at(Scenario& s, const std::string& bytes, int64_t pos, bool dbase = true) {
    s.dir.write("t.dbf", bytes);
    s.con.key(plain_key('r')).key(plain_key(dbase ? 'y' : 'n'));
    s.con.key(kF4, kAfterWait).text("b" + std::to_string(pos) + "\r");
    s.con.key(kAltV, kAfterWait);
    s.run("t.dbf");
}

struct FieldCase {
    const char* name;
    int64_t pos;
    std::vector<std::string> lines;  // UTF-8, from row 18 on, after "│ "
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class DbaseField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DbaseField, NamedUnderTheCursor) {
    const FieldCase& c = GetParam();
    Scenario s;
    window_at(s, dbase_file(), c.pos);
    ASSERT_TRUE(s.exhausted);
    ASSERT_TRUE(s.st().dbase_file);
    EXPECT_TRUE(shows(s, "Values at position " + std::to_string(c.pos) + " of 246"));
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const std::string want = cp437(c.lines[i]);
        EXPECT_EQ(s.row(18 + static_cast<int>(i)).substr(4, want.size()), want) << i;
    }
    // The frame holds whatever the value's bytes are.
    int bottom = 4;
    while (bottom < 23 && s.con.screen().char_at(bottom, 78) != 0xBE) ++bottom;
    EXPECT_EQ(s.con.screen().char_at(bottom, 3), 0xD4);
    for (int r = 4; r < bottom; ++r) EXPECT_EQ(s.con.screen().char_at(r, 78), 0xB3) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbaseField,
    ::testing::Values(
        FieldCase{"a character field",
                  166,
                  {"field     NAME   type C (character)   length 10   decimals 0",
                   "value     \"Ada Lovela\"", "record    1, not marked deleted"}},
        FieldCase{"a numeric field with decimals",
                  180,
                  {"field     AMOUNT   type N (numeric)   length 8   decimals 2",
                   "value     \"   12.50\"", "record    1, not marked deleted"}},
        FieldCase{"a date field of a deleted record",
                  209,
                  {"field     BORN   type D (date)   length 8   decimals 0",
                   "value     \"19700101\"", "record    2, marked deleted (*)"}},
        FieldCase{"a logical field",
                  217,
                  {"field     MEMBER   type L (logical)   length 1   decimals 0", "value     \"F\"",
                   "record    2, marked deleted (*)"}},
        FieldCase{
            "the deletion flag",
            190,
            {"field     none: the deletion flag of the record", "record    2, marked deleted (*)"}},
        FieldCase{"control codes of a value are glyphs",
                  219,
                  {"field     NAME   type C (character)   length 10   decimals 0",
                   std::string("value     \"Cy\xE2\x86\x90[2J\xE2\x97\x99\xE2\x99\xAA  \"")}},
        FieldCase{"the end-of-file mark",
                  246,
                  {"field     none: the end-of-file mark (byte 26) after the records"}}));

// The cursor in the header: record offset 0 brings it into view.
TEST(DbaseFieldPlaces, InTheHeader) {
    Scenario s;
    s.dir.write("t.dbf", dbase_file());
    s.con.key(plain_key('r')).key(plain_key('y'));
    s.con.key(ext_key(scan::AltO), kAfterWait).text("0\r").key(kAltV, kAfterWait);
    s.run("t.dbf");
    EXPECT_TRUE(shows(s, "field     none: the cursor is in the file header"));
}

// Answered "n", the file is no dBASE file for the window either.
TEST(DbaseFieldPlaces, NotOpenedAsDbase) {
    Scenario s;
    window_at(s, dbase_file(), 166, false);
    ASSERT_TRUE(s.exhausted);
    EXPECT_FALSE(shows(s, "field "));
    EXPECT_TRUE(shows(s, "Values at position 166 of 246"));
}

// The real dBASE file of the view tests: numeric fields with decimals.
TEST(DbaseFieldPlaces, RealFile) {
    Scenario s;
    window_at(s, read_file(fixture("dbf/spdata-columbus.dbf")), 673 + 192 + 1 + 13 + 2);
    EXPECT_TRUE(shows(s, "field     PERIMETER   type N (numeric)   length 13   decimals 6"));
    EXPECT_TRUE(shows(s, "value     \"     2.236939\""));
    EXPECT_TRUE(shows(s, "record    2, not marked deleted"));
}

struct DamageCase {
    const char* name;
    std::string file;
    std::string problem;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedHeader : public ::testing::TestWithParam<DamageCase> {};

// A damaged header or one shorter than it claims: "no field layout" and why,
// and the editor goes on (the window closes, the view is back).
TEST_P(DamagedHeader, GivesNoFieldLayout) {
    const DamageCase& c = GetParam();
    Scenario s;
    s.dir.write("t.dbf", c.file);
    s.con.key(plain_key('r')).key(plain_key('y')).key(kAltV, kAfterWait);
    std::string seen;
    s.con.on_wait = [&] {
        if (shows(s, "Values at position")) seen = s.screen_text();
    };
    s.con.key(plain_key(' '), 100);
    s.run("t.dbf");
    ASSERT_TRUE(s.exhausted);
    EXPECT_NE(seen.find("field     no field layout: " + c.problem), std::string::npos) << seen;
    EXPECT_FALSE(shows(s, "Values at position"));
}

std::string with_records(const std::string& head) {
    return head + kRecords + "\x1A";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedHeader,
    ::testing::Values(
        DamageCase{"shorter than a header", dbase_header(161, 28, "").substr(0, 20),
                   "file shorter than a dBASE header"},
        DamageCase{"a header longer than the file", dbase_header(60000, 28, kFields + "\r"),
                   "header of 60,000 bytes, file of 161"},
        DamageCase{"no end of the descriptors", with_records(dbase_header(160, 28, kFields)),
                   "no byte 13 ends the field descriptors"},
        DamageCase{"a descriptor cut by the header length",
                   with_records(dbase_header(150, 28, kFields + "\r")),
                   "a field descriptor runs past the header"},
        DamageCase{"fields longer than the record",
                   with_records(dbase_header(161, 20, kFields + "\r")),
                   "fields of 28 bytes, records of 20"},
        DamageCase{"a record length of 0", with_records(dbase_header(161, 0, kFields + "\r")),
                   "fields of 28 bytes, records of 0"},
        DamageCase{"no fields", with_records(dbase_header(33, 1, "\r")),
                   "the header names no fields"}));

// The layout reader on its own, with every length at its limit: a header
// length of 65,535 and a file of just that, records longer than the file.
TEST(DbaseLayout, LengthsAtTheirLimits) {
    std::string head = dbase_header(65535, 65535, descriptor("X", 'C', 255, 0));
    head.resize(65535, ' ');
    head[64] = '\r';
    DbaseLayout d = dbase_layout(head, 65535);
    EXPECT_EQ(d.problem, "");
    ASSERT_EQ(d.fields.size(), 1u);
    EXPECT_EQ(d.fields[0].start, 1);
    EXPECT_EQ(d.fields[0].length, 255);
    // The same header in a file that ends 1 byte earlier.
    d = dbase_layout(std::string_view(head).substr(0, 65534), 65534);
    EXPECT_EQ(d.problem, "header of 65,535 bytes, file of 65,534");
    // A name of 11 bytes without its 0 ends at the type byte.
    d = dbase_layout(dbase_header(65, 12, descriptor("ABCDEFGHIJK", 'N', 11, 3) + "\r"), 65);
    ASSERT_EQ(d.fields.size(), 1u);
    EXPECT_EQ(d.fields[0].name, "ABCDEFGHIJK");
    EXPECT_EQ(d.fields[0].decimals, 3);
}

// A cursor in a record that the file's end cuts short.
TEST(DbaseFieldPlaces, RecordCutShort) {
    Scenario s;
    std::string file = dbase_file();
    file.resize(file.size() - 5);  // the third record loses its last 4 bytes and the mark
    window_at(s, file, 220);
    EXPECT_TRUE(shows(s, "field     none: record 3 is cut short by the end of the file"));
}

}  // namespace
}  // namespace qv::test
