// Find and count speed against ripgrep and grep, in the same run on the
// same cached files: texts of random words (1 GiB and 2 GiB by default) and
// 1 GiB of random bytes, each with needles now and then. For every case the
// three tools run in turn, the rounds repeated, and the best time of each
// is kept; then the ratio of qv's time to ripgrep's (at most 1.00 is the
// aim for literals, 1.50 for wildcards against the equivalent regular
// expression) and to grep's are printed with the counts each found, and the
// peak memory. qv counts as the count command does (every hit, each scan
// restarting 3 bytes after a hit); "find" scans from the start to the first
// hit, placed near the end of the file. ripgrep runs as `rg -c -o -a`, which
// counts matches; when `rg` is not installed the benchmark says so and
// prints the grep ratios only.
//
// Settings (environment): QV_BENCH_DIR, where the files are made once
// (default: the current directory); QV_BENCH_SIZES, the word files' sizes
// in MiB (default "1024,2048"); QV_BENCH_RANDOM_MIB (default 1024, 0: none);
// QV_BENCH_ROUNDS (default 3).
//
// Then find backward against find forward on the same files: each case
// counted over the whole file in both directions (backward: from the last
// byte, each scan ending before the hit), the best of the rounds, and the
// ratio of the backward time to the forward one (the aim: at most 1.10,
// the same speed per byte).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "search/find_backward.h"
#include "search/find_scan.h"

extern char** environ;

