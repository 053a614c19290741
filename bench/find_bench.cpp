// Find and count speed against ripgrep and the machine's floor, in the same
// run on the same files, side by side, in three states of the page cache:
//
//   large  the file read back after its cache was dropped (4 MiB reads):
//          the cache holds it in large folios
//   small  the file written back over itself in 4 KiB writes: the cache
//          holds it in 4 KiB pages
//   cold   the file's cache dropped before every run: read from the disk
//
// The floor is one memchr pass over the whole file mapped at once (a byte
// the files never hold), in a process of its own like the others; in the
// cold state `dd bs=4M iflag=direct` is timed beside it. qv runs as a child
// process too (this program with --qv), counting as the count command does
// (every hit, each scan restarting 3 bytes after a hit); "find" scans from
// the start to the first hit, placed near the end of the file. ripgrep runs
// as `rg -c -o -a`, which counts matches. Every round runs each tool once,
// in turns, and the median of the rounds is printed with the ratios qv/rg
// (aim: at most 0.90) and qv/floor (aim: at most 1.15). Before the timed
// runs the hits of every case are checked: qv's count and the sum of its
// hit positions equal ripgrep's (`rg -o -b`).
//
// Then find backward against find forward on each text file, in each
// cache state (cold: the literal case): each case counted over the whole
// file both ways
// (backward: from the last byte, each scan ending before the hit), the
// median of the rounds, the ratio of the backward time to the forward one
// (aim: at most 1.10, the same speed per byte) and both counts, which
// must be equal (QV_BENCH_BACKWARD=0 leaves this out).
//
// Then sparse files: 8 GiB of holes with three needles (qv against rg, aim
// at most 0.10), and 1 TiB of holes with 4 MiB of text in 64 runs (qv
// alone, aim under a second; ripgrep would read a terabyte of zeros).
//
// Settings (environment): QV_BENCH_DIR, where the files are made (default:
// the current directory; they are removed after use unless QV_BENCH_KEEP
// is 1); QV_BENCH_SIZES, the text files' sizes in MiB (default
// "256,1024,2048,4096,8192"); QV_BENCH_STATES (default "large,small,cold");
// QV_BENCH_ROUNDS (default 5); QV_BENCH_SPARSE (default 1, 0: none);
// QV_BENCH_BACK_STATES, the states of the backward comparison (default
// "large,small,cold"). A state other than the three (e.g. "none") times
// nothing: QV_BENCH_STATES=none runs only the backward comparison.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/aligned_buffer.h"
#include "platform/files.h"
#include "search/find_backward.h"
#include "search/find_scan.h"

extern char** environ;

namespace {

const char* const kNeedles[] = {"qvfind", "qvfind", "qvfind", "QvFind"};
// A needle of bytes no text holds, found with byte codes.
const std::string kCodeNeedle = "\x9c\xf0\x01\xc8";
const std::string kLastNeedle = "qvlast";

// A text of words of a fixed vocabulary, lines of about 70 characters, a
// needle about every 64 KiB and a code needle about every 512 KiB.
class WordText {
  public:
    WordText() : rng_(42) {
        const std::string letters = "etaoinshrdlcumwfgypbvkjxz";
        for (int i = 0; i < 5000; ++i) {
            std::string w;
            size_t n = 2 + rng_() % 8;
            for (size_t j = 0; j < n; ++j) w += letters[std::min<size_t>(rng_() % 26, rng_() % 26)];
            if (rng_() % 10 == 0) w[0] = static_cast<char>(w[0] - 32);
            words_.push_back(w);
        }
    }
    // The next n bytes or so (whole words).
    std::string next(size_t n) {
        std::string buf;
        while (buf.size() < n) {
            const uint64_t r = rng_() % 88000;
            const std::string& w = r < 8   ? std::string(kNeedles[r % 4])
                                   : r < 9 ? kCodeNeedle
                                           : words_[rng_() % words_.size()];
            buf += w;
            line_ += static_cast<int64_t>(w.size()) + 1;
            if (line_ > 70)
                buf += '\n', line_ = 0;
            else
                buf += ' ';
        }
        return buf;
    }

