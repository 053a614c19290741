// Scenario tests of program start and the open sequence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/text.h"
#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);
// A help page drawn at the head of a pass swallows keys for one second.

// The screens seen at each wait for a key, in order.
struct ScreenLog {
    std::vector<std::string> screens;
    void attach(ScriptedConsole& con) {
        con.on_wait = [this, &con] { screens.push_back(con.screen().to_text()); };
    }
    bool any_contains(const std::string& s) const {
        for (const auto& x : screens) {
            if (x.find(s) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(OpenSequence, ReadOpenShowsBannerAndQuestion) {
    Scenario s;
    s.dir.write("data.bin", std::string(100, 'x'));
    ScreenLog log;
    log.attach(s.con);
    s.con.key(plain_key('r')).key(kF3, kAfterWait);
    s.run("data.bin");
    EXPECT_EQ(s.status, 0);
    ASSERT_FALSE(log.screens.empty());
    const std::string& first = log.screens.front();
    EXPECT_EQ(first.substr(0, 48), "                     ***************************");
    EXPECT_NE(first.find("                     **** Quorvalien Editor ****"), std::string::npos);
    EXPECT_NE(first.find("                     **** Version: 2.2      ****"), std::string::npos);
    std::string row24 = first.substr(23 * 81, 80);
    EXPECT_EQ(row24.substr(0, 21), " WORK FILE: DATA.BIN ");
    std::string row25 = first.substr(24 * 81, 80);
    EXPECT_EQ(row25.substr(0, 30), cp437("r≡read open      w≡write open "));
    EXPECT_FALSE(s.st().write_open);
    EXPECT_EQ(s.st().source_name, "DATA.BIN");
    EXPECT_EQ(s.st().work_name, "DATA.BIN");
    EXPECT_EQ(s.st().file_len, 100);
    EXPECT_EQ(s.st().mode_letter, "B");
    EXPECT_EQ(s.st().rec_len, 16);
    EXPECT_FALSE(s.dir.exists("qv1.tmp"));
}

TEST(OpenSequence, AnswersToTheReadWriteQuestion) {
    struct Case {
        std::vector<Key> keys;
        double wait_ms;
        bool write;
    } cases[] = {
        {{plain_key('w')}, 0, true},      {{plain_key('W')}, 0, true},
        {{plain_key('r')}, 0, false},     {{plain_key(13)}, 0, false},
        {{plain_key(27)}, 0, false},      {{ext_key(scan::F1)}, 0, false},
        {{plain_key('w')}, 31000, false},  // after 30 s the default is read open
    };
    for (const auto& c : cases) {
        Scenario s;
        s.dir.write("f.txt", "hello");
        if (c.wait_ms > 0) s.con.wait(c.wait_ms);
        for (Key k : c.keys) s.con.key(k);
        s.con.key(kF3, kAfterWait);
        // The work copy while the file is open (it holds no edits, so it is
        // removed at the end).
        std::string copy;
        s.con.on_wait = [&] { copy = s.dir.exists("qv1.tmp") ? s.dir.read("qv1.tmp") : ""; };
        s.run("f.txt");
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.st().write_open, c.write);
        EXPECT_FALSE(s.dir.exists("qv1.tmp"));
        if (c.write) {
            EXPECT_EQ(copy, "hello");
            EXPECT_EQ(s.st().work_name, "QV1.TMP");
            EXPECT_EQ(s.st().source_name, "F.TXT");
        }
    }
}

// -r and -w answer the question for the first file; Alt+L asks again.
TEST(OpenSequence, AnswerGivenAheadOpensTheFirstFileWithoutTheQuestion) {
    for (char answer : {'r', 'w'}) {
        Scenario s;
        s.dir.write("f.txt", "hello");
        s.dir.write("g.txt", "other");
        ScreenLog log;
        log.attach(s.con);
        // The work copy while f.txt is open (an unchanged copy is removed
        // before the next file opens).
        std::string copy_at_first_wait = "none";
        s.con.on_wait = [&] {
            log.screens.push_back(s.con.screen().to_text());
            if (log.screens.size() == 1 && s.dir.exists("qv1.tmp")) {
                copy_at_first_wait = s.dir.read("qv1.tmp");
            }
        };
        s.con.key(ext_key(scan::AltL), kAfterWait).text("g.txt").key(plain_key(13));
        s.run("f.txt", answer);
        ASSERT_TRUE(s.exhausted);
        // The first wait for a key is the main loop's, with f.txt open.
        ASSERT_GE(log.screens.size(), 2u);
        EXPECT_EQ(log.screens[0].find(cp437("r≡read open")), std::string::npos) << answer;
        EXPECT_EQ(copy_at_first_wait, answer == 'w' ? "hello" : "none") << answer;
        EXPECT_FALSE(s.dir.exists("qv1.tmp")) << answer;
        EXPECT_NE(log.screens[1].find("F.TXT"), std::string::npos) << answer;
        // The file loaded with Alt+L is asked about (and read opened after 30 s).
        EXPECT_TRUE(log.any_contains(" WORK FILE: g.txt")) << answer;
        EXPECT_TRUE(log.any_contains(cp437("r≡read open      w≡write open "))) << answer;
        EXPECT_EQ(s.st().source_name, "g.txt");
        EXPECT_FALSE(s.st().write_open);
    }
}

TEST(OpenSequence, ThirtySecondDefaultCostsNoRealTime) {
    Scenario s;
    s.dir.write("f.txt", "hello");
    double t0 = s.con.clock_seconds();
    s.con.wait(40000).key(kF3);
    s.run("f.txt");
    EXPECT_FALSE(s.st().write_open);
    EXPECT_GE(s.con.clock_seconds() - t0, 30.0);
}

TEST(OpenSequence, MissingOrEmptyFileGivesTheMessageThenTheFileChooser) {
    for (bool empty : {false, true}) {
        Scenario s;
        if (empty) s.dir.write("gone.txt", "");
        ScreenLog log;
        log.attach(s.con);
        // The message, the chooser (ESC), the directory question (F3).
        s.con.key(plain_key('r')).key(plain_key(' ')).key(plain_key(27)).key(kF3);
        s.run("gone.txt");
        EXPECT_TRUE(log.any_contains(" sorry, but file GONE.TXT is not existing"));
        EXPECT_TRUE(log.any_contains("  press any key ..."));
        EXPECT_TRUE(
            log.any_contains("Please chose an Input File with the up/down keys and hit ENTER"));
        EXPECT_TRUE(log.any_contains("Enter new directory with new wildcard? (F3=exit programm) "));
        // F3 in the start-up prompt ends the program with the prompt abort's code.
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.st().exit_message.substr(0, 8), "error 11");
    }
}

TEST(OpenSequence, MissingFileMessageIsRedForUpToEightSeconds) {
    Scenario s;
    ScreenLog log;
    std::vector<uint8_t> attr;
    s.con.on_wait = [&] { attr.push_back(s.con.screen().cell(24, 2).attr); };
    s.con.key(plain_key('r')).wait(9000).key(kF3);
    s.run("nothere");
    ASSERT_GE(attr.size(), 2u);
    EXPECT_EQ(attr[1], 0x47);
    // F3 in the chooser that follows ends the program.
    EXPECT_EQ(s.status, 0);
}

TEST(OpenSequence, DirectoryQuestionGivesTheChooserItsMask) {
    Scenario s;
    s.dir.write("abc.txt", "12345");
    s.dir.write("abd.txt", "123");
    // ESC in the chooser, a mask that matches one file, Enter on it.
    s.con.key(plain_key(27)).text("abc.*").key(plain_key(13)).key(plain_key(13));
    s.con.key(plain_key('r')).key(kF3, kAfterWait);
    s.run("");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.st().dir_mask, "abc.*");
    EXPECT_EQ(s.st().source_name, "ABC.TXT");
    EXPECT_EQ(s.st().file_len, 5);
}

TEST(OpenSequence, FileModeAAndTheLayouts) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> answers;  // after the read/write answer
        bool ascii;
        int64_t rec_len, rec_offset;
    } cases[] = {
        {"t.txt", "line\r\n\x1A", {}, true, 16, 0},
        {"t.txt", "line\r\n", {}, false, 16, 0},
        {"x.stm", std::string(200, 'a'), {}, false, 64, 0},
        {"x.dbf", std::string(200, 'a'), {plain_key('n')}, false, 64, 0},
        {"x.dbf", std::string(200, 'a'), {plain_key('Y')}, false, 0x6161, 0x6161},
        {"a.stm.dbf", std::string(200, 'a'), {plain_key('x')}, false, 64, 0},
    };
    for (const auto& c : cases) {
        Scenario s;
        s.dir.write(c.name, c.bytes);
        s.con.key(plain_key('r'));
        for (Key k : c.answers) s.con.key(k);
        s.con.key(kF3);
        s.run(c.name);
        EXPECT_EQ(s.st().ascii_mode, c.ascii) << c.name;
        EXPECT_EQ(s.st().mode_letter, c.ascii ? "A" : "B") << c.name;
        EXPECT_EQ(s.st().rec_len, c.rec_len) << c.name;
        EXPECT_EQ(s.st().rec_offset, c.rec_offset) << c.name;
    }
}

