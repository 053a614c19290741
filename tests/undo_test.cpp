// Scenario tests of Alt+Z: overtype edits taken back, last first.
#include <gtest/gtest.h>

#include <random>

#include "scenario.h"
#include "view_fixture.h"
#include "workfile/recovery.h"

namespace qv::test {
namespace {

constexpr Key kAltZ = ext_key(scan::AltZ);
constexpr Key kIns = ext_key(scan::Ins);

// The status line's "Pos=" field.
std::string pos_field(Scenario& s) {
    const std::string r = s.row(2);
    const size_t at = r.find("Pos=");
    return at == std::string::npos ? "" : r.substr(at, 14);
}

TEST(Undo, TakesEditsBackLastFirstAndPutsTheCursorOnThem) {
    Scenario s;
    s.dir.write("f.bin", records(200));
    s.con.key(plain_key('w')).key(kIns, kAfterWait).text("AB", kAfterWait);  // bytes 1, 2
    s.con.key(ext_key(scan::PgDn), kAfterWait).key(ext_key(scan::PgDn), kAfterWait);
    s.con.key(ext_key(scan::PgDn), kAfterWait).key(ext_key(scan::PgDn), kAfterWait);
    s.con.key(plain_key('C'), kAfterWait);  // far from the first two: another load
    std::vector<std::string> after;
    std::string typed_at;  // where C goes
    for (int i = 0; i < 3; ++i) s.con.key(kAltZ, 100);
    s.con.on_wait = [&] {
        after.push_back(pos_field(s));
        if (s.con.keys_left() == 4) typed_at = after.back();
    };
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    ASSERT_GE(after.size(), 3u);
    // The last three waits: after each Alt+Z.
    const size_t n = after.size();
    EXPECT_EQ(after[n - 3], typed_at);  // on the third edit, far down
    EXPECT_NE(typed_at, "Pos=         3");
    EXPECT_EQ(after[n - 2], "Pos=         2");
    EXPECT_EQ(after[n - 1], "Pos=         1");
    EXPECT_EQ(s.dir.read("qv1.tmp"), records(200));
    // The screen shows what the file holds again, the cursor on byte 1.
    EXPECT_EQ(s.row(4).substr(0, 16), records(1));
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_TRUE(s.st().changed);  // the save question still comes
}

TEST(Undo, BeepsWhenNothingIsLeftAndInReadOpen) {
    for (char answer : {'w', 'r'}) {
        Scenario s;
        s.dir.write("f.bin", kTwoRecords);
        s.con.key(plain_key(static_cast<uint8_t>(answer)));
        s.con.key(kAltZ, kAfterWait);
        s.run("f.bin");
        EXPECT_EQ(error_beeps(s.con), 1) << answer;
        EXPECT_EQ(s.dir.read("f.bin"), kTwoRecords);
    }
}

// Alt+Z does not show the input hint of overtype mode (whose one-second
// wait would swallow the next key), and works in view mode too.
TEST(Undo, NoInputHintAndInViewModeToo) {
    Scenario s;
    edit_file(s);
    s.con.key(plain_key('A'), kAfterWait).key(plain_key('B'), 100);
    s.con.key(kAltZ, 100).key(plain_key('C'), 100);               // C replaces the B taken back
    s.con.key(kIns, 100).key(kAltZ, kAfterWait).key(kAltZ, 100);  // view mode: C, then A
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), kTwoRecords);
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(error_beeps(s.con), 0);
}

// The journal of a session is bounded and holds far more than a session of
// typing: 1000 random edits in both file modes, all taken back, give the
// source again, byte for byte.
TEST(Undo, AThousandRandomEditsTakenBackGiveTheSource) {
    std::string text;
    for (int k = 0; k < 300; ++k) text += std::string(static_cast<size_t>(k % 70), 't') + "\r\n";
    text += "\x1A";
    std::string bin;
    for (int k = 0; k < 4000; ++k) bin.push_back(static_cast<char>(k * 13 % 256));
    struct Layout {
        const char* name;
        std::string bytes;
    } layouts[] = {{"r.bin", bin}, {"t.txt", text}};
    const int moves[] = {scan::Right, scan::Left,      scan::Down, scan::Up, scan::PgDn,
                         scan::PgUp,  scan::CtrlRight, scan::Home, scan::End};
    for (const Layout& l : layouts) {
        Scenario s;
        s.dir.write(l.name, l.bytes);
        s.con.key(plain_key('w')).key(kIns, kAfterWait);
        std::mt19937 rng(7);
        int typed = 0;
        while (typed < 1000) {
            if (rng() % 3 == 0) {
                s.con.key(ext_key(moves[rng() % std::size(moves)]), kAfterWait);
            } else if (rng() % 10 == 0) {
                s.con.key(ext_key(scan::F5), kAfterWait).text(std::to_string(rng() % 256), 10);
                s.con.key(plain_key(13), 10);
                ++typed;
            } else {
                // Any byte but Backspace and Ctrl+Y (no edits) and Ctrl+L (a command).
                int b = static_cast<int>(rng() % 255) + 1;
                if (b == 8 || b == 25 || b == 12) b = 'x';
                s.con.key(plain_key(b), kAfterWait);
                ++typed;
            }
        }
        std::string edited;
        bool seen_edits = false;
        s.con.on_wait = [&] {
            if (!seen_edits && s.dir.exists("qv1.tmp") && s.dir.read("qv1.tmp") != l.bytes) {
                seen_edits = true;
            }
        };
        for (int i = 0; i < 1050; ++i) s.con.key(kAltZ, 50);
        s.run(l.name);
        ASSERT_TRUE(s.exhausted) << l.name;
        EXPECT_TRUE(seen_edits) << l.name;
        EXPECT_EQ(s.st().work_log->top, 0u) << l.name;
        EXPECT_EQ(s.dir.read("qv1.tmp"), l.bytes) << l.name;
        EXPECT_EQ(s.dir.read(l.name), l.bytes) << l.name;
    }
}

}  // namespace
}  // namespace qv::test
