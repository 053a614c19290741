// Scenario tests of Alt+F (find) and Alt+H (count hits) on the scripted
// console: the cursor on a hit and "c" to continue, the two questions (time
// limits, F3, answers as edited), the not-found message with the hit count,
// where hits may lie (the last byte, past 4 GiB, long records), file mode A
// with its gaps and line ends, and a key that stops the scan.
#include "search/find_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

// Keys after a scan come this much later, so that they are not waiting
// (and stop the scan) while it runs.
constexpr double kLater = 500;
constexpr Key kEnter = plain_key(13);

const std::string kContinue = cp437(" C≡continue search    SPACE≡back to editor");
const std::string kNotFound = cp437(" string not found   SPACE≡back to editor");

// Alt+F or Alt+H and the find string; the case question comes next.
void ask(Scenario& s, int scan_code, const std::string& what) {
    s.con.key(ext_key(scan_code), kAfterWait);
    s.con.text(what + "\r");
}

// Alt+F or Alt+H with a find string and a case answer (Enter alone keeps
// the defaults).
void find(Scenario& s, int scan_code, const std::string& what,
          const std::string& case_answer = "") {
    ask(s, scan_code, what);
    s.con.text(case_answer + "\r");
}

// Rows 24 and 25 at every wait for a key.
struct MessageLog {
    std::vector<std::pair<std::string, std::string>> seen;
    void attach(Scenario& s) {
        s.con.on_wait = [this, &s] { seen.emplace_back(s.trimmed(24), s.trimmed(25)); };
    }
    bool shown(const std::string& row24, const std::string& row25) const {
        for (const auto& [a, b] : seen)
            if (a == row24 && b == row25) return true;
        return false;
    }
    int count(const std::string& row24) const {
        int n = 0;
        for (const auto& [a, b] : seen) n += a == row24;
        return n;
    }
};

// len bytes of fill with the texts put at their 1-based positions.
std::string with_at(size_t len, const std::vector<std::pair<size_t, std::string>>& put,
                    char fill = 'z') {
    std::string f(len, fill);
    for (const auto& [pos, text] : put) f.replace(pos - 1, text.size(), text);
    return f;
}

// ---- A hit and the continue question

TEST(FindCommand, FindPutsTheCursorOnTheHitAndOffersToContinue) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open_file(s, with_at(1000, {{40, "abc"}, {300, "abc"}}));
    find(s, scan::AltF, "abc");
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().find_string, "abc");
    EXPECT_EQ(s.st().cur_row, 3);  // the record at 33 holds the hit
    EXPECT_EQ(s.st().cur_col, 8);
    EXPECT_EQ(s.st().cur_pos, 40);
    EXPECT_TRUE(log.shown(kContinue, ""));
    EXPECT_TRUE(s.con.tones().empty());
}

TEST(FindCommand, LowerCaseCContinuesAndAnythingElseEnds) {
    struct Case {
        std::string keys;
        int64_t pos;
    };
    const Case cases[] = {{"c ", 300}, {"C", 40}, {"cc", 300}};
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, with_at(1000, {{40, "abc"}, {300, "abc"}}));
        find(s, scan::AltF, "abc");
        s.con.text(c.keys, kLater);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, c.pos) << c.keys;
    }
}

TEST(FindCommand, FindFromTheCursorFindsTheHitUnderItAgain) {
    Scenario s;
    open_file(s, with_at(1000, {{40, "abc"}, {300, "abc"}}));
    find(s, scan::AltF, "abc");
    s.con.text(" ", kLater);
    find(s, scan::AltF, "");  // Enter keeps the last find string
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(s.st().find_string, "abc");
    EXPECT_EQ(s.st().cur_pos, 40);
}

