// Scenario tests of Alt+F (find) and Alt+H (count hits) on the scripted
// console: prompts, the cursor on a hit, "c" to continue, the not-found
// message with the hit count, case answers, file mode A and a key that
// stops the scan.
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

// Opens a file for reading; the next key reaches the main loop.
void open(Scenario& s, const std::string& bytes) {
    s.dir.write("f.bin", bytes);
    s.con.key(plain_key('r'));
}

// Alt+F or Alt+H with a find string and a case answer (Enter alone keeps
// the defaults).
void find(Scenario& s, int scan_code, const std::string& what, const std::string& case_answer) {
    s.con.key(ext_key(scan_code), kAfterWait);
    s.con.text(what + "\r");
    s.con.text(case_answer + "\r");
}

// Collects rows 24 and 25 at every wait for a key.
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
};

std::string with_hits_at(size_t len, const std::vector<std::pair<size_t, std::string>>& put) {
    std::string f(len, 'z');
    for (const auto& [pos, text] : put) f.replace(pos - 1, text.size(), text);
    return f;
}

const std::string kContinue = cp437(" C≡continue search    SPACE≡back to editor");
const std::string kNotFound = cp437(" string not found   SPACE≡back to editor");

TEST(FindCommand, FindPutsTheCursorOnTheHitAndOffersToContinue) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open(s, with_hits_at(1000, {{40, "abc"}, {300, "abc"}}));
    find(s, scan::AltF, "abc", "");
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
        open(s, with_hits_at(1000, {{40, "abc"}, {300, "abc"}}));
        find(s, scan::AltF, "abc", "");
        s.con.text(c.keys, kLater);
        s.run("f.bin");
        EXPECT_EQ(s.st().cur_pos, c.pos) << c.keys;
    }
}

TEST(FindCommand, FindFromTheCursorFindsTheHitUnderItAgain) {
    Scenario s;
    open(s, with_hits_at(1000, {{40, "abc"}, {300, "abc"}}));
    find(s, scan::AltF, "abc", "");
    s.con.text(" ", kLater);
    find(s, scan::AltF, "", "");  // Enter keeps the last find string
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(s.st().find_string, "abc");
    EXPECT_EQ(s.st().cur_pos, 40);
}

TEST(FindCommand, NotFoundBeepsAndShowsZeroHits) {
    Scenario s;
    MessageLog log;
    log.attach(s);
    open(s, with_hits_at(1000, {{40, "abc"}}));
    find(s, scan::AltF, "qqq", "");
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_TRUE(log.shown(kNotFound, " 0 hits"));
    EXPECT_FALSE(s.con.tones().empty());
    EXPECT_EQ(s.st().cur_pos, 1);
}

TEST(FindCommand, CountWalksFromHitToHit) {
    struct Case {
        std::string file, what, case_answer;
        std::string hits;
        int64_t last;
    };
    const Case cases[] = {
        {"aaaaaa", "aa", "", "2 hits", 4},
        {"Abc abc ABC", "abc", "", "1 hits", 5},
        {"Abc abc ABC", "abc", "y", "1 hits", 5},
        {"Abc abc ABC", "abc", "n", "3 hits", 9},
        {"Abc abc ABC", "abc", "yes", "3 hits", 9},
        {"Abc abc ABC", "{97}bc", "n", "3 hits", 9},
        {"zzzz", "a", "", "0 hits", 1},
        {"zzzzzzz", "", "", "3 hits", 7},  // an empty find string hits every third byte
        // Case off, the first QV of the window fails its gap; the later one matches.
        {"QVxx.ND qvfind", "qv#2#nd", "n", "1 hits", 9},
        {"QVxx.ND qvfind", "qv#2#nd", "", "1 hits", 9},
    };
    for (const Case& c : cases) {
        Scenario s;
        MessageLog log;
        log.attach(s);
        open(s, c.file);
        find(s, scan::AltH, c.what, c.case_answer);
        s.con.text(" ", kLater);
        s.run("f.bin");
        EXPECT_TRUE(log.shown(kNotFound, " " + c.hits)) << c.file << " " << c.what;
        EXPECT_EQ(s.st().cur_pos, c.last) << c.file << " " << c.what;
    }
}

