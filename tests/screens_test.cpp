/*
 * Checks screen snapshots, the end screen, frames and sound cues on a scripted console that
 * records its tones. Each test gets a fresh fixture, so tone counts start at zero.
 */
#include "chooser/screens.h"

#include <gtest/gtest.h>

#include "platform/scripted_console.h"

namespace qv {
namespace {

struct ScreensFixture : ::testing::Test {
    ScriptedConsole con;
    EditorState st;
    ScreensFixture() { st.console = &con; }
    TextScreen& scr() { return con.screen(); }
};

TEST_F(ScreensFixture, SnapshotRoundTripWithCues) {
    scr().set_color(30, 5);
    scr().locate({25, 70});
    scr().print("last row\x01\x00");
    Snapshot snap = screen_save(st);
    std::string before = scr().to_text();
    auto attr = scr().cell(25, 70).attr;
    // Changes both colour and text, so the checks below pass only if the restore brings both back.
    scr().set_color(7, 0);
    scr().clear();
    screen_restore(st, snap);
    EXPECT_EQ(scr().to_text(), before);
    EXPECT_EQ(scr().cell(25, 70).attr, attr);
    ASSERT_EQ(con.tones().size(), 10u);
    std::vector<double> hz;
    for (const auto& t : con.tones()) hz.push_back(t.hz);
    EXPECT_EQ(hz, (std::vector<double>{500, 700, 900, 1100, 1300, 1500, 1500, 1100, 700, 300}));
    EXPECT_NEAR(con.tones()[0].ms, 5.49, 0.01);
}

TEST_F(ScreensFixture, EndScreenCentresItsText) {
    end_screen(st, std::string(30, 'x'));
    // The box has borders in columns 20 and 60 and 39 columns inside. Thirty letters leave 9
    // blanks, 4 on the left and 5 on the right, so the text fills columns 25 to 54.
    EXPECT_EQ(scr().char_at(15, 24), ' ');
    EXPECT_EQ(scr().char_at(15, 25), 'x');
    EXPECT_EQ(scr().char_at(15, 54), 'x');
    scr().clear();
    end_screen(st, "");
    EXPECT_EQ(scr().row_text(15).substr(19, 41), "\xB3" + std::string(39, ' ') + "\xB3");
}

TEST_F(ScreensFixture, FlatFrameIsABottomEdge) {
    // Top and bottom are both row 5; the bottom corners must be the ones left showing.
    draw_frame(st, 5, 10, 5, 20);
    EXPECT_EQ(scr().char_at(5, 10), 0xD4);
    EXPECT_EQ(scr().char_at(5, 20), 0xBE);
    EXPECT_EQ(scr().char_at(5, 15), 0xCD);
}

TEST_F(ScreensFixture, UnknownCueIsSilentAndNamesFoldCase) {
    sound_cue(st, "nothing");
    EXPECT_TRUE(con.tones().empty());
    sound_cue(st, "fwop");
    EXPECT_EQ(con.tones().size(), 4u);
}

}  // namespace
}  // namespace qv