// The reload around a hit discards keys typed ahead: a "c" typed while the
// first window (which holds the hit) is read does not continue the search.
TEST(FindCommand, KeysTypedBeforeTheHitAreDiscarded) {
    Scenario s;
    open_file(s, with_at(1000, {{40, "abc"}, {300, "abc"}}));
    find(s, scan::AltF, "abc");
    s.con.text("c");          // waiting when the scan starts
    s.con.text(" ", kLater);  // answers the continue question
    s.con.key(ext_key(scan::Down), kLater + kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_pos, 40 + 16);
}

// In overtype mode the find command is followed by the input hint, which
// swallows a key for one second; a later key overwrites the byte of the hit.
TEST(FindCommand, FindInOvertypeModeThenType) {
    Scenario s;
    open_file(s, with_at(1000, {{40, "abc"}}), 'w');
    s.con.key(ext_key(scan::Ins), kAfterWait);
    find(s, scan::AltF, "abc");
    s.con.text(" ", kLater);
    s.con.text("X", 300);         // inside the hint's second: swallowed
    s.con.text("Y", kAfterWait);  // overwrites the "a" of the hit
    s.run("f.bin");
    std::string work = s.dir.read("qv1.tmp");
    EXPECT_EQ(work.substr(39, 3), "Ybc");
    EXPECT_EQ(work.find('X'), std::string::npos);
}

// ---- The questions

// The not-found message waits 30 seconds, the continue question 120: a key
// inside the limit answers the question, a key after it reaches the editor.
TEST(FindCommand, QuestionTimeLimits) {
    struct Case {
        const char* name;
        std::string what;
        double after_ms;    // when Down is pressed after the question appears
        int64_t rec_after;  // record of the cursor at the end
    };
    const Case cases[] = {
        {"not found, Down within 30 s is the answer", "qqq", 29000, 1},
        {"not found, Down after 30 s moves the cursor", "qqq", 31500, 2},
        {"hit, Down within 120 s is the answer", "abc", 119000, 3},
        {"hit, Down after 120 s moves the cursor", "abc", 121500, 4},
    };
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, with_at(1000, {{40, "abc"}}));
        find(s, scan::AltF, c.what);
        s.con.key(ext_key(scan::Down), c.after_ms);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted) << c.name;
        EXPECT_EQ(s.st().cur_rec, c.rec_after) << c.name;
    }
}

// F3 at either question searches nothing and leaves the cursor; F3 at the
// case question keeps the find string answered before it for the next find.
TEST(FindCommand, F3AtAQuestionSearchesNothing) {
    Scenario s;
    open_file(s, with_at(1000, {{40, "abc"}}));
    s.con.key(ext_key(scan::AltF), kAfterWait);
    s.con.key(ext_key(scan::F3));
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_TRUE(s.con.tones().empty());

    Scenario c;
    MessageLog log;
    log.attach(c);
    open_file(c, with_at(1000, {{40, "abc"}}));
    ask(c, scan::AltF, "abc");
    c.con.key(ext_key(scan::F3));
    c.run("f.bin");
    EXPECT_TRUE(c.exhausted);
    EXPECT_EQ(c.st().cur_pos, 1);
    EXPECT_EQ(c.st().find_string, "abc");
    EXPECT_TRUE(c.con.tones().empty());
    EXPECT_EQ(log.count(kNotFound) + log.count(kContinue), 0);
}

// F3 at the find prompt: the view is drawn again over the prompt's row.
TEST(FindCommand, F3AtTheFindPromptRedrawsRow23) {
    std::string f;
    for (int i = 0; i < 64; ++i) f += "0123456789ABCDEF";
    Scenario s;
    open_file(s, f);
    s.con.key(ext_key(scan::AltF), kAfterWait);
    s.con.key(ext_key(scan::F3));
    s.run("f.bin");
    EXPECT_EQ(s.trimmed(23), "0123456789ABCDEF    30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46");
}

