// Scenario tests of F4: locate a record or a byte, with the defaults, the
// shortcuts "b" and "e", the limits and the file's last line.
#include "editing/locate.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF4 = ext_key(scan::F4), kRight = ext_key(scan::Right), kDown = ext_key(scan::Down);

struct LocateCase {
    const char* name;
    std::string file;                              // f.bin
    std::function<void(ScriptedConsole&)> before;  // keys before F4 (or none)
    std::string answer;                            // after F4: the kind and the number
    int64_t pos, rec, row, buf_rec, col;           // where the cursor is afterwards
    int64_t rec_offset = 0;
};

void PrintTo(const LocateCase& c, std::ostream* os) {
    *os << c.name;
}

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, PutsTheCursorThere) {
    const LocateCase& c = GetParam();
    Scenario s;
    s.dir.write("f.bin", c.file);
    s.con.on_wait = [&, first = true]() mutable {
        if (first && !s.st().work_name.empty()) {
            first = false;
            s.st().rec_offset = c.rec_offset;
        }
    };
    s.con.key(plain_key('r'));
    if (c.before) c.before(s.con);
    s.con.key(kF4, kAfterWait).text(c.answer);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_pos, c.pos);
    EXPECT_EQ(s.st().cur_rec, c.rec);
    EXPECT_EQ(s.st().cur_row, c.row);
    EXPECT_EQ(s.st().buf_rec, c.buf_rec);
    EXPECT_EQ(s.st().cur_col, c.col);
    // The message area is blank again (the next pass draws the help line).
    EXPECT_EQ(s.row(24).find("give"), std::string::npos);
}

const std::string k100Records(1600, 'x');   // records 1..100 of 16 bytes
const std::string kLastPartial(1608, 'y');  // and half a record 101

auto go_to_record(int n) {
    return [n](ScriptedConsole& con) {
        con.key(kF4, kAfterWait).text("r" + std::to_string(n) + "\r");
    };
}

INSTANTIATE_TEST_SUITE_P(
    Table, Locate,
    ::testing::Values(
        // Enter takes the current record: it comes to the first buffer line.
        LocateCase{"RecordDefault", k100Records,
                   [](ScriptedConsole& con) {
                       for (int i = 0; i < 4; ++i) con.key(kDown, kAfterWait);
                   },
                   "r\r", 65, 5, 1, 5, 1},
        LocateCase{"RecordOneKeepsTheColumn", k100Records,
                   [](ScriptedConsole& con) {
                       go_to_record(50)(con);
                       con.key(kRight, kAfterWait).key(kRight, kAfterWait);
                   },
                   "r1\r", 3, 1, 1, 1, 3},
        LocateCase{"RecordAfterTheOffset", k100Records, nullptr, "r1\r", 6, 1, 1, 1, 1, 5},
        LocateCase{"FractionRoundsDown", k100Records, nullptr, "r2.5\r", 17, 2, 1, 2, 1},
        // The buffer ends with the file: the cursor is on the record, far down.
        LocateCase{"LastRecord", k100Records, nullptr, "R100\r", 1585, 100, 38, 63, 1},
        LocateCase{"PastTheEndGoesToTheLast", k100Records, nullptr, "r5000\r", 1585, 100, 38, 63,
                   1},
        LocateCase{"HugeNumber", k100Records, nullptr, "r99999999999999999999\r", 1585, 100, 38, 63,
                   1},
        LocateCase{"ZeroChangesNothing", k100Records, go_to_record(7), "r0\r", 97, 7, 1, 7, 1},
        LocateCase{"HalfChangesNothing", k100Records, go_to_record(7), "r0.5\r", 97, 7, 1, 7, 1},
        LocateCase{"NoDigitsChangesNothing", k100Records, go_to_record(7), "rabc\r", 97, 7, 1, 7,
                   1},
        LocateCase{"NegativeChangesNothing", k100Records, go_to_record(7), "r-3\r", 97, 7, 1, 7, 1},
        // The half record after the last whole one is buffer line 39, the
        // line after max_row: the cursor stays there.
        LocateCase{"PartialLastRecord", kLastPartial, nullptr, "r101\r", 1601, 101, 39, 63, 1},
        LocateCase{"ByteEnd", kLastPartial, nullptr, "be\r", 1608, 101, 39, 63, 8},
        LocateCase{"ByteEndUpperCase", k100Records, nullptr, "BE\r", 1600, 100, 38, 63, 16},
        LocateCase{"ByteBegin", k100Records, go_to_record(50), "bb\r", 1, 1, 1, 1, 1},
        LocateCase{"ByteNumber", k100Records, nullptr, "b500\r", 500, 32, 1, 32, 4},
        LocateCase{"ByteDefaultIsTheCursor", k100Records, go_to_record(20), "b\r", 305, 20, 1, 20,
                   1},
        LocateCase{"PastTheLastByte", std::string(100, 'z'), nullptr, "b500\r", 100, 7, 7, 1, 4},
        // Not the shortcuts: "E " and " B" read as 0, the first byte.
        LocateCase{"EAndABlank", k100Records, go_to_record(50), "bE \r", 1, 1, 1, 1, 1},
        LocateCase{"ABlankAndB", k100Records, go_to_record(50), "b B\r", 1, 1, 1, 1, 1},
        LocateCase{"ZeroIsTheFirstByte", k100Records, go_to_record(50), "b0\r", 1, 1, 1, 1, 1},
        // A byte inside the record offset: record 1, its first column.
        LocateCase{"ByteInsideTheOffset", k100Records, nullptr, "b3\r", 6, 1, 1, 1, 1, 5},
        LocateCase{"OtherKeyChangesNothing", k100Records, go_to_record(9), "x", 129, 9, 1, 9, 1}));