  private:
    std::mt19937_64 rng_;
    std::vector<std::string> words_;
    int64_t line_ = 0;
};

void write_all(int fd, const std::string& bytes, int64_t at) {
    if (qv::write_all_at(fd, bytes.data(), bytes.size(), at) != 0)
        std::perror("write"), std::exit(1);
}

// Writes size bytes of text with "qvlast" 100 bytes before the end.
void make_words(const std::string& path, int64_t size) {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) std::perror(path.c_str()), std::exit(1);
    WordText text;
    for (int64_t written = 0; written < size;) {
        std::string buf = text.next(size_t{4} << 20);
        buf.resize(static_cast<size_t>(std::min<int64_t>(buf.size(), size - written)));
        if (written + static_cast<int64_t>(buf.size()) == size && buf.size() > 100)
            buf.replace(buf.size() - 100, kLastNeedle.size(), kLastNeedle);
        write_all(fd, buf, written);
        written += static_cast<int64_t>(buf.size());
    }
    ::fsync(fd);
    ::close(fd);
}

void drop_cache(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The cache in large folios: dropped, then read back in 4 MiB reads.
void cache_large(const std::string& path) {
    drop_cache(path);
    int fd = ::open(path.c_str(), O_RDONLY);
    qv::AlignedBuffer buf(size_t{4} << 20);
    for (int64_t off = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), size_t{4} << 20, off);
        if (n <= 0) break;
        off += n;
    }
    ::close(fd);
}

// The cache in 4 KiB pages: the file written over itself in 4 KiB writes,
// read from the disk past the cache, so that every page is new and small.
void cache_small(const std::string& path) {
    drop_cache(path);
    int rfd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
    int wfd = ::open(path.c_str(), O_WRONLY);
    constexpr size_t kChunk = size_t{1} << 20;
    qv::AlignedBuffer buf(kChunk);
    for (int64_t off = 0;;) {
        ssize_t n = ::pread(rfd, buf.data(), kChunk, off);
        if (n <= 0) break;
        for (ssize_t k = 0; k < n; k += 4096)
            if (::pwrite(wfd, buf.data() + k, static_cast<size_t>(std::min<ssize_t>(4096, n - k)),
                         off + k) < 0)
                std::perror("pwrite"), std::exit(1);
        off += n;
    }
    ::fdatasync(wfd);
    ::close(wfd);
    ::close(rfd);
}

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

struct Run {
    double seconds = 0;
    std::string out;  // what it printed
    long max_rss_kib = 0;
};

// Runs a program with a fixed argument vector (no shell), timing it from
// start to exit.
Run run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The C locale gives the tools their byte-wise matching.
    std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    std::vector<std::string> env_store = {"LC_ALL=C", path};
    std::vector<char*> envp = {env_store[0].data(), env_store[1].data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    char c[4096];
    for (ssize_t n; (n = read(fds[0], c, sizeof c)) > 0;) run.out.append(c, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.max_rss_kib = ru.ru_maxrss;
    return run;
}

std::string g_self, g_rg, g_dd;

// The child: counts as the count command does, or (find) stops at the
// first hit; prints the count, the sum of the hit positions and the
// longest time between two key checks in milliseconds.
int qv_child(const char* path, bool case_flag, const char* find, bool first_only) {
    qv::FileHandle f;
    f.open(path, qv::FileHandle::Mode::read);
    const int64_t size = f.length();
    qv::FindRules rules{false, 16, '#', '#'};
    qv::FindScanner sc =
        qv::file_scanner(f, size, qv::parse_find_string(case_flag, find, '#', '#'), rules);
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    qv::ScanTick tick = [&](int64_t) {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
        return true;
    };
    int64_t hits = 0, sum = 0;
    for (int64_t pos = 1;;) {
        qv::ScanOutcome o = sc.scan(pos, tick);
        last = std::chrono::steady_clock::now();  // the count command checks between hits too
        if (o.kind != qv::ScanOutcome::Kind::hit) break;
        ++hits;
        sum += o.hit;
        if (first_only) break;
        pos = o.hit + 3;
    }
    std::printf("%lld %lld %.3f\n", static_cast<long long>(hits), static_cast<long long>(sum),
                longest * 1000);
    return 0;
}

// The child for find backward: counts toward the start from the last
// byte, each scan ending before the last hit; prints what qv_child prints.
int qv_back_child(const char* path, bool case_flag, const char* find) {
    qv::FileHandle f;
    f.open(path, qv::FileHandle::Mode::read);
    const int64_t size = f.length();
    qv::FindRules rules{false, 16, '#', '#'};
    qv::BackwardScanner sc =
        qv::file_backward_scanner(f, size, qv::parse_find_string(case_flag, find, '#', '#'), rules);
    qv::ScanTick tick = [](int64_t) { return true; };
    int64_t hits = 0, sum = 0;
    for (int64_t end = size; end >= 1;) {
        qv::ScanOutcome o = sc.scan(end, tick);
        if (o.kind != qv::ScanOutcome::Kind::hit) break;
        ++hits;
        sum += o.hit;
        end = o.hit - 1;
    }
    std::printf("%lld %lld 0\n", static_cast<long long>(hits), static_cast<long long>(sum));
    return 0;
}

// The floor: the whole file mapped, one memchr pass for a byte it lacks.
int floor_child(const char* path) {
    int fd = ::open(path, O_RDONLY);
    const off_t len = ::lseek(fd, 0, SEEK_END);
    const char* p = static_cast<const char*>(
        ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd, 0));
    if (p == MAP_FAILED) return 1;
    int64_t n = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, 0x7f, p + len - q))); ++q)
        ++n;
    std::printf("%lld\n", static_cast<long long>(n));
    return 0;
}

