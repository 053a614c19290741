// Scenario tests of the exit, the save question and the fatal error screen.
#include "app/exit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/fatal_error.h"
#include "input/policy.h"
#include "platform/cp437.h"
#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);
constexpr Key kEnter = plain_key(13);

TEST(SaveQuestion, OnlyTheSingleLetterNDeclines) {
    struct Case {
        const char* answer;  // typed before Enter ("" = the default)
        bool saved;
    } cases[] = {{"", true}, {"n", false}, {"N", false}, {"no", true}, {"y", true}, {"x", true}};
    for (const auto& c : cases) {
        Scenario s;
        change_first_byte(s, "data.txt", "abc");
        s.con.key(kF3, kAfterWait).text(c.answer).key(kEnter);
        s.run("data.txt");
        EXPECT_EQ(s.status, 0) << c.answer;
        if (c.saved) {
            EXPECT_EQ(s.dir.read("data.txt"), "Zbc") << c.answer;
            EXPECT_EQ(s.dir.read("data.BAK"), "abc") << c.answer;
            EXPECT_FALSE(s.dir.exists("qv1.tmp")) << c.answer;
        } else {
            EXPECT_EQ(s.dir.read("data.txt"), "abc") << c.answer;
            EXPECT_EQ(s.dir.read("qv1.tmp"), "Zbc") << c.answer;
            EXPECT_FALSE(s.dir.exists("data.BAK")) << c.answer;
        }
    }
}

// F3 after a change sounds the error beep once, as the question appears.
TEST(SaveQuestion, PromptTextAndBeep) {
    Scenario s;
    change_first_byte(s, "d.txt", "abc");
    // Row 24 and the error beeps sounded so far, at every wait for a key.
    std::vector<std::pair<std::string, int>> waits;
    s.con.on_wait = [&] { waits.emplace_back(s.con.screen().row_text(24), error_beeps(s.con)); };
    s.con.key(kF3, kAfterWait).key(kEnter);
    s.run("d.txt");
    auto asked = std::find_if(waits.begin(), waits.end(), [](const auto& w) {
        return w.first.rfind("save changed file (Y/n)? Y", 0) == 0;
    });
    ASSERT_NE(asked, waits.end());
    ASSERT_NE(asked, waits.begin());
    EXPECT_EQ(std::prev(asked)->second, 0);  // none before F3
    EXPECT_EQ(asked->second, 1);
    EXPECT_EQ(error_beeps(s.con), 1);
}

TEST(SaveQuestion, F3AtTheQuestionReturnsToTheEditor) {
    Scenario s;
    change_first_byte(s, "d.txt", "abc");
    s.con.key(kF3, kAfterWait).key(kF3);
    s.run("d.txt");
    EXPECT_TRUE(s.exhausted);
    EXPECT_TRUE(s.st().changed);
    EXPECT_EQ(s.dir.read("d.txt"), "abc");
}

TEST(SaveQuestion, AnOlderBackupIsReplaced) {
    Scenario s;
    s.dir.write("d.BAK", "very old");
    change_first_byte(s, "d.txt", "abc");
    s.con.key(kF3, kAfterWait).key(kEnter);
    s.run("d.txt");
    EXPECT_EQ(s.dir.read("d.BAK"), "abc");
    EXPECT_EQ(s.dir.read("d.txt"), "Zbc");
}

TEST(SaveQuestion, AltLAfterChangesSavesBeforeTheNextCopy) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    s.dir.write("two.txt", "12345");
    s.con.key(ext_key(scan::AltL), kAfterWait).key(plain_key(27)).text("two.txt").key(kEnter);
    s.con.key(kEnter);          // save changed file? Y
    s.con.key(plain_key('w'));  // write open of two.txt
    s.run("one.txt");
    EXPECT_EQ(s.dir.read("one.txt"), "Zbc");
    EXPECT_EQ(s.dir.read("one.BAK"), "abc");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "12345");
    EXPECT_EQ(s.st().source_name, "two.txt");
    EXPECT_FALSE(s.st().changed);
}

TEST(ExitWithoutChanges, RemovesTheUnchangedWorkCopyAndLeavesTheSource) {
    Scenario s;
    s.dir.write("d.txt", "abc");
    s.con.key(plain_key('w')).key(kF3, kAfterWait);
    s.run("d.txt");
    EXPECT_EQ(s.status, 0);
    EXPECT_FALSE(s.dir.exists("qv1.tmp"));
    EXPECT_FALSE(s.dir.exists(".qv1.tmp.record"));
    EXPECT_EQ(s.dir.read("d.txt"), "abc");
    EXPECT_FALSE(s.dir.exists("d.BAK"));
}

