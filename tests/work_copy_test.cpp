/*
 * Runs make_work_copy against real files in a temporary directory and checks the result on disk,
 * through the returned handle and through independent system calls. Copies are checked for bytes,
 * mode, holes, progress reports and the lock, which lasts until the handle is closed. Refusals are
 * expected as Failure exceptions, judged by their code and by parts of their text, usually
 * followed by a check that the work name is as it should be. The last tests of each kind cover
 * plain text helpers for progress, sizes and path splitting, which touch no file.
 */
#include "workfile/work_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "scenario.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A fresh directory per test, removed afterwards.
class WorkCopy : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir + "/" + name; }

    test::TempDir tmp;
    // Members are initialized in declaration order, so tmp must stay above dir, and dir above
    // work, as each is built from the one before.
    std::string dir = tmp.path().string(), work = dir + "/qv1.tmp";
};

TEST_F(WorkCopy, CopiesBytesAndModeAndHoldsTheLock) {
    std::string src = path("data.bin");
    std::string bytes;
    // The cast keeps the low byte, so i = 37 gives 259 and stores 3. As 7 is odd, all 256 byte
    // values occur, including zero and line ends, before the pattern repeats.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
    write_file(src, bytes);
    ::chmod(src.c_str(), 0640);

    FileHandle h = make_work_copy(src, work);
    ASSERT_TRUE(h.is_open());
    EXPECT_EQ(h.name(), work);
    EXPECT_EQ(h.length(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(read_file(work), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Writable through the handle, and nobody else can lock it.
    h.write_at(0, "XY");
    EXPECT_EQ(read_file(work).substr(0, 2), "XY");
    EXPECT_EQ(read_file(src), bytes);
    // A flock belongs to the open file description, not to the process, so a second open of the
    // same file competes with the handle even within this test.
    int other = ::open(work.c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    h.close();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(WorkCopy, EmptySourceGivesEmptyCopy) {
    std::string src = path("empty");
    write_file(src, "");
    FileHandle h = make_work_copy(src, work);
    EXPECT_EQ(h.length(), 0);
    EXPECT_TRUE(fs::exists(work));
}

TEST_F(WorkCopy, SparseFileStaysSparse) {
    std::string src = path("sparse");
    // 256 MiB, of which only the two short writes below hold data; ftruncate sets the length
    // without writing, so the rest can stay a hole.
    const int64_t size = int64_t{256} << 20;
    int fd = ::open(src.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "middle", 6, size / 2), 6);
    ::close(fd);
    struct stat sst {};
    ::stat(src.c_str(), &sst);
    // st_blocks counts units of 512 bytes: a fully allocated file of this size would need 524288
    // of them. Without holes in the source there is nothing to compare the copy with.
    if (sst.st_blocks * 512 >= size) GTEST_SKIP() << "this file system makes no holes";

    // Starting at -1 lets a first report of 0 bytes pass the check that progress never goes
    // backwards.
    int64_t last_done = -1, calls = 0;
    FileHandle h = make_work_copy(src, work, [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, size);
        EXPECT_GE(done, last_done);
        last_done = done;
        ++calls;
    });
    EXPECT_EQ(last_done, size);
    EXPECT_GE(calls, 1);
    struct stat wst {};
    ::stat(work.c_str(), &wst);
    EXPECT_EQ(wst.st_size, size);
    // 64 blocks are 32 KiB, far below the 256 MiB that writing out the holes would take.
    EXPECT_LE(wst.st_blocks, sst.st_blocks + 64);  // a few blocks of slack at most
    EXPECT_EQ(h.read_at(0, 4), "head");
    EXPECT_EQ(h.read_at(size / 2, 6), "middle");
    // The last three bytes lie in the hole after "middle". Reading them back as zeros shows that
    // the copy keeps its full length even though nothing was written at its end.
    EXPECT_EQ(h.read_at(size - 3, 3), std::string(3, '\0'));
}

TEST_F(WorkCopy, ThrowingProgressStopsAndLeavesNothing) {
    std::string src = path("a.txt");
    write_file(src, "some bytes");
    struct Stop {};
    // Ten bytes are enough, so progress has to be reported at least once even for a tiny file.
    // Stop is a type local to the test, so catching it shows that the callback's own exception
    // comes through unchanged.
    EXPECT_THROW(make_work_copy(src, work, [](int64_t, int64_t) { throw Stop{}; }), Stop);
    // symlink_status looks at the name itself, so even a dangling link left there would count as
    // existing. The one directory entry expected below is the source.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The progress timer of a kernel copy leaves nothing behind: no timer
// still running (its signal would end the program later) and the signal's
// old handling back, also when the progress callback stops the copy.
TEST_F(WorkCopy, ProgressTimerIsGoneAfterTheCopy) {
    std::string src = path("dense");
    write_file(src, std::string(8 << 20, 'x'));
    struct Stop {};
    const std::function<void(int64_t, int64_t)> callbacks[] = {
        [](int64_t, int64_t) {}, [](int64_t, int64_t) { throw Stop{}; }};
    for (const auto& progress : callbacks) {
        // The first round completes and leaves its copy, so it is removed to start both rounds
        // alike. The handle is closed at the end of the try block, before the timer is examined.
        fs::remove(work);
        try {
            FileHandle h = make_work_copy(src, work, progress);
            EXPECT_EQ(h.length(), 8 << 20);
        } catch (const Stop&) {
        }
        itimerval left{};
        // ITIMER_REAL is the timer that raises SIGALRM; a zero it_value means that it is disarmed.
        ASSERT_EQ(::getitimer(ITIMER_REAL, &left), 0);
        EXPECT_EQ(left.it_value.tv_sec, 0);
        EXPECT_EQ(left.it_value.tv_usec, 0);
        EXPECT_EQ(left.it_interval.tv_usec, 0);
        struct sigaction now {};
        ::sigaction(SIGALRM, nullptr, &now);
        // This expects the default handling because the test installs no handler itself; it relies
        // on the process having started with the default.
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

// Sources that cannot be copied are refused with their reason, quickly (a
// FIFO is never opened), and leave no work copy behind.
TEST_F(WorkCopy, RefusesWhatIsNoReadableFile) {
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has none, so
    // an attempt to open it could hang the test.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    fs::create_directory(path("subdir"));
    struct Case {
        std::string source;
        int code;
        std::string says;
    };
    // Code 53 stands for a name that does not exist, also when a parent directory is absent, and
    // 54 for something that exists but is not a regular file.
    const Case cases[] = {
        {path("missing.txt"), 53, "does not exist"},
        {path("subdir"), 54, "is a directory"},
        {path("fifo"), 54, "is a pipe (FIFO)"},
        {"/dev/null", 54, "is a device"},
        {path("missing/deeper.txt"), 53, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            make_work_copy(c.source, work);
            ADD_FAILURE() << "copy made";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code, c.code);
            std::string what = f.what();
            EXPECT_NE(what.find(c.source), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
    }
}

// The code of the failure of copying src, or 0 when the copy is made.
int copy_failure_code(const std::string& src, const std::string& work, std::string& what) {
    try {
        // The returned handle is a discarded temporary, closed at the end of this statement. On
        // success what keeps its old value.
        make_work_copy(src, work);
        return 0;
    } catch (const Failure& f) {
        what = f.what();
        return f.code;
    }
}

TEST_F(WorkCopy, RefusesUnreadableSource) {
    std::string src = path("secret");
    // Mode 0 denies even the owner. The directory is opened to 0755 so that the unprivileged child
    // below can get as far as the file and is refused there.
    write_file(src, "x");
    ::chmod(src.c_str(), 0);
    ::chmod(dir.c_str(), 0755);
    std::string what;
    if (::geteuid() != 0) {
        EXPECT_EQ(copy_failure_code(src, work, what), 70);
        EXPECT_NE(what.find(src + " cannot be read (permission denied)"), std::string::npos);
        return;
    }
    // Root reads every file: try it as nobody in a child process.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group must be dropped first, since after setuid the process no longer has the right
        // to change it. _exit skips destructors and the test framework's shutdown, so the child
        // does not delete the directory that the parent still uses.
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                  copy_failure_code(src, work, what) == 70 &&
                  what.find("cannot be read (permission denied)") != std::string::npos;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CopyProgressText, SizesAndShares) {
    struct Case {
        int64_t done, total;
        const char* text;
    };
    // Percentages are cut off, not rounded: 96 of 256 is 37.5 and shows 37. The total selects the
    // unit for both numbers, so 512 bytes of 3 TiB read 0.0, and an empty file counts as fully
    // copied.
    const Case cases[] = {
        {0, 0, "copied 100% (0 of 0 bytes)"},
        {10, 1000, "copied 1% (10 of 1000 bytes)"},
        {int64_t{96} << 20, int64_t{256} << 20, "copied 37% (96.0 of 256.0 MiB)"},
        {int64_t{5} << 30, int64_t{6} << 30, "copied 83% (5.0 of 6.0 GiB)"},
        {512, int64_t{3} << 40, "copied 0% (0.0 of 3.0 TiB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(copy_progress_text(c.done, c.total), c.text);
    EXPECT_EQ(size_text(1), "1 byte");
    EXPECT_EQ(size_text(1536), "1.5 KiB");
}

// Whatever an earlier run or someone else left at the work name is replaced
// by the new copy, never opened as the copy and never followed.
TEST_F(WorkCopy, ReplacesWhatIsLeftAtTheWorkName) {
    std::string src = path("a.txt");
    write_file(src, "new contents");
    std::string victim = path("victim");
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each plant would betray a different shortcut: the longer file a missing truncation, the
    // links a write through to their target, the FIFO a blocking open, and mode 0400 an attempt to
    // open the old file for writing.
    const Case cases[] = {
        {"stale copy, longer", [&] { write_file(work, "an old and much longer work copy"); }},
        {"symlink to a file",
         [&] {
             write_file(victim, "keep me");
             fs::create_symlink(victim, work);
         }},
        {"dangling symlink", [&] { fs::create_symlink(path("nowhere"), work); }},
        {"FIFO", [&] { ::mkfifo(work.c_str(), 0644); }},
        {"read-only stale copy",
         [&] {
             write_file(work, "old");
             ::chmod(work.c_str(), 0400);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a symlink deletes the link and not its target, and removing an absent name is
        // no error, so each case starts from an empty place.
        fs::remove(work);
        fs::remove(victim);
        c.plant();
        FileHandle h = make_work_copy(src, work);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work)));
        EXPECT_EQ(read_file(work), "new contents");
        // Only the symlink case creates the victim. For the dangling link, the check below shows
        // that its target was not created by writing through it.
        if (fs::exists(victim)) {
            EXPECT_EQ(read_file(victim), "keep me");
        }
        EXPECT_FALSE(fs::exists(path("nowhere")));
    }
}

TEST_F(WorkCopy, SecondSessionIsRefusedWhileTheFirstHoldsTheCopy) {
    write_file(path("one.txt"), "first file");
    write_file(path("two.txt"), "second file");
    FileHandle first = make_work_copy(path("one.txt"), work);
    try {
        make_work_copy(path("two.txt"), work);
        ADD_FAILURE() << "second copy made";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code, 70);
        EXPECT_NE(std::string(f.what()).find("qv1.tmp is in use by another qv session"),
                  std::string::npos)
            << f.what();
    }
    // The refused attempt must leave the first session's bytes alone, so the lock has to be
    // noticed before the file is replaced or truncated.
    EXPECT_EQ(read_file(work), "first file");
    first.close();
    FileHandle second = make_work_copy(path("two.txt"), work);
    EXPECT_EQ(read_file(work), "second file");
    // Closing gives up the lock but leaves the file in place, so the plain descriptor below can
    // lock it.
    second.close();

    // A lock another program holds (flock -x qv1.tmp ...) is not a session's.
    int other = ::open(work.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    try {
        make_work_copy(path("one.txt"), work);
        ADD_FAILURE() << "copy made over a locked file";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code, 70);
        EXPECT_NE(std::string(f.what()).find("qv1.tmp is locked by another process"),
                  std::string::npos)
            << f.what();
    }
    ::close(other);
    EXPECT_EQ(read_file(work), "second file");
}

// The copy's mode: the source's, readable and writable by its owner, and
// never writable by group or others (a copy others may write is not taken
// up after a crash).
TEST_F(WorkCopy, NobodyElseMayWriteTheCopy) {
    // Pairs of source mode and expected mode. Write permission for group and others is taken away
    // and owner read and write are added: 0664 becomes 0644, and 0400 becomes 0600.
    const std::pair<mode_t, mode_t> modes[] = {
        {0640, 0640}, {0664, 0644}, {0666, 0644}, {0400, 0600}, {0777, 0755}};
    for (auto [from, want] : modes) {
        std::string src = path("m.bin");
        write_file(src, "bytes");
        ::chmod(src.c_str(), from);
        FileHandle h = make_work_copy(src, work);
        struct stat st {};
        ASSERT_EQ(::fstat(h.fd(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, want) << std::oct << from;
    }
}

TEST_F(WorkCopy, RefusesTheWorkCopyAsItsOwnSourceAndADirectoryAtTheName) {
    write_file(work, "edits of last time");
    try {
        make_work_copy(work, work);
        ADD_FAILURE() << "copy made";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code, 58);
    }
    // Copying a file onto itself could empty it before it is read, so the old contents must
    // survive the refusal.
    EXPECT_EQ(read_file(work), "edits of last time");

    fs::remove(work);
    fs::create_directory(work);
    write_file(path("a.txt"), "x");
    try {
        make_work_copy(path("a.txt"), work);
        ADD_FAILURE() << "copy made";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code, 54);
        EXPECT_NE(std::string(f.what()).find("is a directory"), std::string::npos);
    }
}

TEST(WorkCopyPaths, DirectoryAndBase) {
    struct Case {
        const char *path, *dir, *base;
    };
    // A bare name belongs to ".", and a file directly under the root keeps "/" as its directory
    // instead of an empty string.
    constexpr Case cases[] = {
        {"qv1.tmp", ".", "qv1.tmp"},
        {"../data/file.txt", "../data", "file.txt"},
        {"/file", "/", "file"},
        {"/a/b/c", "/a/b", "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dir_of(c.path), c.dir) << c.path;
        EXPECT_EQ(base_of(c.path), c.base) << c.path;
    }
}

}  // namespace
}  // namespace qv