struct Case {
    std::string name;
    std::string qv_find;  // as typed at the find prompt
    bool case_flag;
    bool first_only;
    std::string regex;  // for rg, the equivalent of qv's find string
};

const std::vector<Case> kCases = {
    {"literal, case on", "qvfind", true, false, "qvfind"},
    {"literal, case off", "qvfind", false, false, "(?i)qvfind"},
    {"find (first hit near the end)", "qvlast", true, true, "qvlast"},
    {"wildcard, case on", "qv#2#nd", true, false, "qv..nd"},
    {"wildcard, case off", "qv#2#nd", false, false, "(?i)qv..nd"},
    {"byte codes", "{156}{240}{1}{200}", true, false, "\\x9c\\xf0\\x01\\xc8"},
};

std::vector<std::string> qv_args(const std::string& path, const Case& c) {
    return {g_self, "--qv", path, c.case_flag ? "1" : "0", c.qv_find, c.first_only ? "1" : "0"};
}

std::vector<std::string> rg_args(const std::string& path, const Case& c, bool offsets) {
    // ripgrep matches bytes (not UTF-8 characters) with (?-u).
    std::vector<std::string> a = {g_rg, "-o", "-a", "(?-u)" + c.regex, path};
    a.insert(a.begin() + 1, offsets ? "-b" : "-c");
    if (offsets && c.first_only) a.insert(a.begin() + 1, "-m1");
    return a;
}

// ripgrep's matches: count and the sum of the 1-based positions, from
// the "offset:match" lines of rg -o -b.
std::pair<int64_t, int64_t> rg_positions(const std::string& path, const Case& c) {
    const Run r = run_tool(rg_args(path, c, true));
    std::stringstream in(r.out);
    int64_t n = 0, sum = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        ++n;
        sum += std::atoll(line.c_str()) + 1;
        if (c.first_only) break;
    }
    return {n, sum};
}

