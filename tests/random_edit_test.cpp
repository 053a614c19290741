// Scenario tests that press long random key sequences in overtype mode and
// check what must always hold: the work copy keeps its length, the source is
// untouched until a save, and the cursor stays within its bounds.
#include <gtest/gtest.h>

#include <random>

#include "scenario.h"

namespace qv::test {
namespace {

// Keys a user edits and moves with (no command that leaves the file).
std::vector<Key> edit_keys() {
    std::vector<Key> keys;
    for (int code : {scan::Up, scan::Down, scan::Left, scan::Right, scan::PgUp, scan::PgDn,
                     scan::Home, scan::End, scan::CtrlLeft, scan::CtrlRight, scan::CtrlPgUp,
                     scan::CtrlPgDn, scan::Del, scan::Ins, scan::F1, scan::F10})
        keys.push_back(ext_key(code));
    for (int code : {int{'a'}, int{'Z'}, int{'0'}, int{' '}, 8, 25, 27, 13, 9, 200})
        keys.push_back(plain_key(static_cast<uint8_t>(code)));
    return keys;
}

struct Layout {
    const char* name;
    std::string bytes;
};

std::vector<Layout> layouts() {
    std::string records;
    for (int k = 0; k < 5000; ++k) records.push_back(static_cast<char>(k * 7 % 256));
    std::string text;
    for (int k = 0; k < 400; ++k) text += std::string(static_cast<size_t>(k % 90), 'x') + "\r\n";
    text += "\x1A";
    return {{"r.bin", records},
            {"t.txt", text},
            {"s.stm", records.substr(0, 3000)},
            {"tiny.bin", "ab"}};
}

TEST(RandomEditing, RandomEditingKeepsLengthAndBounds) {
    const std::vector<Key> keys = edit_keys();
    for (const Layout& l : layouts()) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            Scenario s;
            s.dir.write(l.name, l.bytes);
            s.con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait);
            std::mt19937 rng(seed);
            bool bounds_ok = true;
            std::string where;
            s.con.on_wait = [&] {
                EditorState& st = s.st();
                if (st.file_len == 0) return;  // still opening
                bool ok = st.cur_col >= 1 && st.cur_row >= 1 && st.cur_row <= st.max_row_cur + 1;
                if (!ok && bounds_ok) {
                    bounds_ok = false;
                    where =
                        "row " + std::to_string(st.cur_row) + " col " + std::to_string(st.cur_col);
                }
            };
            for (int i = 0; i < 600; ++i) {
                double after = rng() % 3 == 0 ? kAfterWait : static_cast<double>(rng() % 300);
                s.con.key(keys[rng() % keys.size()], after);
            }
            s.run(l.name);
            ASSERT_TRUE(s.exhausted) << l.name << " seed " << seed;
            EXPECT_TRUE(bounds_ok) << l.name << " seed " << seed << ": " << where;
            EXPECT_EQ(s.dir.read("qv1.tmp").size(), l.bytes.size()) << l.name << " seed " << seed;
            EXPECT_EQ(s.dir.read(l.name), l.bytes) << l.name << " seed " << seed;
        }
    }
}

}  // namespace
}  // namespace qv::test
