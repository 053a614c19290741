// Scenario tests of what the record view and its status rows show for
// files of the three layouts, as a user walks them with the cursor keys.
#include <gtest/gtest.h>

#include "scenario.h"

namespace qv::test {
namespace {

// Text mode: the cursor can stand on the CR and the LF of a line; the
// status row shows their values and the 16-bit value of the pair.
TEST(ViewLayouts, TextModeStatusOnTheLineEnd) {
    struct Case {
        std::vector<Key> keys;
        std::string row2;
    } cases[] = {
        {{ext_key(scan::End)},
         "Rec=      0 Col=  5 Pos=         5 Value= 10 (hA ) 2-Byte-Int=     0"},
        {{ext_key(scan::End), ext_key(scan::Left)},
         "Rec=      0 Col=  4 Pos=         4 Value= 13 (hD ) 2-Byte-Int=  2573"},
        {{ext_key(scan::Down), ext_key(scan::End)},
         "Rec=      1 Col=  4 Pos=         9 Value= 10 (hA ) 2-Byte-Int=     0"},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.dir.write("t.txt", "abc\r\nde\r\n\x1A");
        s.con.key(plain_key('r'));
        double after = kAfterWait;
        for (Key k : c.keys) s.con.key(k, after), after = 0;
        s.run("t.txt");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.row(2).substr(0, 68), c.row2);
    }
}

// 64-byte records (".STM"): every line shows its whole record and no list
// columns; End goes to column 64.
TEST(ViewLayouts, StmRecordsFillTheLineWithoutListColumns) {
    Scenario s;
    std::string bytes;
    for (int i = 0; i < 128; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    s.dir.write("a.stm", bytes);
    s.con.key(plain_key('r')).key(ext_key(scan::End), kAfterWait);
    s.run("a.stm");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.row(4).substr(0, 64), bytes.substr(0, 64));
    EXPECT_EQ(s.row(5).substr(0, 64), bytes.substr(64, 64));
    EXPECT_EQ(s.row(4).substr(64), std::string(16, ' '));
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col= 64 ");
    EXPECT_EQ(s.row(1).substr(35, 11), "Pos at= 50%");
}

// A dBASE file with records wider than the screen: End shows the record's
// tail, the cursor in column 78, and the column number in its overflow form.
TEST(ViewLayouts, WideDbaseRecordShiftsAndOverflowsTheColumn) {
    Scenario s;
    std::string head(32, '\0');
    head[8] = 32;                        // header length 32
    head[10] = static_cast<char>(0xB0);  // record length 1200 = 0x04B0
    head[11] = 0x04;
    std::string recs;
    for (int i = 0; i < 2400; ++i) recs.push_back(static_cast<char>('A' + i % 26));
    s.dir.write("w.dbf", head + recs);
    s.con.key(plain_key('r')).key(plain_key('y')).key(ext_key(scan::End), kAfterWait);
    s.run("w.dbf");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().rec_len, 1200);
    EXPECT_EQ(s.row(4).substr(0, 78), recs.substr(1200 - 78, 78));
    EXPECT_EQ(s.row(2).substr(0, 34), "Rec=      1 Col=%1200 Pos=     1,2");
    EXPECT_EQ(s.con.screen().col(), 78);
}

}  // namespace
}  // namespace qv::test
