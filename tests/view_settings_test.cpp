// The view settings commands: their menus, prompts, defaults and limits,
// the whole program on the scripted console; the percentage jump and the
// refiltering on views made directly.
#include "display/view_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "display/list_mode.h"
#include "platform/cp437.h"
#include "scenario.h"
#include "view_fixture.h"

namespace qv::test {
namespace {

constexpr Key kEnter = plain_key(13);
constexpr Key kF3 = ext_key(scan::F3);

// Opens `name` holding bytes (read open) and leaves the program at the loop.
// A command key, then an answer typed at its prompt and Enter.
void answer(Scenario& s, Key command, const std::string& text) {
    s.con.key(command, kAfterWait).text(text, 100).key(kEnter, 100);
}

// A command key, then one key at its menu.
void menu(Scenario& s, Key command, Key choice) {
    s.con.key(command, kAfterWait).key(choice, 100);
}

// The screen rows while the program waits for the next key (the first time
// `row` shows `text`): prompts and menus are gone by the end of the script.
struct Seen {
    std::string rows[26];
    uint8_t attr22 = 0;
    bool seen = false;
};
void watch_for(Scenario& s, Seen& seen, int row, const std::string& text) {
    s.con.on_wait = [&s, &seen, row, text] {
        if (seen.seen || s.con.screen().row_text(row).find(text) == std::string::npos) return;
        seen.seen = true;
        for (int r = 1; r <= 25; ++r) seen.rows[r] = s.con.screen().row_text(r);
        seen.attr22 = s.con.screen().cell(22, 1).attr;
    };
}

TEST(HoldsNumber, DigitsOrAnAmpersandFormWithDigits) {
    struct {
        const char* text;
        bool number;
    } cases[] = {
        {"5", true},   {" 16", true},  {"-3", true},   {"+7", true},    {".5", true},
        {"2.5", true}, {"&H1F", true}, {"&hff", true}, {"&B101", true}, {"&O17", true},
        {"&17", true}, {"", false},    {"   ", false}, {"abc", false},  {"-", false},
        {"&H", false}, {"&HG", false}, {"&B2", false}, {"&8", false},   {"x5", false},
        {".", false},  {"&", false},
    };
    for (const auto& c : cases) EXPECT_EQ(holds_number(c.text), c.number) << '"' << c.text << '"';
}

// Ctrl+L: the cursor goes to a buffer line at once limited to 1..max_row_cur
// (38 in a fresh record view); an answer without digits changes nothing.
TEST(LineNumber, AnswersAndLimits) {
    struct {
        const char* typed;
        int64_t row;
    } cases[] = {
        {"5", 5},   {"38", 38},   {"39", 38}, {"500", 38}, {"0", 1},    {"-3", 1},
        {"2.5", 2}, {"&H10", 16}, {"abc", 3}, {"", 3},     {"1e1", 10},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, records(100));
        s.con.key(ext_key(scan::Down), kAfterWait).key(ext_key(scan::Down), 100);
        answer(s, plain_key(12), c.typed);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().cur_row, c.row) << c.typed;
        EXPECT_EQ(s.st().cur_rec, c.row) << c.typed;
    }
}

TEST(LineNumber, PromptAtRow23AndF3Abandons) {
    Scenario s;
    open_file(s, records(100));
    Seen seen;
    watch_for(s, seen, 23, "line nr?");
    s.con.key(plain_key(12), kAfterWait).text("12", 100).key(kF3, 100);
    s.run("f.bin");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.rows[23].substr(4, 8), "line nr?");
    EXPECT_EQ(s.st().cur_row, 1);
    EXPECT_EQ(s.row(23).substr(0, 16), "R0020-----------");
}

// In overtype mode the Ctrl+L key is the command's: no byte 12 is written.
TEST(LineNumber, OvertypeModeWritesNothing) {
    Scenario s;
    edit_file(s, records(50));
    answer(s, plain_key(12), "3");
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_row, 3);
    EXPECT_FALSE(s.st().changed);
    EXPECT_EQ(s.dir.read("qv1.tmp"), records(50));
}

