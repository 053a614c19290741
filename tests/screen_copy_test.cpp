// The screen copy to "QV3.SCR" (Shift+ESC at any moment) and to the printer (F6).
#include "editing/screen_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "scenario.h"

namespace qv::test {
namespace {

TEST(ScreenCopy, ShiftEscAppendsTheScreenAnywhere) {
    Scenario s;
    s.dir.write("f.bin", std::string(40, 'q'));
    s.con.key(plain_key('r')).shift_esc(kAfterWait).shift_esc(10);
    s.run("f.bin");
    std::string copies = s.dir.read("QV3.SCR");
    ASSERT_EQ(copies.size(), 2u * 2050);
    EXPECT_EQ(copies.substr(0, 5), "F.BIN");
    EXPECT_EQ(copies.substr(80, 2), "\r\n");
    EXPECT_EQ(copies.substr(0, 2050), copies.substr(2050));
    EXPECT_EQ(s.st().help_page, 0);  // no key reached the main loop
}

TEST(ScreenCopy, InsideAPromptAndOverAnEndMarker) {
    Scenario s;
    s.dir.write("f.bin", "abc");
    s.dir.write("QV3.SCR", std::string("old\x1A", 4));
    s.con.key(plain_key('r')).key(ext_key(scan::AltL), kAfterWait).text("xy").shift_esc();
    s.run("f.bin");
    std::string file = s.dir.read("QV3.SCR");
    ASSERT_EQ(file.size(), 3u + 2050);
    EXPECT_EQ(file.substr(0, 3), "old");
    // Row 24 of the copy shows the prompt with the answer typed so far.
    EXPECT_EQ(file.substr(3 + 23 * 82, 17), "load new file? xy");
}

// Alt+D is the screen-copy key of terminals that cannot report Shift+ESC:
// taken out of the key stream like it, in the main loop (where overtype
// mode would show the input hint for an extended key and swallow the next
// key), inside a prompt and inside the values window.
TEST(ScreenCopy, AltDCopiesTheScreenLikeShiftEsc) {
    const Key kAltD = ext_key(scan::AltD);
    Scenario s;
    s.dir.write("f.bin", "abc");
    s.con.key(plain_key('w')).key(ext_key(scan::Ins), kAfterWait);
    s.con.key(kAltD, kAfterWait).key(plain_key('X'), 100);  // X typed: no hint swallowed it
    s.con.key(ext_key(scan::AltL), kAfterWait).text("xy").key(kAltD);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);  // still in the prompt
    const std::string copies = s.dir.read("QV3.SCR");
    ASSERT_EQ(copies.size(), 2u * 2050);
    EXPECT_EQ(copies.substr(0, 5), "F.BIN");
    EXPECT_EQ(copies.substr(2050 + 23 * 82, 17), "load new file? xy");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Xbc");
    EXPECT_EQ(s.row(24).substr(0, 17), "load new file? xy");

