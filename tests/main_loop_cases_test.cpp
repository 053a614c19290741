// Scenario tests of the main loop as a user meets it: what the screen shows
// after loading another file, the read-open refusal, the shell and the exit.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kAfterHelp = 1100;  // a help page drawn at the head of a pass waits a second

// Opens f.bin (6 bytes) and leaves the program at the main loop.
void open_file(Scenario& s, char answer = 'r') {
    s.dir.write("f.bin", "abcdef");
    s.con.key(plain_key(static_cast<uint8_t>(answer)));
}

// A name longer than row 1 has room for before its fields is shown
// shortened in the middle; the file itself is opened by its whole name.
TEST(MainLoopCases, LongNameIsShortenedOnRowOne) {
    Scenario s;
    const std::string name = std::string(60, 'L') + ".BIN";
    s.dir.write(name, std::string(122, 'x'));
    s.con.key(plain_key('r')).key(ext_key(scan::Right), kAfterHelp);
    s.run(name);
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().file_len, 122);
    EXPECT_EQ(s.trimmed(1), std::string(15, 'L') + "..." + std::string(12, 'L') + ".BIN" +
                                " Pos at=  2% File Length= 122       * view *");
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  2 ");
}

// After Alt+L has opened the new file, the first pass draws its view without
// waiting for a key, just as after the first open.
TEST(LoadNewFile, NewFileIsShownBeforeTheNextKey) {
    Scenario s;
    open_file(s);
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterHelp).text("g.bin").key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().file_len, 10);
    EXPECT_EQ(s.row(1).substr(35, 24), "Pos at= 10% File Length=");
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  1 ");
    EXPECT_EQ(s.row(4).substr(0, 10), "0123456789");
    EXPECT_EQ(s.row(1).substr(0, 5), "g.bin");  // the name as typed
}

// A name typed at the prompt arrives as code page 437 keys; the file on disk
// has the UTF-8 name the user sees.
TEST(LoadNewFile, TypedNonAsciiNameFindsItsUtf8File) {
    Scenario s;
    open_file(s);
    s.dir.write("\xC3\xA4rger.bin", "0123456789");  // "ärger.bin" in UTF-8
    s.con.key(ext_key(scan::AltL), kAfterHelp).text(cp437("ärger.bin")).key(plain_key(13));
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
    fresh.dir.write("t.txt", text);
    fresh.con.key(plain_key('r'));
    fresh.run("t.txt");
    Scenario s;
    s.dir.write("f.bin", std::string(16000, 'b'));
    s.dir.write("t.txt", text);
    s.con.key(plain_key('r')).key(ext_key(scan::F4), kAfterHelp).text("r588\r");
    s.con.key(ext_key(scan::AltL), kAfterHelp).text("t.txt").key(plain_key(13));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().ascii_mode);
    EXPECT_EQ(s.row(2), fresh.row(2));
    EXPECT_EQ(s.st().cur_rec, fresh.st().cur_rec);
}

// The same holds when the new file is opened for writing.
TEST(LoadNewFile, WriteOpenedNewFileIsShownAtOnce) {
    Scenario s;
    open_file(s);
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterHelp).text("g.bin").key(plain_key(13));
    s.con.key(plain_key('w'));
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().write_open);
    EXPECT_EQ(s.row(1).substr(70, 8), "* view *");
    EXPECT_EQ(s.row(4).substr(0, 10), "0123456789");
}

// Ins in a read-opened file: the red refusal, which waits five seconds for
// a key, and afterwards the help line again and view mode unchanged.
TEST(MainLoopCases, ReadOpenRefusalTextColoursAndRecovery) {
    Scenario s;
    open_file(s);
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
    s.con.key(ext_key(scan::Ins), kAfterHelp).key(plain_key(' '), 6000).key(ext_key(scan::F10), 0);
    s.run("f.bin");
    ASSERT_TRUE(seen);
    std::string want24 =
        " Sorry, file has been opened in READ MODE, to write reopen with ALT+l                   ";
    EXPECT_EQ(row24.substr(0, 79), want24.substr(0, 79));
    EXPECT_EQ(row25.substr(0, 24), cp437("  SPACE≡return to editor"));
    EXPECT_EQ(attr24, 0x47);       // 7 on 4
    EXPECT_EQ(attr25_text, 0x4E);  // key name 14 on 4
    EXPECT_EQ(attr24_tail, 0x07);  // column 80 is never written
    EXPECT_EQ(s.st().overtype, 0);
    EXPECT_EQ(s.row(1).substr(70, 8), "* view *");
    EXPECT_EQ(s.trimmed(24),
              cp437(" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more..."));
}

// F1 redraws the current help page; F10 (no command) leaves everything and
// redraws the view.
TEST(MainLoopCases, UnmatchedKeyRedrawsAndF1ShowsThePageAgain) {
    Scenario s;
    open_file(s);
    s.con.key(plain_key(27), kAfterHelp).key(ext_key(scan::F10), kAfterHelp);
    s.con.key(ext_key(scan::F1), kAfterHelp);
    s.run("f.bin");
    EXPECT_EQ(s.st().help_page, 1);
    EXPECT_EQ(s.trimmed(24),
              cp437(" Alt+r≡record length   Alt+i≡Display filter   F4≡locate  ESC≡more..."));
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  1 ");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Alt+L to a name that does not exist: after the message the file chooser
// comes, and the name picked there is opened and shown at once.
TEST(LoadNewFile, AfterAMissingNameTheChosenOneIsShownAtOnce) {
    Scenario s;
    open_file(s);
    s.dir.write("g.bin", "0123456789");
    s.con.key(ext_key(scan::AltL), kAfterHelp).text("nothere").key(plain_key(13));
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

// A key pressed while the read-open refusal waits only ends the wait: it
// does not also move the cursor.
TEST(MainLoopCases, KeyThatEndsTheRefusalIsConsumed) {
    Scenario s;
    s.dir.write("f.bin", std::string(64, 'a'));
    s.con.key(plain_key('r'));
    s.con.key(ext_key(scan::Ins), kAfterHelp).key(ext_key(scan::Down), 500);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_row, 1);
    EXPECT_EQ(s.row(2).substr(0, 11), "Rec=      1");
}

// The first help page after an open waits a second: a key typed within it
// is lost, a key typed later moves the cursor.
TEST(MainLoopCases, FirstHelpPageSwallowsAnEarlyKey) {
    for (double after : {500.0, 1100.0}) {
        Scenario s;
        s.dir.write("f.bin", std::string(64, 'a'));
        s.con.key(plain_key('r')).key(ext_key(scan::Down), after);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_row, after < 1000 ? 1 : 2) << after;
    }
}

// F9 clears the screen in bright white on black before the shell runs.
TEST(MainLoopCases, ShellNoticeIsBrightWhiteOnBlack) {
    Scenario s;
    open_file(s);
    uint8_t attr = 0;
    std::string rest;
    s.con.on_shell = [&] {
        attr = s.con.screen().cell(1, 1).attr;
        rest = s.con.screen().row_text(4);
    };
    s.con.key(ext_key(scan::F9), kAfterHelp);
    s.run("f.bin");
    EXPECT_EQ(attr, 0x0F);
    EXPECT_EQ(rest, std::string(80, ' '));
}

}  // namespace
}  // namespace qv::test
