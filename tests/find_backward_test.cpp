// Finding toward the start against the window-by-window definition:
// the reverse literal search, the last-match window matcher, and the
// backward scanner over random files, window borders, the first byte,
// mapped pieces, positions beyond 4 GiB and a file that shrank.
#include "search/find_backward.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "find_reference.h"
#include "platform/files.h"

namespace qv {
namespace {

using namespace std::string_literals;
using test::plain_count_backward;
using test::plain_scan_backward;

ReadBytes memory_read(const std::string& file) {
    const std::string* f = &file;
    return [f](int64_t off, char* buf, size_t n) {
        if (off >= static_cast<int64_t>(f->size())) return size_t{0};
        size_t got = std::min(n, f->size() - static_cast<size_t>(off));
        std::copy_n(f->data() + off, got, buf);
        return got;
    };
}

BackwardScanner memory_backward(const std::string& file, bool case_flag, const std::string& find,
                                const FindRules& rules, ScanOptions opt = {}) {
    return BackwardScanner(reading_source(memory_read(file)), static_cast<int64_t>(file.size()),
                           parse_find_string(case_flag, find, rules.wild_open, rules.wild_close),
                           rules, opt);
}

// Every hit of Alt+B and "c" from an end with the fast scanner.
std::vector<int64_t> fast_count_backward(BackwardScanner& sc, int64_t end) {
    std::vector<int64_t> hits;
    ScanTick tick = [](int64_t) { return true; };
    for (;;) {
        ScanOutcome o = sc.scan(end, tick);
        if (o.kind != ScanOutcome::Kind::hit) return hits;
        hits.push_back(o.hit);
        end = o.hit - 1;
    }
}

TEST(ReverseLiteral, LastOccurrenceAtEveryLevel) {
    std::mt19937 rng(77);
    constexpr SimdLevel kLevels[] = {SimdLevel::avx2, SimdLevel::sse2, SimdLevel::scalar};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string hay(rng() % 300, 'a');
        for (char& c : hay) c = "abAB\x84\x8e"[rng() % 6];
        std::string needle(1 + rng() % 4, 'a');
        for (char& c : needle) c = "abAB\x84"[rng() % 5];
        const bool fold = rng() % 2;
        const std::string text = fold ? upper_case(needle) : needle;
        const std::string folded = fold ? upper_case(hay) : hay;
        const size_t want = folded.rfind(text);
        for (SimdLevel level : kLevels) {
            if (!simd_available(level)) continue;
            ReverseLiteralSearch s(text, fold, level);
            ASSERT_EQ(s.rfind(hay.data(), hay.size()), want)
                << "needle " << needle << " fold " << fold << " level " << static_cast<int>(level);
        }
    }
}

// The reverse search over an exact-size copy of hay, so that a read past
// either end is caught by the address sanitizer.
size_t exact_rfind(const ReverseLiteralSearch& s, const std::string& hay) {
    std::unique_ptr<char[]> buf(new char[std::max<size_t>(hay.size(), 1)]);
    std::copy(hay.begin(), hay.end(), buf.get());
    return s.rfind(buf.get(), hay.size());
}

size_t plain_rfind(const std::string& hay, const std::string& lit, bool fold) {
    const size_t at = (fold ? upper_case(hay) : hay).rfind(lit);
    return at == std::string::npos ? ReverseLiteralSearch::npos : at;
}

constexpr SimdLevel kSearchLevels[] = {SimdLevel::avx2, SimdLevel::sse2, SimdLevel::scalar};

// Haystacks longer than the widest step, with near misses (the probe bytes
// agree, the rest differs) above the hit, which the search passes first:
// the hit is found in each part of a 128-start step, of the 64-start tail
// and of the one-by-one rest, for each way a probe tests its bytes (one
// form, forms one bit apart such as the cases of a letter, other forms).
TEST(ReverseLiteral, HitsInEveryPartOfAWideStep) {
    struct Probe {
        const char* what;
        std::string lit, miss, hit;
        bool fold;
    };
    const Probe probes[] = {
        {"one form", "qvfind", "qvfinx", "qvfind", false},
        {"forms one bit apart", "QVFIND", "qVfInX", "qVfInD", true},
        {"other forms", "\x8e\x99Z", "\x84\x94y", "\x84\x94z", true},
    };
    for (const Probe& p : probes) {
        // 321 starts: steps of 128 over [193, 321) and [65, 193), 64 over
        // [1, 65), then the start 0 alone.
        const size_t last = 320;
        for (size_t at : {0, 1, 20, 33, 64, 65, 100, 128, 160, 192, 193, 200, 250, 290, 300, 320}) {
            std::string hay(last + p.hit.size(), '.');
            for (size_t m = last; m > at + p.hit.size() && m < hay.size(); m -= 37)
                hay.replace(m, p.miss.size(), p.miss);
            hay.replace(at, p.hit.size(), p.hit);
            for (SimdLevel level : kSearchLevels) {
                if (!simd_available(level)) continue;
                EXPECT_EQ(exact_rfind(ReverseLiteralSearch(p.lit, p.fold, level), hay), at)
                    << p.what << " at " << at << " level " << static_cast<int>(level);
            }
        }
        // Near misses alone find nothing.
        std::string hay(last + p.hit.size(), '.');
        for (size_t m = last; m < hay.size(); m -= 37) hay.replace(m, p.miss.size(), p.miss);
        for (SimdLevel level : kSearchLevels) {
            if (!simd_available(level)) continue;
            EXPECT_EQ(exact_rfind(ReverseLiteralSearch(p.lit, p.fold, level), hay),
                      ReverseLiteralSearch::npos)
                << p.what << " level " << static_cast<int>(level);
        }
    }
}

// The rarest byte is searched alone while it stays rare; where it is
// common (here within the first steps from the end) the search goes on
// with both probes from the last start it did not test. A hit at every
// start just below that place, and at others further down, is found: a
// restart a start too low, or a step too low, misses one.
TEST(ReverseLiteral, RareByteThatTurnsOutCommon) {
    std::string base;
    while (base.size() < 4000) base += "q.q.qvfinx..";  // rare byte, near misses
    std::vector<size_t> starts;
    for (size_t at = base.size() - 6; at + 600 > base.size(); --at) starts.push_back(at);
    for (size_t at = 0; at < base.size() - 600; at += 41) starts.push_back(at);
    for (bool fold : {false, true}) {
        const std::string lit = fold ? "QVFIND" : "qvfind";
        for (size_t at : starts) {
            std::string hay = base;
            hay.replace(at, 6, fold ? "QvFiNd" : "qvfind");
            for (SimdLevel level : kSearchLevels) {
                if (!simd_available(level)) continue;
                ASSERT_EQ(exact_rfind(ReverseLiteralSearch(lit, fold, level), hay),
                          plain_rfind(hay, lit, fold))
                    << "at " << at << " fold " << fold << " level " << static_cast<int>(level);
            }
        }
    }
}

// Bytes the random files and find strings are built from.
constexpr std::string_view kFileBytes = "aaaabbbbabAB\r\n#{}\x84\x8e";
constexpr std::string_view kFindChars = "aabbAB\r\n\x84";
constexpr const char* kFindTokens[] = {"{97}", "{&h41}", "{13}{10}", "{-1}", "{35}"};
constexpr const char* kGaps[] = {"##", "#0#", "#1#", "#2#", "#3#", "#?#", "#-1#", "#17#"};

TEST(FindBackward, FastEqualsPlainOnRandomInputs) {
    std::mt19937 rng(20261226);
    constexpr int64_t kRecLens[] = {1, 2, 3, 4, 7, 16};
    constexpr size_t kBlocks[] = {16, 33, 64, 4096};
    constexpr size_t kAligns[] = {1, 8, 16};
    constexpr SimdLevel kLevels[] = {SimdLevel::best, SimdLevel::sse2, SimdLevel::scalar};
    int with_hits = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        std::string file(1 + rng() % 700, 'a');
        const bool runs = rng() % 4 == 0;
        for (size_t i = 0; i < file.size(); ++i)
            file[i] =
                runs && i > 0 && rng() % 3 ? file[i - 1] : kFileBytes[rng() % kFileBytes.size()];
        std::string find;
        const int parts = static_cast<int>(rng() % 5);
        const int gap_at = rng() % 2 ? static_cast<int>(rng() % (parts + 1)) : -1;
        for (int i = 0; i <= parts; ++i) {
            if (i == gap_at) find += kGaps[rng() % std::size(kGaps)];
            if (i == parts) break;
            find += rng() % 4 == 0 ? std::string(kFindTokens[rng() % std::size(kFindTokens)])
                                   : std::string(1, kFindChars[rng() % kFindChars.size()]);
        }
        const bool case_flag = rng() % 2;
        FindRules rules{rng() % 3 == 0, kRecLens[rng() % std::size(kRecLens)], '#', '#'};
        const SimdLevel level = kLevels[rng() % std::size(kLevels)];
        ScanOptions opt{kBlocks[rng() % std::size(kBlocks)], kAligns[rng() % std::size(kAligns)],
                        simd_available(level) ? level : SimdLevel::best};
        const int64_t len = static_cast<int64_t>(file.size());
        const int64_t end = rng() % 3 ? len : 1 + static_cast<int64_t>(rng() % file.size());
        std::string shown;
        for (unsigned char ch : find)
            shown += ch >= 32 && ch < 127 ? std::string(1, static_cast<char>(ch))
                                          : "\\x" + std::to_string(ch);
        SCOPED_TRACE("find '" + shown + "' case " + std::to_string(case_flag) + " R " +
                     std::to_string(rules.rec_len) + " mode " + (rules.ascii_mode ? "A" : "B") +
                     " end " + std::to_string(end) + " block " + std::to_string(opt.block_size) +
                     " iter " + std::to_string(iter));
        // The matcher against its definition, on the whole file as one window.
        ASSERT_EQ(find_last_in_window(case_flag, file, find, rules),
                  test::reference_match_last(case_flag, file, find, rules));
        BackwardScanner sc = memory_backward(file, case_flag, find, rules, opt);
        const std::vector<int64_t> want = plain_count_backward(file, end, case_flag, find, rules);
        ASSERT_EQ(fast_count_backward(sc, end), want);
        with_hits += !want.empty();
        ScanTick tick = [](int64_t) { return true; };
        ScanOutcome fast = sc.scan(end, tick);
        ScanOutcome plain = plain_scan_backward(file, end, case_flag, find, rules);
        ASSERT_EQ(fast.kind, plain.kind);
        ASSERT_EQ(fast.window, plain.window);
    }
    EXPECT_GT(with_hits, 1000);
    EXPECT_LT(with_hits, 3500);
}

