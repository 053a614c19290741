// The copy behind Alt+W: piece sizes, the fast mask filter against the
// mask's definition, the copy over a real work file, and the destination
// that is replaced or appended to without ever losing its old contents.
#include "editing/block_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "display/copy_mask.h"
#include "platform/append_guard.h"
#include "scenario.h"

namespace qv::test {
namespace {

// The piece sizes a block of n bytes is copied in.
std::vector<int64_t> pieces_of(int64_t n, std::string_view mask) {
    std::vector<int64_t> out;
    int64_t s = kBlockPiece;
    while (n > 0) {
        s = next_piece_size(n, s, mask.size(), mask_applies(mask));
        out.push_back(s);
        n -= s;
    }
    return out;
}

TEST(BlockPieces, SizesFollowTheBlockAndTheMask) {
    struct Case {
        int64_t n;
        std::string mask;
        std::vector<int64_t> pieces;
    } cases[] = {
        {25000, "", {20000, 5000}},
        {20000, "", {20000}},
        {1, "", {1}},
        {40001, "111", {20000, 20000, 1}},  // no "0": the mask does not apply
        {20003, "00110101", {20000, 3}},
        {10, "10", {10}},
        {7, "001", {6, 1}},
        {45000, "0000001", {19999, 19999, 4998, 4}},  // 7 x 2857 = 19999
        {5, "0000000001", {5}},                       // less than one mask length: the rest at once
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pieces_of(c.n, c.mask), c.pieces) << c.n << " bytes, mask " << c.mask;
    }
}

// The fast filter keeps exactly the bytes the mask's definition keeps, for
// any start inside the pattern and any length.
TEST(MaskFilter, AgreesWithTheMaskDefinition) {
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
#if defined(__x86_64__)
    EXPECT_TRUE(MaskFilter("10").vectored());  // every x86-64 processor in use has SSSE3
#endif
    const std::string masks[] = {
        "10", "01",  "001", "0", "1x0", "00110101", "1111111111000", std::string(79, '0') + "1",
        "",   "111", "1x"};
    for (const std::string& mask : masks) {
        for (bool vector_unit : {true, false}) {
            MaskFilter f(mask, vector_unit);
            EXPECT_EQ(f.applies(), mask_applies(mask)) << mask;
            for (uint64_t first_k : {1u, 2u, 3u, 8u, 80u, 1000001u}) {
                for (size_t n : {0u, 1u, 2u, 7u, 79u, 80u, 300u}) {
                    std::string want;
                    apply_copy_mask(mask, first_k, std::string_view(data).substr(0, n), want);
                    std::string got(n, '\0');
                    got.resize(f.filter(data.data(), n, first_k, got.data()));
                    EXPECT_EQ(got, want) << "mask " << mask << " from byte " << first_k << ", " << n
                                         << (f.vectored() ? " (16 at a time)" : " (by bytes)");
                }
            }
        }
    }
}

struct CopyFixture : ::testing::Test {
    TempDir dir;
    FileHandle work;
    void open_work(const std::string& bytes) {
        dir.write("work.bin", bytes);
        work.open("work.bin", FileHandle::Mode::read);
    }
    // Copies beg..end into out.bin (fresh); returns its contents.
    std::string copy(int64_t beg, int64_t end, const std::string& mask,
                     std::vector<int64_t>* progress = nullptr) {
        BlockDestination out("out.bin", BlockMode::overtype);
        BlockCopyHooks hooks;
        size_t calls = 0, last_at = 0, lasts = 0;
        hooks.piece_done = [&](int64_t w, bool last) {
            ++calls;
            if (last) last_at = calls, ++lasts;
            if (progress) progress->push_back(w);
        };
        int64_t written =
            copy_block(work, beg, end, MaskFilter(mask), out.fd(), out.start(), hooks);
        out.commit();
        std::string got = dir.read("out.bin");
        EXPECT_EQ(written, static_cast<int64_t>(got.size()));
        // Exactly the last piece says it is the last.
        EXPECT_EQ(lasts, calls > 0 ? 1u : 0u);
        EXPECT_EQ(last_at, calls);
        return got;
    }
};

TEST_F(CopyFixture, MasksPickTheirBytes) {
    open_work("abcdefghij");
    EXPECT_EQ(copy(1, 10, "10"), "acegi");  // bytes 1, 3, 5, 7, 9
    EXPECT_EQ(copy(1, 7, "001"), "cf");     // bytes 3 and 6
    EXPECT_EQ(copy(1, 5, "01"), "bd");
    EXPECT_EQ(copy(1, 4, "1x"), "abcd");  // no "0": everything
    EXPECT_EQ(copy(3, 6, ""), "cdef");
    EXPECT_EQ(copy(8, 30, ""), "hij");  // only what lies inside the file
    EXPECT_EQ(copy(20, 30, ""), "");
}

// The pattern runs on across pieces: a mask of 8 over 20003 bytes gives
// pieces of 20000 and 3 bytes and keeps block bytes 3, 4, 6, 8 of every 8.
TEST_F(CopyFixture, MaskRunsOnAcrossPieces) {
    std::string data(30000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    open_work(data);
    std::vector<int64_t> progress;
    std::string got = copy(2, 20004, "00110101", &progress);
    std::string want;
    for (int64_t k = 1; k <= 20003; ++k) {
        if (mask_passes("00110101", static_cast<uint64_t>(k))) want.push_back(data[k]);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(progress, (std::vector<int64_t>{10000, 10001}));
}

// Every piece reports, also those gathered into one read; past the end of
// the file the count stops growing.
TEST_F(CopyFixture, ProgressAfterEveryPiece) {
    open_work(std::string(250000, 'x'));
    std::vector<int64_t> progress;
    EXPECT_EQ(copy(1, 245000, "", &progress).size(), 245000u);
    std::vector<int64_t> want(12);
    std::iota(want.begin(), want.end(), 1);
    for (auto& w : want) w *= 20000;
    want.push_back(245000);
    EXPECT_EQ(progress, want);
    progress.clear();
    EXPECT_EQ(copy(240001, 300000, "", &progress).size(), 10000u);
    EXPECT_EQ(progress, (std::vector<int64_t>{10000, 10000, 10000}));
}

TEST_F(CopyFixture, OvertypeReplacesAndKeepsTheMode) {
    open_work("new");
    dir.write("out.bin", "a much longer old file");
    ASSERT_EQ(::chmod("out.bin", 0640), 0);
    EXPECT_EQ(copy(1, 3, ""), "new");
    struct stat st {};
    ASSERT_EQ(::stat("out.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CopyFixture, ANewFileGetsTheUsualMode) {
    open_work("new");
    mode_t old = ::umask(022);
    copy(1, 3, "");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat("out.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A symlinked name is written through to its target; the link stays.
TEST_F(CopyFixture, SymlinkedNameIsWrittenThrough) {
    open_work("data");
    ::mkdir("sub", 0755);
    dir.write("sub/real.bin", "old");
    ASSERT_EQ(::symlink("sub/real.bin", "out.bin"), 0);
    copy(1, 4, "");
    EXPECT_EQ(dir.read("sub/real.bin"), "data");
    struct stat st {};
    ASSERT_EQ(::lstat("out.bin", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(CopyFixture, UncommittedWritesLeaveTheOldFile) {
    open_work("0123456789");
    dir.write("out.bin", "old");
    for (BlockMode mode : {BlockMode::overtype, BlockMode::append}) {
        {
            BlockDestination out("out.bin", mode);
            copy_block(work, 1, 10, MaskFilter(""), out.fd(), out.start());
            // Destroyed without commit, as after a failure.
        }
        EXPECT_EQ(dir.read("out.bin"), "old");
        BlockDestination out("out.bin", mode);
        copy_block(work, 1, 10, MaskFilter(""), out.fd(), out.start());
        EXPECT_TRUE(out.roll_back());
        EXPECT_EQ(dir.read("out.bin"), "old");
    }
    // Nothing was left behind in the directory.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 2);
}

TEST_F(CopyFixture, AppendAddsAtTheEnd) {
    open_work("abc");
    dir.write("out.bin", "old;");
    for (int i = 0; i < 2; ++i) {
        BlockDestination out("out.bin", BlockMode::append);
        EXPECT_EQ(out.start(), 4 + 3 * i);
        copy_block(work, 1, 3, MaskFilter(""), out.fd(), out.start());
        out.commit();
    }
    EXPECT_EQ(dir.read("out.bin"), "old;abcabc");
}

// A block of a sparse work file keeps its holes in the destination, and
// its bytes: also zero bytes at its end (left out, then reached by the
// file's length) and through a mask, also appended after an odd length.
TEST_F(CopyFixture, HolesOfTheBlockStayHoles) {
    std::string bytes(200 * 1024, '\0');
    bytes.replace(0, 5000, std::string(5000, 'x'));
    bytes.replace(100 * 1024, 10, "0123456789");
    {
        const int fd = ::open("work.bin", O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), 5000, 0), 5000);
        ASSERT_EQ(::pwrite(fd, bytes.data() + 100 * 1024, 10, 100 * 1024), 10);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        ::close(fd);
    }
    struct stat wst {};
    ASSERT_EQ(::stat("work.bin", &wst), 0);
    if (wst.st_blocks * 512 > 64 * 1024) GTEST_SKIP() << "the file system keeps no holes";
    work.open("work.bin", FileHandle::Mode::read);
    struct Case {
        int64_t beg, end;
        const char* mask;
        const char* old;  // the destination before an append; nullptr: overtype
    };
    const Case cases[] = {{1, 204800, "", nullptr},
                          {3, 150000, "", nullptr},
                          {1, 204800, "10", nullptr},
                          {1, 204800, "", "old;"},
                          {5001, 204800, "", "old;"}};
    for (const Case& c : cases) {
        std::string want =
            bytes.substr(static_cast<size_t>(c.beg - 1), static_cast<size_t>(c.end - c.beg + 1));
        if (*c.mask) {
            std::string kept;
            for (size_t i = 0; i < want.size(); i += 2) kept += want[i];
            want = kept;
        }
        if (c.old) {
            dir.write("out.bin", c.old);
            want = c.old + want;
        }
        BlockDestination out("out.bin", c.old ? BlockMode::append : BlockMode::overtype);
        copy_block(work, c.beg, c.end, MaskFilter(c.mask), out.fd(), out.start());
        out.commit();
        EXPECT_TRUE(dir.read("out.bin") == want) << c.beg << ".." << c.end << " " << c.mask;
        struct stat st {};
        ASSERT_EQ(::stat("out.bin", &st), 0);
        EXPECT_EQ(st.st_size, static_cast<off_t>(want.size()));
        EXPECT_LT(st.st_blocks * 512, 64 * 1024) << c.beg << ".." << c.end << " " << c.mask;
    }
}

// What the fatal-signal handler does mid-append: the file gets its old
// length back and the message names it; once the append is committed or
// rolled back, and for an overtype (whose new file is unnamed until the
// commit), a signal leaves the destination alone.
TEST_F(CopyFixture, ASignalMidAppendCutsTheFileBack) {
    open_work("0123456789");
    auto report = [] {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        report_append_cut_back(fds[1]);
        ::close(fds[1]);
        char buf[1024];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        ::close(fds[0]);
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    dir.write("out.bin", "old");
    {
        BlockDestination out("out.bin", BlockMode::append, "OUT.BIN");
        copy_block(work, 1, 10, MaskFilter(""), out.fd(), out.start());
        ASSERT_EQ(dir.read("out.bin"), "old0123456789");
        cut_back_append_on_signal();
        EXPECT_EQ(dir.read("out.bin"), "old");
        EXPECT_EQ(report(),
                  "qv: ended by a signal while a block was appended to OUT.BIN; it was "
                  "cut back to its old length (3 bytes)\n");
    }
    for (bool commit : {true, false}) {
        dir.write("out.bin", "old");
        BlockDestination out("out.bin", BlockMode::append);
        copy_block(work, 1, 10, MaskFilter(""), out.fd(), out.start());
        if (commit) {
            out.commit();
        } else {
            out.roll_back();
        }
        cut_back_append_on_signal();
        EXPECT_EQ(dir.read("out.bin"), commit ? "old0123456789" : "old") << commit;
        EXPECT_EQ(report(), "") << commit;
    }
    dir.write("out.bin", "old");
    BlockDestination out("out.bin", BlockMode::overtype);
    copy_block(work, 1, 10, MaskFilter(""), out.fd(), out.start());
    cut_back_append_on_signal();
    out.commit();
    EXPECT_EQ(dir.read("out.bin"), "0123456789");
}

TEST_F(CopyFixture, DestinationsThatAreNoFileAreRefused) {
    ::mkdir("adir", 0755);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    struct Case {
        const char* name;
        BlockMode mode;
        const char* reason;
    } cases[] = {
        {"adir", BlockMode::overtype, "it is a directory"},
        {"adir", BlockMode::append, "it is a directory"},
        {"fifo", BlockMode::overtype, "it is not a regular file"},
        {"fifo", BlockMode::append, "it is not a regular file"},
        {"nodir/x.bin", BlockMode::overtype, "no such directory"},
        {"", BlockMode::overtype, "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            BlockDestination out(c.name, c.mode);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const BlockError& e) {
            EXPECT_EQ(e.reason, c.reason) << c.name;
        }
    }
    // Never removed.
    struct stat st {};
    EXPECT_EQ(::lstat("adir", &st), 0);
    EXPECT_EQ(::lstat("fifo", &st), 0);
}

}  // namespace
}  // namespace qv::test
