// The fast scan against the window-by-window definition: random files,
// find strings, record lengths, block sizes; the file ends and positions
// beyond 4 GiB; stopping by the tick.
#include "search/find_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "find_reference.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace qv {
namespace {

using namespace std::string_literals;

using test::fast_count;
using test::memory_scanner;
using test::plain_count;
using test::plain_scan;

// Bytes the random files and find strings are built from: a few letters in
// both cases, line ends, the delimiters and two code page 437 letters.
constexpr std::string_view kFileBytes = "aaaabbbbabAB\r\n#{}\x84\x8e";
constexpr std::string_view kFindChars = "aabbAB\r\n\x84";
constexpr const char* kFindTokens[] = {"{97}", "{&h41}", "{13}{10}", "{-1}", "{35}"};
constexpr const char* kGaps[] = {"##", "#0#", "#1#", "#2#", "#3#", "#?#", "#-1#", "#17#"};

std::string random_file(std::mt19937& rng, size_t len) {
    std::string f(len, 'a');
    // Sometimes long runs of one byte, so matches crowd at block borders.
    const bool runs = rng() % 4 == 0;
    for (size_t i = 0; i < len; ++i) {
        f[i] = runs && i > 0 && rng() % 3 ? f[i - 1] : kFileBytes[rng() % kFileBytes.size()];
    }
    return f;
}

std::string random_find_string(std::mt19937& rng) {
    std::string s;
    const int parts = static_cast<int>(rng() % 5);
    const int gap_at = rng() % 2 ? static_cast<int>(rng() % (parts + 1)) : -1;
    for (int i = 0; i <= parts; ++i) {
        if (i == gap_at) s += kGaps[rng() % std::size(kGaps)];
        if (i == parts) break;
        if (rng() % 4 == 0)
            s += kFindTokens[rng() % std::size(kFindTokens)];
        else
            s += kFindChars[rng() % kFindChars.size()];
    }
    return s;
}

TEST(FindScan, FastEqualsPlainOnRandomInputs) {
    std::mt19937 rng(20261222);
    constexpr int64_t kRecLens[] = {1, 2, 3, 4, 7, 16};
    constexpr size_t kBlocks[] = {16, 33, 64, 4096};
    constexpr size_t kAligns[] = {1, 8, 16};
    constexpr SimdLevel kLevels[] = {SimdLevel::best, SimdLevel::sse2, SimdLevel::scalar};
    int with_hits = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const std::string file = random_file(rng, 1 + rng() % 700);
        const std::string find = random_find_string(rng);
        const bool case_flag = rng() % 2;
        FindRules rules{rng() % 3 == 0, kRecLens[rng() % std::size(kRecLens)], '#', '#'};
        const SimdLevel level = kLevels[rng() % std::size(kLevels)];
        ScanOptions opt{kBlocks[rng() % std::size(kBlocks)], kAligns[rng() % std::size(kAligns)],
                        simd_available(level) ? level : SimdLevel::best};
        const int64_t start = rng() % 3 ? 1 : 1 + static_cast<int64_t>(rng() % file.size());
        FindScanner sc = memory_scanner(file, case_flag, find, rules, opt);
        SCOPED_TRACE("find '" + find + "' case " + std::to_string(case_flag) + " R " +
                     std::to_string(rules.rec_len) + " mode " + (rules.ascii_mode ? "A" : "B") +
                     " start " + std::to_string(start) + " block " +
                     std::to_string(opt.block_size) + " simd " +
                     std::to_string(static_cast<int>(opt.simd)) + " iter " + std::to_string(iter));
        const std::vector<int64_t> want = plain_count(file, start, case_flag, find, rules);
        ASSERT_EQ(fast_count(sc, start), want);
        with_hits += !want.empty();
        // The window that reports (or the last one passed) is the same too.
        ScanTick tick = [](int64_t) { return true; };
        ScanOutcome fast = sc.scan(start, tick);
        ScanOutcome plain = plain_scan(file, start, case_flag, find, rules);
        ASSERT_EQ(fast.kind, plain.kind);
        ASSERT_EQ(fast.window, plain.window);
    }
    // The inputs are neither all hits nor all misses.
    EXPECT_GT(with_hits, 1000);
    EXPECT_LT(with_hits, 3500);
}