// Alt+R: the prompt with its default; a changed length restarts the view at
// record 1, limited to 1..1024; the same length changes nothing.
TEST(RecordLength, AnswersAndLimits) {
    struct {
        const char* typed;
        int64_t rec_len;
        bool restarted;
        const char* from = nullptr;  // a record length set first (else 16)
    } cases[] = {
        {"", 16, false},
        {"16", 16, false},
        {"16.9", 16, false},
        {"17", 17, true},
        {"5000", 1024, true},
        {"1024", 1024, true},
        {"0", 1, true},
        {"-5", 1, true},
        {"abc", 1, true},
        {"2.5", 2, true},
        {"&H20", 32, true},
        {"99999999999999999999", 1024, true},
        // The limited value is compared: a length that stays is no restart.
        {"0", 1, false, "1"},
        {"-5", 1, false, "1"},
        {"5000", 1024, false, "1024"},
        {"99999999999999999999", 1024, false, "1024"},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, records(100));
        if (c.from) answer(s, ext_key(scan::AltR), c.from);
        s.con.key(ext_key(scan::PgDn), kAfterWait);  // record 20
        answer(s, ext_key(scan::AltR), c.typed);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().rec_len, c.rec_len) << c.typed;
        EXPECT_EQ(s.st().cur_rec, c.restarted ? 1 : 20) << c.typed;
        EXPECT_EQ(s.st().max_col, c.rec_len) << c.typed;
        EXPECT_EQ(s.st().view_width, std::min<int64_t>(c.rec_len, 78)) << c.typed;
    }
}

TEST(RecordLength, PromptDefaultAndListColumnsFollow) {
    Scenario s;
    open_file(s, records(100));
    Seen seen;
    watch_for(s, seen, 24, "new record length?");
    answer(s, ext_key(scan::AltR), "17");
    s.run("f.bin");
    ASSERT_TRUE(seen.seen);
    const std::string want = std::string(kRecordLengthPrompt) + " 16 ";
    EXPECT_EQ(seen.rows[24].substr(0, want.size()), want);
    // Length 17: no list columns.
    EXPECT_EQ(s.row(4).substr(0, 17), records(100).substr(0, 17));
    EXPECT_EQ(s.row(4).substr(19, 40), std::string(40, ' '));
    EXPECT_EQ(s.row(2).substr(0, 20), "Rec=      1 Col=  1 ");
    // The view was rebuilt on a cleared screen: row 1 names the file again.
    EXPECT_EQ(s.row(1).substr(0, 6), "F.BIN ");
}

// In file mode A Alt+R does nothing at all: no prompt.
TEST(RecordLength, NothingInFileModeA) {
    Scenario s;
    open_file(s, text_lines(30));
    s.con.key(ext_key(scan::AltR), kAfterWait).key(plain_key('5'), 100).key(kEnter, 100);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().ascii_mode);
    EXPECT_EQ(s.st().rec_len, 16);
    EXPECT_EQ(s.trimmed(4), "L0001");
}

// Alt+O: record 1 begins after the offset; below 0 counts as 0, past the
// end the window is blank; the view always restarts.
TEST(RecordOffset, AnswersAndLimits) {
    const std::string f = records(100);
    struct {
        const char* typed;
        int64_t offset;
        int64_t first_pos;
    } cases[] = {
        {"100", 100, 101},    {"", 0, 1},
        {"-5", 0, 1},         {"2.9", 2, 3},
        {"&H10", 16, 17},     {"1600", 1600, 1601},
        {"5000", 5000, 5001}, {"&HFFFFFFFFFFFFFFFF", kMaxRecordOffset, kMaxRecordOffset + 1},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, f);
        s.con.key(ext_key(scan::Down), kAfterWait);
        answer(s, ext_key(scan::AltO), c.typed);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().rec_offset, c.offset) << c.typed;
        EXPECT_EQ(s.st().cur_row, 1) << c.typed;
        EXPECT_EQ(s.st().record_buffer[1].pos, c.first_pos) << c.typed;
        const std::string want = c.first_pos <= 1600 ? f.substr(c.first_pos - 1, 16) : "";
        EXPECT_EQ(s.st().record_buffer[1].raw, want) << c.typed;
        if (want.empty()) {
            EXPECT_EQ(s.row(4).substr(0, 16), std::string(16, ' ')) << c.typed;
        }
    }
}

