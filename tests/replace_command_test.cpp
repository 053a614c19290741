// Scenario tests of Alt+S (replace) on the scripted console: the choice at
// each hit (r, s, a, anything else) and the end messages, case off and
// byte codes, the refused answers (a wildcard, nothing, another length,
// read open), Alt+Z after replace-all, and overtype mode.
#include "search/replace_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr double kLater = 500;
constexpr Key kAltS = ext_key(scan::AltS);
constexpr Key kAltZ = ext_key(scan::AltZ);

const std::string kChoice = cp437(" r≡replace   a≡all   s≡skip   SPACE≡back to editor");
std::string end_line(const std::string& head) {
    return head + cp437("   SPACE≡back to editor");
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
    bool any_starts(const std::string& head) const {
        for (const auto& [a, b] : seen)
            if (a.rfind(head, 0) == 0 || b.rfind(head, 0) == 0) return true;
        return false;
    }
};

std::string with_at(size_t len, const std::vector<std::pair<size_t, std::string>>& put) {
    std::string f(len, 'z');
    for (const auto& [pos, text] : put) f.replace(pos - 1, text.size(), text);
    return f;
}

// Alt+S with the three answers (an empty one keeps the default).
void replace(Scenario& s, const std::string& what, const std::string& with,
             const std::string& case_answer = "") {
    s.con.key(kAltS, kAfterWait);
    s.con.text(what + "\r").text(with + "\r").text(case_answer + "\r");
}

const std::string kThree = with_at(1000, {{40, "abc"}, {300, "abc"}, {700, "abc"}});

TEST(Replace, TheChoiceAtEachHit) {
    struct Case {
        const char* what;
        std::string keys;  // one a hit, 500 ms apart
        std::vector<size_t> replaced;
        int64_t pos;               // where the cursor ends
        std::string end24, end25;  // the end message, "" for none
    };
    const Case cases[] = {
        {"r, then SPACE ends", "r ", {40}, 300, "", ""},
        {"s skips, r replaces, SPACE ends", "sr ", {300}, 700, "", ""},
        {"a replaces this one and the rest",
         "a",
         {40, 300, 700},
         700,
         end_line(" all replaced"),
         " 3 replaced"},
        {"s then a", "sa", {300, 700}, 700, end_line(" all replaced"), " 2 replaced"},
        {"r at every hit, then no further hit",
         "rrr",
         {40, 300, 700},
         700,
         end_line(" no further hit"),
         " 3 replaced"},
        {"all skipped", "sss", {}, 700, end_line(" no further hit"), " 0 replaced"},
        {"SPACE at the first ends with nothing replaced", " ", {}, 40, "", ""},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, kThree, 'w');
        replace(s, "abc", "XYZ");
        for (char k : c.keys) s.con.key(plain_key(static_cast<uint8_t>(k)), kLater);
        if (!c.end24.empty()) s.con.text(" ", kLater);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted) << c.what;
        std::vector<std::pair<size_t, std::string>> put;
        for (size_t at : {40, 300, 700}) {
            bool r = std::find(c.replaced.begin(), c.replaced.end(), at) != c.replaced.end();
            put.emplace_back(at, r ? "XYZ" : "abc");
        }
        EXPECT_EQ(s.dir.read("qv1.tmp"), with_at(1000, put)) << c.what;
        EXPECT_EQ(s.dir.read("f.bin"), kThree) << c.what;  // until the save
        EXPECT_EQ(s.st().cur_pos, c.pos) << c.what << s.screen_text();
        EXPECT_TRUE(log.shown(kChoice, "")) << c.what;
        if (!c.end24.empty()) {
            EXPECT_TRUE(log.shown(c.end24, c.end25)) << c.what;
        }
        EXPECT_EQ(s.st().changed, !c.replaced.empty()) << c.what;
        EXPECT_EQ(error_beeps(s.con), 0) << c.what;
    }
}