struct EdgeCase {
    const char* what;
    std::string file, find;
    int64_t rec_len, start;
    std::vector<int64_t> hits;
    bool case_flag = true;
};

TEST(FindScan, WindowBordersAndFileEnd) {
    const std::string z30(30, 'z');
    const EdgeCase cases[] = {
        {"six a, count aa", "aaaaaa", "aa", 16, 1, {1, 4}},
        {"hit ends on last byte", z30 + "xyz", "xyz", 16, 1, {31}},
        {"start within 11 records of the end", z30 + "xyz", "xyz", 2, 20, {31}},
        {"R 1: two-byte match across a border", "zzzzzzzzzab", "ab", 1, 1, {10}},
        {"R 1: three-byte match across a border is lost", "zzzzzzzzzabc" + z30, "abc", 1, 1, {}},
        {"R+1 bytes never lost", std::string(15, 'z') + "abcd" + z30, "abcd", 3, 1, {16}},
        {"longer match running past the window end",
         std::string(29, 'z') + "abcde" + z30,
         "abcde",
         3,
         1,
         {}},
        {"only the last short window holds it", std::string(45, 'z') + "abc", "abc", 4, 1, {46}},
        // Case off, a window's first QV fails before the real hit after it.
        {"case off: a failing candidate before a hit",
         "QVxx.ND qvfind",
         "qv#2#nd",
         16,
         1,
         {9},
         false},
        {"case off: failing candidates in every window",
         "qVxnd" + z30 + "QVzznd" + z30 + "Qvqvxxnd",
         "qv#2#nd",
         4,
         1,
         {36, 74},
         false},
    };
    for (const EdgeCase& c : cases) {
        FindRules rules{false, c.rec_len, '#', '#'};
        EXPECT_EQ(plain_count(c.file, c.start, c.case_flag, c.find, rules), c.hits) << c.what;
        for (size_t block : {size_t{8}, size_t{4096}}) {
            FindScanner sc = memory_scanner(c.file, c.case_flag, c.find, rules, {block, 1});
            EXPECT_EQ(fast_count(sc, c.start), c.hits) << c.what << " block " << block;
        }
    }
}

TEST(FindScan, TickRunsOnlyAfterWindowsWithoutHit) {
    const std::string file = std::string(100, 'z') + "abc";
    FindRules rules{false, 1, '#', '#'};
    int ticks = 0;
    ScanTick count = [&](int64_t) { return ++ticks, true; };
    FindScanner sc = memory_scanner(file, true, "z", rules, {64, 1});
    EXPECT_EQ(sc.scan(1, count).kind, ScanOutcome::Kind::hit);
    EXPECT_EQ(ticks, 0);  // the first window holds the hit
    FindScanner miss = memory_scanner(file, true, "q", rules, {64, 1});
    EXPECT_EQ(miss.scan(95, count).kind, ScanOutcome::Kind::none);
    EXPECT_GE(ticks, 1);  // even a scan of a single window checks for a key
}

TEST(FindScan, TickStopsTheScan) {
    const std::string file = std::string(100000, 'z') + "abc";
    FindRules rules{false, 16, '#', '#'};
    std::vector<int64_t> seen;
    ScanTick stop_third = [&](int64_t pos) { return seen.push_back(pos), seen.size() < 3; };
    FindScanner sc = memory_scanner(file, true, "abc", rules, {4096, 1});
    ScanOutcome o = sc.scan(1, stop_third);
    EXPECT_EQ(o.kind, ScanOutcome::Kind::stopped);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(o.window, seen.back());
    EXPECT_EQ(seen[0], 1);  // the first check stands for the one after the first window
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        EXPECT_EQ((seen[i] - 1) % 160, 0);  // the start of a window
    }
    EXPECT_LT(seen.back(), 100000);
}

// A source of any length: zeros with a few bytes placed at given offsets.
ReadBytes sparse_source(int64_t at, std::string bytes) {
    return [at, bytes](int64_t off, char* buf, size_t n) {
        std::fill_n(buf, n, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            int64_t o = at + static_cast<int64_t>(i);
            if (o >= off && o < off + static_cast<int64_t>(n)) buf[o - off] = bytes[i];
        }
        return n;
    };
}

