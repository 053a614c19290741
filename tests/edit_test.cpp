// Scenario tests of overtype editing and data entry: typed bytes written at
// the cursor, F5 answers read as numbers, Backspace, Del and Ctrl+Y on the
// shown text only, the input hint, file mode A's line ends, and bytes that
// cannot be written.
#include "editing/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kRight = ext_key(scan::Right);
constexpr Key kLeft = ext_key(scan::Left);
constexpr Key kF5 = ext_key(scan::F5);
constexpr Key kEnter = plain_key(13);

const std::string& kData = kTwoRecords;

struct TypeCase {
    const char* name;
    std::vector<std::pair<Key, double>> keys;  // after overtype mode is on
    std::string file;                          // the work copy afterwards
    int64_t col;
    bool changed;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

class Typing : public ::testing::TestWithParam<TypeCase> {};

TEST_P(Typing, WritesBytesAtTheCursor) {
    const TypeCase& c = GetParam();
    Scenario s;
    edit_file(s);
    for (auto [k, after] : c.keys) s.con.key(k, after);
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.dir.read("qv1.tmp"), c.file);
    EXPECT_EQ(s.st().cur_col, c.col);
    EXPECT_EQ(s.st().changed, c.changed);
    EXPECT_EQ(s.dir.read("f.bin"), kData);  // the source is never touched
}

std::string with(std::string s, size_t at, std::string_view bytes) {
    s.replace(at, bytes.size(), bytes);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Typing,
    ::testing::Values(
        TypeCase{"TwoLettersAtColumn3",
                 {{kRight, kAfterWait},
                  {kRight, kAfterWait},
                  {plain_key('A'), kAfterWait},
                  {plain_key('B'), 0}},
                 with(kData, 2, "AB"),
                 5,
                 true},
        TypeCase{
            "LastColumnOverwritesAgain",
            {{ext_key(scan::End), kAfterWait}, {plain_key('X'), kAfterWait}, {plain_key('Y'), 0}},
            with(kData, 15, "Y"),
            16,
            true},
        // Typing the byte that is there still counts as a change.
        TypeCase{"TheSameByteIsAChange", {{plain_key('0'), kAfterWait}}, kData, 2, true},
        TypeCase{"F5Decimal",
                 {{kF5, kAfterWait}, {plain_key('6'), 0}, {plain_key('5'), 0}, {kEnter, 0}},
                 with(kData, 0, "A"),
                 2,
                 true},
        TypeCase{"F5Hexadecimal",
                 {{kF5, kAfterWait},
                  {kRight, 0},
                  {kRight, 0},
                  {plain_key('4'), 0},
                  {plain_key('1'), 0},
                  {kEnter, 0}},
                 with(kData, 0, "A"),
                 2,
                 true},
        TypeCase{"F5DefaultWritesZero",
                 {{kF5, kAfterWait}, {kEnter, 0}},
                 with(kData, 0, std::string(1, '\0')),
                 2,
                 true},
        TypeCase{"F5OutOfRangeWritesNothing",
                 {{kF5, kAfterWait},
                  {plain_key('3'), 0},
                  {plain_key('0'), 0},
                  {plain_key('0'), 0},
                  {kEnter, 0}},
                 kData,
                 2,
                 true},
        TypeCase{
            "F5AbortWritesNothing", {{kF5, kAfterWait}, {ext_key(scan::F3), 0}}, kData, 1, false},
        TypeCase{"EnterAndTabAreBytesToo",
                 {{kEnter, kAfterWait}, {plain_key(9), 0}},
                 with(kData, 0, "\r\t"),
                 3,
                 true},
        TypeCase{
            "EscWritesItsCode", {{plain_key(27), kAfterWait}}, with(kData, 0, "\x1B"), 2, true}),
    [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.name); });

// The keys of an answer typed over the default "&H", and Enter.
std::vector<Key> typed(std::string_view answer) {
    std::vector<Key> keys;
    for (char ch : answer) keys.push_back(plain_key(static_cast<uint8_t>(ch)));
    keys.push_back(kEnter);
    return keys;
}

