// The screen copy to "QV3.SCR" (Shift+ESC at any moment) and to the printer (F6).
#include "editing/screen_copy.h"

#include <gtest/gtest.h>

#include "scenario.h"

namespace qv::test {
namespace {

TEST(ScreenCopy, ShiftEscAppendsTheScreenAnywhere) {
    Scenario s;
    s.dir.write("f.bin", std::string(40, 'q'));
    s.con.key(plain_key('r')).shift_esc(1100).shift_esc(10);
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
    s.dir.write("QV3.SCR", std::string("old\x1Atail", 8));
    s.con.key(plain_key('r')).key(ext_key(scan::AltL), 1100).text("xy").shift_esc();
    s.run("f.bin");
    std::string file = s.dir.read("QV3.SCR");
    ASSERT_EQ(file.size(), 3u + 2050);
    EXPECT_EQ(file.substr(0, 3), "old");
    // Row 24 of the copy shows the prompt with the answer typed so far.
    EXPECT_EQ(file.substr(3 + 23 * 82, 17), "load new file? xy");
}

TEST(ScreenCopy, CodeZeroIsABlankInTheFileButNotOnThePrinter) {
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    test::TempDir dir;
    con.screen().put(1, 1, Cell{0, 7});
    screen_to_file(st);
    EXPECT_EQ(dir.read("QV3.SCR")[0], ' ');
    screen_to_printer(st);
    const std::string& p = con.printer_bytes();
    ASSERT_EQ(p.size(), 2054u);
    EXPECT_EQ(p.substr(0, 2), "\x1B" "E");
    EXPECT_EQ(p[2], '\0');
    EXPECT_EQ(p.substr(2052), "\r\n");
}

}  // namespace
}  // namespace qv::test