// The case answer as edited in the prompt: an emptied answer or ESC gives
// the default Y (case matters); "y" matters; "N", " Y" and "yy" ignore case.
TEST(FindCommand, CaseAnswerAsEdited) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int64_t hit;  // "ABC" at 40, "abc" at 300: "abc" finds 300 when case matters
    };
    const Case cases[] = {
        {"Enter", {kEnter}, 300},
        {"ESC Enter", {plain_key(27), kEnter}, 300},
        {"Del Enter", {ext_key(scan::Del), kEnter}, 300},
        {"Backspace after Right", {ext_key(scan::Right), plain_key(8), kEnter}, 300},
        {"y", {plain_key('y'), kEnter}, 300},
        {"N", {plain_key('N'), kEnter}, 40},
        {"yy", {plain_key('y'), plain_key('y'), kEnter}, 40},
        {"blank then Y", {plain_key(' '), plain_key('Y'), kEnter}, 40},
    };
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, with_at(1000, {{40, "ABC"}, {300, "abc"}}));
        ask(s, scan::AltF, "abc");
        for (Key k : c.keys) s.con.key(k);
        s.con.text(" ", kLater);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, c.hit) << c.name;
    }
}

// ---- Not found, and counting

TEST(FindCommand, NotFoundBeepsAndShowsZeroHits) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open_file(s, with_at(1000, {{40, "abc"}}));
    find(s, scan::AltF, "qqq");
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_TRUE(log.shown(kNotFound, " 0 hits"));
    EXPECT_EQ(error_beeps(s.con), 1);
    EXPECT_EQ(s.st().cur_pos, 1);
}

// Alt+H walks from hit to hit and ends on the last with the count. The
// scan resumes 3 bytes after each hit; "aba" in 2000 bytes of "abab..."
// hits every fourth byte, across every window border.
TEST(FindCommand, CountWalksFromHitToHit) {
    std::string dense;
    for (int i = 0; i < 1000; ++i) dense += "ab";
    struct Case {
        std::string file, what, case_answer;
        std::string hits;
        int64_t last;
        double answer_after;  // the Space that ends the message
    };
    const Case cases[] = {
        {"aaaaaa", "aa", "", "2 hits", 4, kLater},
        {"Abc abc ABC", "abc", "", "1 hits", 5, kLater},
        {"Abc abc ABC", "abc", "y", "1 hits", 5, kLater},
        {"Abc abc ABC", "abc", "n", "3 hits", 9, kLater},
        {"Abc abc ABC", "abc", "yes", "3 hits", 9, kLater},
        {"Abc abc ABC", "{97}bc", "n", "3 hits", 9, kLater},
        {"zzzz", "a", "", "0 hits", 1, kLater},
        {"zzzzzzz", "", "", "3 hits", 7, kLater},  // an empty find string hits every third byte
        // Case off, the first QV of the window fails its gap; the later one matches.
        {"QVxx.ND qvfind", "qv#2#nd", "n", "1 hits", 9, kLater},
        {"QVxx.ND qvfind", "qv#2#nd", "", "1 hits", 9, kLater},
        {"Q", "Q", "", "1 hits", 1, kLater},  // a one-byte file: its only byte, once
        {dense, "aba", "", "500 hits", 1997, 60000},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, c.file);
        find(s, scan::AltH, c.what, c.case_answer);
        s.con.text(" ", c.answer_after);
        s.run("f.bin");
        const std::string name = c.file.substr(0, 20) + " " + c.what;
        EXPECT_TRUE(log.shown(kNotFound, " " + c.hits)) << name;
        EXPECT_EQ(log.count(kNotFound), 1) << name;
        EXPECT_EQ(s.st().cur_pos, c.last) << name;
    }
}

// ---- Where a hit may lie