// -a and -b choose the file mode of the first file whatever its last byte;
// the file opened next with Alt+L goes by its last byte again. A dBASE
// layout answered with y is records all the same.
TEST(OpenSequence, FileModeGivenAheadGoesBeforeTheLastByte) {
    struct Case {
        const char* name;
        std::string bytes;
        char given;
        std::vector<Key> answers;  // after the file is named
        bool ascii;
    } cases[] = {
        {"t.txt", "one\ntwo\n", 'A', {}, true},
        {"t.txt", "one\ntwo\n", 0, {}, false},
        {"t.txt", "one\r\n\x1a", 'B', {}, false},
        {"t.txt", "one\r\n\x1a", 'A', {}, true},
        {"x.dbf", std::string(200, 'a'), 'A', {plain_key('n')}, true},
        {"x.dbf", std::string(200, 'a'), 'A', {plain_key('y')}, false},
    };
    for (const auto& c : cases) {
        Scenario s;
        s.dir.write(c.name, c.bytes);
        s.dir.write("g.txt", "next\n");
        for (Key k : c.answers) s.con.key(k);
        bool first_mode = false;
        std::string row4;
        s.con.on_wait = [&] {
            if (!row4.empty()) return;
            row4 = s.trimmed(4);
            first_mode = s.st().ascii_mode;
        };
        s.con.key(ext_key(scan::AltL), kAfterWait).text("g.txt").key(plain_key(13));
        s.con.key(plain_key('r'));
        s.run(c.name, 'r', c.given);
        const std::string what = std::string(c.name) + " " + (c.given ? c.given : '-');
        EXPECT_EQ(first_mode, c.ascii) << what;
        if (c.ascii && c.name[0] == 't') {
            EXPECT_EQ(row4, "one") << what;
        }
        EXPECT_EQ(s.st().source_name, "g.txt") << what;
        EXPECT_FALSE(s.st().ascii_mode) << what;
    }
}

