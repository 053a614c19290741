// Scenario tests of the main loop: a walk over the key table, the switch
// between view mode and overtype mode, the help pages, row 1, the shell,
// loading another file and the exit.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "input/help.h"
#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);

// ---- The key table

// 100 records of 16 bytes: "R0001-----------" and so on.
std::string hundred_records() {
    std::string out;
    for (int i = 1; i <= 100; ++i) {
        char rec[17];
        std::snprintf(rec, sizeof rec, "R%04d-----------", i);
        out += rec;
    }
    return out;
}

// What the walk saw after the key of a step was taken: the screen at every
// wait and in the shell.
struct Walk {
    Scenario s;
    std::vector<std::string> screens;
    bool shows(const std::string& utf8) const {
        const std::string text = cp437(utf8);
        for (const auto& scr : screens)
            if (scr.find(text) != std::string::npos) return true;
        return false;
    }
};

enum class Opened { read, write, overtype, text };

// A walk step: the file opened, the keys before (each after the second a
// help page or the input hint swallows), the key of a row of the key table
// (or a look-alike) likewise, and the keys after it with their delays.
struct Step {
    const char* name;
    Opened opened;
    Key key;
    std::function<bool(Walk&)> did;  // what the command visibly did
    std::vector<Key> before = {};
    std::vector<std::pair<Key, double>> after = {};
};

std::function<bool(Walk&)> shows(std::string text) {
    return [text](Walk& w) { return w.shows(text); };
}
std::function<bool(Walk&)> never_shows(std::string text) {
    return [text](Walk& w) { return !w.shows(text); };
}
// Row r of the final screen starts with the text (UTF-8).
std::function<bool(Walk&)> row_starts(int r, std::string text) {
    return [r, text](Walk& w) { return w.s.row(r).rfind(cp437(text), 0) == 0; };
}

void walk(Walk& w, const Step& step) {
    const std::string file = step.opened == Opened::text ? "L1\r\nL2\r\n\x1a" : hundred_records();
    open_file(w.s, file, step.opened == Opened::read || step.opened == Opened::text ? 'r' : 'w');
    if (step.opened == Opened::overtype) w.s.con.key(ext_key(scan::Ins), kAfterWait);
    for (Key k : step.before) w.s.con.key(k, kAfterWait);
    w.s.con.key(step.key, kAfterWait);
    for (auto [k, after] : step.after) w.s.con.key(k, after);
    const size_t taken_when = step.after.size();  // keys left once the step's key is taken
    w.s.con.on_wait = [&w, taken_when] {
        if (w.s.con.keys_left() <= taken_when) w.screens.push_back(w.s.screen_text());
    };
    w.s.con.on_shell = [&w] { w.screens.push_back(w.s.screen_text()); };
    w.s.run("f.bin");
}

const Key kRight = ext_key(scan::Right), kDown = ext_key(scan::Down), kEnter = plain_key(13);