TEST(RecordOffset, PromptShowsTheCurrentOffset) {
    Scenario s;
    open_file(s, records(100));
    answer(s, ext_key(scan::AltO), "100");
    Seen seen;
    watch_for(s, seen, 24, "choose new record offset?  100");
    s.con.key(ext_key(scan::AltO), kAfterWait).key(kEnter, 100);
    s.run("f.bin");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.rows[24].substr(0, 31), "choose new record offset?  100 ");
    // Record 1 starts at byte 101 and the status line counts from there.
    EXPECT_EQ(s.row(2).substr(0, 34), "Rec=      1 Col=  1 Pos=       101");
    EXPECT_EQ(s.row(4).substr(0, 16), records(100).substr(100, 16));
    EXPECT_EQ(s.row(1).substr(0, 6), "F.BIN ");
}

// Alt+M: the letter upper-cased; "A" and "B" set the mode, any other letter
// is kept without changing it; every change restarts the view.
TEST(FileMode, Answers) {
    struct {
        bool start_ascii;
        const char* typed;
        bool ascii;
        const char* letter;
        bool restarted;
    } cases[] = {
        {true, "b", false, "B", true},
        {false, "a", true, "A", true},
        {true, "x", true, "X", true},
        {false, "x", false, "X", true},
        {true, "a", true, "A", false},
        {false, "", false, "B", false},
        {false, "binary", false, "BINARY", true},
    };
    for (const auto& c : cases) {
        Scenario s;
        // Text lines of 16 bytes each: both modes show them one per line.
        std::string f;
        for (int i = 1; i <= 100; ++i) {
            char b[20];
            std::snprintf(b, sizeof b, "line %04d 1234\r\n", i);
            f += b;
        }
        if (c.start_ascii) f.back() = '\x1a';
        open_file(s, f);
        s.con.key(ext_key(scan::Down), kAfterWait).key(ext_key(scan::Down), 100);
        answer(s, ext_key(scan::AltM), c.typed);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().ascii_mode, c.ascii) << c.typed;
        EXPECT_EQ(s.st().mode_letter, c.letter) << c.typed;
        EXPECT_EQ(s.st().cur_row, c.restarted ? 1 : 3) << c.typed;
        EXPECT_EQ(s.row(4).substr(0, 9), "line 0001") << c.typed;
        EXPECT_EQ(s.row(1).substr(0, 6), "F.BIN ") << c.typed;
    }
}

// Alt+M on a ".DBF" name asks the dBASE question again: "y" takes the
// header's layout (and forces mode B), anything else 64-byte records.
TEST(FileMode, DbaseQuestionAgain) {
    for (char key : {'y', 'n'}) {
        Scenario s;
        s.dir.write("c.dbf", read_file(fixture("dbf/spdata-columbus.dbf")));
        s.con.key(plain_key('r')).key(plain_key('y'), 100);  // opened as dBASE
        answer(s, ext_key(scan::AltM), "a");
        s.con.key(plain_key(key), 100);
        s.run("c.dbf");
        ASSERT_TRUE(s.exhausted);
        if (key == 'y') {
            EXPECT_FALSE(s.st().ascii_mode);
            EXPECT_EQ(s.st().mode_letter, "B");
            EXPECT_EQ(s.st().rec_len, 192);
            EXPECT_EQ(s.st().rec_offset, 673);
        } else {
            EXPECT_TRUE(s.st().ascii_mode);
            EXPECT_EQ(s.st().mode_letter, "A");
            EXPECT_EQ(s.st().rec_len, 64);
            EXPECT_EQ(s.st().rec_offset, 0);
        }
    }
}