TEST(FindCommand, HitEndingOnTheLastByte) {
    Scenario s;
    open(s, with_hits_at(1000, {{998, "xyz"}}));
    find(s, scan::AltF, "xyz", "");
    s.con.text(" ", kLater);
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_pos, 998);  // in the 39th loaded record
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
    find(s, scan::AltF, "xyz", "");
    s.con.text(" ", kLater);
    s.run("big.bin");
    EXPECT_EQ(s.st().file_len, length);
    EXPECT_EQ(s.st().cur_pos, length - 2);
}

TEST(FindCommand, WildcardInFileModeA) {
    Scenario s;
    open(s, "line1\r\nab12cd\r\nab\r\ncd\r\n\x1a");
    find(s, scan::AltH, "ab##cd", "");
    s.con.text(" ", kLater);
    MessageLog log;
    log.attach(s);
    s.run("f.bin");
    ASSERT_TRUE(s.st().ascii_mode);
    EXPECT_TRUE(log.shown(kNotFound, " 1 hits"));  // the gap may not pass a line end
    EXPECT_EQ(s.st().cur_pos, 8);
}

TEST(FindCommand, ModeAContinuePromptShowsTheCursorOnTheHit) {
    // The cursor starts on an empty line, shorter than the hit's column.
    Scenario s;
    std::string status_at_prompt;
    s.con.on_wait = [&] {
        if (s.trimmed(24) == kContinue) status_at_prompt = s.trimmed(2);
    };
    open(s, "\r\n" + std::string(45, 'x') + "target\r\nmore\r\n\x1a");
    find(s, scan::AltF, "target", "");
    s.con.text(" ", kLater);
    s.run("f.bin");
    ASSERT_TRUE(s.st().ascii_mode);
    const std::string after_space = s.trimmed(2);
    EXPECT_NE(after_space.find("Col= 46"), std::string::npos) << after_space;
    EXPECT_EQ(status_at_prompt, after_space);
    EXPECT_EQ(s.st().cur_pos, 48);
}

TEST(FindCommand, HitOnTheCtrlZLineOfModeA) {
    Scenario s;
    open(s, "abc\r\nxyz\x1a\r\nmore\r\n\x1a");
    find(s, scan::AltF, "yz", "");
    s.con.text(" ", kLater);
    s.run("f.bin");
    ASSERT_TRUE(s.st().ascii_mode);
    EXPECT_EQ(s.st().cur_row, 2);
    EXPECT_EQ(s.st().cur_pos, 7);
}

TEST(FindCommand, AKeyStopsTheScanSilently) {
    Scenario s;
    open(s, with_hits_at(5000, {{4000, "abc"}}));
    find(s, scan::AltF, "abc", "");
    s.con.text("x");  // waiting while the scan runs
    s.run("f.bin");
    EXPECT_TRUE(s.con.tones().empty());
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_EQ(s.trimmed(24), "seeking for  abc in record  0");
}

TEST(FindCommand, AKeyStopsACountOnItsLastHit) {
    Scenario s;
    open(s, with_hits_at(5000, {{5, "abc"}, {3000, "abc"}}));
    find(s, scan::AltH, "abc", "");
    s.con.text("x");
    s.run("f.bin");
    EXPECT_TRUE(s.con.tones().empty());
    EXPECT_EQ(s.st().cur_pos, 5);
    EXPECT_EQ(s.trimmed(24), "seeking for  abc in record  0");
}

TEST(FindCommand, F3AtThePromptSearchesNothing) {
    Scenario s;
    open(s, with_hits_at(1000, {{40, "abc"}}));
    s.con.key(ext_key(scan::AltF), kAfterWait);
    s.con.key(ext_key(scan::F3));
    s.run("f.bin");
    EXPECT_EQ(s.st().cur_pos, 1);
    EXPECT_TRUE(s.con.tones().empty());
}

TEST(FindProgress, Text) {
    EXPECT_EQ(find_progress_text("abc", 193, 16), "seeking for  abc in record  12 ");
}

}  // namespace
}  // namespace qv::test