// A hit ending on the last byte of the file, found from the start, from the
// last byte itself (a window of one byte) and from a few bytes before it.
TEST(FindCommand, HitEndingOnTheLastByte) {
    struct Case {
        const char* name;
        std::string what;
        size_t at;
        std::vector<Key> moves;  // from the start, each after the help page's second
    };
    const Key end = ext_key(scan::CtrlPgDn), left = ext_key(scan::Left);
    const Case cases[] = {
        {"from the start", "xyz", 998, {}},  // in the 39th loaded record
        {"from the last byte", "Q", 1000, {end}},
        {"one byte before", "Q", 1000, {end, left}},
        {"five bytes before", "Q", 1000, {end, left, left, left, left, left}},
    };
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, with_at(1000, {{c.at, c.what}}));
        for (Key k : c.moves) s.con.key(k, kAfterWait);
        find(s, scan::AltF, c.what);
        s.con.text(" ", kLater);
        MessageLog log;
        log.attach(s);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, static_cast<int64_t>(c.at)) << c.name;
        EXPECT_EQ(log.count(kContinue), 1) << c.name;
    }
}

TEST(FindCommand, HitBeyondFourGiB) {
    Scenario s;
    const int64_t length = (int64_t{4} << 30) + 1000;
    s.dir.write("big.bin", "");
    std::filesystem::resize_file(s.dir.path() / "big.bin", static_cast<uintmax_t>(length - 3));
    {
        std::ofstream f(s.dir.path() / "big.bin", std::ios::binary | std::ios::app);
        f << "xyz";
    }
    s.con.key(plain_key('r'));
    s.con.key(ext_key(scan::CtrlPgDn), kAfterWait);
    s.con.key(ext_key(scan::Up), kAfterWait);
    s.con.key(ext_key(scan::Up), kAfterWait);
    find(s, scan::AltF, "xyz");
    s.con.text(" ", kLater);
    s.run("big.bin");
    EXPECT_EQ(s.st().file_len, length);
    EXPECT_EQ(s.st().cur_pos, length - 2);
}

// Records of 64 bytes (".STM" names): the window is 704 bytes and a match of
// up to 65 bytes is found across a window border.
TEST(FindCommand, LongRecordsWidenTheWindow) {
    const std::string what(60, 'k');
    Scenario s;
    open_file(s, with_at(3000, {{620, what}}), 'r', "f.stm");
    find(s, scan::AltF, what);
    s.con.text(" ", kLater);
    s.run("f.stm");
    ASSERT_EQ(s.st().rec_len, 64);
    EXPECT_EQ(s.st().cur_pos, 620);
}

// ---- File mode A

// In file mode A every gap, also a fixed one, needs a line end after it in
// the window; a fixed gap may run over a line end, a free gap may not.
TEST(FindCommand, GapsInFileModeA) {
    struct Case {
        std::string file, what;
        int scan_code;
        int64_t hit;  // 0: not found
    };
    const Case cases[] = {
        {"xx\r\nab cd\x1a", "ab#1#cd", scan::AltF, 0},         // no line end after the gap
        {"xx\r\nab cd\r\n\x1a", "ab#1#cd", scan::AltF, 5},     // the same with one
        {"xx\r\nab\r\ncd\r\n\x1a", "ab#2#cd", scan::AltF, 5},  // the fixed gap holds the CR LF
        {"xx\r\nab\r\ncd\r\n\x1a", "ab##cd", scan::AltF, 0},   // a free gap may not
        // Counted: only the gap within one line is a hit.
        {"line1\r\nab12cd\r\nab\r\ncd\r\n\x1a", "ab##cd", scan::AltH, 8},
        // The same over LF line ends.
        {"xx\nab cd\x1a", "ab#1#cd", scan::AltF, 0},
        {"xx\nab cd\n\x1a", "ab#1#cd", scan::AltF, 4},
        {"xx\nab\ncd\n\x1a", "ab#1#cd", scan::AltF, 4},
        {"xx\nab\ncd\n\x1a", "ab##cd", scan::AltF, 0},
        {"xx\nab\rcd\n\x1a", "ab##cd", scan::AltF, 4},  // a lone CR ends no line
        {"line1\nab12cd\nab\ncd\n\x1a", "ab##cd", scan::AltH, 7},
        {"line1\r\nab12cd\nab\r\ncd\n\x1a", "ab##cd", scan::AltH, 8},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, c.file);
        find(s, c.scan_code, c.what);
        s.con.text(" ", kLater);
        s.run("f.bin");
        ASSERT_TRUE(s.st().ascii_mode) << c.what;
        if (c.scan_code == scan::AltH) {
            EXPECT_TRUE(log.shown(kNotFound, " 1 hits")) << c.what;
        } else {
            EXPECT_EQ(log.count(c.hit ? kContinue : kNotFound), 1) << c.what;
        }
        EXPECT_EQ(s.st().cur_pos, c.hit ? c.hit : 1) << c.what;
    }
}

