// Scenario tests of find and count hits from a tester's view: the time
// limits of the two questions, F3 at the case question, answers edited at
// the case question, the colours of the progress line, the hit under the
// last byte, gaps in text lines, dense hits across window borders, and find
// in overtype mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kLater = 500;       // later than any scan of these small files

const std::string kContinue = cp437(" C≡continue search    SPACE≡back to editor");
const std::string kNotFound = cp437(" string not found   SPACE≡back to editor");

// Opens f.bin for reading (or writing); the next key reaches the main loop.
void open(Scenario& s, const std::string& bytes, char how = 'r') {
    s.dir.write("f.bin", bytes);
    s.con.key(plain_key(how));
}

// Alt+F or Alt+H, the find string, then the case answer typed as keys.
void ask(Scenario& s, int scan_code, const std::string& what, const std::vector<Key>& case_keys) {
    s.con.key(ext_key(scan_code), kAfterWait);
    s.con.text(what + "\r");
    for (Key k : case_keys) s.con.key(k);
}

// Rows 24 and 25 at every wait for a key.
struct MessageLog {
    std::vector<std::pair<std::string, std::string>> seen;
    void attach(Scenario& s) {
        s.con.on_wait = [this, &s] { seen.emplace_back(s.trimmed(24), s.trimmed(25)); };
    }
    int count(const std::string& row24) const {
        int n = 0;
        for (const auto& [a, b] : seen) n += a == row24;
        return n;
    }
};

std::string with_at(size_t len, const std::vector<std::pair<size_t, std::string>>& put,
                    char fill = 'z') {
    std::string f(len, fill);
    for (const auto& [pos, text] : put) f.replace(pos - 1, text.size(), text);
    return f;
}

// The not-found message waits 30 seconds, the continue question 120: a key
// inside the limit answers the question, a key after it reaches the editor.
TEST(FindCases, QuestionTimeLimits) {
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
        open(s, with_at(1000, {{40, "abc"}}));
        ask(s, scan::AltF, c.what, {plain_key(13)});
        s.con.key(ext_key(scan::Down), c.after_ms);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted) << c.name;
        EXPECT_EQ(s.st().cur_rec, c.rec_after) << c.name;
    }
}

// F3 at the case question: nothing is searched, the cursor stays, and the
// find string answered before it is kept for the next find.
TEST(FindCases, F3AtTheCaseQuestionSearchesNothing) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open(s, with_at(1000, {{40, "abc"}}));
    ask(s, scan::AltF, "abc", {ext_key(scan::F3)});
    s.run("f.bin");
    EXPECT_TRUE(s.exhausted);
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_EQ(s.st().find_string, "abc");
    EXPECT_TRUE(s.con.tones().empty());
    EXPECT_EQ(log.count(kNotFound) + log.count(kContinue), 0);
}

// The case answer as edited in the prompt: an emptied answer or ESC gives
// the default Y (case matters); "y" matters; "N", " Y" and "yy" ignore case.
TEST(FindCases, CaseAnswerAsEdited) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int64_t hit;  // "ABC" at 40, "abc" at 300: "abc" finds 300 when case matters
    };
    const Key enter = plain_key(13);
    const Case cases[] = {
        {"Enter", {enter}, 300},
        {"ESC Enter", {plain_key(27), enter}, 300},
        {"Del Enter", {ext_key(scan::Del), enter}, 300},
        {"Backspace after Right", {ext_key(scan::Right), plain_key(8), enter}, 300},
        {"y", {plain_key('y'), enter}, 300},
        {"N", {plain_key('N'), enter}, 40},
        {"yy", {plain_key('y'), plain_key('y'), enter}, 40},
        {"blank then Y", {plain_key(' '), plain_key('Y'), enter}, 40},
    };
    for (const Case& c : cases) {
        Scenario s;
        open(s, with_at(1000, {{40, "ABC"}, {300, "abc"}}));
        ask(s, scan::AltF, "abc", c.keys);
        s.con.text(" ", kLater);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, c.hit) << c.name;
    }
}

