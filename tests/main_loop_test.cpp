// Scenario tests of the main loop: the key table order, the switch
// between view mode and overtype mode, the help pages, row 1, the shell,
// loading another file and the exit.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);

// ---- The key table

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

// ---- View mode and overtype mode

TEST(MainLoop, InsSwitchesOvertypeInWriteOpen) {
    Scenario s;
    open_file(s, "abcdef", 'w');
    s.con.key(ext_key(scan::Ins), kAfterWait);
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().overtype, 1);
}

// Ins in a read-opened file: the error beep and the red refusal, which
// waits five seconds for a key, and afterwards the help line again and view
// mode unchanged.
TEST(MainLoop, ReadOpenRefusalTextColoursAndRecovery) {
    Scenario s;
    open_file(s, "abcdef");
    std::string row24, row25;
    uint8_t attr24 = 0, attr25_text = 0, attr24_tail = 0;
    bool seen = false;
    s.con.on_wait = [&] {
        if (seen || s.con.screen().row_text(24).find("Sorry") == std::string::npos) return;
        seen = true;
        row24 = s.con.screen().row_text(24);
        row25 = s.con.screen().row_text(25);
        attr24 = s.con.screen().cell(24, 2).attr;
        attr24_tail = s.con.screen().cell(24, 80).attr;
        attr25_text = s.con.screen().cell(25, 3).attr;
    };
    s.con.key(ext_key(scan::Ins), kAfterWait).key(plain_key(' '), 6000).key(ext_key(scan::F10), 0);
    s.run("f.bin");
    ASSERT_TRUE(seen);
    std::string want24 =
        " Sorry, file has been opened in READ MODE, to write reopen with ALT+l                   ";
    EXPECT_EQ(row24.substr(0, 79), want24.substr(0, 79));
    EXPECT_EQ(row25.substr(0, 24), cp437("  SPACE≡return to editor"));
    EXPECT_EQ(attr24, 0x47);       // 7 on 4
    EXPECT_EQ(attr25_text, 0x4E);  // key name 14 on 4
    EXPECT_EQ(attr24_tail, 0x07);  // column 80 is never written
    EXPECT_EQ(error_beeps(s.con), 1);
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.row(1).substr(70, 8), "* view *");
    EXPECT_EQ(s.trimmed(24),
              cp437(" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more..."));
}

// A key pressed while the read-open refusal waits only ends the wait: it
// does not also move the cursor.
TEST(MainLoop, KeyThatEndsTheRefusalIsConsumed) {
    Scenario s;
    open_file(s, std::string(64, 'a'));
    s.con.key(ext_key(scan::Ins), kAfterWait).key(ext_key(scan::Down), 500);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_row, 1);
    EXPECT_EQ(s.row(2).substr(0, 11), "Rec=      1");
}

TEST(MainLoop, LeavingOvertypeShowsHelpPageZero) {
    Scenario s;
    open_file(s, "abcdef", 'w');
    s.con.key(plain_key(27), kAfterWait);       // page 1
    s.con.key(ext_key(scan::Ins), kAfterWait);  // overtype on
    s.con.key(ext_key(scan::Ins), kAfterWait);  // and off again
    s.run("f.bin");
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.st().help_page, 0);
}

// ---- The help pages

TEST(MainLoop, EscCyclesTheHelpPagesAndFastPressesAreSwallowed) {
    Scenario s;
    open_file(s, "abc");
    s.con.key(plain_key(27), kAfterWait);
    s.con.key(plain_key(27), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 2);
    EXPECT_EQ(s.trimmed(24), " F6" + cp437("≡") + "screen copy to line printer  Alt+h=hits");

    Scenario f;
    open_file(f, "abc");
    f.con.key(plain_key(27), kAfterWait).key(plain_key(27), 200);  // second one swallowed
    f.run("f.bin");
    EXPECT_EQ(f.st().help_page, 1);

    Scenario a;
    open_file(a, "abc");
    a.con.key(ext_key(scan::AltF1), kAfterWait);
    for (int i = 0; i < 3; ++i) a.con.key(plain_key(27), kAfterWait);
    a.run("f.bin");
    EXPECT_EQ(a.st().help_page, 1);  // 1, 2, 0, 1
    EXPECT_EQ(a.trimmed(25), cp437(" ALT+o≡record offset   Alt+c≡copy maske   ALt+u≡unit (bin/oct/dec/hex/all)"));
}