// A save that keeps no backup says so, on the screen and, whole, on the
// terminal after the end: a file named like its own backup, and a backup
// name that cannot be replaced (behind a long path, so the reason comes
// after column 158).
TEST(SaveWithoutBackup, IsToldWholeOnTheScreenAndAfterTheEnd) {
    const std::string deep = std::string(70, 'd') + "/" + std::string(70, 'e');
    struct Case {
        const char* name;
        std::string file;
        std::function<void(Scenario&)> prepare;
        std::string says;
    } cases[] = {
        {"named like its backup", "x.BAK", [](Scenario&) {},
         "qv: saved x.BAK without a backup: x.BAK is the file's own name"},
        {"backup name taken by a directory", deep + "/one.txt",
         [deep](Scenario& s) {
             std::filesystem::create_directories(s.dir.path() / deep / "one.BAK");
             s.dir.write(deep + "/one.BAK/inside", "x");
         },
         "qv: saved " + deep + "/one.txt without a backup: keeping the previous version in " +
             deep + "/one.BAK failed: Is a directory"},
    };
    for (const Case& c : cases) {
        Scenario s;
        std::filesystem::create_directories(s.dir.path() / deep);
        c.prepare(s);
        change_first_byte(s, c.file, "abc");
        std::vector<std::string> rows;
        // A long message begins on row 23 and goes on in row 24.
        s.con.on_wait = [&] { rows.push_back(s.trimmed(23) + s.trimmed(24)); };
        s.con.key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
        s.run(c.file);
        EXPECT_EQ(s.status, 0) << c.name;
        EXPECT_EQ(s.dir.read(c.file), "Zbc") << c.name;
        EXPECT_EQ(s.program->final_message(), c.says) << c.name;
        // On the screen (how a message longer than the two rows is shown is
        // the message area's business).
        bool shown = false;
        for (const auto& r : rows) shown |= r.rfind(" saved ", 0) == 0;
        EXPECT_TRUE(shown) << c.name;
    }
}

// The chooser policy hands the failure up as FatalFailure; the program's
// top shows the fatal error screen for its code.
void chooser_failure(EditorState& st, const Failure& f) {
    try {
        handle_failure(st, f);
    } catch (const FatalFailure& ff) {
        EXPECT_EQ(ff.code, f.code);
        fatal_error_screen(st, ff.code);
    }
    ADD_FAILURE() << "the chooser policy skipped a failure";
}

struct FatalFixture : ::testing::Test {
    ScriptedConsole con;
    EditorState st;
    FatalFixture() {
        st.console = &con;
        st.failure_policy = FailurePolicy::chooser;
    }
};

TEST_F(FatalFixture, ShowsTheTextPlaysTheTuneAndEndsOnEsc) {
    con.key(plain_key(27), 200);  // typed while the tune plays
    EXPECT_THROW(chooser_failure(st, Failure(53)), ProgramExit);
    ASSERT_GE(con.tones().size(), 4u);
    EXPECT_EQ(con.tones()[0].hz, 220);
    EXPECT_NEAR(con.tones()[0].ms, 437.5, 0.01);
    EXPECT_EQ(con.tones()[2].hz, 110);
}

TEST_F(FatalFixture, CtrlCEndsOtherKeysOrNoneRestart) {
    struct Case {
        std::optional<Key> key;
        bool ends;
    } cases[] = {{plain_key(3), true},
                 {plain_key('x'), false},
                 {std::nullopt, false},
                 {ext_key(scan::F3), false}};
    for (const auto& c : cases) {
        ScriptedConsole con2;
        EditorState st2;
        st2.console = &con2;
        st2.failure_policy = FailurePolicy::chooser;
        if (c.key) con2.key(*c.key, 100);
        if (c.ends) {
            EXPECT_THROW(chooser_failure(st2, Failure(61)), ProgramExit);
        } else {
            EXPECT_THROW(chooser_failure(st2, Failure(61)), ProgramRestart);
        }
    }
}

TEST_F(FatalFixture, FrameAndCentredText) {
    con.key(plain_key(27));
    EXPECT_THROW(fatal_error_screen(st, 2), ProgramExit);  // the screen was cleared at the end
    ScriptedConsole c2;
    EditorState s2;
    s2.console = &c2;
    EXPECT_THROW(fatal_error_screen(s2, 61), ProgramRestart);
    TextScreen& scr = c2.screen();
    EXPECT_EQ(scr.char_at(14, 20), 0xD5);
    EXPECT_EQ(scr.char_at(14, 60), 0xB8);
    EXPECT_EQ(scr.char_at(16, 20), 0xD4);
    EXPECT_EQ(scr.char_at(15, 20), 0xB3);
    EXPECT_EQ(scr.row_text(15).substr(33, 12), "DISK IS FULL");  // from column 40 - 12/2 = 34
}

TEST(FailureText, TableLookupWithCatchAll) {
    EXPECT_STREQ(failure_text(11), "DIVIDE BY 0");
    EXPECT_STREQ(failure_text(53), "FILE NOT ACCESSABLE");
    EXPECT_STREQ(failure_text(76), "PATH NOT FOUND");
    EXPECT_STREQ(failure_text(2), "ENKRELFINATED TRANSMOGRIFYER");
    EXPECT_STREQ(failure_text(999), "ENKRELFINATED TRANSMOGRIFYER");
}

TEST(StartupPolicy, PrintsErrorAndTheCode) {
    ScriptedConsole con;
    EditorState st;
    st.console = &con;
    st.failure_policy = FailurePolicy::startup;
    EXPECT_THROW(handle_failure(st, Failure(64)), ProgramExit);
    EXPECT_EQ(con.screen().row_text(1).substr(0, 9), "error 64 ");
    EXPECT_EQ(st.exit_message, "error 64");
    st.failure_policy = FailurePolicy::quiet;
    EXPECT_NO_THROW(handle_failure(st, Failure(64)));
    st.failure_policy = FailurePolicy::main_loop;
    EXPECT_NO_THROW(handle_failure(st, Failure(64)));
    EXPECT_THROW(handle_failure(st, PromptAborted()), PromptAborted);
}

}  // namespace
}  // namespace qv::test
