// Scenario tests of leaving and loading another file after changes: a save
// that fails must not lose the edits, a backup that cannot be kept must not
// stop the save, F3 at the save question asked by Alt+L, and reloading the
// file just saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario.h"

namespace qv::test {
namespace {

constexpr Key kF3 = ext_key(scan::F3);
constexpr Key kEnter = plain_key(13);

// Alt+L with a new name typed over the default.
void load(Scenario& s, const std::string& name) {
    s.con.key(ext_key(scan::AltL), kAfterWait).key(plain_key(27)).text(name).key(kEnter);
}

// True when some file of the directory holds these bytes.
bool kept_somewhere(Scenario& s, const std::string& bytes) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.path())) {
        if (e.is_regular_file() && s.dir.read(e.path().string()) == bytes) return true;
    }
    return false;
}

// Replaces the source by a directory that holds a file while the load
// prompt is shown, so the save that follows cannot put the edits in place.
void spoil_source_at_load_prompt(Scenario& s, const std::string& name,
                                 std::vector<std::string>& row24) {
    s.con.on_wait = [&s, &row24, name] {
        // A message too long for one row begins in row 23.
        row24.push_back(s.trimmed(23));
        row24.push_back(s.trimmed(24));
        if (row24.back().rfind("load new file?", 0) == 0 &&
            !std::filesystem::is_directory(s.dir.path() / name)) {
            std::filesystem::remove(s.dir.path() / name);
            std::filesystem::create_directory(s.dir.path() / name);
            s.dir.write(name + "/inside", "x");
        }
    };
}

// The save before Alt+L fails and says the edits are in qv1.tmp; the write
// open of the next file must not then overwrite them.
TEST(Leaving, FailedSaveBeforeAltLKeepsTheEdits) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    s.dir.write("two.txt", "12345");
    std::vector<std::string> row24;
    spoil_source_at_load_prompt(s, "one.txt", row24);
    load(s, "two.txt");
    s.con.key(kEnter);               // save changed file? Y: fails
    s.con.key(plain_key(' '), 500);  // the failure message
    s.con.key(plain_key('w'), 500);  // write open of two.txt
    s.run("one.txt");
    bool told = false;
    for (const auto& r : row24) told |= r.find("save failed") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(kept_somewhere(s, "Zbc")) << "the edits of one.txt are gone";
}

// A backup name that cannot be replaced (here a directory holding a file)
// costs the backup, not the save: the source gets the edits, and the user is
// told that no previous version was kept.
TEST(Leaving, BackupThatCannotBeReplacedStillSavesTheEdits) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    std::filesystem::create_directory(s.dir.path() / "one.BAK");
    s.dir.write("one.BAK/inside", "x");
    std::vector<std::string> row24;
    s.con.on_wait = [&] { row24.push_back(s.trimmed(23) + s.trimmed(24)); };
    s.con.key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
    s.run("one.txt");
    EXPECT_FALSE(s.exhausted);
    EXPECT_EQ(s.dir.read("one.txt"), "Zbc");
    bool told = false;
    for (const auto& r : row24) told |= r.find("one.BAK") != std::string::npos;
    EXPECT_TRUE(told);
}

// F3 with a source that has become a directory: nothing is replaced, the
// edits stay in qv1.tmp, and the message left on the terminal says so.
TEST(Leaving, FailedSaveAtExitNamesTheWorkCopy) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    std::vector<std::string> row24;
    spoil_source_at_load_prompt(s, "one.txt", row24);
    load(s, "one.txt");
    s.con.key(kF3);  // at the save question: back in the editor
    s.con.key(kF3, kAfterWait).key(kEnter).key(plain_key(' '), 500);
    s.run("one.txt");
    EXPECT_FALSE(s.exhausted);
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Zbc");
    EXPECT_EQ(s.dir.read("one.txt/inside"), "x");
    EXPECT_NE(s.program->final_message().find("your edits are in"), std::string::npos)
        << s.program->final_message();
}

// F3 at the save question that Alt+L asks: back in the editor with the old
// file open and still changed; F3 then N leaves the source alone.
TEST(Leaving, F3AtTheAltLSaveQuestionKeepsTheOldFile) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    s.dir.write("two.txt", "12345");
    load(s, "two.txt");
    s.con.key(kF3);                                              // at the save question
    s.con.key(kF3, kAfterWait).key(plain_key('n')).key(kEnter);  // exit without saving
    s.run("one.txt");
    EXPECT_FALSE(s.exhausted);
    EXPECT_EQ(s.st().source_name, "ONE.TXT");
    EXPECT_EQ(s.dir.read("one.txt"), "abc");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Zbc");
    EXPECT_FALSE(s.dir.exists("one.BAK"));
}

// Alt+L of the same file after changes: saved first, then copied again, so
// the new work copy holds the edits.
TEST(Leaving, AltLOfTheSameFileReopensTheSavedVersion) {
    Scenario s;
    change_first_byte(s, "one.txt", "abc");
    load(s, "one.txt");
    s.con.key(kEnter);          // save: Y
    s.con.key(plain_key('w'));  // write open again
    s.run("one.txt");
    EXPECT_EQ(s.dir.read("one.txt"), "Zbc");
    EXPECT_EQ(s.dir.read("one.BAK"), "abc");
    EXPECT_EQ(s.dir.read("qv1.tmp"), "Zbc");
    EXPECT_FALSE(s.st().changed);
}

}  // namespace
}  // namespace qv::test