// Every row of the key table, pressed: what its command visibly does; rows
// with a condition also pressed where it does not hold; and the keys that
// look like a row's key but are not it.
const std::vector<Step>& walk_steps() {
    const std::vector<std::pair<Key, double>> find_r0 = {
        {plain_key('R'), 0}, {plain_key('0'), 0}, {kEnter, 0}, {kEnter, 0}};
    static const std::vector<Step> steps = {
        {"Ctrl+L asks for a line", Opened::read, plain_key(12), shows("line nr?")},
        {"Ins switches overtype on", Opened::write, ext_key(scan::Ins),
         [](Walk& w) { return w.s.trimmed(1).ends_with("overtype*"); }},
        {"Ins in read open is refused", Opened::read, ext_key(scan::Ins),
         shows(" Sorry, file has been opened in READ MODE")},
        {"Alt+R asks for a record length", Opened::read, ext_key(scan::AltR),
         shows("new record length?")},
        {"Alt+R in file mode A asks nothing", Opened::text, ext_key(scan::AltR),
         never_shows("new record length?")},
        {"Alt+U shows the list units", Opened::read, ext_key(scan::AltU),
         shows(" LIST MODE  (working only in binary mode)")},
        {"Alt+I shows the display filters", Opened::read, ext_key(scan::AltI),
         shows(" DISPLAY FILTER")},
        {"Alt+O asks for a record offset", Opened::read, ext_key(scan::AltO),
         shows("choose new record offset? ")},
        {"Alt+L asks for a file", Opened::read, ext_key(scan::AltL), shows("load new file? ")},
        {"Alt+C asks for a copy mask", Opened::read, ext_key(scan::AltC), shows("give COPY MASK")},
        {"Alt+M asks for a file mode", Opened::read, ext_key(scan::AltM),
         shows("change file mode (A=ASCII   B=BINARY)? ")},
        {"Alt+1 jumps to the first tenth", Opened::read, ext_key(scan::Alt1),
         row_starts(4, "R0011")},
        // The load starts no later than 38 records before the end.
        {"Alt+0 jumps to the end", Opened::read, ext_key(scan::Alt0), row_starts(4, "R0063")},
        {"Alt+F finds and offers to continue",
         Opened::read,
         ext_key(scan::AltF),
         shows(" C≡continue search"),
         {},
         find_r0},
        // From byte 1 there is nothing before the cursor.
        {"Alt+B finds backward",
         Opened::read,
         ext_key(scan::AltB),
         shows(" string not found"),
         {},
         find_r0},
        {"Alt+S in read open needs write open", Opened::read, ext_key(scan::AltS),
         shows(" replace needs write open")},
        {"Alt+H counts the hits",
         Opened::read,
         ext_key(scan::AltH),
         shows(" 100 hits"),
         {},
         find_r0},
        {"Alt+W without a block is refused", Opened::read, ext_key(scan::AltW),
         shows(" ERROR : no block defined")},
        {"F6 prints the screen", Opened::read, ext_key(scan::F6),
         [](Walk& w) {
             return w.s.con.printer_bytes().find("R0001-----------") != std::string::npos;
         }},
        {"Alt+P asks for a byte range", Opened::read, ext_key(scan::AltP),
         shows("print from byte nr.? ")},
        {"F7 marks the block's begin", Opened::read, ext_key(scan::F7),
         row_starts(3, "Block Size: 1 - 0 ")},
        {"F8 marks the block's end", Opened::read, ext_key(scan::F8),
         row_starts(3, "Block Size: 0 - 1 ")},
        {"F9 runs the shell", Opened::read, ext_key(scan::F9),
         [](Walk& w) {
             return w.s.con.shell_runs() == 1 && w.shows("return to editor with EXIT Enter");
         }},
        {"F2 asks for a directory", Opened::read, ext_key(scan::F2),
         shows("directory? (back with SPACE, Enter) ")},
        // F1 draws the page again, whose second swallows a quick Down.
        {"F1 shows the page again",
         Opened::read,
         ext_key(scan::F1),
         row_starts(2, "Rec=      1 "),
         {},
         {{kDown, 300}}},
        {"F10 is no command: a quick Down moves",
         Opened::read,
         ext_key(scan::F10),
         row_starts(2, "Rec=      2 "),
         {},
         {{kDown, 300}}},
        {"ESC turns the help page", Opened::read, plain_key(27),
         row_starts(24, " Alt+r≡record length")},
        {"Alt+F1 turns the help page", Opened::read, ext_key(scan::AltF1),
         row_starts(24, " Alt+r≡record length")},
        {"Alt+] (extended 27) turns no page", Opened::read, ext_key(27),
         row_starts(24, " Alt+f≡find")},
        {"F3 ends the program", Opened::read, ext_key(scan::F3),
         [](Walk& w) { return w.s.status == 0; }},
        {"F4 asks what to locate", Opened::read, ext_key(scan::F4),
         shows(" r≡locate to record   b≡locate to byte")},
        {"Backspace drops the character before the cursor",
         Opened::overtype,
         plain_key(8),
         row_starts(4, "R001-----------  "),
         {kRight, kRight}},
        {"Backspace in view mode changes nothing",
         Opened::write,
         plain_key(8),
         row_starts(4, "R0001-----------"),
         {kRight, kRight}},
        {"Del drops the character under the cursor", Opened::overtype, ext_key(scan::Del),
         row_starts(4, "0001-----------  ")},
        {"Del in view mode changes nothing", Opened::write, ext_key(scan::Del),
         row_starts(4, "R0001-----------")},
        {"Ctrl+Y blanks the cursor line", Opened::overtype, plain_key(25),
         row_starts(4, std::string(20, ' ') + "52 30")},
        {"Ctrl+Y in view mode changes nothing", Opened::write, plain_key(25),
         row_starts(4, "R0001-----------")},
        // Alt+P is extended 25 (Ctrl+Y plain 25): it prints, it blanks nothing.
        {"Alt+P in overtype mode blanks no line", Opened::overtype, ext_key(scan::AltP),
         [](Walk& w) {
             return w.shows("print from byte nr.? ") && w.s.row(4).rfind("R0001", 0) == 0;
         }},
        {"F5 asks for a number", Opened::overtype, ext_key(scan::F5),
         shows("data input ?  DEC=xxx")},
        {"F5 in view mode asks nothing", Opened::write, ext_key(scan::F5),
         never_shows("data input ?")},
        {"Alt+Z takes the typed byte back",
         Opened::overtype,
         ext_key(scan::AltZ),
         [](Walk& w) {
             return w.s.row(4).rfind("R0001", 0) == 0 && w.s.dir.read("qv1.tmp")[0] == 'R';
         },
         {plain_key('Z')}},
        {"Alt+V shows the values at the cursor", Opened::read, ext_key(scan::AltV),
         shows("Values at position 1 of 1,600")},
    };
    return steps;
}

