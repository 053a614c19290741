// Scenario tests of the main loop: key table order, mode switch, help
// pages, the shell, loading another file and the exit.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);
constexpr double kAfterHelp = 1100;

TEST(KeyTable, OrderOfTheTests) {
    std::vector<std::pair<int, int>> expected = {
        {1, 12},  {2, 82}, {2, 19}, {2, 22}, {2, 23}, {2, 24}, {2, 38}, {2, 46}, {2, 50},
        {2, 120}, {2, 33}, {2, 35}, {2, 17}, {2, 64}, {2, 25}, {2, 65}, {2, 67}, {2, 60},
        {2, 59},  {1, 27}, {2, 104}, {2, 61}, {2, 62}, {1, 8},  {2, 83}, {1, 25}, {2, 63}, {2, 44}};
    auto table = key_table();
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].len, expected[i].first) << i;
        EXPECT_EQ(table[i].code_low, expected[i].second) << i;
    }
    EXPECT_EQ(table[9].code_high, 129);  // Alt+1 .. Alt+0
    EXPECT_EQ(table[15].code_high, 66);  // F7, F8
}

// Opens a file for reading or writing and leaves the program at the main loop.
void open(Scenario& s, const std::string& bytes, char answer = 'r') {
    s.dir.write("f.bin", bytes);
    s.con.key(plain_key(static_cast<uint8_t>(answer)));
}

TEST(MainLoop, InsSwitchesOvertypeOnlyInWriteOpen) {
    Scenario s;
    open(s, "abcdef", 'w');
    s.con.key(ext_key(scan::Ins), kAfterHelp);
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().overtype, 1);

    Scenario r;
    open(r, "abcdef", 'r');
    std::vector<std::string> row24;
    r.con.on_wait = [&] { row24.push_back(r.con.screen().row_text(24)); };
    r.con.key(ext_key(scan::Ins), kAfterHelp);
    r.run("f.bin");
    EXPECT_EQ(r.st().overtype, 0);
    bool refused = false;
    for (const auto& l : row24) {
        refused |= l.find(" Sorry, file has been opened in READ MODE, to write reopen with ALT+l") == 0;
    }
    EXPECT_TRUE(refused);
    ASSERT_FALSE(r.con.tones().empty());
    EXPECT_EQ(r.con.tones().back().hz, 0);  // the error beep ends with its rest
}

TEST(MainLoop, LeavingOvertypeShowsHelpPageZero) {
    Scenario s;
    open(s, "abcdef", 'w');
    s.con.key(plain_key(27), kAfterHelp);              // page 1
    s.con.key(ext_key(scan::Ins), kAfterHelp);         // overtype on
    s.con.key(ext_key(scan::Ins), kAfterHelp);         // hint swallows? no: wait first
    s.run("f.bin");
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.st().help_page, 0);
}

TEST(MainLoop, EscCyclesTheHelpPagesAndFastPressesAreSwallowed) {
    Scenario s;
    open(s, "abc");
    s.con.key(plain_key(27), kAfterHelp);
    s.con.key(plain_key(27), kAfterHelp);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 2);
    EXPECT_EQ(s.trimmed(24), " F6" + cp437("≡") + "screen copy to line printer  Alt+h=hits");

    Scenario f;
    open(f, "abc");
    f.con.key(plain_key(27), kAfterHelp).key(plain_key(27), 200);  // second one swallowed
    f.run("f.bin");
    EXPECT_EQ(f.st().help_page, 1);

    Scenario a;
    open(a, "abc");
    a.con.key(ext_key(scan::AltF1), kAfterHelp);
    for (int i = 0; i < 3; ++i) a.con.key(plain_key(27), kAfterHelp);
    a.run("f.bin");
    EXPECT_EQ(a.st().help_page, 1);  // 1, 2, 0, 1
    EXPECT_EQ(a.trimmed(25), cp437(" ALT+o≡record offset   Alt+c≡copy maske   ALt+u≡unit (bin/oct/dec/hex/all)"));
}

TEST(MainLoop, HelpPageColours) {
    Scenario s;
    open(s, "abc");
    s.run("f.bin");
    // Page 0: " Alt+f" highlighted (yellow on black), "≡find" light grey.
    EXPECT_EQ(s.trimmed(24), cp437(" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more..."));
    EXPECT_EQ(s.con.screen().cell(24, 2).attr, 0x0E);
    EXPECT_EQ(s.con.screen().cell(24, 7).attr, 0x07);
    EXPECT_EQ(s.con.screen().cell(25, 1).attr, 0x0E);
}

TEST(MainLoop, F9RunsTheShellAndComesBack) {
    Scenario s;
    open(s, "abc");
    std::string during;
    s.con.on_shell = [&] { during = s.con.screen().row_text(1); };
    s.con.key(ext_key(scan::F9), kAfterHelp);
    s.run("f.bin");
    EXPECT_EQ(s.con.shell_runs(), 1);
    EXPECT_EQ(during.substr(0, 32), "return to editor with EXIT Enter");
    EXPECT_EQ(s.con.screen().cell(24, 2).ch, 'A');  // help line drawn again

    Scenario f;
    open(f, "abc");
    f.con.shell_fails = true;
    f.con.key(ext_key(scan::F9), kAfterHelp);
    f.run("f.bin");
    EXPECT_TRUE(f.exhausted);  // the failure was skipped; the loop goes on
}

TEST(MainLoop, F3EndsAndLeavesFilesAlone) {
    Scenario s;
    open(s, "abc", 'w');
    s.con.key(kF3, kAfterHelp);
    s.run("f.bin");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("f.bin"), "abc");
    EXPECT_FALSE(s.dir.exists("qv1.tmp"));  // it held no edits
    EXPECT_FALSE(s.dir.exists("f.BAK"));
}

TEST(MainLoop, AltLLoadsAnotherFileAndF3AtItsPromptKeepsTheOld) {
    Scenario s;
    open(s, "abc");
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterHelp).key(plain_key(27)).text("g.bin").key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    EXPECT_EQ(s.st().source_name, "g.bin");  // as typed
    EXPECT_EQ(s.st().work_name, "G.BIN");
    EXPECT_EQ(s.st().file_len, 10);

    Scenario a;
    open(a, "abc");
    a.con.key(ext_key(scan::AltL), kAfterHelp).key(kF3);
    a.run("f.bin");
    EXPECT_EQ(a.st().source_name, "F.BIN");
    EXPECT_TRUE(a.st().work_file->is_open());
}

TEST(MainLoop, AltLInOvertypeModeOpensInViewMode) {
    Scenario s;
    open(s, "abc", 'w');
    s.dir.write("g.bin", "xyz");
    s.con.key(ext_key(scan::Ins), kAfterHelp);
    s.con.key(ext_key(scan::AltL), kAfterHelp).text("g.bin").key(plain_key(13)).key(plain_key('r'));
    s.run("f.bin");
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.st().file_len, 3);
}

}  // namespace
}  // namespace qv::test
