#include "platform/text_screen.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(TextScreen, PrintWrapsAtColumn80AndDropsPastTheLastCell) {
    TextScreen s;
    s.locate({1, 79});
    s.print("abc");
    EXPECT_EQ(s.char_at(1, 79), 'a');
    EXPECT_EQ(s.char_at(1, 80), 'b');
    EXPECT_EQ(s.char_at(2, 1), 'c');
    s.locate({25, 79});
    s.print("xyz");
    EXPECT_EQ(s.char_at(25, 80), 'y');
    EXPECT_EQ(s.char_at(1, 1), ' ');  // no scroll, 'z' dropped
}

// print_within wraps like print but drops what would land below its last
// row, also over several calls; the row itself is written to column 80.
TEST(TextScreen, PrintWithinStopsAtItsLastRow) {
    TextScreen s;
    s.locate({23, 78});
    s.print_within("abcde", 23);
    EXPECT_EQ(s.row_text(23).substr(77), "abc");
    EXPECT_EQ(s.char_at(24, 1), ' ');
    s.print_within("fg", 23);
    EXPECT_EQ(s.row_text(24), std::string(80, ' '));
    s.locate({22, 79});
    s.print_within("xyz", 23);
    EXPECT_EQ(s.char_at(22, 80), 'y');
    EXPECT_EQ(s.char_at(23, 1), 'z');
    s.locate({25, 80});
    s.print_within("q", 25);
    EXPECT_EQ(s.char_at(25, 80), 'q');
}

TEST(TextScreen, SnapshotRestoresEveryCellAndColour) {
    TextScreen s;
    s.set_color(14, 4);
    s.locate({25, 1});
    s.print("bottom");
    Snapshot snap = s.snapshot();
    s.set_color(7, 0);
    s.clear();
    s.restore(snap);
    EXPECT_EQ(s.char_at(25, 1), 'b');
    EXPECT_EQ(s.cell(25, 1).attr, 0x4E);
}

TEST(TextScreen, ColoursOutOfRangeAreRefused) {
    TextScreen s;
    EXPECT_FALSE(s.set_color(32, 0));
    EXPECT_FALSE(s.set_color(0, 16));
    EXPECT_TRUE(s.set_color(20, 10));
    EXPECT_EQ(s.attr(), 0x80 | 0x20 | 4);
}

}  // namespace
}  // namespace qv