    Scenario v;  // the window stays open over its copy
    v.dir.write("f.bin", "abc");
    v.con.key(plain_key('r')).key(ext_key(scan::AltV), kAfterWait).key(kAltD, 100);
    v.run("f.bin");
    ASSERT_TRUE(v.exhausted);
    EXPECT_NE(v.dir.read("QV3.SCR").find("Values at position 1 of 3"), std::string::npos);
    EXPECT_NE(v.screen_text().find("Values at position 1 of 3"), std::string::npos);
}

// Only a Ctrl+Z that ends the file is an end mark: one inside the file (a
// screen copy of a view that showed code 26) is kept with all after it.
TEST(ScreenCopy, CtrlZInsideTheFileIsKept) {
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    test::TempDir dir;
    con.screen().put(1, 1, Cell{26, 7});
    screen_to_file(st);
    screen_to_file(st);
    std::string file = dir.read("QV3.SCR");
    ASSERT_EQ(file.size(), 2u * 2050);
    EXPECT_EQ(file[0], '\x1A');
    EXPECT_EQ(file[2050], '\x1A');
}

// Code 0 is a blank in the file but the byte 0 on the printer; the other
// control codes reach the printer as blanks, so a viewed file's escape
// sequence cannot drive it.
TEST(ScreenCopy, ControlCodesInTheFileAndOnThePrinter) {
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    test::TempDir dir;
    const std::string codes(
        "\0\x1B"
        "E\x0C\x7F\xF0"
        "A",
        7);
    for (size_t i = 0; i < codes.size(); ++i)
        con.screen().put(1, static_cast<int>(i) + 1, Cell{static_cast<uint8_t>(codes[i]), 7});
    screen_to_file(st);
    EXPECT_EQ(dir.read("QV3.SCR").substr(0, 7), std::string(" \x1B"
                                                            "E\x0C\x7F\xF0"
                                                            "A",
                                                            7));
    screen_to_printer(st);
    const std::string& p = con.printer_bytes();
    ASSERT_EQ(p.size(), 2054u);
    EXPECT_EQ(p.substr(0, 2),
              "\x1B"
              "E");
    EXPECT_EQ(p.substr(2, 7), std::string("\0 E  \xF0"
                                          "A",
                                          7));
    EXPECT_EQ(p.substr(2052), "\r\n");
    EXPECT_EQ(con.printer_jobs(), 1);
}

// A printer that is not ready is reported in red with its reason, whether
// the bytes cannot be sent or the job fails at its end.
TEST(ScreenCopy, F6SaysThePrinterIsNotReady) {
    for (bool fails_at_end : {false, true}) {
        Scenario s;
        s.dir.write("f.bin", "abc");
        s.con.printer_ready = fails_at_end;
        s.con.printer_job_fails = fails_at_end;
        s.con.printer_problem_text = "lp -o raw ended with status 1";
        std::string shown, attrs;
        s.con.key(plain_key('r')).key(ext_key(scan::F6), kAfterWait);
        s.con.on_wait = [&] {
            if (shown.empty() && s.row(24).find("printer") != std::string::npos) {
                shown = s.trimmed(24);
                attrs = s.con.screen().row_attrs(24).substr(0, 4);
            }
        };
        s.run("f.bin");
        EXPECT_EQ(shown, " printer not ready: lp -o raw ended with status 1") << fails_at_end;
        EXPECT_EQ(attrs, "4747") << fails_at_end;  // light grey on red
    }
}

// A copy that cannot be written (a symlinked QV3.SCR is never followed)
// sounds the error beep; the screen and the work go on unchanged, and
// nothing is written through the link.
TEST(ScreenCopy, ACopyNotWrittenBeeps) {
    enum Kind { none, link, dangling, directory };
    for (Kind kind : {none, link, dangling, directory}) {
        SCOPED_TRACE(kind);
        ScriptedConsole con;
        EditorState st;
        st.console = &con;
        test::TempDir dir;
        dir.write("other.txt", "keep");
        int made = 0;
        if (kind == link) made = ::symlink("other.txt", "QV3.SCR");
        if (kind == dangling) made = ::symlink("nowhere.txt", "QV3.SCR");
        if (kind == directory) made = ::mkdir("QV3.SCR", 0755);
        ASSERT_EQ(made, 0);
        con.screen().put(3, 4, Cell{'x', 0x1E});
        const std::string before = con.screen().to_text();
        screen_to_file(st);
        EXPECT_EQ(error_beeps(con), kind != none ? 1 : 0);
        EXPECT_EQ(con.screen().to_text(), before);
        EXPECT_EQ(dir.read("other.txt"), "keep");
        EXPECT_FALSE(dir.exists("nowhere.txt"));
        if (kind == none) {
            EXPECT_EQ(dir.read("QV3.SCR").size(), 2050u);
        }
    }
}

// F6 with a printer that takes nothing: a key stops the copy (and is no
// command); without one, five seconds make it not ready.
TEST(ScreenCopy, F6WithAPrinterThatTakesNothing) {
    for (bool key : {true, false}) {
        SCOPED_TRACE(key);
        Scenario s;
        s.dir.write("f.bin", "abc");
        s.con.printer_stalls = true;
        s.con.printer_problem_text = "sleep 12 took no data for 5 seconds";
        std::vector<std::string> rows;
        s.con.key(plain_key('r')).key(ext_key(scan::F6), kAfterWait);
        if (key) s.con.key(plain_key(27), 1000);
        s.con.key(plain_key(27), 60000);
        s.con.on_wait = [&] { rows.push_back(s.trimmed(24)); };
        s.run("f.bin");
        const std::string want = key ? " screen copy stopped: the printer was taking no data"
                                     : " printer not ready: sleep 12 took no data for 5 seconds";
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end());
        // One ESC stopped the copy or dismissed the message; the other turned the page.
        EXPECT_EQ(s.st().help_page, key ? 1 : 0);
    }
}

}  // namespace
}  // namespace qv::test