// A hit on the odd ends of text lines: in the bytes after the last CR LF
// (the Ctrl+Z itself, or a last line that has no line end) it is reported,
// so the cursor must stand on it, not on the LF before it; a Ctrl+Z inside
// the file ends no line.
TEST(FindCommand, HitAtTheEndsOfTextLines) {
    struct Case {
        std::string file, what;
        int64_t row, hit;
    };
    const Case cases[] = {
        // The closing Ctrl-Z alone is no text line: the cursor stands on
        // the last line's LF, the byte before the hit.
        {"abc\r\ndef\r\n\x1a", "{26}", 2, 10},
        {"xx\r\nab cd\x1a", "ab cd", 2, 5},
        {"abc\r\nxyz\x1a\r\nmore\r\n\x1a", "yz", 2, 7},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, c.file);
        find(s, scan::AltF, c.what);
        s.con.text(" ", kLater);
        s.run("f.bin");
        ASSERT_TRUE(s.st().ascii_mode) << c.what;
        ASSERT_EQ(log.count(kContinue), 1) << c.what;
        EXPECT_EQ(s.st().cur_row, c.row) << c.what;
        EXPECT_EQ(s.st().cur_pos, c.hit) << c.what;
    }
}

TEST(FindCommand, ModeAContinuePromptShowsTheCursorOnTheHit) {
    // The cursor starts on an empty line, shorter than the hit's column.
    Scenario s;
    std::string status_at_prompt;
    s.con.on_wait = [&] {
        if (s.trimmed(24) == kContinue) status_at_prompt = s.trimmed(2);
    };
    open_file(s, "\r\n" + std::string(45, 'x') + "target\r\nmore\r\n\x1a");
    find(s, scan::AltF, "target");
    s.con.text(" ", kLater);
    s.run("f.bin");
    ASSERT_TRUE(s.st().ascii_mode);
    const std::string after_space = s.trimmed(2);
    EXPECT_NE(after_space.find("Col= 46"), std::string::npos) << after_space;
    EXPECT_EQ(status_at_prompt, after_space);
    EXPECT_EQ(s.st().cur_pos, 48);
}

// ---- The scan's progress, and a key that stops it

// A key waiting while the scan runs stops it after the first window,
// silently: find leaves the cursor, count puts it on the last hit it met.
// The progress line stays, in the colours in force: those the prompts
// leave (bright white on black), or after a hit those of the reload.
TEST(FindCommand, AKeyStopsTheScanSilently) {
    struct Case {
        int scan_code;
        std::string file;
        int64_t pos;
        uint8_t attr;
    };
    const Case cases[] = {
        {scan::AltF, with_at(5000, {{4000, "abc"}}), 1, 0x0F},
        {scan::AltH, with_at(5000, {{5, "abc"}, {3000, "abc"}}), 5, 0x07},
    };
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, c.file);
        find(s, c.scan_code, "abc");
        s.con.text("x");  // waiting while the scan runs
        s.run("f.bin");
        EXPECT_TRUE(s.con.tones().empty()) << c.scan_code;
        EXPECT_EQ(s.st().cur_pos, c.pos) << c.scan_code;
        EXPECT_EQ(s.trimmed(24), "seeking for  abc in record  0") << c.scan_code;
        EXPECT_EQ(s.con.screen().cell(24, 1).attr, c.attr) << c.scan_code;
    }
}