// Alt+U: the menu's two lines, the five lower-case letters and nothing else.
TEST(ListUnit, MenuKeys) {
    struct {
        Key key;
        const char* unit;
    } cases[] = {
        {plain_key('h'), "hex"}, {plain_key('d'), "dec"},    {plain_key('b'), "bin"},
        {plain_key('o'), "oct"}, {plain_key('a'), "all"},    {plain_key('H'), "oct"},
        {plain_key('x'), "oct"}, {ext_key(scan::F3), "oct"},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, records(100));
        menu(s, ext_key(scan::AltU), plain_key('o'));
        Seen seen;
        watch_for(s, seen, 24, "LIST MODE");
        menu(s, ext_key(scan::AltU), c.key);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().unit, c.unit) << c.key.code;
        ASSERT_TRUE(seen.seen);
        const std::string line24 = " LIST MODE  (working only in binary mode) ";
        const std::string line25 =
            cp437(" h≡hex   d≡dec   b≡bin  o≡oct  a≡all together (only with record length 1) ");
        EXPECT_EQ(seen.rows[24].substr(0, line24.size()), line24);
        EXPECT_EQ(seen.rows[25].substr(0, line25.size()), line25);
    }
    // No key within 30 seconds: the unit stays.
    Scenario s;
    open_file(s, records(100));
    s.con.key(ext_key(scan::AltU), kAfterWait).key(plain_key('d'), 31000);
    s.run("f.bin");
    EXPECT_EQ(s.st().unit, "hex");
}

// The menu clears rows 3-23 in 7 on 0: the header of unit "all" goes, and
// the new unit's columns are drawn.
TEST(ListUnit, ClearsOldColumnsAndHeader) {
    Scenario s;
    std::string f = std::string("AB") + std::string(14, '\0') + records(50);
    open_file(s, f);
    menu(s, ext_key(scan::AltU), plain_key('a'));
    s.run("f.bin");
    EXPECT_EQ(s.row(3).substr(19, 25), kListHeader);
    Scenario t;
    open_file(t, f);
    menu(t, ext_key(scan::AltU), plain_key('a'));
    menu(t, ext_key(scan::AltU), plain_key('d'));
    t.run("f.bin");
    EXPECT_EQ(t.row(3), std::string(80, ' '));
    EXPECT_EQ(t.con.screen().cell(3, 60).attr, 0x07);
    EXPECT_EQ(t.row(4).substr(19, 16), " 065 066 000 000");
    // "dec" with 16 bytes runs on past column 80 into the next row's start,
    // which the next line draws over; nothing runs on below the window.
    EXPECT_EQ(t.row(4).substr(75, 5), " 000 ");
    EXPECT_EQ(t.row(5).substr(0, 16), records(50).substr(0, 16));
}

// In every unit, keys typed 0.3 s apart all arrive, on a file shorter than
// the window (its blank last line must not blank the help line, whose
// redraw and one-second wait would swallow the next key) and on a full one.
TEST(ListUnit, KeysTypedInEveryUnitArrive) {
    const std::string small = records(16);  // 256 bytes: the window runs past the end
    for (const char* unit : {"h", "d", "o", "b"}) {
        for (const std::string& file : {small, records(100)}) {
            Scenario s;
            open_file(s, file);
            menu(s, ext_key(scan::AltU), plain_key(unit[0]));
            s.con.key(ext_key(scan::Down), kAfterWait);
            for (int k = 1; k < 6; ++k) s.con.key(ext_key(scan::Down), 300);
            s.run("f.bin");
            ASSERT_TRUE(s.exhausted);
            EXPECT_EQ(s.row(2).substr(0, 12), "Rec=      7 ") << unit << " " << file.size();
            EXPECT_EQ(s.row(24).substr(0, 7),
                      " Alt+f"
                      "\xF0")
                << unit << " " << file.size();
        }
        Scenario s;
        s.dir.write("f.bin", small);
        s.con.key(plain_key('w'));
        menu(s, ext_key(scan::AltU), plain_key(unit[0]));
        s.con.key(ext_key(scan::Ins), kAfterWait);
        s.con.text("A", kAfterWait).text("BCDEFGHIJ", 300);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.dir.read("qv1.tmp").substr(0, 12), "ABCDEFGHIJ--") << unit;
    }
}

