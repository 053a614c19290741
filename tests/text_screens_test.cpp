// DOS text files in file mode A, screen by screen: whole runs of the
// program over CR LF files (mixed line lengths, empty lines, lone CRs, a
// line longer than a load, a Ctrl-Z inside the text), every screen compared
// with the one recorded in tests/fixtures/text_screens. The keys go through
// everything that depends on the line end: moving and reloading in both
// directions, the ends of the file, the percentage jump, Ctrl+L, locate and
// find with a wildcard gap.
//
// To record the screens again (only when a change of the screen is meant):
//   QV_WRITE_SCREENS=1 build/tests/qv_tests --gtest_filter='TextScreens.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "scenario.h"

namespace qv::test {
namespace {

// CR LF lines of 0 to 90 bytes with a lone CR now and then, a few of some
// hundred bytes, every line numbered; a closing Ctrl-Z.
std::string dos_text(int lines) {
    std::mt19937 rng(11);
    std::string text;
    for (int k = 1; k <= lines; ++k) {
        std::string line = "L" + std::to_string(k) + " ";
        const int len = k % 29 == 0 ? 0 : (k % 61 == 0 ? 400 : static_cast<int>(rng() % 90));
        while (static_cast<int>(line.size()) < len)
            line.push_back(rng() % 23 == 0 ? '\r' : static_cast<char>('a' + rng() % 26));
        if (len == 0) line.clear();
        text += line + "\r\n";
    }
    return text + "\x1a";
}

// A line of 20000 bytes (digits, so that its pieces differ) between short ones.
std::string dos_long_line() {
    std::string text = "first\r\nsecond\r\n";
    for (int i = 0; i < 20000; ++i) text.push_back(static_cast<char>('0' + i / 100 % 10));
    text += "\r\nend\r\n";
    for (int k = 1; k <= 30; ++k) text += "after " + std::to_string(k) + "\r\n";
    return text + "\x1a";
}

// A Ctrl-Z in the middle of the text: each load stops there.
std::string dos_ctrl_z() {
    std::string text;
    for (int k = 1; k <= 1500; ++k) text += "line " + std::to_string(k) + "\r\n";
    text += "stop\x1ahere\r\n";
    for (int k = 1; k <= 1500; ++k) text += "more " + std::to_string(k) + "\r\n";
    return text + "\x1a";
}

struct Script {
    Scenario& s;
    void key(int scan_code, int times = 1) {
        for (int i = 0; i < times; ++i) s.con.key(ext_key(scan_code), kAfterWait);
    }
    void plain(int code) { s.con.key(plain_key(code), kAfterWait); }
    void answer(const std::string& text) { s.con.text(text + "\r", kAfterWait); }
};

// Keys that move over the whole file and its reloads.
void walk_keys(Script k) {
    k.key(scan::Down, 3);
    k.key(scan::End);
    k.key(scan::Right);
    k.key(scan::Down);
    k.key(scan::PgDn, 14);
    k.key(scan::Down, 2);
    k.key(scan::Up, 3);
    k.key(scan::PgUp, 16);
    k.key(scan::CtrlPgDn);
    k.key(scan::Right, 2);
    k.key(scan::Up, 21);
    k.key(scan::PgUp, 13);
    k.key(scan::CtrlPgUp);
}

// The jumps: tenths of the file, Ctrl+L, locate, find and count with a gap.
void jump_keys(Script k, const std::string& find) {
    k.key(scan::Alt1 + 4);  // Alt+5
    k.key(scan::Down);
    k.key(scan::Up, 2);
    k.key(scan::Alt0);
    k.key(scan::Alt1);
    k.key(scan::Alt1 + 8);  // Alt+9
    k.plain(12);            // Ctrl+L
    k.answer("30");
    k.key(scan::Down);
    k.key(scan::F4);
    k.plain('b');
    k.answer("9999");
    k.key(scan::F4);
    k.plain('b');
    k.answer("e");
    k.key(scan::CtrlPgUp);
    k.key(scan::AltF);
    k.answer(find);
    k.answer("");
    k.plain('c');
    k.plain(' ');
    k.key(scan::AltH);
    k.answer(find);
    k.answer("n");
    k.plain(' ');
}

// Every screen the program shows while it waits for a key, as one text:
// rows without their trailing blanks, a screen that repeats the one before
// as a line that says so.
std::string screens_of(const std::string& file, const std::string& find) {
    Scenario s;
    s.dir.write("t.txt", file);
    std::string out, last;
    int n = 0;
    s.con.on_wait = [&] {
        std::string screen;
        for (int r = 1; r <= 25; ++r) screen += s.trimmed(r) + "\n";
        const bool same = screen == last;
        out += "--- screen " + std::to_string(++n) + (same ? " as before\n" : "\n");
        if (!same) out += screen;
        last = screen;
    };
    s.con.key(plain_key('r'));
    walk_keys({s});
    jump_keys({s}, find);
    s.run("t.txt");
    EXPECT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().ascii_mode);
    return out;
}

TEST(TextScreens, DosFilesShowAsRecorded) {
    struct {
        const char* name;
        std::string file;
        std::string find;
    } cases[] = {
        {"dos_mixed", dos_text(900), "L8##a"},
        {"dos_long_line", dos_long_line(), "r 1##5"},
        {"dos_ctrl_z", dos_ctrl_z(), "e 1##0"},
    };
    for (const auto& c : cases) {
        const std::string shown = screens_of(c.file, c.find);
        const std::string path = fixture(std::string("text_screens/") + c.name + ".txt");
        if (std::getenv("QV_WRITE_SCREENS")) write_file(path, shown);
        const std::string recorded = read_file(path);
        ASSERT_FALSE(recorded.empty()) << path;
        // Compared screen by screen, so that a failure names the first one.
        size_t at = 0;
        while (at < shown.size() && at < recorded.size()) {
            const size_t next = std::min(shown.find("--- screen", at + 1), shown.size());
            ASSERT_EQ(shown.substr(at, next - at), recorded.substr(at, next - at)) << c.name;
            at = next;
        }
        EXPECT_EQ(shown.size(), recorded.size()) << c.name;
    }
}

}  // namespace
}  // namespace qv::test