// F5 answers, typed or edited in the prompt, are read as numbers: a byte
// value is written at the cursor, anything out of range writes nothing; the
// cursor moves on and the file counts as changed either way.
TEST(Edit, F5AnswersAreReadAsNumbers) {
    struct Case {
        std::string name;
        std::vector<Key> keys;  // at the prompt, which offers "&H"
        int byte;               // -1: nothing written
    };
    std::vector<Case> cases;
    const std::pair<const char*, int> answers[] = {
        {"65", 65},     {"&H41", 65}, {"&h41", 65},  {"&B1000001", 65}, {"&O101", 65},
        {"&Q101", 65},  {"&101", 65}, {"6.5E1", 65}, {"65abc", 65},     {"  65", 65},
        {"255.4", 255}, {"xyz", 0},   {"256", -1},   {"&H100", -1},     {"-1", -1}};
    for (auto [answer, byte] : answers) cases.push_back({answer, typed(answer), byte});
    // Edited: Right past the default "&H" and digits give hexadecimal; ESC
    // and Enter give the default (byte 0); typing in insert mode before
    // "&H" gives a decimal number.
    cases.push_back(
        {"Right Right 7F", {kRight, kRight, plain_key('7'), plain_key('F'), kEnter}, 0x7F});
    cases.push_back({"ESC Enter", {plain_key(27), kEnter}, 0});
    cases.push_back({"Ins at the start, then 41",
                     {ext_key(scan::Ins), plain_key('4'), plain_key('1'), kEnter},
                     41});  // "41&H": reading stops at "&"
    cases.push_back(
        {"Right Right, Backspace twice, 66",
         {kRight, kRight, plain_key(8), plain_key(8), plain_key('6'), plain_key('6'), kEnter},
         66});
    for (const Case& c : cases) {
        Scenario s;
        edit_file(s);
        s.con.key(kF5, kAfterWait);
        for (Key k : c.keys) s.con.key(k);
        s.run("f.bin");
        std::string after = s.dir.read("qv1.tmp");
        ASSERT_EQ(after.size(), kData.size()) << c.name;
        if (c.byte < 0) {
            EXPECT_EQ(after[0], '0') << c.name;
        } else {
            EXPECT_EQ(static_cast<uint8_t>(after[0]), c.byte) << c.name;
        }
        EXPECT_EQ(s.st().cur_col, 2) << c.name;
        EXPECT_TRUE(s.st().changed) << c.name;
    }
}

// In view mode typed letters and F5 (with an answer after it) ask nothing
// and write nothing.
TEST(Edit, ViewModeKeysChangeNothing) {
    using Keys = std::vector<std::pair<Key, double>>;
    const Keys cases[] = {
        {{plain_key('x'), kAfterWait}, {plain_key('y'), kAfterWait}, {plain_key('z'), kAfterWait}},
        {{kF5, kAfterWait}, {plain_key('6'), 0}, {plain_key('5'), 0}, {kEnter, 0}},
    };
    for (const Keys& keys : cases) {
        Scenario s;
        open_file(s, kData, 'w');
        std::vector<std::string> row24;
        s.con.on_wait = [&] { row24.push_back(s.trimmed(24)); };
        for (auto [k, after] : keys) s.con.key(k, after);
        s.run("f.bin");
        for (const auto& r : row24) EXPECT_EQ(r.find("data input"), std::string::npos) << r;
        EXPECT_EQ(s.dir.read("qv1.tmp"), kData) << keys.size();
        EXPECT_FALSE(s.st().changed) << keys.size();
    }
}

// ---- The shown text

// Backspace, Del and Ctrl+Y change only the text shown of the cursor line,
// never the file.
TEST(Edit, BackspaceDelAndCtrlYChangeOnlyTheShownText) {
    struct Case {
        const char* name;
        std::vector<Key> keys;  // each after the input hint's second
        std::string shown;      // of record 1 afterwards
        int64_t col;
    };
    const Case cases[] = {
        {"Backspace at column 5",
         {kRight, kRight, kRight, kRight, plain_key(8)},
         "012456789abcdef",
         4},
        {"Del at column 1", {ext_key(scan::Del)}, "123456789abcdef", 1},
        {"Ctrl+Y at column 2", {kRight, plain_key(25)}, "", 2},
    };
    for (const Case& c : cases) {
        Scenario s;
        edit_file(s);
        for (Key k : c.keys) s.con.key(k, kAfterWait);
        s.run("f.bin");
        EXPECT_EQ(s.st().record_buffer[1].shown, c.shown) << c.name;
        EXPECT_EQ(s.st().cur_col, c.col) << c.name;
        EXPECT_EQ(s.dir.read("qv1.tmp"), kData) << c.name;
        EXPECT_FALSE(s.st().changed) << c.name;
    }
}

// A byte typed after Backspace goes to the file at the cursor's position and
// into the shortened shown text at the cursor's column.
TEST(Edit, TypingIntoALineShortenedByBackspace) {
    Scenario s;
    edit_file(s);
    for (int i = 0; i < 4; ++i) s.con.key(kRight, kAfterWait);  // column 5
    s.con.key(plain_key(8), kAfterWait);                        // drops "3", cursor on column 4
    s.con.key(plain_key('Z'), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "012Z" + kData.substr(4));
    EXPECT_EQ(s.trimmed(4).substr(0, 15), "012Z56789abcdef");
    EXPECT_EQ(s.st().cur_col, 5);
}