// Record length 1 and unit "all": the byte table under its header; records
// past the end show only their prefix, never an earlier line's values.
TEST(ListUnit, ByteTableAndBlankPastTheEnd) {
    Scenario s;
    open_file(s, std::string(30, 'A'));
    menu(s, ext_key(scan::AltU), plain_key('a'));
    answer(s, ext_key(scan::AltR), "1");
    answer(s, plain_key(12), "38");
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.row(3).substr(19, 25), "Byte-No HEX DEC OCT   BIN");
    // Window lines 19..38: line 30 holds byte 30, line 31 is past the end.
    EXPECT_EQ(s.row(4 + 30 - 19).substr(19, 27), "030:    41 065 101 01000001");
    EXPECT_EQ(s.row(4 + 31 - 19).substr(19, 27), "031:   " + std::string(20, ' '));
}

// Blank list items past the end also in longer records: a short last
// record drawn where a full one was shows no stale values.
TEST(ListUnit, ShortLastRecordHasNoStaleValues) {
    View v(records(40) + "xyz");
    v.st.cur_row = 39;
    v.st.max_row_cur = 39;
    draw_view(v.st);  // lines 20..39: record 39 on row 23
    v.st.buf_pos = 40 * 16;
    refresh_buffer(v.st, BufferShift::none);
    draw_view(v.st);
    const int row = 4 + 39 - 20;
    EXPECT_EQ(v.st.buf_rec, 3);
    EXPECT_EQ(v.line(39).raw, "xyz");
    EXPECT_EQ(v.text(row, 20, 48), " 78 79 7A" + std::string(39, ' '));
}

// Alt+I: the menu's lines; "1" to "4" choose a table, other keys and no key
// keep it; the window shows the result at once.
TEST(DisplayFilter, MenuKeysAndTheWindowAtOnce) {
    const std::string f = std::string("\xc8\xc9\xca\x40Zz5\x01", 8);
    struct {
        Key key;
        const char* row4;  // the record text
    } cases[] = {
        {plain_key('1'), "\xc8\xc9\xca@Zz5."}, {plain_key('2'), "   @Zz5 "},
        {plain_key('3'), "    Zz  "},          {plain_key('4'), "HI. !:.."},
        {plain_key('6'), "   @Zz5 "},          {ext_key(scan::F3), "   @Zz5 "},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, f);
        menu(s, ext_key(scan::AltI), plain_key('2'));
        Seen seen;
        watch_for(s, seen, 24, "DISPLAY FILTER");
        menu(s, ext_key(scan::AltI), c.key);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.row(4).substr(0, 8), c.row4) << c.key.code;
        ASSERT_TRUE(seen.seen);
        const std::string line24 = " DISPLAY FILTER     (working only in binary mode) ";
        const std::string line25 =
            cp437(" 1≡default (32-255)   2≡ASCII   3≡only LETTERS  4≡EBDIC to ASCII  5≡user def ");
        EXPECT_EQ(seen.rows[24].substr(0, line24.size()), line24);
        EXPECT_EQ(seen.rows[25].substr(0, line25.size()), line25);
    }
    Scenario s;
    open_file(s, f);
    s.con.key(ext_key(scan::AltI), kAfterWait).key(plain_key('3'), 31000);
    s.run("f.bin");
    EXPECT_EQ(s.row(4).substr(0, 8), std::string("\xc8\xc9\xca@Zz5.", 8));
}

// "5": the conversion file's byte k is drawn for byte value k; its 256th
// byte and what follows are not used; a shorter file translates only the
// values up to its length.
TEST(DisplayFilter, ConversionFiles) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string shifted;  // byte k of the file is (k + 100) mod 256, the first "X"
    for (int k = 1; k <= 300; ++k)
        shifted.push_back(static_cast<char>(k == 1 ? 'X' : (k + 100) % 256));
    struct {
        std::string table;
        int value;
        int drawn;
    } cases[] = {
        {shifted, 1, 'X'},  {shifted, 0, 0}, {shifted, 65, 165},
        {shifted, 255, 99}, {"XYZ", 3, 'Z'}, {"XYZ", 4, 4},
        {"XYZ", 0, 0},      {"", 200, 200},  {std::string(255, 'q') + "!", 255, 'q'},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, all);
        s.dir.write("conv.tab", c.table);
        menu(s, ext_key(scan::AltI), plain_key('5'));
        s.con.text("conv.tab", 100).key(kEnter, 100);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().filter_current, c.table.substr(0, 256)) << c.value;
        EXPECT_EQ(s.st().conversion_file_name, "CONV.TAB");
        const int row = 4 + c.value / 16, col = 1 + c.value % 16;
        EXPECT_EQ(s.con.screen().cell(row, col).ch, c.drawn) << "value " << c.value;
    }
}