TEST(MainLoop, HelpPageColours) {
    Scenario s;
    open_file(s, "abc");
    s.run("f.bin");
    // Page 0: " Alt+f" highlighted (yellow on black), "≡find" light grey.
    EXPECT_EQ(s.trimmed(24), cp437(" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more..."));
    EXPECT_EQ(s.con.screen().cell(24, 2).attr, 0x0E);
    EXPECT_EQ(s.con.screen().cell(24, 7).attr, 0x07);
    EXPECT_EQ(s.con.screen().cell(25, 1).attr, 0x0E);
}

// F1 redraws the current help page; F10 (no command) leaves everything and
// redraws the view.
TEST(MainLoop, UnmatchedKeyRedrawsAndF1ShowsThePageAgain) {
    Scenario s;
    open_file(s, "abcdef");
    s.con.key(plain_key(27), kAfterWait).key(ext_key(scan::F10), kAfterWait);
    s.con.key(ext_key(scan::F1), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 1);
    EXPECT_EQ(s.trimmed(24),
              cp437(" Alt+r≡record length   Alt+i≡Display filter   F4≡locate  ESC≡more..."));
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  1 ");
}

// The first help page after an open waits a second: a key typed within it
// is lost, a key typed later moves the cursor.
TEST(MainLoop, FirstHelpPageSwallowsAnEarlyKey) {
    for (double after : {500.0, kAfterWait}) {
        Scenario s;
        open_file(s, std::string(64, 'a'));
        s.con.key(ext_key(scan::Down), after);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_row, after < 1000 ? 1 : 2) << after;
    }
}

// ---- Row 1

// A name longer than row 1 has room for before its fields is shown
// shortened in the middle; the file itself is opened by its whole name.
TEST(MainLoop, LongNameIsShortenedOnRowOne) {
    Scenario s;
    const std::string name = std::string(60, 'L') + ".BIN";
    open_file(s, std::string(122, 'x'), 'r', name);
    s.con.key(ext_key(scan::Right), kAfterWait);
    s.run(name);
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().file_len, 122);
    EXPECT_EQ(s.trimmed(1), std::string(15, 'L') + "..." + std::string(12, 'L') + ".BIN" +
                                " Pos at=  2% File Length= 122       * view *");
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  2 ");
}

// ---- The shell

// F9 clears the screen in bright white on black, shows how to come back,
// runs the shell and draws the view and the help line again.
TEST(MainLoop, F9RunsTheShellAndComesBack) {
    Scenario s;
    open_file(s, "abc");
    std::string during, rest;
    uint8_t attr = 0;
    s.con.on_shell = [&] {
        during = s.con.screen().row_text(1);
        attr = s.con.screen().cell(1, 1).attr;
        rest = s.con.screen().row_text(4);
    };
    s.con.key(ext_key(scan::F9), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.con.shell_runs(), 1);
    EXPECT_EQ(during.substr(0, 32), "return to editor with EXIT Enter");
    EXPECT_EQ(attr, 0x0F);
    EXPECT_EQ(rest, std::string(80, ' '));
    EXPECT_EQ(s.con.screen().cell(24, 2).ch, 'A');  // help line drawn again

    Scenario f;
    open_file(f, "abc");
    f.con.shell_fails = true;
    f.con.key(ext_key(scan::F9), kAfterWait);
    f.run("f.bin");
    EXPECT_TRUE(f.exhausted);  // the failure was skipped; the loop goes on
}

// ---- The exit

TEST(MainLoop, F3EndsAndLeavesFilesAlone) {
    Scenario s;
    open_file(s, "abc", 'w');
    s.con.key(kF3, kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("f.bin"), "abc");
    EXPECT_FALSE(s.dir.exists("qv1.tmp"));  // it held no edits
    EXPECT_FALSE(s.dir.exists("f.BAK"));
}

// ---- Loading another file

