// The file chooser on the scripted console: its window for 0, 1, 2, 17, 18,
// 19 and 40 names and for long names, and every key with its limits.
#include "chooser/chooser.h"

#include <gtest/gtest.h>

#include "core/failure.h"
#include "platform/scripted_console.h"

namespace qv {
namespace {

constexpr Key kUp = ext_key(scan::Up), kDown = ext_key(scan::Down), kPgUp = ext_key(scan::PgUp),
              kPgDn = ext_key(scan::PgDn), kHome = ext_key(scan::Home), kEnd = ext_key(scan::End),
              kEnter = plain_key(13), kEsc = plain_key(27);

// n names "f01.bin", "f02.bin", ... (sorted as the list comes).
std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "f%02d.bin", i);
        v.push_back(b);
    }
    return v;
}

struct ChooserRun {
    ScriptedConsole con;
    EditorState st;
    std::string result;
    TextScreen last;                // the screen as the last key found it
    std::vector<double> end_tones;  // tones besides the snapshot cues

    ChooserRun(const std::vector<std::string>& names, const std::vector<Key>& keys) {
        st.console = &con;
        for (Key k : keys) con.key(k);
        con.on_wait = [this] { last = con.screen(); };
        result = file_chooser(st, names);
        const auto& t = con.tones();
        // "FWEEP" (6 tones) first, "FWOP" (4 tones) last.
        for (size_t i = 6; i + 4 < t.size(); ++i) end_tones.push_back(t[i].hz);
    }
    std::string cells(int row, int col, size_t n) const {
        return last.row_text(row).substr(static_cast<size_t>(col - 1), n);
    }
};

TEST(FileChooser, WindowAndKeys) {
    struct Case {
        const char* what;
        int n;
        std::vector<Key> keys;  // Enter follows
        int bottom;             // frame rows 5 to bottom
        const char* chosen;     // "" for none
        std::vector<double> tones;
    } cases[] = {
        {"empty list: a flat frame, Enter gives nothing", 0, {kDown, kUp}, 5, "", {}},
        {"one name has its line", 1, {}, 7, "f01.bin", {}},
        {"one name: Down and Up sound and stay", 1, {kDown, kUp}, 7, "f01.bin", {500, 1500}},
        {"two names: one line, the second by scrolling", 2, {kDown}, 7, "f02.bin", {}},
        {"two names: Down on the last sounds", 2, {kDown, kDown}, 7, "f02.bin", {500}},
        {"17 names: 16 lines, End then Down", 17, {kEnd, kDown}, 22, "f17.bin", {}},
        {"17 names: the last only scrolls once", 17, {kEnd, kDown, kDown}, 22, "f17.bin", {500}},
        {"18 names: rows 6-22, 17 lines", 18, {kEnd}, 23, "f17.bin", {}},
        {"18 names: Down 17 times reaches the last",
         18,
         std::vector<Key>(17, kDown),
         23,
         "f18.bin",
         {}},
        {"19 names: PgDn twice ends at the last with a tone",
         19,
         {kPgDn, kPgDn},
         23,
         "f19.bin",
         {500}},
        {"40 names: PgDn on the last line scrolls by 16", 40, {kPgDn, kPgDn}, 23, "f33.bin", {}},
        {"40 names: a third PgDn stops at the end",
         40,
         {kPgDn, kPgDn, kPgDn},
         23,
         "f40.bin",
         {500}},
        {"40 names: PgUp goes to the first line, then up 16",
         40,
         {kPgDn, kPgDn, kPgDn, kPgUp, kPgUp},
         23,
         "f08.bin",
         {500}},
        {"40 names: PgUp at the top sounds", 40, {kPgUp}, 23, "f01.bin", {1500}},
        {"Up on the first name sounds and stays", 40, {kUp}, 23, "f01.bin", {1500}},
        {"Home and End move within the window", 40, {kPgDn, kPgDn, kHome}, 23, "f17.bin", {}},
        {"Up at the first line scrolls one back",
         40,
         {kPgDn, kPgDn, kHome, kUp},
         23,
         "f16.bin",
         {}},
        {"other keys do not move",
         40,
         {ext_key(scan::Left), ext_key(scan::Right), ext_key(scan::Ins), ext_key(scan::CtrlHome),
          ext_key(scan::CtrlEnd), ext_key(scan::CtrlPgUp), ext_key(scan::CtrlPgDn), plain_key('x'),
          ext_key(scan::F1)},
         23,
         "f01.bin",
         {}},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys = c.keys;
        keys.push_back(kEnter);
        ChooserRun r(numbered(c.n), keys);
        EXPECT_EQ(r.result, c.chosen) << c.what;
        EXPECT_EQ(r.end_tones, c.tones) << c.what;
        // The frame from row 5 to the bottom; names of 7 cells give columns
        // 35 to 46 (38 - 3, 3 + 43), an empty list columns 38 to 43.
        if (c.n == 0) {
            EXPECT_EQ(r.cells(5, 38, 6), "\xD4\xCD\xCD\xCD\xCD\xBE") << c.what;
            EXPECT_EQ(r.last.row_text(6), std::string(80, ' ')) << c.what;
            continue;
        }
        EXPECT_EQ(r.cells(5, 35, 12), "\xD5" + std::string(10, '\xCD') + "\xB8") << c.what;
        EXPECT_EQ(r.cells(c.bottom, 35, 12), "\xD4" + std::string(10, '\xCD') + "\xBE") << c.what;
        EXPECT_EQ(r.cells(c.bottom + 1, 35, 12), std::string(12, ' ')) << c.what;
        EXPECT_EQ(r.last.cell(5, 35).attr, 0x70) << c.what;
        // Each line: a blank, the name and blanks to 10 cells; the highlighted
        // one light grey on black, the others black on light grey.
        int lit = 0;
        for (int row = 6; row < c.bottom; ++row) {
            EXPECT_EQ(r.cells(row, 35, 1), "\xB3") << c.what;
            EXPECT_EQ(r.cells(row, 46, 1), "\xB3") << c.what;
            const std::string line = r.cells(row, 36, 10);
            EXPECT_EQ(line.substr(0, 2), " f") << c.what << " row " << row;
            if (r.last.cell(row, 36).attr == 0x07) {
                ++lit;
                EXPECT_EQ(line, " " + std::string(c.chosen) + "  ") << c.what;
            } else {
                EXPECT_EQ(r.last.cell(row, 36).attr, 0x70) << c.what;
            }
        }
        EXPECT_EQ(lit, 1) << c.what;
        // The screen is put back.
        EXPECT_EQ(r.con.screen().row_text(5), std::string(80, ' ')) << c.what;
    }
}