// The conversion file name: as typed is looked up once (its one
// case-insensitive match), stored upper-cased and offered next time.
TEST(DisplayFilter, ConversionNameDefaultAndCase) {
    Scenario s;
    open_file(s, "\x01\x02");
    s.dir.write("Conv.Tab", "AB");
    Seen seen;
    menu(s, ext_key(scan::AltI), plain_key('5'));
    s.con.text("conv.tab", 100).key(kEnter, 100);
    menu(s, ext_key(scan::AltI), plain_key('1'));
    watch_for(s, seen, 24, "? CONV.TAB");
    menu(s, ext_key(scan::AltI), plain_key('5'));
    s.con.key(kEnter, 100);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    ASSERT_TRUE(seen.seen);
    const std::string want = std::string(kConversionPrompt) + "CONV.TAB ";
    EXPECT_EQ(seen.rows[24].substr(0, want.size()), want);
    EXPECT_EQ(s.st().filter_current, "AB");
    EXPECT_EQ(s.row(4).substr(0, 2), "AB");
    EXPECT_FALSE(s.dir.exists("CONV.TAB"));
}

// A conversion file that cannot be loaded is never created or opened
// blocking: the table stays and a red message says why.
TEST(DisplayFilter, ConversionFileThatCannotBeLoaded) {
    struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.tab", "No such file or directory"},
        {"adir", "not a regular file"},
        {"fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"noread.tab", "Permission denied"},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "noread.tab" && ::geteuid() == 0) continue;  // root reads all
        Scenario s;
        open_file(s, "\x01\x02");
        ::mkdir("adir", 0755);
        ::mkfifo("fifo", 0644);
        s.dir.write("noread.tab", "XY");
        ::chmod("noread.tab", 0);
        menu(s, ext_key(scan::AltI), plain_key('2'));
        Seen seen;
        watch_for(s, seen, 24, "cannot load");
        menu(s, ext_key(scan::AltI), plain_key('5'));
        s.con.text(c.name, 100).key(kEnter, 100).key(plain_key(' '), 200);
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted) << c.name;
        ASSERT_TRUE(seen.seen) << c.name;
        const std::string want =
            " cannot load " + upper_case(c.name) + ": " + std::string(c.reason);
        EXPECT_EQ(seen.rows[24].substr(0, want.size()), want);
        EXPECT_EQ(s.st().filter_current, s.st().filter_tables[1]) << c.name;
        EXPECT_EQ(s.row(4).substr(0, 2), "  ") << c.name;
        EXPECT_FALSE(s.dir.exists("missing.tab"));
        EXPECT_FALSE(s.dir.exists("MISSING.TAB"));
        ::chmod("noread.tab", 0644);
    }
}

// In file mode A the lines of the current load are filtered with their
// CR LF; lines showing the end-of-file marker keep it.
TEST(DisplayFilter, TextModeLinesOfTheLoadOnly) {
    View v("abc\r\n\x01x\r\n\x1a", 16, true);
    // An earlier load left bytes in line 5's raw field.
    v.st.record_buffer[5].raw = "old";
    v.st.filter_current = v.st.filter_tables[0];
    refilter_buffer(v.st);
    EXPECT_EQ(v.line(1).shown, "abc..");
    EXPECT_EQ(v.line(2).shown, ".x..");
    EXPECT_EQ(v.line(3).shown, "");
    EXPECT_EQ(v.line(4).shown, kEndOfFileMarker);
    EXPECT_EQ(v.line(5).shown, kEndOfFileMarker);
}