// Case off finds every form; the replacement goes in as typed, its byte
// codes read as bytes (not upper-cased).
TEST(Replace, CaseAndByteCodes) {
    struct Case {
        const char* what;
        std::string find, with, case_answer, want;
    };
    const std::string file = "xAbC.abc.ABC.aBc";
    const Case cases[] = {
        {"case on", "abc", "QrS", "", "xAbC.QrS.ABC.aBc"},
        {"case off", "abc", "QrS", "n", "xQrS.QrS.QrS.QrS"},
        {"codes on both sides, case off", "{97}b{&H43}", "{&h51}r{83}", "n", "xQrS.QrS.QrS.QrS"},
        {"a code for a zero byte", "b", "{0}", "", std::string("xA\0C.a\0c.ABC.aBc", 16)},
    };
    for (const Case& c : cases) {
        Scenario s;
        open_file(s, file, 'w');
        replace(s, c.find, c.with, c.case_answer);
        s.con.text("a", kLater).text(" ", kLater);
        s.run("f.bin");
        EXPECT_EQ(s.dir.read("qv1.tmp"), c.want) << c.what;
    }
}

// Answers that cannot be replaced are refused with a message and nothing
// is written; a replacement of another length is asked again.
TEST(Replace, RefusedAnswers) {
    struct Case {
        const char* what;
        std::string script;  // after Alt+S
        std::string message;
        std::string want;
    };
    const Case cases[] = {
        {"a wildcard", "a#1#c\r", " a wildcard (#...#) cannot be replaced", kThree},
        {"nothing", "\x1b\r", " nothing to replace", kThree},  // ESC empties the answer
        {"shorter, then as long", "abc\rXY\r",
         " the replacement has 2 bytes, the string to replace 3",
         with_at(1000, {{40, "XYZ"}, {300, "abc"}, {700, "abc"}})},
        {"longer by a code", "abc\rXYZ{0}\r",
         " the replacement has 4 bytes, the string to replace 3",
         with_at(1000, {{40, "XYZ"}, {300, "abc"}, {700, "abc"}})},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, kThree, 'w');
        s.con.key(kAltS, kAfterWait).text(c.script);
        // A refused length: the message, then the question again.
        if (c.want != kThree) s.con.text(" ", kLater).text("XYZ\r\r").text("r ", kLater);
        s.run("f.bin");
        EXPECT_TRUE(log.any_starts(c.message)) << c.what;
        EXPECT_EQ(s.dir.read("qv1.tmp"), c.want) << c.what;
        EXPECT_GE(error_beeps(s.con), 1) << c.what;
    }
}

TEST(Replace, ReadOpenSaysItNeedsWriteOpen) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open_file(s, kThree, 'r');
    s.con.key(kAltS, kAfterWait);
    s.run("f.bin");
    EXPECT_TRUE(log.any_starts(" replace needs write open"));
    EXPECT_EQ(s.dir.read("f.bin"), kThree);
    EXPECT_EQ(error_beeps(s.con), 1);
}

// Replace-all writes its runs in batches: many hits close together, more
// than one batch holds, all replaced, the count right.
TEST(Replace, ReplaceAllOverManyBatches) {
    std::string file;
    for (int i = 0; i < 12000; ++i) file += i % 3 ? "..ab" : "zzzz";
    const size_t hits = 8000;
    Scenario s;
    MessageLog log;
    log.attach(s);
    open_file(s, file, 'w');
    replace(s, "ab", "{0}B");
    s.con.text("a", kLater).text(" ", kLater);
    s.run("f.bin");
    std::string want = file;
    for (size_t at = want.find("ab"); at != std::string::npos; at = want.find("ab", at))
        want.replace(at, 2, std::string("\0B", 2));
    EXPECT_EQ(s.dir.read("qv1.tmp"), want);
    EXPECT_TRUE(log.shown(end_line(" all replaced"), " " + std::to_string(hits) + " replaced"))
        << s.screen_text();
    EXPECT_EQ(s.st().cur_pos, static_cast<int64_t>(want.rfind(std::string("\0B", 2))) + 1);
}