TEST(OpenSequence, DbaseFixtureTakesTheHeaderAndForcesModeB) {
    for (bool yes : {true, false}) {
        Scenario s;
        s.con.key(plain_key('r')).key(plain_key(yes ? 'y' : 'n')).key(kF3);
        s.run(fixture("dbf/spdata-columbus.dbf"));
        EXPECT_EQ(s.st().ascii_mode, !yes);
        EXPECT_EQ(s.st().rec_len, yes ? 192 : 64);
        EXPECT_EQ(s.st().rec_offset, yes ? 673 : 0);
    }
}

TEST(OpenSequence, DbaseQuestionDefaultsAfterThirtySeconds) {
    Scenario s;
    s.dir.write("z.dbf", std::string(300, 'q'));
    ScreenLog log;
    log.attach(s.con);
    s.con.key(plain_key('r')).wait(31000).key(plain_key('y')).key(kF3);
    s.run("z.dbf");
    EXPECT_TRUE(log.any_contains(" shall I open as DBASE-FILE (y/N) "));
    EXPECT_EQ(s.st().rec_len, 64);
}

// A missing file with a long name: the whole message and "press any key"
// are on screen, the name broken only at the row's end.
TEST(OpenSequence, MissingFileWithALongNameKeepsMessageAndPressAnyKey) {
    Scenario s;
    const std::string name = std::string(90, 'a') + ".bin";
    std::vector<std::string> rows;
    s.con.on_wait = [&] {
        if (s.trimmed(25) == "  press any key ...") rows = {s.trimmed(23), s.trimmed(24)};
    };
    s.con.key(plain_key('r')).key(plain_key(' ')).key(kF3);
    s.run(name);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0] + rows[1], " sorry, but file " + upper_case(name) + " is not existing");
    EXPECT_EQ(rows[0].size(), 79u);
}