// Alt+C: the question fills row 22, the ruler row 23, the answer row 24.
TEST(CopyMask, PromptLayout) {
    EXPECT_EQ(copy_mask_prompt(),
              "give COPY MASK, 0=no/ 1=copy (max length=79, Ex.:00110101)?                     "
              ".........1.........2.........3.........4.........5.........6.........7.........8");
    Scenario s;
    open_file(s, records(50));
    Seen seen;
    watch_for(s, seen, 24, "0101");
    s.con.key(ext_key(scan::AltC), kAfterWait).text("0101", 100).key(kEnter, 100);
    s.run("f.bin");
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.rows[22], copy_mask_prompt().substr(0, 80));
    EXPECT_EQ(seen.rows[23], copy_mask_prompt().substr(80));
    EXPECT_EQ(seen.rows[24].substr(0, 5), "0101 ");
    EXPECT_EQ(seen.attr22, 0x0E);  // the prompt: 14 on 0
    EXPECT_EQ(s.st().copy_mask, "0101");
    // The view is whole again after the prompt.
    EXPECT_EQ(s.row(22).substr(0, 16), records(50).substr(18 * 16, 16));
}

// At most 79 characters: a longer mask beeps and is offered again; it is
// never stored, and F3 there keeps the previous mask.
TEST(CopyMask, LimitAndRefusal) {
    const std::string m79(79, '1'), m80 = std::string(79, '0') + "1";
    struct {
        std::vector<std::string> answers;  // "F3" aborts
        std::string mask;
        int beeps;
    } cases[] = {
        {{"01"}, "01", 0},     {{""}, "1", 0},  // empty: the previous mask stays
        {{m79}, m79, 0},       {{m80, "0011"}, "0011", 1},
        {{m80, "F3"}, "1", 1}, {{m80 + "0", m80, "F3"}, "1", 2},
    };
    for (const auto& c : cases) {
        Scenario s;
        open_file(s, records(50));
        answer(s, ext_key(scan::AltC), "1");
        s.con.key(ext_key(scan::AltC), kAfterWait);
        for (const std::string& a : c.answers) {
            if (a == "F3") {
                s.con.key(kF3, 100);
            } else {
                s.con.text(a, 100).key(kEnter, 100);
            }
        }
        s.run("f.bin");
        ASSERT_TRUE(s.exhausted);
        EXPECT_EQ(s.st().copy_mask, c.mask);
        int beeps = 0;
        for (const ToneEvent& t : s.con.tones()) beeps += t.hz == 220;
        EXPECT_EQ(beeps, c.beeps);
    }
}

// The too-long mask comes back as the default: Backspace on it makes it fit.
TEST(CopyMask, TooLongMaskIsOfferedAgain) {
    Scenario s;
    open_file(s, records(50));
    const std::string m80 = std::string(40, '0') + std::string(40, '1');
    s.con.key(ext_key(scan::AltC), kAfterWait).text(m80, 100).key(kEnter, 100);
    s.con.key(ext_key(scan::Del), 100).key(kEnter, 100);
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().copy_mask, m80.substr(1));
}

// Alt+1 .. Alt+0 on record views: the buffer starts at n tenths of the bytes
// after the record offset, no later than 38 records before their end, and
// the cursor keeps its buffer line.
TEST(PercentageJump, RecordStarts) {
    struct {
        int64_t bytes, rec_len, offset;
        int n;
        int64_t first_rel;  // saved_buf_pos: relative offset of line 1
    } cases[] = {
        {10000, 16, 0, 5, 4992},  // record 313
        {1000, 16, 0, 5, 384},    // the latest start that fills the buffer
        {10000, 16, 0, 1, 992},    {10000, 16, 0, 10, 9392},
        {2000, 16, 1000, 10, 384},  // the buffer ends with the last record
        {2000, 16, 1000, 5, 384},  {2000, 16, 100, 5, 944},
        {20000, 7, 3, 3, 5999},    {500, 16, 0, 10, 0},  // shorter than 38 records
        {500, 16, 600, 10, 0},                           // offset past the end: blank lines
        {10000, 1024, 0, 10, 0},
    };
    for (const auto& c : cases) {
        View v(std::string(static_cast<size_t>(c.bytes), 'b'), c.rec_len, false, c.offset);
        v.st.cur_row = 7;
        v.st.key_len = 2;
        v.st.key_code = scan::Alt1 + c.n - 1;
        percentage_jump(v.st);
        EXPECT_EQ(v.st.saved_buf_pos, c.first_rel) << c.bytes << " " << c.offset << " " << c.n;
        EXPECT_EQ(v.st.buf_rec, 1 + c.first_rel / c.rec_len);
        EXPECT_EQ(v.st.cur_row, 7);
        EXPECT_EQ(v.st.key_code, 0);
        if (c.n == 10 && c.bytes - c.offset >= 38 * c.rec_len) {
            // The buffer ends with the file's last record.
            int i = 39;
            while (v.line(i).raw.empty()) --i;
            EXPECT_GE(i, 38);
            EXPECT_EQ(v.line(i).pos + static_cast<int64_t>(v.line(i).raw.size()) - 1, c.bytes);
        }
    }
}