namespace {

const char* const kNeedles[] = {"qvfind", "qvfind", "qvfind", "QvFind"};
// A needle of bytes no text holds, found with byte codes.
const std::string kCodeNeedle = "\x9c\xf0\x01\xc8";
const std::string kLastNeedle = "qvlast";

// Writes a text of words of a fixed vocabulary, lines of about 70
// characters, a needle about every 64 KiB, and "qvlast" near the end.
void make_words(const std::string& path, int64_t size) {
    std::mt19937_64 rng(42);
    std::vector<std::string> words;
    const std::string letters = "etaoinshrdlcumwfgypbvkjxz";
    for (int i = 0; i < 5000; ++i) {
        std::string w;
        size_t n = 2 + rng() % 8;
        for (size_t j = 0; j < n; ++j) w += letters[std::min<size_t>(rng() % 26, rng() % 26)];
        if (rng() % 10 == 0) w[0] = static_cast<char>(w[0] - 32);
        words.push_back(w);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::perror(path.c_str()), std::exit(1);
    std::string buf;
    int64_t written = 0, line = 0;
    while (written < size) {
        buf.clear();
        while (buf.size() < (1 << 20)) {
            const std::string& w =
                rng() % 11000 == 0 ? std::string(kNeedles[rng() % 4]) : words[rng() % words.size()];
            buf += w;
            line += static_cast<int64_t>(w.size()) + 1;
            if (line > 70)
                buf += '\n', line = 0;
            else
                buf += ' ';
        }
        size_t n = static_cast<size_t>(std::min<int64_t>(buf.size(), size - written));
        if (written + static_cast<int64_t>(n) == size && n > 100)
            buf.replace(n - 100, kLastNeedle.size(), kLastNeedle);
        std::fwrite(buf.data(), 1, n, f);
        written += static_cast<int64_t>(n);
    }
    std::fclose(f);
}

// Writes random bytes with the word needles and the code needle about
// every 64 KiB each, and "qvlast" near the end.
void make_random(const std::string& path, int64_t size) {
    std::mt19937_64 rng(7);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::perror(path.c_str()), std::exit(1);
    std::string buf(1 << 20, '\0');
    for (int64_t written = 0; written < size;) {
        for (size_t i = 0; i < buf.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(&buf[i], &v, 8);
        }
        for (size_t at = rng() % 65536; at + 16 < buf.size(); at += 32768 + rng() % 65536)
            buf.replace(at, 6, rng() % 2 ? std::string(kNeedles[rng() % 4]) : kCodeNeedle + "zz");
        size_t n = static_cast<size_t>(std::min<int64_t>(buf.size(), size - written));
        if (written + static_cast<int64_t>(n) == size && n > 100)
            buf.replace(n - 100, kLastNeedle.size(), kLastNeedle);
        std::fwrite(buf.data(), 1, n, f);
        written += static_cast<int64_t>(n);
    }
    std::fclose(f);
}

// Reads the file once so that every timed run works from the page cache.
void warm_cache(const std::string& path) {
    qv::FileHandle f;
    f.open(path, qv::FileHandle::Mode::read);
    std::vector<char> buf(size_t{8} << 20);
    for (int64_t off = 0; f.read_into(off, buf.data(), buf.size()) > 0;)
        off += static_cast<int64_t>(buf.size());
}

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a program with a fixed argument vector (no shell) and returns the
// number it prints.
int64_t run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The C locale gives grep its fastest byte-wise matching.
    std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    std::vector<std::string> env_store = {"LC_ALL=C", path};
    std::vector<char*> envp = {env_store[0].data(), env_store[1].data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    char c[256];
    for (ssize_t n; (n = read(fds[0], c, sizeof c)) > 0;) out.append(c, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::atoll(out.c_str());
}

// The longest time between two key checks (ticks) of any qv scan: how
// long a key pressed during a scan may wait before it stops it.
double g_longest_tick_gap = 0;

// Counts hits from position 1 as the count command does, or (find) stops at the first.
int64_t run_qv(const std::string& path, bool case_flag, const std::string& find, bool first_only) {
    qv::FileHandle f;
    f.open(path, qv::FileHandle::Mode::read);
    const int64_t size = f.length();
    qv::FindRules rules{false, 16, '#', '#'};
    qv::FindScanner sc =
        qv::file_scanner(f, size, qv::parse_find_string(case_flag, find, '#', '#'), rules);
    auto last = std::chrono::steady_clock::now();
    qv::ScanTick tick = [&](int64_t) {
        const auto now = std::chrono::steady_clock::now();
        g_longest_tick_gap =
            std::max(g_longest_tick_gap, std::chrono::duration<double>(now - last).count());
        last = now;
        return true;
    };
    int64_t hits = 0;
    for (int64_t pos = 1;;) {
        qv::ScanOutcome o = sc.scan(pos, tick);
        last = std::chrono::steady_clock::now();  // the count command checks between hits too
        if (o.kind != qv::ScanOutcome::Kind::hit) return hits;
        ++hits;
        if (first_only) return hits;
        pos = o.hit + 3;
    }
}

// Counts hits toward the start from the last byte, each scan ending
// before the last hit: the whole file read backward.
int64_t run_qv_backward(const std::string& path, bool case_flag, const std::string& find) {
    qv::FileHandle f;
    f.open(path, qv::FileHandle::Mode::read);
    const int64_t size = f.length();
    qv::FindRules rules{false, 16, '#', '#'};
    qv::BackwardScanner sc =
        qv::file_backward_scanner(f, size, qv::parse_find_string(case_flag, find, '#', '#'), rules);
    qv::ScanTick tick = [](int64_t) { return true; };
    int64_t hits = 0;
    for (int64_t end = size;;) {
        qv::ScanOutcome o = sc.scan(end, tick);
        if (o.kind != qv::ScanOutcome::Kind::hit) return hits;
        ++hits;
        end = o.hit - 1;
    }
}

struct Case {
    std::string name;
    std::string qv_find;  // as typed at the find prompt
    bool case_flag;
    bool first_only;
    std::string regex;      // for rg, the equivalent of qv's find string
    std::string grep_text;  // for grep: a fixed string, or for a wildcard a basic regex
    bool wildcard;
};

struct Timing {
    double best = 1e30;
    int64_t count = -1;
};

template <class F>
void timed(Timing& t, F run) {
    auto t0 = std::chrono::steady_clock::now();
    t.count = run();
    t.best = std::min(t.best,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

int main() {
    const char* dir_env = std::getenv("QV_BENCH_DIR");
    const std::filesystem::path dir = dir_env ? dir_env : std::filesystem::current_path();
    std::vector<int64_t> sizes;
    {
        const char* s = std::getenv("QV_BENCH_SIZES");
        std::stringstream in(s ? s : "1024,2048");
        for (std::string item; std::getline(in, item, ',');)
            if (std::atoll(item.c_str()) > 0) sizes.push_back(std::atoll(item.c_str()));
    }
    const int random_mib = env_int("QV_BENCH_RANDOM_MIB", 1024);
    const int rounds = std::max(1, env_int("QV_BENCH_ROUNDS", 3));
    const bool have_rg = have_program("rg");
    const bool have_grep = have_program("grep");
    if (!have_rg)
        std::printf("rg (ripgrep) is not installed: no ripgrep ratios (Debian package ripgrep)\n");

    struct File {
        std::string path, kind;
        int64_t mib;
    };
    std::vector<File> files;
    for (int64_t mib : sizes)
        files.push_back(
            {(dir / ("find_bench_words_" + std::to_string(mib) + ".txt")).string(), "words", mib});
    if (random_mib > 0)
        files.push_back(
            {(dir / ("find_bench_random_" + std::to_string(random_mib) + ".bin")).string(),
             "random bytes", random_mib});

    const std::vector<Case> cases = {
        {"literal, case on", "qvfind", true, false, "qvfind", "qvfind", false},
        {"literal, case off", "qvfind", false, false, "(?i)qvfind", "qvfind", false},
        {"find (first hit near the end)", "qvlast", true, true, "qvlast", "qvlast", false},
        {"wildcard rare+common, case on", "qv#2#nd", true, false, "qv..nd", "qv..nd", true},
        {"wildcard rare+common, case off", "qv#2#nd", false, false, "(?i)qv..nd", "qv..nd", true},
        {"byte codes", "{156}{240}{1}{200}", true, false, "\\x9c\\xf0\\x01\\xc8", kCodeNeedle,
         false},
    };

    std::printf("%-14s %5s  %-32s %8s %8s %8s  %7s %7s  %s\n", "file", "MiB", "case", "qv s",
                "rg s", "grep s", "qv/rg", "qv/grep", "counts qv rg grep");
    for (const File& file : files) {
        std::error_code ec;
        const uintmax_t want = static_cast<uintmax_t>(file.mib) << 20;
        if (std::filesystem::file_size(file.path, ec) != want) {
            if (file.kind == "words")
                make_words(file.path, file.mib << 20);
            else
                make_random(file.path, file.mib << 20);
        }
        warm_cache(file.path);
        for (const Case& c : cases) {
            Timing q, r, g;
            // ripgrep matches bytes (not UTF-8 characters) with (?-u).
            const std::string rx = "(?-u)" + c.regex;
            for (int round = 0; round < rounds; ++round) {
                if (have_rg)
                    timed(r, [&] { return run_tool({"rg", "-c", "-o", "-a", rx, file.path}); });
                if (have_grep && !c.grep_text.empty()) {
                    std::vector<std::string> args = {"grep", "-c", c.wildcard ? "-G" : "-F", "-a"};
                    if (!c.case_flag) args.push_back("-i");
                    args.push_back(c.grep_text);
                    args.push_back(file.path);
                    timed(g, [&] { return run_tool(args); });
                }
                timed(q, [&] { return run_qv(file.path, c.case_flag, c.qv_find, c.first_only); });
            }
            auto secs = [](const Timing& t) {
                char b[32];
                if (t.count < 0) return std::string("-");
                std::snprintf(b, sizeof b, "%.3f", t.best);
                return std::string(b);
            };
            auto ratio = [&](const Timing& t) {
                char b[32];
                if (t.count < 0) return std::string("-");
                std::snprintf(b, sizeof b, "%.2f", q.best / t.best);
                return std::string(b);
            };
            const double aim = c.wildcard ? 1.5 : 1.0;
            const bool met = r.count < 0 || q.best / r.best <= aim;
            std::printf("%-14s %5lld  %-32s %8s %8s %8s  %7s %7s  %lld %lld %lld%s\n",
                        file.kind.c_str(), static_cast<long long>(file.mib), c.name.c_str(),
                        secs(q).c_str(), secs(r).c_str(), secs(g).c_str(), ratio(r).c_str(),
                        ratio(g).c_str(), static_cast<long long>(q.count),
                        static_cast<long long>(r.count), static_cast<long long>(g.count),
                        met ? "" : "  (slower than the aim)");
            std::fflush(stdout);
        }
    }
    std::printf("(grep -c counts matching lines; rg -c -o and qv count matches)\n\n");

    std::printf("find backward against forward (whole file counted both ways)\n");
    std::printf("%-14s %5s  %-32s %8s %8s  %7s  %s\n", "file", "MiB", "case", "fwd s", "back s",
                "back/fwd", "counts fwd back");
    for (const File& file : files) {
        warm_cache(file.path);
        for (const Case& c : cases) {
            Timing fwd, back;
            for (int round = 0; round < rounds; ++round) {
                timed(fwd, [&] { return run_qv(file.path, c.case_flag, c.qv_find, false); });
                timed(back, [&] { return run_qv_backward(file.path, c.case_flag, c.qv_find); });
            }
            const double ratio = back.best / fwd.best;
            std::printf("%-14s %5lld  %-32s %8.3f %8.3f  %7.2f  %lld %lld%s\n", file.kind.c_str(),
                        static_cast<long long>(file.mib), c.name.c_str(), fwd.best, back.best,
                        ratio, static_cast<long long>(fwd.count),
                        static_cast<long long>(back.count),
                        ratio <= 1.10 ? "" : "  (slower than the aim)");
            std::fflush(stdout);
        }
    }
    std::printf("longest time between two key checks of a qv scan: %.2f ms\n",
                g_longest_tick_gap * 1000);
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak RSS: qv scans %ld KiB (mapped file pages included); largest child %ld KiB\n",
                self.ru_maxrss, children.ru_maxrss);
    return 0;
}