int64_t first_number(const std::string& s) {
    return std::atoll(s.c_str());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::vector<std::string> env_list(const char* name, const char* fallback) {
    const char* s = std::getenv(name);
    std::stringstream in(s && *s ? s : fallback);
    std::vector<std::string> out;
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

double g_longest_tick_ms = 0;
long g_qv_rss_kib = 0;
bool g_all_equal = true;

// One qv run: its time, and the key-check gap and memory noted.
Run run_qv(const std::string& path, const Case& c) {
    Run r = run_tool(qv_args(path, c));
    std::stringstream in(r.out);
    long long n = 0, sum = 0;
    double gap = 0;
    in >> n >> sum >> gap;
    g_longest_tick_ms = std::max(g_longest_tick_ms, gap);
    g_qv_rss_kib = std::max(g_qv_rss_kib, r.max_rss_kib);
    return r;
}

std::string fmt(const char* f, double v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

void print_header() {
    std::printf("%6s %-6s %-30s %8s %8s %8s %6s %6s  %s\n", "MiB", "cache", "case", "qv s", "rg s",
                "floor s", "qv/rg", "qv/fl", "counts qv rg");
}

// Times the cases on one file in one cache state and prints a line each.
void time_file(const std::string& path, int64_t mib, const std::string& state, int rounds) {
    const bool cold = state == "cold";
    if (state == "large") cache_large(path);
    if (state == "small") cache_small(path);
    // Cold: the literal count alone, each run on a dropped cache, dd beside it.
    const size_t ncases = cold ? 1 : kCases.size();
    std::vector<std::vector<double>> qv_t(ncases), rg_t(ncases);
    std::vector<int64_t> qv_n(ncases, -1), rg_n(ncases, -1);
    std::vector<double> floor_t, dd_t;
    for (int round = 0; round < rounds; ++round) {
        if (cold) drop_cache(path);
        floor_t.push_back(run_tool({g_self, "--floor", path}).seconds);
        if (cold) {
            drop_cache(path);
            dd_t.push_back(
                run_tool({g_dd, "if=" + path, "of=/dev/null", "bs=4M", "iflag=direct"}).seconds);
        }
        for (size_t i = 0; i < ncases; ++i) {
            const Case& c = kCases[i];
            // Alternate which goes first, so neither always finds the other's traces.
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn + round) % 2 == 0) {
                    if (g_rg.empty()) continue;
                    if (cold) drop_cache(path);
                    Run r = run_tool(rg_args(path, c, false));
                    rg_t[i].push_back(r.seconds);
                    rg_n[i] = first_number(r.out);
                } else {
                    if (cold) drop_cache(path);
                    Run r = run_qv(path, c);
                    qv_t[i].push_back(r.seconds);
                    qv_n[i] = first_number(r.out);
                }
            }
        }
    }
    const double fl = median(floor_t);
    for (size_t i = 0; i < ncases; ++i) {
        const double q = median(qv_t[i]), r = median(rg_t[i]);
        const bool has_rg = !rg_t[i].empty();
        const bool met = (!has_rg || q <= 0.90 * r) && q <= 1.15 * fl;
        std::printf("%6lld %-6s %-30s %8.3f %8s %8.3f %6s %6.2f  %lld %s%s%s\n",
                    static_cast<long long>(mib), state.c_str(), kCases[i].name.c_str(), q,
                    has_rg ? fmt("%.3f", r).c_str() : "-", fl,
                    has_rg ? fmt("%.2f", q / r).c_str() : "-", q / fl,
                    static_cast<long long>(qv_n[i]), has_rg ? std::to_string(rg_n[i]).c_str() : "-",
                    has_rg && qv_n[i] != rg_n[i] ? "  COUNT DIFFERS" : "",
                    met ? "" : "  (short of the aim)");
        if (has_rg && qv_n[i] != rg_n[i]) g_all_equal = false;
    }
    if (cold)
        std::printf("%6lld %-6s %-30s %8s %8s %8.3f %6s %6.2f  (qv/dd)\n",
                    static_cast<long long>(mib), state.c_str(), "dd bs=4M iflag=direct", "-", "-",
                    median(dd_t), "-", median(qv_t[0]) / median(dd_t));
    std::fflush(stdout);
}

// Find backward against forward, whole-file counts, in one cache state
// (cold: the cache dropped before every run, the literal case only).
void backward_vs_forward(const std::string& path, int64_t mib, const std::string& state,
                         int rounds) {
    const bool cold = state == "cold";
    if (state == "large") cache_large(path);
    if (state == "small") cache_small(path);
    std::printf("%6s %-6s %-30s %8s %8s %8s  %s\n", "MiB", "cache", "backward against forward",
                "fwd s", "back s", "back/fwd", "counts fwd back");
    for (const Case& c : kCases) {
        if (c.first_only) continue;
        if (cold && c.name != kCases[0].name) continue;
        std::vector<double> fwd, back;
        int64_t fn = -1, bn = -1;
        for (int round = 0; round < rounds; ++round) {
            if (cold) drop_cache(path);
            Run a = run_tool(qv_args(path, c));
            fwd.push_back(a.seconds);
            fn = first_number(a.out);
            if (cold) drop_cache(path);
            Run b = run_tool({g_self, "--qv-back", path, c.case_flag ? "1" : "0", c.qv_find});
            back.push_back(b.seconds);
            bn = first_number(b.out);
        }
        const double ratio = median(back) / median(fwd);
        std::printf("%6lld %-6s %-30s %8.3f %8.3f %8.2f  %lld %lld%s%s\n",
                    static_cast<long long>(mib), state.c_str(), c.name.c_str(), median(fwd),
                    median(back), ratio, static_cast<long long>(fn), static_cast<long long>(bn),
                    fn != bn ? "  COUNT DIFFERS" : "", ratio <= 1.10 ? "" : "  (short of the aim)");
        if (fn != bn) g_all_equal = false;
    }
    std::fflush(stdout);
}

