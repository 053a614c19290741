/*
 * Checks how edits held in a work copy get into the source file, using real files in a temporary
 * directory. Each fixture test writes a source, makes and edits its work copy, disturbs the
 * directory where the case needs it, then calls save_changes_to and compares the files and the
 * returned SaveResult. The handle and the work name are shared fixture state that a save changes:
 * success closes the handle and uses up the work copy, while a failed save keeps both so that the
 * edits survive. Tests that loop over cases therefore reset the directory and close the handle
 * between rounds.
 */
#include "workfile/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "scenario.h"
#include "workfile/recovery.h"
#include "workfile/work_copy.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

TEST(BackupName, LastComponentUpToItsFirstDot) {
    struct Case {
        const char *source, *backup;
    };
    constexpr Case cases[] = {
        {"FILE.TXT", "FILE.BAK"},
        {"file.txt", "file.BAK"},
        {"../data/file.txt", "../data/file.BAK"},
        {"README", "README.BAK"},
        {"archive.tar.gz", "archive.BAK"},
        {"FILE.BAK", "FILE.BAK"},
        {"trailing.", "trailing.BAK"},
        {"/abs/dir.d/name", "/abs/dir.d/name.BAK"},  // dots of directories do not count
        {"./x.c", "./x.BAK"},
        {".bashrc", ".bashrc.BAK"},  // the dot of a hidden name is part of it
        {"dir/.config.old", "dir/.config.BAK"},
    };
    for (const Case& c : cases) EXPECT_EQ(backup_name(c.source), c.backup) << c.source;
}