TEST(FindScan, PositionsBeyondFourGiB) {
    const int64_t four_gib = int64_t{1} << 32;
    const int64_t at = four_gib + 37;  // 0-based offset of the needle
    const int64_t length = at + 5;     // the needle ends the source
    FindRules rules{false, 16, '#', '#'};
    ScanTick tick = [](int64_t) { return true; };
    for (bool case_flag : {true, false}) {
        FindScanner sc(sparse_source(at, "needl"), length,
                       parse_find_string(case_flag, "NeeDL", '#', '#'), rules);
        ScanOutcome o = sc.scan(four_gib - 3000, tick);
        EXPECT_EQ(o.kind, case_flag ? ScanOutcome::Kind::none : ScanOutcome::Kind::hit);
        if (!case_flag) {
            EXPECT_EQ(o.hit, at + 1);
        }
    }
    FindScanner sc(sparse_source(at, "ab\x01\x02yz"), length + 1,
                   parse_find_string(true, "ab#2#yz", '#', '#'), rules);
    ScanOutcome o = sc.scan(four_gib - 100, tick);
    ASSERT_EQ(o.kind, ScanOutcome::Kind::hit);
    EXPECT_EQ(o.hit, at + 1);
}

// A file in the temporary directory, removed at the end.
struct TempFile {
    std::string name;
    explicit TempFile(const std::string& bytes, const char* tag) {
        name = (std::filesystem::temp_directory_path() /
                ("qv-find-" + std::string(tag) + "-" + std::to_string(getpid())))
                   .string();
        int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~TempFile() { std::filesystem::remove(name); }
};

// Every hit of a count over a mapped file.
std::vector<int64_t> mapped_count(const std::string& name, int64_t length, bool case_flag,
                                  const std::string& find, const FindRules& rules,
                                  ScanOptions opt) {
    FileHandle f;
    f.open(name, FileHandle::Mode::read);
    FindScanner sc = file_scanner(
        f, length, parse_find_string(case_flag, find, rules.wild_open, rules.wild_close), rules,
        opt);
    return fast_count(sc, 1);
}

TEST(FindScan, MappedFileAcrossPieces) {
    // Hits straddle the piece borders (every 4 KiB) and end the file.
    std::mt19937 rng(5);
    std::string file(12 * 4096 + 6, 'x');
    for (char& c : file) c = "abcd \r\n"[rng() % 7];
    for (size_t border = 4096; border < file.size(); border += 4096)
        file.replace(border - 3 - border / 4096 % 4, 6, border % 8192 ? "QvFind" : "qvfind");
    file.replace(file.size() - 6, 6, "qVfInD");
    TempFile t(file, "pieces");
    struct Case {
        const char* find;
        bool ascii;
        int64_t rec_len;
    };
    const Case cases[] = {{"qvfind", false, 16}, {"qv#2#nd", false, 16}, {"qv##nd", true, 16},
                          {"find", false, 1},    {"d#?#q", false, 3},    {"vf", true, 200}};
    for (const Case& c : cases) {
        for (bool case_flag : {true, false}) {
            FindRules rules{c.ascii, c.rec_len, '#', '#'};
            const std::vector<int64_t> want = plain_count(file, 1, case_flag, c.find, rules);
            EXPECT_FALSE(want.empty()) << c.find;
            for (size_t block : {size_t{4096}, size_t{1} << 20}) {
                EXPECT_EQ(mapped_count(t.name, static_cast<int64_t>(file.size()), case_flag, c.find,
                                       rules, {block, 4096}),
                          want)
                    << c.find << " case " << case_flag << " block " << block;
            }
        }
    }
}

TEST(FindScan, FileShrunkBeforeTheScanIsReadNotFaulted) {
    // The scan was set up for 64 KiB; the file now holds 8 KiB, so mapped
    // pages past its end would fault: the scanner reads what is there.
    std::string file(64 * 1024, 'z');
    file.replace(5000, 3, "xyz");
    file.replace(12000, 3, "xyz");
    TempFile t(file, "shrunk");
    FileHandle f;
    f.open(t.name, FileHandle::Mode::read);
    ASSERT_EQ(::truncate(t.name.c_str(), 8192), 0);
    FindRules rules{false, 16, '#', '#'};
    FindScanner sc = file_scanner(f, static_cast<int64_t>(file.size()),
                                  parse_find_string(true, "xyz", '#', '#'), rules, {16384, 4096});
    EXPECT_EQ(fast_count(sc, 1), std::vector<int64_t>{5001});
    FindScanner late = file_scanner(f, static_cast<int64_t>(file.size()),
                                    parse_find_string(true, "xyz", '#', '#'), rules);
    ScanTick tick = [](int64_t) { return true; };
    EXPECT_EQ(late.scan(6000, tick).kind, ScanOutcome::Kind::none);
}

// A file of runs of data between holes, written sparse: only the runs
// are written and the length is set by truncating. Holes are whole 4 KiB
// blocks; the data are letters with a few zero bytes and line ends.
struct SparseFile {
    std::string name, bytes;
    bool holes = false;  // the file system reports the holes
    SparseFile(std::vector<std::pair<int64_t, std::string>> runs, int64_t length, const char* tag) {
        bytes.assign(static_cast<size_t>(length), '\0');
        for (auto& [at, run] : runs) bytes.replace(static_cast<size_t>(at), run.size(), run);
        name = (std::filesystem::temp_directory_path() /
                ("qv-find-" + std::string(tag) + "-" + std::to_string(getpid())))
                   .string();
        int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        EXPECT_GE(fd, 0);
        for (auto& [at, run] : runs)
            EXPECT_EQ(::pwrite(fd, run.data(), run.size(), at), static_cast<ssize_t>(run.size()));
        EXPECT_EQ(::ftruncate(fd, length), 0);
        ::fsync(fd);
        holes = ::lseek(fd, 0, SEEK_DATA) == runs.front().first;
        ::close(fd);
    }
    ~SparseFile() { std::filesystem::remove(name); }
};

TEST(FindScan, HolesAndTheirEdges) {
    // Runs of data at 8 KiB, 24 KiB and 36 KiB. Needles stand on the runs'
    // first and last bytes, so that a pattern with zero bytes spans a hole's
    // edge; zero bytes inside the data as well.
    std::mt19937 rng(21);
    auto run = [&rng](size_t n) {
        std::string r(n, 'a');
        for (char& c : r) c = "abcdeqz \r\n"[rng() % 10];
        return r;
    };
    std::string r1 = run(4096), r2 = run(4096), r3 = run(100);
    r1.replace(0, 5, "abxyz");              // at the hole's end
    r1.replace(r1.size() - 5, 5, "xyzcd");  // at the next hole's start
    r2.replace(200, 9, "q\0\0\0\0qXyZ"s);   // zeros inside the data
    r3.replace(r3.size() - 3, 3, "xyz");    // at the end of the file
    struct Case {
        const char* find;
        bool case_flag;
        bool ascii;
        int64_t rec_len;
    };
    const Case cases[] = {
        {"xyz", true, false, 16},          {"xyz", false, false, 16},
        {"{0}{0}ab", true, false, 16},     {"cd{0}{0}", true, false, 16},
        {"{0}{0}{0}", true, false, 16},    {"{0}", true, false, 1},
        {"{0}#2#ab", true, false, 16},     {"{0}##ab", true, false, 16},
        {"cd##{0}q", true, false, 16},     {"cd##xyz", true, false, 16384},
        {"xyz##ab", false, false, 16384},  {"cd##xyz", true, true, 16},
        {"{0}{0}##{0}x", false, true, 16}, {"z{0}#5000#{0}a", true, false, 16},
    };
    for (const bool ends_in_hole : {false, true}) {
        SparseFile f({{8192, r1}, {24576, r2}, {36864, r3}}, ends_in_hole ? 49152 : 36864 + 100,
                     "holes");
        if (!f.holes) GTEST_SKIP() << "the temporary directory keeps no holes";
        FileHandle fh;
        fh.open(f.name, FileHandle::Mode::read);
        const int64_t length = static_cast<int64_t>(f.bytes.size());
        for (const Case& c : cases) {
            FindRules rules{c.ascii, c.rec_len, '#', '#'};
            for (const int64_t start : {int64_t{1}, int64_t{8190}, int64_t{13000}}) {
                const std::vector<int64_t> want =
                    plain_count(f.bytes, start, c.case_flag, c.find, rules);
                for (size_t block : {size_t{4096}, size_t{1} << 20}) {
                    FindScanner sc =
                        file_scanner(fh, length, parse_find_string(c.case_flag, c.find, '#', '#'),
                                     rules, {block, 4096});
                    EXPECT_EQ(fast_count(sc, start), want)
                        << c.find << " case " << c.case_flag << " ascii " << c.ascii << " from "
                        << start << " block " << block << " hole at end " << ends_in_hole;
                }
            }
        }
    }
}

// A source of a terabyte of holes with a few runs of data, each holding
// "needle" at its start; counts the bytes it is asked to view.
class HoleySource : public ScanSource {
  public:
    static constexpr int64_t kLength = int64_t{1} << 40;
    static constexpr int64_t kRun = 4096;
    const std::vector<int64_t> runs = {int64_t{3} << 20, (int64_t{5} << 32) + 4096, kLength - kRun};
    int64_t viewed = 0;

