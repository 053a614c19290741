// Scenario tests of overtype editing and data entry.
#include "editing/edit.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kHint = 1100;  // the input hint and help pages swallow keys for a second
[[maybe_unused]] constexpr Key kIns = ext_key(scan::Ins);
constexpr Key kRight = ext_key(scan::Right);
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

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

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
                 {{kRight, kHint}, {kRight, kHint}, {plain_key('A'), kHint}, {plain_key('B'), 0}},
                 with(kData, 2, "AB"), 5, true},
        TypeCase{"LastColumnOverwritesAgain",
                 {{ext_key(scan::End), kHint}, {plain_key('X'), kHint}, {plain_key('Y'), 0}},
                 with(kData, 15, "Y"), 16, true},
        TypeCase{"F5Decimal",
                 {{kF5, kHint}, {plain_key('6'), 0}, {plain_key('5'), 0}, {kEnter, 0}},
                 with(kData, 0, "A"), 2, true},
        TypeCase{"F5Hexadecimal",
                 {{kF5, kHint}, {kRight, 0}, {kRight, 0}, {plain_key('4'), 0}, {plain_key('1'), 0},
                  {kEnter, 0}},
                 with(kData, 0, "A"), 2, true},
        TypeCase{"F5DefaultWritesZero", {{kF5, kHint}, {kEnter, 0}},
                 with(kData, 0, std::string(1, '\0')), 2, true},
        TypeCase{"F5OutOfRangeWritesNothing",
                 {{kF5, kHint}, {plain_key('3'), 0}, {plain_key('0'), 0}, {plain_key('0'), 0},
                  {kEnter, 0}},
                 kData, 2, true},
        TypeCase{"F5AbortWritesNothing", {{kF5, kHint}, {ext_key(scan::F3), 0}}, kData, 1, false},
        TypeCase{"EnterAndTabAreBytesToo", {{kEnter, kHint}, {plain_key(9), 0}},
                 with(kData, 0, "\r\t"), 3, true},
        TypeCase{"EscWritesItsCode", {{plain_key(27), kHint}}, with(kData, 0, "\x1B"), 2, true}),
    [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.name); });

TEST(Edit, ViewModeTypingChangesNothing) {
    Scenario s;
    s.dir.write("f.bin", kData);
    s.con.key(plain_key('w')).text("xyz", kHint);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), kData);
    EXPECT_FALSE(s.st().changed);
}

TEST(Edit, BackspaceDelAndCtrlYChangeOnlyTheShownText) {
    Scenario s;
    edit_file(s);
    for (int i = 0; i < 4; ++i) s.con.key(kRight, kHint);  // column 5
    s.con.key(plain_key(8), kHint);                          // column 4 ("3" gone)
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_col, 4);
    EXPECT_EQ(s.st().record_buffer[1].shown.substr(0, 6), "012456");
    EXPECT_EQ(s.dir.read("qv1.tmp"), kData);

    Scenario d;
    edit_file(d);
    d.con.key(ext_key(scan::Del), kHint);
    d.run("f.bin");
    EXPECT_EQ(d.st().record_buffer[1].shown.substr(0, 3), "123");
    EXPECT_EQ(d.st().cur_col, 1);

    Scenario y;
    edit_file(y);
    y.con.key(kRight, kHint).key(plain_key(25), kHint);
    y.run("f.bin");
    EXPECT_EQ(y.st().record_buffer[1].shown, "");
    EXPECT_EQ(y.st().cur_col, 2);
    EXPECT_EQ(y.dir.read("qv1.tmp"), kData);
    EXPECT_FALSE(y.st().changed);
}

TEST(Edit, EscInOvertypeAdvancesTheHelpPageAndWrites27) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key(27), kHint);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 1);
    EXPECT_EQ(s.dir.read("qv1.tmp")[0], '\x1B');
}

TEST(Edit, AfterTheEndOfTheFileNothingIsWritten) {
    Scenario s;
    edit_file(s, "abcde");
    s.con.key(ext_key(scan::End), kHint).key(plain_key('Z'), kHint).key(plain_key('Z'), kHint);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "abcde");
    EXPECT_FALSE(s.st().changed);
    EXPECT_EQ(s.dir.read("qv1.tmp").size(), 5u);
}

// A byte the file system refuses (a full disk under a sparse work copy, say;
// here the work file is swapped for a read-only handle of it): the screen
// keeps what the file holds, and nothing counts as changed, so F3 asks no
// save question.
TEST(Edit, AByteThatCouldNotBeWrittenIsNotShown) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('A'), kHint).key(plain_key('B'), kHint);
    s.con.key(ext_key(scan::F3), kHint);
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

TEST(Edit, InputHintAppearsAfterExtendedKeys) {
    Scenario s;
    edit_file(s);
    std::vector<std::string> row24;
    s.con.on_wait = [&] { row24.push_back(s.con.screen().row_text(24)); };
    s.con.key(kRight, kHint);
    s.run("f.bin");
    bool hint = false;
    for (const auto& r : row24) {
        hint |= r.rfind(cp437("ASCII-input≡type key     F5≡press only for HEX, BIN or DEC-input"), 0) == 0;
    }
    EXPECT_TRUE(hint);
}

TEST(Edit, TextModeOverwritesTheLineEnd) {
    Scenario s;
    edit_file(s, "ab\r\ncd\r\n\x1A");
    // End puts the cursor on the LF of line 1.
    s.con.key(ext_key(scan::End), kHint).key(plain_key('X'), kHint);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "ab\rXcd\r\n\x1A");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST(Edit, F5AnswersAreReadAsNumbers) {
    struct Case {
        const char* answer;  // typed over the default "&H"
        int byte;            // -1: nothing written
    } cases[] = {{"65", 65},       {"&H41", 65},  {"&h41", 65},    {"&B1000001", 65},
                 {"&O101", 65},    {"&Q101", 65}, {"&101", 65},    {"6.5E1", 65},
                 {"65abc", 65},    {"  65", 65},  {"255.4", 255},  {"xyz", 0},
                 {"256", -1},      {"&H100", -1}, {"-1", -1}};
    for (const auto& c : cases) {
        Scenario s;
        s.dir.write("f.bin", "0123456789abcdef");
        s.con.key(plain_key('w')).key(ext_key(scan::Ins), 1100).key(ext_key(scan::F5), 1100);
        s.con.text(c.answer).key(plain_key(13));
        s.run("f.bin");
        std::string after = s.dir.read("qv1.tmp");
        if (c.byte < 0) {
            EXPECT_EQ(after[0], '0') << c.answer;
        } else {
            EXPECT_EQ(static_cast<uint8_t>(after[0]), c.byte) << c.answer;
        }
        EXPECT_EQ(s.st().cur_col, 2) << c.answer;
        EXPECT_TRUE(s.st().changed) << c.answer;
        EXPECT_EQ(after.size(), 16u);
    }
}

}  // namespace
}  // namespace qv::test