struct EdgeCase {
    const char* what;
    std::string file, find;
    int64_t rec_len, end;
    std::vector<int64_t> hits;
    bool case_flag = true;
};

TEST(FindBackward, WindowBordersAndFirstByte) {
    const std::string z30(30, 'z');
    const EdgeCase cases[] = {
        {"six a, aa from the end", "aaaaaa", "aa", 16, 6, {5, 3, 1}},
        {"hit on the first byte", "xyz" + z30, "xyz", 16, 33, {1}},
        {"hit on the first byte, end in a later window", "xyz" + z30 + z30, "xyz", 2, 63, {1}},
        {"end cuts a match: not found", z30 + "xyz", "xyz", 16, 32, {}},
        {"end on the match's last byte", z30 + "xyz" + z30, "xyz", 16, 33, {31}},
        {"R 1: two-byte match across a border", "ab" + std::string(9, 'z'), "ab", 1, 11, {1}},
        {"R 1: three-byte match across a border is lost",
         std::string(29, 'z') + "abc" + std::string(9, 'z'),
         "abc",
         1,
         41,
         {}},
        {"R+1 bytes never lost", z30 + "abcd" + std::string(15, 'z'), "abcd", 3, 49, {31}},
        {"the window's last match, nearest window first",
         "ab.ab.ab" + z30,
         "ab",
         16,
         38,
         {7, 4, 1}},
        {"case off, byte codes", "xQvx" + z30 + "qV", "{113}v", 16, 36, {35, 2}, false},
        {"gap: the last left that completes", "ab12cd ab1cd", "ab#2#cd", 16, 12, {1}},
    };
    for (const EdgeCase& c : cases) {
        FindRules rules{false, c.rec_len, '#', '#'};
        EXPECT_EQ(plain_count_backward(c.file, c.end, c.case_flag, c.find, rules), c.hits)
            << c.what;
        for (size_t block : {size_t{8}, size_t{4096}}) {
            BackwardScanner sc = memory_backward(c.file, c.case_flag, c.find, rules, {block, 1});
            EXPECT_EQ(fast_count_backward(sc, c.end), c.hits) << c.what << " block " << block;
        }
    }
}