TEST(OpenSequence, ShortDbaseHeaderIsAStartUpError) {
    Scenario s;
    s.dir.write("s.dbf", "abc");
    s.con.key(plain_key('r')).key(plain_key('y')).key(kF3);
    s.run("s.dbf");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.st().exit_message.substr(0, 7), "error 5");
}

// The name typed is looked up exactly first; only when no file has that
// exact name is its one case-insensitive match opened.
TEST(OpenSequence, NamesAreLookedUpAsTypedThenByTheirOneOtherCaseMatch) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
        std::string typed;
        int64_t len;  // length of the file opened, 0: none opened
    } cases[] = {
        {"exact", {{"data.bin", "abc"}}, "data.bin", 3},
        {"other case only", {{"MixedCase.Bin", "abcd"}}, "mixedcase.bin", 4},
        {"both cases, lower typed", {{"DATA.BIN", "AAAAA"}, {"data.bin", "ab"}}, "data.bin", 2},
        {"both cases, upper typed", {{"DATA.BIN", "AAAAA"}, {"data.bin", "ab"}}, "DATA.BIN", 5},
        {"exact among two", {{"aa.bin", "a"}, {"AA.bin", "AAAAAAA"}}, "AA.bin", 7},
        {"two other-case matches", {{"aa.bin", "a"}, {"AA.bin", "AAAAAAA"}}, "Aa.bin", 0},
        {"in a directory of another case", {{"Sub/x.bin", "xyz"}}, "sub/X.BIN", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        std::filesystem::create_directory(s.dir.path() / "Sub");
        for (const auto& [name, bytes] : c.files) s.dir.write(name, bytes);
        ScreenLog log;
        log.attach(s.con);
        s.con.key(plain_key('r'), 100).key(kF3, 100);
        s.run(c.typed);
        if (c.len > 0) {
            EXPECT_EQ(s.st().file_len, c.len);
            EXPECT_EQ(s.st().source_name, upper_case(c.typed));
            EXPECT_EQ(s.trimmed(1).substr(0, c.typed.size()), upper_case(c.typed));
        } else {
            EXPECT_TRUE(log.any_contains("sorry, but file " + upper_case(c.typed) + " is not"));
        }
    }
}

// A write open copies and saves the file the user named, never its
// upper-case twin.
TEST(OpenSequence, WriteOpenSavesTheFileNamedNotItsTwin) {
    Scenario s;
    s.dir.write("DATA.BIN", "UPPER");
    change_first_byte(s, "data.bin", "lower");
    s.con.key(ext_key(scan::F3), kAfterWait).key(plain_key(13), 100);
    s.run("data.bin");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("data.bin"), "Zower");
    EXPECT_EQ(s.dir.read("DATA.BIN"), "UPPER");
    EXPECT_EQ(s.dir.read("data.BAK"), "lower");
}

// The save goes to the file looked up at the open, also when it was deleted
// in between (never to an upper-cased name).
TEST(OpenSequence, AFileDeletedWhileOpenIsSavedUnderItsOwnName) {
    Scenario s;
    change_first_byte(s, "d.bin", "abc");
    s.con.on_wait = [&s] {
        if (s.st().changed && s.dir.exists("d.bin"))
            std::filesystem::remove(s.dir.path() / "d.bin");
    };
    // The save asks before it makes the file again.
    s.con.key(ext_key(scan::F3), kAfterWait).key(plain_key(13), 100).key(plain_key('y'), 100);
    s.run("d.bin");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.dir.read("d.bin"), "Zbc");
    EXPECT_FALSE(s.dir.exists("D.BIN"));
}