// Checks that qv's hits equal ripgrep's: count and sum of positions.
void check_hits(const std::string& path) {
    if (g_rg.empty()) return;
    for (const Case& c : kCases) {
        Run q = run_tool(qv_args(path, c));
        std::stringstream in(q.out);
        long long n = 0, sum = 0;
        in >> n >> sum;
        const auto [rn, rsum] = rg_positions(path, c);
        if (n != rn || sum != rsum) {
            g_all_equal = false;
            std::printf("HITS DIFFER: %s: qv %lld hits (positions sum %lld), rg %lld (%lld)\n",
                        c.name.c_str(), n, sum, static_cast<long long>(rn),
                        static_cast<long long>(rsum));
        }
    }
}

// A sparse file: len bytes of holes with texts written at given offsets.
void make_sparse(const std::string& path, int64_t len,
                 const std::vector<std::pair<int64_t, std::string>>& parts) {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ::ftruncate(fd, len) != 0) std::perror(path.c_str()), std::exit(1);
    for (const auto& [at, bytes] : parts) write_all(fd, bytes, at);
    ::fsync(fd);
    ::close(fd);
}

// Find backward over a sparse file: its time against forward's, both counts.
void sparse_backward(const std::string& path, const char* name, double fwd, int64_t fn,
                     int rounds) {
    const Case lit = kCases[0];
    std::vector<double> b;
    int64_t bn = -1;
    for (int round = 0; round < rounds; ++round) {
        Run a = run_tool({g_self, "--qv-back", path, "1", lit.qv_find});
        b.push_back(a.seconds);
        bn = first_number(a.out);
    }
    std::printf("%-44s %8.3f %8s %6s  %lld %lld (fwd %.3f s, back/fwd %.2f)%s\n", name, median(b),
                "-", "-", static_cast<long long>(bn), static_cast<long long>(fn), fwd,
                median(b) / fwd, bn != fn ? "  COUNT DIFFERS" : "");
    if (bn != fn) g_all_equal = false;
}

void sparse_cases(const std::filesystem::path& dir, int rounds, bool keep) {
    std::printf("\nsparse files (counts: qv rg or the number placed)\n");
    std::printf("%-44s %8s %8s %6s  %s\n", "file", "qv s", "rg s", "qv/rg", "counts");
    const Case lit = kCases[0];
    {
        const std::string path = (dir / "find_bench_sparse_8g.bin").string();
        const int64_t len = int64_t{8} << 30;
        make_sparse(path, len,
                    {{len / 4, "qvfind"}, {len / 2 + 4093, "qvfind"}, {len - 6, "qvfind"}});
        check_hits(path);
        std::vector<double> q, r;
        int64_t qn = -1, rn = -1;
        for (int round = 0; round < rounds; ++round) {
            Run a = run_qv(path, lit);
            q.push_back(a.seconds);
            qn = first_number(a.out);
            if (!g_rg.empty()) {
                Run b = run_tool(rg_args(path, lit, false));
                r.push_back(b.seconds);
                rn = first_number(b.out);
            }
        }
        sparse_backward(path, "8 GiB, 3 needles, rest holes: backward", median(q), qn, rounds);
        const bool has_rg = !r.empty();
        std::printf("%-44s %8.3f %8s %6s  %lld %s%s\n", "8 GiB, 3 needles, rest holes", median(q),
                    has_rg ? fmt("%.3f", median(r)).c_str() : "-",
                    has_rg ? fmt("%.3f", median(q) / median(r)).c_str() : "-",
                    static_cast<long long>(qn), has_rg ? std::to_string(rn).c_str() : "-",
                    has_rg && median(q) > 0.1 * median(r) ? "  (short of the aim)" : "");
        if (has_rg && qn != rn) g_all_equal = false;
        if (!keep) std::filesystem::remove(path);
    }
    {
        // 64 runs of 64 KiB of text spread over a terabyte; needles at the
        // runs' edges (first and last bytes of a run) as well as inside.
        const std::string path = (dir / "find_bench_sparse_1t.bin").string();
        const int64_t len = int64_t{1} << 40;
        WordText text;
        std::vector<std::pair<int64_t, std::string>> parts;
        int64_t placed = 0;
        for (int i = 0; i < 64; ++i) {
            std::string run = text.next(size_t{64} << 10);
            run.resize(size_t{64} << 10);
            for (char& ch : run)
                if (ch == 'q' || ch == 'Q') ch = 'x';  // only the needles placed below
            run.replace(0, 6, "qvfind");
            run.replace(run.size() - 6, 6, "qvfind");
            run.replace(run.size() / 2, 6, "qvfind");
            placed += 3;
            parts.push_back({len / 64 * i + 4096 * (i % 7), run});
        }
        make_sparse(path, len, parts);
        std::vector<double> q;
        int64_t qn = -1;
        for (int round = 0; round < rounds; ++round) {
            Run a = run_qv(path, lit);
            q.push_back(a.seconds);
            qn = first_number(a.out);
        }
        std::printf("%-44s %8.3f %8s %6s  %lld %lld%s%s\n", "1 TiB, 4 MiB of text in 64 runs",
                    median(q), "-", "-", static_cast<long long>(qn), static_cast<long long>(placed),
                    qn != placed ? "  COUNT DIFFERS" : "",
                    median(q) >= 1.0 ? "  (short of the aim)" : "");
        if (qn != placed) g_all_equal = false;
        sparse_backward(path, "1 TiB, 4 MiB of text in 64 runs: backward", median(q), qn, rounds);
        std::filesystem::remove(path);
    }
}