TEST(FindBackward, TickReportsAndStops) {
    // No hit in 1 MiB: the tick sees windows further toward the start each
    // time, and a false from it stops the scan where it says.
    std::string file(1 << 20, 'z');
    FindRules rules{false, 16, '#', '#'};
    BackwardScanner sc = memory_backward(file, true, "qv", rules, {4096, 4096});
    std::vector<int64_t> seen;
    ScanTick all = [&](int64_t w) {
        seen.push_back(w);
        return true;
    };
    EXPECT_EQ(sc.scan(static_cast<int64_t>(file.size()), all).kind, ScanOutcome::Kind::none);
    ASSERT_GT(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i], seen[i - 1]);
    EXPECT_EQ(seen.back(), 1);
    int calls = 0;
    ScanTick stop = [&](int64_t) { return ++calls < 3; };
    ScanOutcome o = sc.scan(static_cast<int64_t>(file.size()), stop);
    EXPECT_EQ(o.kind, ScanOutcome::Kind::stopped);
    EXPECT_GT(o.window, 1);
}

TEST(FindBackward, PositionsBeyondFourGiB) {
    constexpr int64_t four_gib = int64_t{1} << 32;
    constexpr int64_t at = four_gib + 37;
    constexpr int64_t length = four_gib + 4000;
    auto sparse = [](int64_t off, char* buf, size_t n) {
        std::fill_n(buf, n, '\0');
        const std::string bytes = "needl";
        for (size_t i = 0; i < bytes.size(); ++i) {
            int64_t o = at + static_cast<int64_t>(i);
            if (o >= off && o < off + static_cast<int64_t>(n)) buf[o - off] = bytes[i];
        }
        return n;
    };
    FindRules rules{false, 16, '#', '#'};
    ScanTick tick = [](int64_t) { return true; };
    BackwardScanner sc(reading_source(sparse), length, parse_find_string(false, "NeeDL", '#', '#'),
                       rules);
    ScanOutcome o = sc.scan(length, tick);
    ASSERT_EQ(o.kind, ScanOutcome::Kind::hit);
    EXPECT_EQ(o.hit, at + 1);
}