TEST(OpenSequence, DirectoryAndFifoTakeTheNotExistingPath) {
    for (const char* name : {"sub", "pipe"}) {
        Scenario s;
        std::filesystem::create_directory(s.dir.path() / "sub");
        ASSERT_EQ(::mkfifo((s.dir.path() / "pipe").c_str(), 0600), 0);
        ScreenLog log;
        log.attach(s.con);
        s.con.key(plain_key('r')).key(plain_key(' ')).key(kF3);
        s.run(name);
        EXPECT_TRUE(log.any_contains(" sorry, but file " + upper_case(name) + " is not existing"));
        // Neither is a plain file, so the chooser that follows is empty.
        EXPECT_TRUE(log.any_contains("\xD4\xCD\xCD\xCD\xCD\xBE")) << name;
        EXPECT_EQ(s.status, 0);
    }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Too large a colour, also one too large for any number.
TEST(OpenSequence, InvalidConfiguredColourEndsTheStartWithError5) {
    for (const char* cnf : {"c.vorne=40\r\n", "c.vorne=1E309\r\n", "c.hinten=-1E999\r\n"}) {
        Scenario s;
        s.dir.write("qv.cnf", cnf);
        s.dir.write("f.bin", "abc");
        s.con.key(plain_key('r')).key(ext_key(scan::F3), kAfterWait);
        s.run("f.bin");
        EXPECT_EQ(s.status, 1) << cnf;
        EXPECT_EQ(s.st().exit_message.substr(0, 7), "error 5") << cnf;
    }
}

TEST(OpenSequence, ConfiguredColoursReachTheWindow) {
    Scenario s;
    s.dir.write("qv.cnf", "c.vorne=14, c.hinten=1\r\n");
    s.dir.write("f.bin", std::string(64, 'a'));
    s.con.key(plain_key('r'));
    s.run("f.bin");
    EXPECT_EQ(s.con.screen().cell(5, 1).attr, 0x1E);  // yellow on blue, a line below the cursor
}

// The work copy's failure is said once, with its reason.
TEST(WriteOpen, AWorkCopyThatCannotBeMadeSaysWhy) {
    Scenario s;
    s.dir.write("f.txt", "hello");
    std::filesystem::create_directory(s.dir.path() / "qv1.tmp");
    ScreenLog log;
    log.attach(s.con);
    s.con.key(plain_key('w')).key(plain_key(' '), 500);
    s.run("f.txt");
    EXPECT_TRUE(log.any_contains(" cannot make the work copy qv1.tmp: qv1.tmp is a directory  "));
    EXPECT_FALSE(log.any_contains("work copy: cannot make"));
}

// What sessions killed while making a copy leave and nobody holds goes.
TEST(WriteOpen, RemovesWhatKilledCopiesLeft) {
    Scenario s;
    s.dir.write("f.txt", "hello");
    s.dir.write("qv1.tmp", "");
    s.dir.write(".qv1.tmp.qvabcdefgh", "half a copy");
    s.con.key(plain_key('w'));
    s.run("f.txt");
    EXPECT_FALSE(s.dir.exists(".qv1.tmp.qvabcdefgh"));
    EXPECT_EQ(s.dir.read("qv1.tmp"), "hello");
}

// A file protected against writing opens for reading, with a word: root,
// whom permissions do not stop, counts a file without any write bit as
// protected. (As another user: tests/fault/test_protected_files.sh.)
TEST(WriteOpen, AProtectedFileOpensForReading) {
    struct Case {
        mode_t mode;
        bool protected_file;
    } cases[] = {
        {0444, true},  {0400, true},  {0555, true},  {0000, true},
        {0644, false}, {0200, false}, {0464, false}, {0446, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        Scenario s;
        s.dir.write("f.bin", "0123456789");
        ASSERT_EQ(::chmod((s.dir.path() / "f.bin").c_str(), c.mode), 0);
        ScreenLog log;
        log.attach(s.con);
        // w, then Ins and a typed byte: only a write open takes it.
        s.con.key(plain_key('w')).key(plain_key(' '), 500);
        s.con.key(ext_key(scan::Ins), kAfterWait).key(plain_key('Z'), kAfterWait);
        s.run("f.bin");
        const bool said = log.any_contains(" F.BIN is write-protected: opened for reading only ");
        EXPECT_EQ(said, c.protected_file);
        EXPECT_EQ(s.st().write_open, !c.protected_file);
        EXPECT_EQ(s.dir.exists("qv1.tmp"), !c.protected_file);
        EXPECT_EQ(s.dir.read("f.bin"), "0123456789");
        if (c.protected_file) {
            EXPECT_EQ(s.st().work_name, "F.BIN");
            EXPECT_FALSE(s.st().changed);
        }
    }
}

}  // namespace
}  // namespace qv::test