TEST(LoadNewFile, AltLLoadsAnotherFileAndF3AtItsPromptKeepsTheOld) {
    Scenario s;
    open_file(s, "abc");
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterWait).key(plain_key(27)).text("g.bin").key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    EXPECT_EQ(s.st().source_name, "g.bin");  // as typed
    EXPECT_EQ(s.st().work_name, "G.BIN");
    EXPECT_EQ(s.st().file_len, 10);

    Scenario a;
    open_file(a, "abc");
    a.con.key(ext_key(scan::AltL), kAfterWait).key(kF3);
    a.run("f.bin");
    EXPECT_EQ(a.st().source_name, "F.BIN");
    EXPECT_TRUE(a.st().work_file.is_open());
}

// After Alt+L has opened the new file, for reading or for writing, the
// first pass draws its view without waiting for a key, just as after the
// first open.
TEST(LoadNewFile, NewFileIsShownBeforeTheNextKey) {
    for (char answer : {'r', 'w'}) {
        Scenario s;
        open_file(s, "abcdef");
        s.dir.write("g.bin", "0123456789");
        s.con.key(ext_key(scan::AltL), kAfterWait).text("g.bin").key(plain_key(13));
        s.con.key(plain_key(static_cast<uint8_t>(answer)));
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted) << answer;
        EXPECT_EQ(s.st().write_open, answer == 'w') << answer;
        EXPECT_EQ(s.st().file_len, 10) << answer;
        EXPECT_EQ(s.row(1).substr(35, 24), "Pos at= 10% File Length=") << answer;
        EXPECT_EQ(s.row(1).substr(70, 8), "* view *") << answer;
        EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  1 ") << answer;
        EXPECT_EQ(s.row(4).substr(0, 10), "0123456789") << answer;
        EXPECT_EQ(s.row(1).substr(0, 5), "g.bin") << answer;  // the name as typed
    }
}

TEST(LoadNewFile, AltLInOvertypeModeOpensInViewMode) {
    Scenario s;
    open_file(s, "abc", 'w');
    s.dir.write("g.bin", "xyz");
    s.con.key(ext_key(scan::Ins), kAfterWait);
    s.con.key(ext_key(scan::AltL), kAfterWait).text("g.bin").key(plain_key(13)).key(plain_key('r'));
    s.run("f.bin");
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.st().file_len, 3);
}

// A name typed at the prompt arrives as code page 437 keys; the file on disk
// has the UTF-8 name the user sees.
TEST(LoadNewFile, TypedNonAsciiNameFindsItsUtf8File) {
    Scenario s;
    open_file(s, "abcdef");
    s.dir.write("\xC3\xA4rger.bin", "0123456789");  // "ärger.bin" in UTF-8
    s.con.key(ext_key(scan::AltL), kAfterWait).text(cp437("ärger.bin")).key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().file_len, 10);
    EXPECT_EQ(s.st().source_path, "\xC3\xA4rger.bin");
}

// A text file loaded with Alt+L numbers its records as when it is opened
// first, whatever record the previous file was shown at.
TEST(LoadNewFile, RecordNumbersStartAfresh) {
    const std::string text = "first line\r\nsecond line\r\n\x1a";
    Scenario fresh;
    open_file(fresh, text, 'r', "t.txt");
    fresh.run("t.txt");
    Scenario s;
    open_file(s, std::string(16000, 'b'));
    s.dir.write("t.txt", text);
    s.con.key(ext_key(scan::F4), kAfterWait).text("r588\r");
    s.con.key(ext_key(scan::AltL), kAfterWait).text("t.txt").key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().ascii_mode);
    EXPECT_EQ(s.row(2), fresh.row(2));
    EXPECT_EQ(s.st().cur_rec, fresh.st().cur_rec);
}

// Alt+L to a name that does not exist: after the message the file chooser
// comes, and the name picked there is opened and shown at once.
TEST(LoadNewFile, AfterAMissingNameTheChosenOneIsShownAtOnce) {
    Scenario s;
    open_file(s, "abcdef");
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterWait).text("nothere").key(plain_key(13));
    s.con.key(plain_key('r'));                          // read open of the missing name
    s.con.key(plain_key(' '), 100);                     // ends the red message
    s.con.key(ext_key(scan::Down)).key(plain_key(13));  // the chooser: f.bin, g.bin
    s.con.key(plain_key('r'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().file_len, 10);
    EXPECT_EQ(s.row(4).substr(0, 10), "0123456789");
    EXPECT_EQ(s.row(2).substr(0, 4), "Rec=");
}

}  // namespace
}  // namespace qv::test