struct TempFile {
    std::string name;
    explicit TempFile(const std::string& bytes, const char* tag) {
        name = (std::filesystem::temp_directory_path() /
                ("qv-rfind-" + std::string(tag) + "-" + std::to_string(getpid())))
                   .string();
        int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~TempFile() { std::filesystem::remove(name); }
};

TEST(FindBackward, MappedFileAcrossPieces) {
    std::mt19937 rng(6);
    std::string file(12 * 4096 + 6, 'x');
    for (char& c : file) c = "abcd \r\n"[rng() % 7];
    for (size_t border = 4096; border < file.size(); border += 4096)
        file.replace(border - 3 - border / 4096 % 4, 6, border % 8192 ? "QvFind" : "qvfind");
    file.replace(0, 6, "qVfInD");
    TempFile t(file, "pieces");
    FileHandle f;
    f.open(t.name, FileHandle::Mode::read);
    const int64_t len = static_cast<int64_t>(file.size());
    for (const char* find : {"qvfind", "qv#2#nd", "qv##nd", "d#?#q"}) {
        for (bool case_flag : {true, false}) {
            for (bool ascii : {false, true}) {
                FindRules rules{ascii, ascii ? 200 : 3, '#', '#'};
                const std::vector<int64_t> want =
                    plain_count_backward(file, len, case_flag, find, rules);
                for (size_t block : {size_t{4096}, size_t{1} << 20}) {
                    BackwardScanner sc = file_backward_scanner(
                        f, len, parse_find_string(case_flag, find, '#', '#'), rules, {block, 4096});
                    EXPECT_EQ(fast_count_backward(sc, len), want)
                        << find << " case " << case_flag << " block " << block;
                }
            }
        }
    }
}

// A file of runs of data between holes, written sparse: only the runs
// are written and the length is set by truncating. Holes are whole 4 KiB
// blocks.
struct SparseFile {
    std::string name, bytes;
    bool holes = false;  // the file system reports the holes
    SparseFile(std::vector<std::pair<int64_t, std::string>> runs, int64_t length, const char* tag) {
        bytes.assign(static_cast<size_t>(length), '\0');
        for (auto& [at, run] : runs) bytes.replace(static_cast<size_t>(at), run.size(), run);
        name = (std::filesystem::temp_directory_path() /
                ("qv-rfind-" + std::string(tag) + "-" + std::to_string(getpid())))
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

TEST(FindBackward, HolesAndTheirEdges) {
    // Runs of data at 8 KiB, 24 KiB and 36 KiB between holes. Needles stand
    // on the runs' first and last bytes, so that a pattern with zero bytes
    // spans a hole's edge, and zero bytes stand inside the data as well.
    std::mt19937 rng(22);
    auto run = [&rng](size_t n) {
        std::string r(n, 'a');
        for (char& c : r) c = "abcdeqz \r\n"[rng() % 10];
        return r;
    };
    std::string r1 = run(4096), r2 = run(4096), r3 = run(100);
    r1.replace(0, 5, "abxyz");              // at the hole's end
    r1.replace(r1.size() - 5, 5, "xyzcd");  // at the next hole's start
    r2.replace(0, 3, "xyz");                // a run's first bytes
    r2.replace(200, 9, "q\0\0\0\0qXyZ"s);   // zeros inside the data
    r3.replace(r3.size() - 3, 3, "xyz");    // at the end of the data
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
        {"{0}xyz", true, false, 16},       {"z{0}", true, false, 16},
        {"{0}#2#ab", true, false, 16},     {"{0}##ab", true, false, 16},
        {"cd##{0}q", true, false, 16},     {"cd##xyz", true, false, 16384},
        {"xyz##ab", false, false, 16384},  {"cd##xyz", true, true, 16},
        {"{0}{0}##{0}x", false, true, 16}, {"z{0}#5000#{0}a", true, false, 16},
        {"d#12000#x", true, false, 2048},  {"{0}{0}#9000#{0}", true, false, 1024},
    };
    for (const bool ends_in_hole : {false, true}) {
        SparseFile f({{8192, r1}, {24576, r2}, {36864, r3}}, ends_in_hole ? 49152 : 36864 + 100,
                     "holes");
        if (!f.holes) GTEST_SKIP() << "the temporary directory keeps no holes";
        FileHandle fh;
        fh.open(f.name, FileHandle::Mode::read);
        const int64_t length = static_cast<int64_t>(f.bytes.size());
        // From the last byte, from inside a run, from a hole's last byte,
        // from inside a hole and from a run's first byte.
        for (const int64_t end :
             {length, int64_t{36900}, int64_t{24576}, int64_t{20000}, int64_t{8193}}) {
            for (const Case& c : cases) {
                FindRules rules{c.ascii, c.rec_len, '#', '#'};
                const std::vector<int64_t> want =
                    plain_count_backward(f.bytes, end, c.case_flag, c.find, rules);
                for (size_t block : {size_t{4096}, size_t{1} << 20}) {
                    BackwardScanner sc = file_backward_scanner(
                        fh, length, parse_find_string(c.case_flag, c.find, '#', '#'), rules,
                        {block, 4096});
                    EXPECT_EQ(fast_count_backward(sc, end), want)
                        << c.find << " case " << c.case_flag << " ascii " << c.ascii << " end "
                        << end << " block " << block << " hole at end " << ends_in_hole;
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
    int64_t viewed = 0, asked = 0;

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
        ++asked;
        for (int64_t r : runs)
            if (r + kRun > offset) return {std::max(r, offset), std::min(r + kRun, length)};
        return {length, length};
    }

  private:
    std::string buf_;
};

TEST(FindBackward, HolesAreNotRead) {
    FindRules rules{false, 16, '#', '#'};
    auto src = std::make_unique<HoleySource>();
    HoleySource* s = src.get();
    const std::vector<int64_t> runs = s->runs;
    BackwardScanner sc(std::move(src), HoleySource::kLength,
                       parse_find_string(true, "needle", '#', '#'), rules);
    std::vector<int64_t> want;
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) want.push_back(*r + 1);
    EXPECT_EQ(fast_count_backward(sc, HoleySource::kLength), want);
    // Each run and its neighbourhood is viewed, not the holes; the runs are
    // asked for a few dozen times over the terabyte, not once a piece.
    EXPECT_LT(s->viewed, int64_t{1} << 20);
    EXPECT_LT(s->asked, 200);
}

TEST(FindBackward, FileShrunkBeforeTheScanIsReadNotFaulted) {
    std::string file(64 * 1024, 'z');
    file.replace(5000, 3, "xyz");
    file.replace(12000, 3, "xyz");
    TempFile t(file, "shrunk");
    FileHandle f;
    f.open(t.name, FileHandle::Mode::read);
    ASSERT_EQ(::truncate(t.name.c_str(), 8192), 0);
    FindRules rules{false, 16, '#', '#'};
    BackwardScanner sc =
        file_backward_scanner(f, static_cast<int64_t>(file.size()),
                              parse_find_string(true, "xyz", '#', '#'), rules, {16384, 4096});
    EXPECT_EQ(fast_count_backward(sc, static_cast<int64_t>(file.size())),
              std::vector<int64_t>{5001});
}

}  // namespace
}  // namespace qv