TEST(FindCommand, ProgressText) {
    EXPECT_EQ(find_progress_text("abc", 193, 16), "seeking for  abc in record  12 ");
}

// A long find string: the progress line runs over the end of row 24; once
// the question is answered nothing of it stays on the screen.
TEST(FindCommand, LongFindStringLeavesNoTrace) {
    const std::string what = std::string(70, 'q') + "END";
    Scenario s;
    open_file(s, with_at(1000, {}));
    find(s, scan::AltF, what);
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(s.con.screen().cell(24, 80).ch, ' ') << s.row(24);
    EXPECT_EQ(s.con.screen().cell(25, 80).ch, ' ') << s.row(25);
}

// ---- Find backward (Alt+B)

// From the cursor toward the start: each "c" goes on from the byte before
// the hit; past the first byte comes the not-found message of Alt+F.
TEST(FindBackwardCommand, FromTheCursorTowardTheStartAndOn) {
    struct Case {
        const char* what;
        std::string keys;  // after Alt+B has stopped at its first hit
        int64_t pos;
        bool not_found;
    };
    const Case cases[] = {
        {"stops at the nearest hit before the cursor", " ", 300, false},
        {"c goes on to the one before", "c ", 40, false},
        {"c past the first hit: not found, the cursor on it", "cc ", 40, true},
        {"C ends", "C", 300, false},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, with_at(1000, {{40, "abc"}, {300, "abc"}, {700, "abc"}}));
        find(s, scan::AltF, "abc");  // the cursor on 40, then "c" to 300, 700
        s.con.text("cc", kLater).text(" ", kLater);
        find(s, scan::AltB, "");  // the same string
        s.con.text(c.keys, kLater);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted) << c.what;
        EXPECT_EQ(s.st().cur_pos, c.pos) << c.what;
        EXPECT_EQ(log.shown(kNotFound, " 0 hits"), c.not_found) << c.what;
        EXPECT_EQ(error_beeps(s.con), c.not_found ? 1 : 0) << c.what;
    }
}

// Case off and byte codes as Alt+F reads them; a hit on byte 1 is found,
// and Alt+B with the cursor on byte 1 has nothing before it.
TEST(FindBackwardCommand, CaseOffByteCodesAndTheFirstByte) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open_file(s, with_at(600, {{1, "QvX"}, {250, "qVx"}, {500, "qvx"}}));
    s.con.key(ext_key(scan::End), kAfterWait);  // the last byte of record 1
    s.con.key(ext_key(scan::CtrlPgDn), kAfterWait);
    find(s, scan::AltB, "{113}v{&h78}", "n");
    s.con.text("c", kLater).text("c", kLater).text(" ", kLater);
    find(s, scan::AltB, "");
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_EQ(log.count(kContinue), 3);  // 500, 250 and 1
    EXPECT_EQ(log.count(kNotFound), 1);  // Alt+B from byte 1
}

// Overtype mode: Alt+B writes nothing and shows no input hint (whose wait
// would swallow the next key).
TEST(FindBackwardCommand, InOvertypeModeNothingIsTyped) {
    Scenario s;
    MessageLog log;
    edit_file(s, with_at(64, {{3, "ab"}}));
    s.con.key(ext_key(scan::Down), kAfterWait);
    // The messages of the waits from Alt+B on (Down shows the hint itself).
    s.con.on_wait = [&] {
        if (s.st().key_code == scan::AltB) log.seen.emplace_back(s.trimmed(24), s.trimmed(25));
    };
    find(s, scan::AltB, "ab");
    s.con.text(" ", kLater);
    s.con.key(plain_key('X'), kAfterWait);  // typed over the hit
    s.run("f.bin");
    EXPECT_EQ(log.count(cp437("ASCII-input≡type key     F5≡press only for HEX, BIN or DEC-input")),
              0);
    EXPECT_EQ(s.dir.read("qv1.tmp"), with_at(64, {{3, "Xb"}}));
}

}  // namespace
}  // namespace qv::test