    const char* view(int64_t offset, size_t len, size_t* got) override {
        viewed += static_cast<int64_t>(len);
        buf_.assign(len, '\0');
        for (int64_t r : runs)
            for (int64_t i = std::max(r, offset); i < std::min(r + 6, offset + int64_t(len)); ++i)
                buf_[static_cast<size_t>(i - offset)] = "needle"[i - r];
        *got = len;
        return buf_.data();
    }
    DataExtent data_from(int64_t offset, int64_t length) override {
        for (int64_t r : runs)
            if (r + kRun > offset) return {std::max(r, offset), std::min(r + kRun, length)};
        return {length, length};
    }
    bool guarded(const std::function<void()>& f) override { return f(), true; }

  private:
    std::string buf_;
};

TEST(FindScan, HolesAreNotRead) {
    FindRules rules{false, 16, '#', '#'};
    auto src = std::make_unique<HoleySource>();
    HoleySource* s = src.get();
    const std::vector<int64_t> runs = s->runs;
    FindScanner sc(std::move(src), HoleySource::kLength,
                   parse_find_string(true, "needle", '#', '#'), rules);
    std::vector<int64_t> want;
    for (int64_t r : runs) want.push_back(r + 1);
    EXPECT_EQ(fast_count(sc, 1), want);
    // Each run and its neighbourhood is viewed (a piece at most), not the holes.
    EXPECT_LT(s->viewed, 3 * (int64_t{16} << 20) + (int64_t{1} << 20));
}

TEST(FindScan, DataExtentsOfASparseFile) {
    SparseFile f({{8192, std::string(4096, 'a')}, {24576, std::string(10, 'b')}}, 40960, "extents");
    if (!f.holes) GTEST_SKIP() << "the temporary directory keeps no holes";
    const int fd = ::open(f.name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Case {
        int64_t offset, length, start, end;
    };
    // The file system keeps whole blocks: the 10 bytes at 24 KiB are a
    // block of data up to the end of the file's bytes (or of length).
    const Case cases[] = {{0, 40960, 8192, 12288},      {8192, 40960, 8192, 12288},
                          {10000, 40960, 10000, 12288}, {12288, 40960, 24576, 28672},
                          {30000, 40960, 40960, 40960}, {0, 10000, 8192, 10000},
                          {40960, 40960, 40960, 40960}};
    for (const Case& c : cases) {
        const DataExtent d = data_extent_from(fd, c.offset, c.length);
        EXPECT_EQ(d.start, c.start) << c.offset << " of " << c.length;
        EXPECT_EQ(d.end, c.end) << c.offset << " of " << c.length;
    }
    ::close(fd);
}

TEST(FindScan, SparseFileOfFiveGiB) {
    const std::string name =
        (std::filesystem::temp_directory_path() / ("qv-find-big-" + std::to_string(getpid())))
            .string();
    const int64_t length = (int64_t{5} << 30) + 11;
    {
        int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, length), 0);
        ASSERT_EQ(::pwrite(fd, "xyz", 3, length - 3), 3);
        ::close(fd);
    }
    FileHandle f;
    f.open(name, FileHandle::Mode::read);
    FindRules rules{false, 16, '#', '#'};
    FindScanner sc = file_scanner(f, length, parse_find_string(true, "xyz", '#', '#'), rules);
    ScanTick tick = [](int64_t) { return true; };
    ScanOutcome o = sc.scan(length - 500, tick);
    f.close();
    std::filesystem::remove(name);
    ASSERT_EQ(o.kind, ScanOutcome::Kind::hit);
    EXPECT_EQ(o.hit, length - 2);
}

}  // namespace
}  // namespace qv