TEST(LocateTimeOut, NoKeyIn30SecondsChangesNothing) {
    Scenario s;
    s.dir.write("f.bin", k100Records);
    std::string question;
    s.con.on_wait = [&] {
        if (s.row(24).find("locate to record") != std::string::npos) question = s.trimmed(24);
    };
    s.con.key(plain_key('r')).key(kF4, kAfterWait).key(plain_key('r'), 31000);
    s.run("f.bin");
    EXPECT_EQ(question, cp437(" r≡locate to record   b≡locate to byte"));
    EXPECT_EQ(s.st().cur_pos, 1);
    // The late "r" was no answer: no record prompt came.
    EXPECT_EQ(s.row(24).find("give record"), std::string::npos);
}

// In file mode A the records are text lines: locating a record is refused
// with a beep; locating a byte works.
TEST(LocateTextMode, RecordIsRefusedByteWorks) {
    Scenario s;
    std::string text;
    for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + "\r\n";
    text += '\x1A';
    s.dir.write("f.txt", text);
    std::vector<std::string> rows;
    s.con.on_wait = [&] { rows.push_back(s.trimmed(24)); };
    const auto line30 = static_cast<int64_t>(text.find("line 30")) + 1;
    // The red message waits 8 seconds for a key, the help line one more.
    s.con.key(plain_key('r')).key(kF4, kAfterWait).text("r");
    s.con.key(kF4, 10000).text("b" + std::to_string(line30) + "\r");
    s.run("f.txt");
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        " locating a record works in file mode B; here, locate to a byte"),
              rows.end());
    EXPECT_EQ(std::find_if(rows.begin(), rows.end(),
                           [](const std::string& r) { return r.rfind("give record", 0) == 0; }),
              rows.end());
    EXPECT_EQ(s.st().cur_pos, line30);
    EXPECT_EQ(s.st().cur_col, 1);
    EXPECT_EQ(error_beeps(s.con), 1);
}

// F4 b e near the end of a text file whose first load held more lines than
// the jump's load: the cursor bound comes from the jump's load, so Down on
// the last line stays there, and a typed byte lands where the view shows
// the cursor.
TEST(LocateTextMode, JumpSetsTheBoundFromItsOwnLoad) {
    std::string text;
    for (int i = 1; i <= 300; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "line %03d\r\n", i);
        text += buf;
    }
    text += '\x1A';  // 3001 bytes
    Scenario s;
    s.dir.write("f.txt", text);
    s.con.key(kF4, kAfterWait).text("be\r").key(kDown, 100).key(kDown, 100);
    s.con.key(ext_key(scan::Ins), 100).key(plain_key('X'), kAfterWait);
    s.run("f.txt", 'w');
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.row(2).substr(12, 23), "Col= 10 Pos=     3,000 ");
    EXPECT_EQ(s.row(23).substr(0, 9), "line 300 ");
    EXPECT_LE(s.st().cur_row, s.st().max_row_cur);
    std::string want = text;
    want[2999] = 'X';
    EXPECT_TRUE(s.dir.read("qv1.tmp") == want);
}

}  // namespace
}  // namespace qv::test