TEST(KeyTable, EveryRowDoesWhatItSays) {
    for (const Step& step : walk_steps()) {
        Walk w;
        walk(w, step);
        EXPECT_TRUE(step.did(w)) << step.name << "\n" << w.s.screen_text();
    }
}

// The walk presses every row's key, at both ends of a range of keys, so a
// row added to the table without its step is caught.
TEST(KeyTable, TheWalkPressesEveryRow) {
    for (const KeyCommand& row : key_table()) {
        for (int code : {row.code_low, row.code_high}) {
            bool pressed = false;
            for (const Step& step : walk_steps()) {
                pressed |= step.key.len == row.len && step.key.code == code;
            }
            EXPECT_TRUE(pressed) << row.what << " " << row.len << "/" << code;
        }
    }
}

TEST(KeyTable, NoKeyIsBoundTwice) {
    for (int len : {1, 2}) {
        for (int code = 0; code <= 255; ++code) {
            std::vector<std::string_view> rows;
            for (const KeyCommand& row : key_table()) {
                if (row.len == len && code >= row.code_low && code <= row.code_high) {
                    rows.push_back(row.what);
                }
            }
            EXPECT_LE(rows.size(), 1u)
                << len << "/" << code << ": " << rows.front() << ", " << rows.back();
        }
    }
}

// The key a help page names: the word before each "≡" (and the "=" of
// "Alt+h=hits"), as the keyboard delivers it.
Key named_key(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "ESC") return plain_key(27);
    if (name == "INS") return ext_key(scan::Ins);
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        return ext_key(scan::F1 - 1 + std::stoi(name.substr(1)));
    }
    // Alt+letter: the PC scan codes run along the keyboard's letter rows.
    const std::map<std::string, int> rows = {
        {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    if (name.size() == 5 && name.rfind("ALT+", 0) == 0) {
        for (const auto& [letters, first] : rows) {
            const size_t at = letters.find(name[4]);
            if (at != std::string::npos) return ext_key(first + static_cast<int>(at));
        }
    }
    ADD_FAILURE() << "a help page names a key the test does not know: " << name;
    return {};
}

TEST(KeyTable, EveryKeyAHelpPageNamesHasARow) {
    std::vector<std::string> names;
    for (int page = 0; page < 3; ++page) {
        ScriptedConsole con;
        EditorState st;
        st.console = &con;
        show_help_page(st, page);
        for (int r : {24, 25}) {
            const std::string line = con.screen().row_text(r);
            size_t start = 0;
            while (start < line.size()) {
                size_t end = line.find(' ', start);
                if (end == std::string::npos) end = line.size();
                const std::string word = line.substr(start, end - start);
                const size_t mark = word.find_first_of("\xF0=");
                if (mark != std::string::npos && mark > 0) names.push_back(word.substr(0, mark));
                start = end + 1;
            }
        }
    }
    ASSERT_EQ(names.size(), 23u);  // the key names of the three pages
    for (const std::string& name : names) {
        // Shift+ESC is taken out of the key stream by the keyboard itself.
        if (name == "Shift+ESC") continue;
        const Key k = named_key(name);
        bool bound = false;
        for (const KeyCommand& row : key_table()) {
            bound |= row.len == k.len && k.code >= row.code_low && k.code <= row.code_high;
        }
        EXPECT_TRUE(bound) << name;
    }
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
    EXPECT_EQ(a.trimmed(25),
              cp437(" ALT+o≡record offset   Alt+c≡copy maske   ALt+u≡unit (bin/oct/dec/hex/all)"));
}

TEST(MainLoop, HelpPageColours) {
    Scenario s;
    open_file(s, "abc");
    s.run("f.bin");
    // Page 0: " Alt+f" highlighted (yellow on black), "≡find" light grey.
    EXPECT_EQ(s.trimmed(24),
              cp437(" Alt+f≡find  Alt+L≡load file Alt+w≡save block ins≡edit ESC≡more..."));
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
    EXPECT_TRUE(a.st().work_file->is_open());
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