// The progress line is printed in the colours the prompts leave: bright
// white on black.
TEST(FindCases, ProgressLineInThePromptColours) {
    Scenario s;
    open(s, with_at(5000, {{4000, "abc"}}));
    ask(s, scan::AltF, "abc", {plain_key(13)});
    s.con.text("x");  // waiting while the scan runs: it stops after the first window
    s.run("f.bin");
    ASSERT_EQ(s.trimmed(24), "seeking for  abc in record  0");
    EXPECT_EQ(s.con.screen().cell(24, 1).attr, 0x0F);
}

// A hit on the last byte, with the cursor on that byte (a window of one
// byte) and with the cursor a few bytes before it.
TEST(FindCases, HitOnTheLastByteFromNearTheEnd) {
    for (int lefts : {0, 1, 5}) {
        Scenario s;
        open(s, with_at(1000, {{1000, "Q"}}));
        s.con.key(ext_key(scan::CtrlPgDn), kAfterWait);
        for (int i = 0; i < lefts; ++i) s.con.key(ext_key(scan::Left), kAfterWait);
        ask(s, scan::AltF, "Q", {plain_key(13)});
        s.con.text(" ", kLater);
        MessageLog log;
        log.attach(s);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, 1000) << lefts;
        EXPECT_EQ(log.count(kContinue), 1) << lefts;
    }
}

// The reload around a hit discards keys typed ahead: a "c" typed while the
// first window (which holds the hit) is read does not continue the search.
TEST(FindCases, KeysTypedBeforeTheHitAreDiscarded) {
    Scenario s;
    open(s, with_at(1000, {{40, "abc"}, {300, "abc"}}));
    ask(s, scan::AltF, "abc", {plain_key(13)});
    s.con.text("c");          // waiting when the scan starts
    s.con.text(" ", kLater);  // answers the continue question
    s.con.key(ext_key(scan::Down), kLater + kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_pos, 40 + 16);
}

// A one-byte file: the hit is its only byte; counting finds it once.
TEST(FindCases, OneByteFile) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open(s, "Q");
    ask(s, scan::AltH, "Q", {plain_key(13)});
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(log.count(kNotFound), 1);
    bool one = false;
    for (const auto& [a, b] : log.seen) one |= a == kNotFound && b == " 1 hits";
    EXPECT_TRUE(one);
    EXPECT_EQ(s.st().cur_pos, 1);
}

// In file mode A every gap, also a fixed one, needs a line end after it in
// the window; a fixed gap may run over a line end.
TEST(FindCases, GapsInFileModeA) {
    struct Case {
        std::string file, what;
        int64_t hit;  // 0: not found
    };
    const Case cases[] = {
        {"xx\r\nab cd\x1a", "ab#1#cd", 0},         // no line end after the gap
        {"xx\r\nab cd\r\n\x1a", "ab#1#cd", 5},     // the same with one
        {"xx\r\nab\r\ncd\r\n\x1a", "ab#2#cd", 5},  // the fixed gap holds the CR LF
        {"xx\r\nab\r\ncd\r\n\x1a", "ab##cd", 0},   // a free gap may not
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open(s, c.file);
        ask(s, scan::AltF, c.what, {plain_key(13)});
        s.con.text(" ", kLater);
        s.run("f.bin");
        ASSERT_TRUE(s.st().ascii_mode) << c.what;
        EXPECT_EQ(log.count(c.hit ? kContinue : kNotFound), 1) << c.what;
        EXPECT_EQ(s.st().cur_pos, c.hit ? c.hit : 1) << c.what;
    }
}