TEST(FileChooser, LongNamesAreCutOnTheScreenAndReturnedWhole) {
    struct Case {
        std::vector<std::string> names;
        int left, right;
        std::string first_line;  // from column left + 1
    } cases[] = {
        // w = 8 (even): columns 34 to 47, lines of 11 cells.
        {{"abcdefgh", "x"}, 34, 47, " abcdefgh  "},
        // w = 75 fills the screen: columns 1 to 80.
        {{std::string(75, 'L'), "x"}, 1, 80, " " + std::string(75, 'L') + "  "},
        // Longer names are cut to 75 cells with a marker; the frame stays.
        {{std::string(255, 'L'), "x"}, 1, 80, " " + std::string(74, 'L') + "\xAF  "},
        // Cells, not bytes: two-byte characters count once.
        {{"\xC3\xA9\xC3\xA9\xC3\xA9", "x"}, 37, 44, " \x82\x82\x82  "},
    };
    for (const Case& c : cases) {
        ChooserRun r(c.names, {kEnter});
        EXPECT_EQ(r.result, c.names[0]);
        EXPECT_EQ(r.cells(5, c.left, 1), "\xD5") << c.names[0];
        EXPECT_EQ(r.cells(5, c.right, 1), "\xB8") << c.names[0];
        if (c.left > 1) {
            EXPECT_EQ(r.cells(5, c.left - 1, 1), " ");
        }
        EXPECT_EQ(r.cells(6, c.left + 1, c.first_line.size()), c.first_line) << c.names[0];
        EXPECT_EQ(r.cells(6, c.right, 1), "\xB3") << c.names[0];
    }
}

TEST(FileChooser, EscReturnsNothingAndF3EndsTheProgram) {
    {
        ChooserRun r(numbered(3), {kDown, kEsc});
        EXPECT_EQ(r.result, "");
    }
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    con.screen().print("before");
    con.key(kDown).key(ext_key(scan::F3));
    EXPECT_THROW(file_chooser(st, numbered(3)), ProgramExit);
    EXPECT_EQ(con.screen().row_text(1), std::string(80, ' '));
}

}  // namespace
}  // namespace qv
