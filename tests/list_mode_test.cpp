// List items, the list helpers and the list columns drawn beside records.
#include "display/list_mode.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Checks that the padding helpers treat the width as a minimum, so 256 at width 8 keeps its nine
// digits, and that list items show a byte in the chosen unit.
TEST(ListMode, PadLeftAndBinPadded) {
    EXPECT_EQ(pad_left("7", '0', 3), "007");
    EXPECT_EQ(pad_left("1234", '0', 3), "1234");
    EXPECT_EQ(pad_left("", '*', 2), "**");
    EXPECT_EQ(pad_left("ab", ' ', 2), "ab");
    EXPECT_EQ(bin_padded(0, 8), "00000000");
    EXPECT_EQ(bin_padded(65, 8), "01000001");
    EXPECT_EQ(bin_padded(255, 8), "11111111");
    EXPECT_EQ(bin_padded(256, 8), "100000000");
    EXPECT_EQ(bin_padded(5, 0), "101");
}

TEST(ListMode, ItemsPerUnit) {
    EditorState st;
    // The second byte has its high bit set and must print as FF or 377, not as a negative number.
    st.record_buffer[1].raw = "A\xff";
    st.buf_rec = 7;
    struct {
        const char* unit;
        int64_t rec_len, j;
        const char* item;
    } cases[] = {
        {"hex", 16, 0, " 41"},       {"hex", 16, 1, " FF"},
        {"dec", 16, 0, " 065"},      {"oct", 16, 1, " 377"},
        {"bin", 16, 0, " 01000001"}, {"hex", 16, 2, ""},
        {"all", 16, 0, ""},          {"all", 1, 0, "007:    41 065 101 01000001"},
        {"hex", 1, 0, "007:    41"}, {"all", 1, 5, "007:   "},
    };
    for (const auto& c : cases) {
        st.unit = c.unit;
        // Only a record length of 1 puts the record number in front, and it stays even when j is
        // past the data.
        st.rec_len = c.rec_len;
        EXPECT_EQ(list_item(st, 1, c.j), c.item) << c.unit << " " << c.rec_len << " " << c.j;
    }
    st.rec_len = 1;
    st.buf_rec = 1234;
    EXPECT_EQ(list_item(st, 1, 0).substr(0, 8), "1234:   ");
}

}  // namespace
}  // namespace qv