// The status line keeps the byte as loaded until the buffer is reloaded:
// after typing A over "0" and moving back, Value= still shows 48.
TEST(Edit, StatusValueKeepsTheLoadedByte) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('A'), kAfterWait).key(kLeft, 0);
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_col, 1);
    EXPECT_EQ(s.trimmed(4).substr(0, 1), "A");
    EXPECT_NE(s.row(2).find("Value= 48"), std::string::npos) << s.row(2);
    EXPECT_EQ(s.dir.read("qv1.tmp")[0], 'A');
}

// ---- The input hint and ESC

TEST(Edit, InputHintAppearsAfterExtendedKeys) {
    Scenario s;
    edit_file(s);
    std::vector<std::string> row24;
    s.con.on_wait = [&] { row24.push_back(s.con.screen().row_text(24)); };
    s.con.key(kRight, kAfterWait);
    s.run("f.bin");
    bool hint = false;
    for (const auto& r : row24) {
        hint |= r.rfind(cp437("ASCII-input≡type key     F5≡press only for HEX, BIN or DEC-input"),
                        0) == 0;
    }
    EXPECT_TRUE(hint);
}

// Del shows the input hint like every extended key: a key typed within its
// second is swallowed; the screen loses the character, the file keeps it.
TEST(Edit, DelShowsTheHintAndSwallowsAQuickKey) {
    Scenario s;
    edit_file(s);
    s.con.key(ext_key(scan::Del), kAfterWait);
    s.con.key(plain_key('X'), 400);  // swallowed by the hint
    s.con.key(plain_key('Y'), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Y" + kData.substr(1));
    EXPECT_EQ(s.trimmed(4).substr(0, 15), "Y23456789abcdef");
    EXPECT_EQ(s.st().cur_col, 2);
}

TEST(Edit, EscInOvertypeAdvancesTheHelpPageAndWrites27) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key(27), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 1);
    EXPECT_EQ(s.dir.read("qv1.tmp")[0], '\x1B');
}

// ---- Where bytes are written, and where not

TEST(Edit, AfterTheEndOfTheFileNothingIsWritten) {
    Scenario s;
    edit_file(s, "abcde");
    s.con.key(ext_key(scan::End), kAfterWait)
        .key(plain_key('Z'), kAfterWait)
        .key(plain_key('Z'), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "abcde");
    EXPECT_FALSE(s.st().changed);
    EXPECT_EQ(s.dir.read("qv1.tmp").size(), 5u);
}

// File mode A: End puts the cursor on the LF of its line, the last column;
// typing there overwrites the LF, again and again, and the cursor stays.
TEST(Edit, TextLineLastColumn) {
    struct Case {
        std::string file;
        std::vector<std::pair<Key, double>> typed;  // after End
        std::string after;
        int64_t col;
        std::string line2;  // row 5, still drawn from the buffer
    };
    const Case cases[] = {
        {"ab\r\ncd\r\n\x1A", {{plain_key('X'), kAfterWait}}, "ab\rXcd\r\n\x1A", 4, "cd"},
        {"abc\r\ndef\r\n\x1a",
         {{plain_key('X'), kAfterWait}, {plain_key('Y'), 0}},
         "abc\rYdef\r\n\x1a",
         5,
         "def"},
    };
    for (const Case& c : cases) {
        Scenario s;
        edit_file(s, c.file);
        s.con.key(ext_key(scan::End), kAfterWait);
        for (auto [k, after] : c.typed) s.con.key(k, after);
        s.run("f.bin");
        ASSERT_TRUE(s.st().ascii_mode) << c.file;
        EXPECT_EQ(s.st().cur_col, c.col) << c.file;
        EXPECT_EQ(s.dir.read("qv1.tmp"), c.after) << c.file;
        EXPECT_EQ(s.trimmed(5).substr(0, c.line2.size()), c.line2) << c.file;
    }
}

// A byte the file system refuses (a full disk under a sparse work copy, say;
// here the work file is swapped for a read-only handle of it): the screen
// keeps what the file holds, and nothing counts as changed, so F3 asks no
// save question.
TEST(Edit, AByteThatCouldNotBeWrittenIsNotShown) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('A'), kAfterWait).key(plain_key('B'), kAfterWait);
    s.con.key(ext_key(scan::F3), kAfterWait);
    std::vector<std::string> row24;
    std::string row4;  // before F3
    s.con.on_wait = [&] {
        row24.push_back(s.row(24));
        if (s.con.keys_left() == 3 && s.st().overtype == 1) {
            s.st().work_file->open("qv1.tmp", FileHandle::Mode::read);
        }
        if (s.con.keys_left() == 1) row4 = s.row(4);
    };
    s.run("f.bin");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("f.bin"), kData);
    bool told = false, asked = false;
    for (const auto& r : row24) {
        told |= r.rfind(" cannot write the byte: qv1.tmp: Bad file descriptor", 0) == 0;
        asked |= r.rfind("save changed file", 0) == 0;
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(s.st().changed);
    EXPECT_EQ(row4.substr(0, 2), "01");
}

}  // namespace
}  // namespace qv::test