// File mode A: the load backs up to a line start, and the cursor's line is
// brought within the lines the new chunk holds; with CR LF and LF lines.
TEST(PercentageJump, TextLines) {
    struct Case {
        int n;
        int64_t row_before, row_after;
        const char* first_line;
    };
    struct {
        std::string end;
        std::vector<Case> cases;
    } files[] = {
        // 3000 lines of 7 bytes, 21001 bytes.
        {"\r\n",
         {
             {5, 7, 7, "L1501"},  // position 10500 is inside line 1500's end: next line
             {1, 150, 150, "L0301"},
             {10, 190, 143, "L2858"},  // 1000 bytes before the end: 143 lines loaded
         }},
        // 3000 lines of 6 bytes, 18001 bytes.
        {"\n",
         {
             {5, 7, 7, "L1501"},  // position 9000 is line 1500's LF: next line
             {1, 150, 150, "L0301"},
             {10, 190, 167, "L2834"},  // the line start before 17001: 167 lines loaded
         }},
    };
    for (const auto& f : files) {
        View v(text_lines(3000, f.end), 16, true);
        for (const Case& c : f.cases) {
            v.st.cur_row = c.row_before;
            v.st.key_len = 2;
            v.st.key_code = scan::Alt1 + c.n - 1;
            percentage_jump(v.st);
            EXPECT_EQ(v.line(1).shown, c.first_line) << c.n << " " << f.end.size();
            EXPECT_EQ(v.st.cur_row, c.row_after) << c.n << " " << f.end.size();
            EXPECT_LE(v.st.cur_row, v.st.max_row_cur);
        }
    }
}

// The whole program: Alt+5 and Alt+0 with the keys as a user types them.
TEST(PercentageJump, KeysInTheMainLoop) {
    Scenario s;
    open_file(s, std::string(10000, 'q'));
    s.con.key(ext_key(scan::Down), kAfterWait).key(ext_key(scan::Alt1 + 5), kAfterWait);  // Alt+6
    s.con.key(ext_key(scan::Alt1 + 4), kAfterWait);                                       // Alt+5
    s.run("f.bin");
    ASSERT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().buf_rec, 313);
    EXPECT_EQ(s.st().cur_row, 2);
    EXPECT_EQ(s.row(2).substr(0, 11), "Rec=    314");
    EXPECT_EQ(s.row(1).substr(35, 11), "Pos at= 50%");
}

// Files of 4 GiB and more: the tenths are exact 64-bit positions.
TEST(PercentageJump, FiveGibFile) {
    TempDir dir;
    const int64_t len = 5LL << 30;
    std::FILE* f = std::fopen("BIG.BIN", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), len), 0);
    std::fclose(f);
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    build_filter_tables(st);
    st.work_file->open("BIG.BIN", FileHandle::Mode::read);
    st.file_len = len;
    st.rec_len = 16;
    reset_view(st);
    for (int n : {5, 10}) {
        st.key_len = 2;
        st.key_code = scan::Alt1 + n - 1;
        percentage_jump(st);
        const int64_t want = n == 10 ? len - 38 * 16 : len / 2;
        EXPECT_EQ(st.saved_buf_pos, want) << n;
        EXPECT_EQ(st.record_buffer[1].raw, std::string(16, '\0'));
    }
    std::remove("BIG.BIN");
}

}  // namespace
}  // namespace qv::test