std::string find_program(const char* name) {
    if (!have_program(name)) return "";
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--qv") == 0)
        return qv_child(argv[2], argv[3][0] == '1', argv[4], argv[5][0] == '1');
    if (argc == 5 && std::strcmp(argv[1], "--qv-back") == 0)
        return qv_back_child(argv[2], argv[3][0] == '1', argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return floor_child(argv[2]);
    // Puts a file's cache in a state for runs by hand: large, small or cold.
    if (argc == 4 && std::strcmp(argv[1], "--cache") == 0) {
        const std::string state = argv[2];
        if (state == "large") cache_large(argv[3]);
        if (state == "small") cache_small(argv[3]);
        if (state == "cold") drop_cache(argv[3]);
        return 0;
    }
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    g_rg = find_program("rg");
    g_dd = find_program("dd");
    const char* dir_env = std::getenv("QV_BENCH_DIR");
    const std::filesystem::path dir = dir_env ? dir_env : std::filesystem::current_path();
    const bool keep = env_int("QV_BENCH_KEEP", 0) == 1;
    const int rounds = std::max(1, env_int("QV_BENCH_ROUNDS", 5));
    const std::vector<std::string> states = env_list("QV_BENCH_STATES", "large,small,cold");
    const std::vector<std::string> back_states =
        env_list("QV_BENCH_BACK_STATES", "large,small,cold");
    if (g_rg.empty())
        std::printf("rg (ripgrep) is not installed: no ripgrep figures (Debian package ripgrep)\n");
    std::printf("medians of %d rounds; aims: qv/rg <= 0.90, qv/floor <= 1.15\n", rounds);
    print_header();
    for (const std::string& item : env_list("QV_BENCH_SIZES", "256,1024,2048,4096,8192")) {
        const int64_t mib = std::atoll(item.c_str());
        if (mib <= 0) continue;
        const std::string path =
            (dir / ("find_bench_words_" + std::to_string(mib) + ".txt")).string();
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) != static_cast<uintmax_t>(mib) << 20)
            make_words(path, mib << 20);
        check_hits(path);
        for (const std::string& state : states)
            if (state == "large" || state == "small" || state == "cold")
                time_file(path, mib, state, rounds);
        if (env_int("QV_BENCH_BACKWARD", 1) != 0)
            for (const std::string& state : back_states)
                backward_vs_forward(path, mib, state, rounds);
        if (!keep) std::filesystem::remove(path);
    }
    if (env_int("QV_BENCH_SPARSE", 1) != 0) sparse_cases(dir, rounds, keep);
    std::printf("\nlongest time between two key checks of a qv scan: %.2f ms\n", g_longest_tick_ms);
    std::printf("peak RSS of a qv scan: %ld KiB (mapped file pages included)\n", g_qv_rss_kib);
    std::printf("%s\n", g_all_equal ? "every count and position equal to ripgrep's"
                                    : "SOME COUNTS OR POSITIONS DIFFER");
    return g_all_equal ? 0 : 1;
}