// File mode A: a hit in the bytes after the last CR LF (the Ctrl+Z itself, or
// a last line that has no line end) is reported, so the cursor must stand on
// it, not on the LF before it.
TEST(FindCases, HitAfterTheLastLineEnd) {
    struct Case {
        std::string file, what;
        int64_t hit;
    };
    const Case cases[] = {
        // The closing Ctrl-Z alone is no text line: the cursor stands on
        // the last line's LF, the byte before the hit.
        {"abc\r\ndef\r\n\x1a", "{26}", 10},
        {"xx\r\nab cd\x1a", "ab cd", 5},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open(s, c.file);
        ask(s, scan::AltF, c.what, {plain_key(13)});
        s.con.text(" ", kLater);
        s.run("f.bin");
        ASSERT_TRUE(s.st().ascii_mode) << c.what;
        ASSERT_EQ(log.count(kContinue), 1) << c.what;
        EXPECT_EQ(s.st().cur_pos, c.hit) << c.what;
    }
}

// Counting over many windows: "aba" in "abab..." hits every fourth byte
// (the scan resumes 3 bytes after each hit), across every window border.
TEST(FindCases, DenseCountAcrossWindows) {
    std::string f;
    for (int i = 0; i < 1000; ++i) f += "ab";
    Scenario s;
    MessageLog log;
    log.attach(s);
    open(s, f);
    ask(s, scan::AltH, "aba", {plain_key(13)});
    s.con.text(" ", 60000);
    s.run("f.bin");
    bool shown = false;
    for (const auto& [a, b] : log.seen) shown |= a == kNotFound && b == " 500 hits";
    EXPECT_TRUE(shown);
    EXPECT_EQ(s.st().cur_pos, 1997);
}

// Records of 64 bytes (".STM" names): the window is 704 bytes and a match of
// up to 65 bytes is found across a window border.
TEST(FindCases, LongRecordsWidenTheWindow) {
    const std::string what(60, 'k');
    Scenario s;
    s.dir.write("f.stm", with_at(3000, {{620, what}}));
    s.con.key(plain_key('r'));
    ask(s, scan::AltF, what, {plain_key(13)});
    s.con.text(" ", kLater);
    s.run("f.stm");
    ASSERT_EQ(s.st().rec_len, 64);
    EXPECT_EQ(s.st().cur_pos, 620);
}

// In overtype mode the find command is followed by the input hint, which
// swallows a key for one second; a later key overwrites the byte of the hit.
TEST(FindCases, FindInOvertypeModeThenType) {
    Scenario s;
    open(s, with_at(1000, {{40, "abc"}}), 'w');
    s.con.key(ext_key(scan::Ins), kAfterWait);
    ask(s, scan::AltF, "abc", {plain_key(13)});
    s.con.text(" ", kLater);
    s.con.text("X", 300);   // inside the hint's second: swallowed
    s.con.text("Y", kAfterWait);  // overwrites the "a" of the hit
    s.run("f.bin");
    std::string work = s.dir.read("qv1.tmp");
    EXPECT_EQ(work.substr(39, 3), "Ybc");
    EXPECT_EQ(work.find('X'), std::string::npos);
}

// F3 at the find prompt: the view is drawn again over the prompt's row.
TEST(FindCases, F3AtTheFindPromptRedrawsRow23) {
    std::string f;
    for (int i = 0; i < 64; ++i) f += "0123456789ABCDEF";
    Scenario s;
    open(s, f);
    s.con.key(ext_key(scan::AltF), kAfterWait);
    s.con.key(ext_key(scan::F3));
    s.run("f.bin");
    EXPECT_EQ(s.trimmed(23), "0123456789ABCDEF    30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46");
}

// A long find string: the progress line runs over the end of row 24; once
// the question is answered nothing of it stays on the screen.
TEST(FindCases, LongFindStringLeavesNoTrace) {
    const std::string what = std::string(70, 'q') + "END";
    Scenario s;
    open(s, with_at(1000, {}));
    ask(s, scan::AltF, what, {plain_key(13)});
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(s.con.screen().cell(24, 80).ch, ' ') << s.row(24);
    EXPECT_EQ(s.con.screen().cell(25, 80).ch, ' ') << s.row(25);
}

}  // namespace
}  // namespace qv::test