// A directory with a source file and its work copy, edited as the editor does.
class Save : public ::testing::Test {
  protected:
    void TearDown() override {
        work.close();
        // other_dir lies outside tmp, so it has to be removed here. It stays empty unless the test
        // with a second file system made one, and this also runs when that test skips itself after
        // making it.
        if (!other_dir.empty()) fs::remove_all(other_dir);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Makes the work copy of source and overwrites its first bytes.
    void open_and_edit(const std::string& source, const std::string& edit = "EDIT") {
        work = make_work_copy(source, work_name);
        // The write goes over the start and keeps the length, so the tail of the source stays:
        // EDIT over "original text" gives "EDITinal text".
        work.write_at(0, edit);
    }
    static mode_t mode_of(const std::string& name) {
        struct stat st {};
        ::stat(name.c_str(), &st);
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky, so the result compares directly with a chmod value. stat follows links, so a
        // link gives the mode of its target.
        return st.st_mode & 07777;
    }

    test::TempDir tmp;
    // The order of these members matters: dir is built from tmp and work_name from dir. work_name
    // is not const because one test moves the work copy to another file system.
    std::string dir = tmp.path().string(), other_dir, work_name = dir + "/qv1.tmp";
    FileHandle work;
};

TEST_F(Save, ReplacesSourceKeepsModeAndReplacesTheOlderBackup) {
    std::string src = path("notes.txt");
    write_file(src, "original text");
    ::chmod(src.c_str(), 0604);
    // With an older backup already there, the test shows that it gives way to the version just
    // replaced.
    write_file(path("notes.BAK"), "a much older backup");
    open_and_edit(src);

    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    // edits_at names the file that now holds the edits: the source after a success, the work copy
    // after a failure.
    EXPECT_EQ(r.edits_at, src);
    EXPECT_NE(r.message.find("previous version in " + path("notes.BAK")), std::string::npos)
        << r.message;
    EXPECT_EQ(read_file(src), "EDITinal text");
    EXPECT_EQ(read_file(path("notes.BAK")), "original text");
    // 0604 is not a mode that a new file gets under a usual umask, so it must have been carried
    // over from the old source.
    EXPECT_EQ(mode_of(src), 0604u);
    EXPECT_FALSE(fs::exists(work_name));
    EXPECT_FALSE(work.is_open());
    // Nothing else is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(Save, BackupBesideASourceInAnotherDirectory) {
    fs::create_directory(path("data"));
    // The path has dots in a directory part, so the backup name must be cut in the last component
    // only and the backup must land in data, not in its parent.
    std::string src = path("data/../data/file.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read_file(path("data/file.txt")), "new");
    EXPECT_EQ(read_file(path("data/file.BAK")), "old");
    EXPECT_FALSE(fs::exists(path("file.BAK")));
}

TEST_F(Save, SymlinkedSourceIsSavedIntoItsTarget) {
    fs::create_directory(path("real"));
    write_file(path("real/target.txt"), "old target");
    ::chmod(path("real/target.txt").c_str(), 0640);
    // The link text is relative and resolves against the directory of the link, not the working
    // directory of the process.
    fs::create_symlink("real/target.txt", path("link.txt"));
    open_and_edit(path("link.txt"), "NEW");

    SaveResult r = save_changes_to(work, work_name, path("link.txt"));
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(read_file(path("real/target.txt")), "NEW target");
    EXPECT_EQ(mode_of(path("real/target.txt")), 0640u);
    EXPECT_EQ(read_file(path("link.BAK")), "old target");  // named from the name given
    EXPECT_FALSE(fs::exists(work_name));
}

// Without a checked target passed in, a missing source is no error: there is nothing to back up
// and the file is created. With one, the same situation is refused, as the "target removed" case
// further down shows.
TEST_F(Save, SourceGoneMeanwhileIsCreatedWithoutBackup) {
    std::string src = path("gone.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    fs::remove(src);
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_NE(r.message.find("no previous version"), std::string::npos) << r.message;
    EXPECT_EQ(read_file(src), "new");
    EXPECT_FALSE(fs::exists(path("gone.BAK")));
}

TEST_F(Save, SourceWithTheBackupNameItselfKeepsNoBackup) {
    std::string src = path("OLD.BAK");
    write_file(src, "old");
    open_and_edit(src, "new");
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    // Backup and source share one name here, so the old contents cannot stay under it once the
    // edits take it. The save still counts as done and reports this in warning, not as a failure.
    EXPECT_EQ(r.warning, "saved " + src + " without a backup: " + src + " is the file's own name");
    EXPECT_EQ(read_file(src), "new");
}

TEST_F(Save, WorkNameTakenByAnotherFileSavesFromTheOpenCopy) {
    std::string src = path("a.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    // Removing the name does not free the data while the handle is open. The save must therefore
    // read through the handle and neither use nor delete the file that now has the work name.
    fs::remove(work_name);
    write_file(work_name, "a stranger");
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read_file(src), "new");
    EXPECT_EQ(read_file(work_name), "a stranger");
}

// A rename cannot cross file systems, so here the contents have to be copied next to the source
// before they can take its place.
TEST_F(Save, WorkCopyOnAnotherFileSystemIsCopiedBesideTheSource) {
    char tmpl[] = "/dev/shm/qv_save_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
    other_dir = tmpl;
    struct stat a {
    }, b{};
    ::stat(dir.c_str(), &a);
    ::stat(other_dir.c_str(), &b);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
    // Set before open_and_edit, which creates the work copy under this name.
    work_name = other_dir + "/qv1.tmp";
    std::string src = path("far.txt");
    write_file(src, "old contents");
    ::chmod(src.c_str(), 0600);
    open_and_edit(src, "NEW");

    int64_t last = 0;
    SaveResult r = save_changes_to(work, work_name, src, [&](int64_t done, int64_t total) {
        // "old contents" has 12 bytes and NEW overwrites three of them, so the total stays 12.
        // last starts at 0, so the check after the save also fails if progress is never reported.
        EXPECT_EQ(total, 12);
        last = done;
    });
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(last, 12);
    EXPECT_EQ(read_file(src), "NEW contents");
    EXPECT_EQ(read_file(path("far.BAK")), "old contents");
    EXPECT_EQ(mode_of(src), 0600u);
    EXPECT_FALSE(fs::exists(work_name));
    // Only far.txt and far.BAK may remain, so no intermediate file of the copying is left beside
    // the source.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// What the caller checked (and the user agreed to) is what the save
// replaces: a link switched, a file removed or put there meanwhile stops it
// with nothing changed, so the edits never land where nobody looked.
TEST_F(Save, TheTargetMustStillBeTheOneChecked) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool saved;
    } cases[] = {
        {"unchanged", [] {}, true},
        {"link switched to another file",
         [this] {
             fs::remove(path("link.txt"));
             fs::create_symlink("other.txt", path("link.txt"));
         },
         false},
        {"link switched to a new name",
         [this] {
             fs::remove(path("link.txt"));
             // sub exists but new.txt does not, so a save that followed the switched link could
             // create the file; the check below makes sure it did not.
             fs::create_symlink("sub/new.txt", path("link.txt"));
         },
         false},
        {"target removed", [this] { fs::remove(path("real.txt")); }, false},
        {"target replaced",
         [this] {
             write_file(path("x"), "replacement");
             // The path stays the same but the rename puts another file there, so comparing paths
             // alone would not notice the change.
             fs::rename(path("x"), path("real.txt"));
         },
         false},
    };
    for (const Case& c : cases) {
        // Clears what the round before left, such as link.BAK from the saved case. Removing a name
        // that does not exist is not an error.
        for (const char* n : {"real.txt", "other.txt", "link.txt", "link.BAK", "sub/new.txt"})
            fs::remove(path(n));
        fs::create_directories(path("sub"));
        write_file(path("real.txt"), "old");
        write_file(path("other.txt"), "someone else's");
        fs::create_symlink("real.txt", path("link.txt"));
        open_and_edit(path("link.txt"), "new");
        // Has to be taken before meanwhile runs, since it stands for what the caller saw.
        const SaveTarget checked = save_target(path("link.txt"));
        EXPECT_EQ(checked.path, fs::canonical(dir).string() + "/real.txt") << c.name;
        c.meanwhile();
        // Read after the change, because a refused save must leave that state: in the last case
        // "replacement", not "old".
        const std::string before = read_file(path("real.txt"));
        SaveResult r = save_changes_to(work, work_name, path("link.txt"), {}, -1, &checked);
        EXPECT_EQ(r.ok, c.saved) << c.name << ": " << r.message;
        EXPECT_EQ(read_file(path("other.txt")), "someone else's") << c.name;
        if (c.saved) {
            EXPECT_EQ(read_file(path("real.txt")), "new") << c.name;
            continue;
        }
        EXPECT_NE(r.message.find("it is no longer the file that was checked"), std::string::npos)
            << c.name << ": " << r.message;
        EXPECT_EQ(r.edits_at, work_name) << c.name;
        EXPECT_EQ(read_file(work_name), "new") << c.name;
        EXPECT_EQ(read_file(path("real.txt")), before) << c.name;
        EXPECT_FALSE(fs::exists(path("sub/new.txt"))) << c.name;
        EXPECT_FALSE(fs::exists(path("link.BAK"))) << c.name;
        // A refused save keeps its work copy, so the handle is let go before the next round makes
        // a new copy under the same name.
        work.close();
    }
}

// The hook runs with the target's real path before anything is replaced;
// when it fails, the save stops there.
TEST_F(Save, TheHookBeforeTheReplacementCanStopIt) {
    std::string src = path("h.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    std::string told;
    SaveResult r =
        save_changes_to(work, work_name, src, {}, -1, nullptr, [&](const std::string& t) {
            told = t;
            throw Failure(61, "no room for the record");
        });
    // The exception does not reach the caller; its text comes back in message behind the name of
    // the step.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(told, fs::canonical(dir).string() + "/h.txt");
    EXPECT_NE(r.message.find("recording the save: no room for the record"), std::string::npos)
        << r.message;
    EXPECT_EQ(read_file(src), "old");
    EXPECT_FALSE(fs::exists(path("h.BAK")));
    EXPECT_EQ(read_file(work_name), "new");
}

// A backup that cannot be kept does not stop the save: the source gets the
// edits in one rename and the warning says that no backup was kept.
TEST_F(Save, BackupThatCannotBeKeptStillSavesWithAWarning) {
    std::string src = path("f.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    // A directory with something in it cannot be overwritten by renaming a file onto it, which
    // makes keeping the backup fail.
    fs::create_directory(path("f.BAK"));
    write_file(path("f.BAK/inside"), "x");
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(read_file(src), "new");
    EXPECT_FALSE(fs::exists(work_name));
    // rfind from position 0 is a prefix test; the reason after the last colon is left out of the
    // comparison.
    EXPECT_EQ(
        r.warning.rfind("saved " + src + " without a backup: keeping the previous version in " +
                            path("f.BAK") + " failed: ",
                        0),
        0u)
        << r.warning;
    EXPECT_EQ(read_file(path("f.BAK/inside")), "x");
}

// A save that cannot finish leaves the source as it was and the edits in
// the work copy, and says which step failed.
TEST_F(Save, FailureNamesTheStepAndWhereTheEditsAre) {
    struct Case {
        const char* what;
        std::function<void(const std::string& src)> spoil;
        std::string step;
    };
    const Case cases[] = {
        {"source became a directory",
         [&](const std::string& src) {
             fs::remove(src);
             fs::create_directory(src);
         },
         "replacing " + path("f.txt")},
        {"source is a symlink loop",
         [&](const std::string& src) {
             fs::remove(src);
             // A link to itself never resolves, so this save fails while following links, before
             // any replacing.
             fs::create_symlink(src, src);
         },
         "following the links of " + path("f.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directory(dir);
        std::string src = path("f.txt");
        write_file(src, "old");
        open_and_edit(src, "new");
        c.spoil(src);
        // lstat looks at the entry itself, which the loop case needs as its link cannot be
        // followed. The inode compared after the save shows that the entry was not swapped for
        // another.
        struct stat before {};
        ::lstat(src.c_str(), &before);

        SaveResult r = save_changes_to(work, work_name, src);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.edits_at, work_name);
        EXPECT_EQ(r.message.rfind("save failed while " + c.step + ": ", 0), 0u) << r.message;
        EXPECT_NE(r.message.find(src + " is unchanged, your edits are in " + work_name),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(read_file(work_name), "new");
        EXPECT_TRUE(work.is_open());
        struct stat after {};
        ::lstat(src.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        work.close();
    }
}

TEST_F(Save, WorkCopyClosedBeforeTheSaveIsOpenedFromItsName) {
    std::string src = path("a.txt");
    write_file(src, "old");
    open_and_edit(src, "new");
    // With the handle closed, work_name is the only way left to the edits.
    work.close();
    SaveResult r = save_changes_to(work, work_name, src);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read_file(src), "new");

    // Without a work copy there is nothing to save, and nothing changes.
    r = save_changes_to(work, work_name, src);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("save failed while opening the work copy", 0), 0u) << r.message;
    EXPECT_EQ(read_file(src), "new");
    // A second save that went ahead would have moved "new" into the backup, so "old" shows that it
    // stopped before touching anything.
    EXPECT_EQ(read_file(path("a.BAK")), "old");
}

}  // namespace
}  // namespace qv