// In file mode A a replacement may change the lines themselves (the view
// is loaded again around the last one); a hit on the last byte is
// replaced too.
TEST(Replace, FileModeAAndTheLastByte) {
    struct Case {
        const char* what;
        std::string file, find, with, want;
        int64_t replaced;
    };
    const Case cases[] = {
        {"line ends in file mode A", "one\r\ntwo\r\nthree\r\n\x1a", "{13}{10}", "{10}{10}",
         "one\n\ntwo\n\nthree\n\n\x1a", 3},
        {"the last bytes of the file", with_at(100, {{98, "abc"}}), "abc", "XYZ",
         with_at(100, {{98, "XYZ"}}), 1},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open_file(s, c.file, 'w');
        replace(s, c.find, c.with);
        s.con.text("a", kLater).text(" ", kLater);
        s.run("f.bin");
        EXPECT_TRUE(s.exhausted) << c.what;
        EXPECT_EQ(s.dir.read("qv1.tmp"), c.want) << c.what;
        EXPECT_TRUE(
            log.shown(end_line(" all replaced"), " " + std::to_string(c.replaced) + " replaced"))
            << c.what;
    }
}

// The work copy cut short from outside while the hits are offered: the
// replacements are refused with a message and written nowhere, so the copy
// does not grow back to its length with them.
TEST(Replace, ACopyCutShortFromOutsideTakesNoReplacement) {
    Scenario s;
    MessageLog log;
    open_file(s, kThree, 'w');
    replace(s, "abc", "XYZ");
    s.con.text("a", kLater).text(" ", kLater).text(" ", kLater);
    s.con.on_wait = [&] {
        log.seen.emplace_back(s.trimmed(24), s.trimmed(25));
        if (s.trimmed(24) == kChoice) std::filesystem::resize_file(s.dir.path() / "qv1.tmp", 500);
    };
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), kThree.substr(0, 500));
    EXPECT_TRUE(log.any_starts(" cannot write the replacement: ")) << s.screen_text();
    EXPECT_GE(error_beeps(s.con), 1);
}

// Alt+Z takes a whole replacement back at a time, the last first, with the
// cursor on its first byte; all of them give the file as it was.
TEST(Replace, UndoAfterReplaceAll) {
    for (int undos : {1, 3}) {
        Scenario s;
        open_file(s, kThree, 'w');
        replace(s, "abc", "XYZ");
        s.con.text("a", kLater).text(" ", kLater);
        for (int i = 0; i < undos; ++i) s.con.key(kAltZ, kAfterWait);
        s.run("f.bin");
        EXPECT_EQ(s.dir.read("qv1.tmp"),
                  undos == 1 ? with_at(1000, {{40, "XYZ"}, {300, "XYZ"}, {700, "abc"}}) : kThree)
            << undos;
        EXPECT_EQ(s.st().cur_pos, undos == 1 ? 700 : 40) << undos;
    }
}

// In overtype mode Alt+S writes only the replacement and shows no input
// hint; the next key typed goes over the byte under the cursor.
TEST(Replace, InOvertypeMode) {
    Scenario s;
    MessageLog log;
    edit_file(s, kThree);
    s.con.on_wait = [&] {
        if (s.st().key_code == scan::AltS) log.seen.emplace_back(s.trimmed(24), s.trimmed(25));
    };
    replace(s, "abc", "XYZ");
    s.con.text("r ", kLater);
    s.con.key(plain_key('Q'), kAfterWait);
    s.run("f.bin");
    EXPECT_EQ(s.dir.read("qv1.tmp"), with_at(1000, {{40, "XYZ"}, {300, "Qbc"}, {700, "abc"}}));
    EXPECT_FALSE(log.any_starts(cp437("ASCII-input≡type key")));
}

}  // namespace
}  // namespace qv::test
