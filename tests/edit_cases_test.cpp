// Scenario tests of overtype editing from a tester's view: the hint after
// Del, F5 in view mode, the status value after typing, typing into a line
// shortened by Backspace, the last column of a text line, and F5 answers
// edited in the prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kHint = 1100;  // the input hint and help pages swallow keys for a second
[[maybe_unused]] constexpr Key kIns = ext_key(scan::Ins);
constexpr Key kRight = ext_key(scan::Right);
constexpr Key kLeft = ext_key(scan::Left);
constexpr Key kF5 = ext_key(scan::F5);
constexpr Key kEnter = plain_key(13);

const std::string& kData = kTwoRecords;

// Del shows the input hint like every extended key: a key typed within its
// second is swallowed; the screen loses the character, the file keeps it.
TEST(EditCases, DelShowsTheHintAndSwallowsAQuickKey) {
    Scenario s;
    edit_file(s);
    s.con.key(ext_key(scan::Del), kHint);
    s.con.key(plain_key('X'), 400);  // swallowed by the hint
    s.con.key(plain_key('Y'), kHint);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Y" + kData.substr(1));
    EXPECT_EQ(s.trimmed(4).substr(0, 15), "Y23456789abcdef");
    EXPECT_EQ(s.st().cur_col, 2);
}

// In view mode F5 asks nothing and writes nothing.
TEST(EditCases, F5InViewModeDoesNothing) {
    Scenario s;
    s.dir.write("f.bin", kData);
    std::vector<std::string> row24;
    s.con.on_wait = [&] { row24.push_back(s.trimmed(24)); };
    s.con.key(plain_key('w')).key(kF5, kHint).text("65\r");
    s.run("f.bin");
    for (const auto& r : row24) EXPECT_EQ(r.find("data input"), std::string::npos) << r;
    EXPECT_EQ(s.dir.read("qv1.tmp"), kData);
    EXPECT_FALSE(s.st().changed);
}

// The status line keeps the byte as loaded until the buffer is reloaded:
// after typing A over "0" and moving back, Value= still shows 48.
TEST(EditCases, StatusValueKeepsTheLoadedByte) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('A'), kHint).key(kLeft, 0);
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_col, 1);
    EXPECT_EQ(s.trimmed(4).substr(0, 1), "A");
    EXPECT_NE(s.row(2).find("Value= 48"), std::string::npos) << s.row(2);
    EXPECT_EQ(s.dir.read("qv1.tmp")[0], 'A');
}

// A byte typed after Backspace goes to the file at the cursor's position and
// into the shortened shown text at the cursor's column.
TEST(EditCases, TypingIntoALineShortenedByBackspace) {
    Scenario s;
    edit_file(s);
    for (int i = 0; i < 4; ++i) s.con.key(kRight, kHint);  // column 5
    s.con.key(plain_key(8), kHint);                        // drops "3", cursor on column 4
    s.con.key(plain_key('Z'), kHint);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "012Z" + kData.substr(4));
    EXPECT_EQ(s.trimmed(4).substr(0, 15), "012Z56789abcdef");
    EXPECT_EQ(s.st().cur_col, 5);
}

// File mode A: the cursor's last column is the LF of its line; typing there
// overwrites the LF again and the cursor stays.
TEST(EditCases, TextLineLastColumn) {
    Scenario s;
    edit_file(s, "abc\r\ndef\r\n\x1a");
    s.con.key(ext_key(scan::End), kHint);
    s.con.key(plain_key('X'), kHint).key(plain_key('Y'), 0);
    s.run("f.bin");
    ASSERT_TRUE(s.st().ascii_mode);
    EXPECT_EQ(s.st().cur_col, 5);
    EXPECT_EQ(s.dir.read("qv1.tmp"), "abc\rYdef\r\n\x1a");
    EXPECT_EQ(s.trimmed(5).substr(0, 3), "def");
}

// F5 answers edited in the prompt: Right past the default "&H" and digits
// give hexadecimal; ESC and Enter give the default (byte 0); typing in
// insert mode before "&H" gives a decimal number.
TEST(EditCases, F5AnswersEditedInThePrompt) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int byte;
    };
    const Case cases[] = {
        {"Right Right 7F", {kRight, kRight, plain_key('7'), plain_key('F'), kEnter}, 0x7F},
        {"ESC Enter", {plain_key(27), kEnter}, 0},
        {"Ins at the start, then 41",
         {ext_key(scan::Ins), plain_key('4'), plain_key('1'), kEnter},
         41},  // "41&H": reading stops at "&"
        {"Right Right, Backspace twice, 66",
         {kRight, kRight, plain_key(8), plain_key(8), plain_key('6'), plain_key('6'), kEnter},
         66},
    };
    for (const Case& c : cases) {
        Scenario s;
        edit_file(s);
        s.con.key(kF5, kHint);
        for (Key k : c.keys) s.con.key(k);
        s.run("f.bin");
        std::string after = s.dir.read("qv1.tmp");
        EXPECT_EQ(static_cast<uint8_t>(after[0]), c.byte) << c.name;
        EXPECT_EQ(s.st().cur_col, 2) << c.name;
    }
}

// Typing the same byte that is there still counts as a change.
TEST(EditCases, TypingTheSameByteSetsChanged) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('0'), kHint);
    s.run("f.bin");
    EXPECT_TRUE(s.st().changed);
    EXPECT_EQ(s.dir.read("qv1.tmp"), kData);
}

}  // namespace
}  // namespace qv::test
