// Find and count speed against grep, in the same run on the same cached
// file: a 1 GiB text of random words with the needle "qvfind" now and then
// (some of them in mixed case). Times `grep -c -F -a` (and with -i) and the
// qv count scan (every hit, each scan restarting 3 bytes after a hit), then
// prints qv's speed as a ratio of grep's (above 1: qv is faster) and the
// peak memory. QV_BENCH_FILE names the file (default: the build directory's
// find_bench.txt, made once); QV_BENCH_MIB its size in MiB (default 1024).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "search/find_scan.h"

extern char** environ;

namespace {

std::string g_path;
int64_t g_size = 0;
std::map<std::string, double> g_best;    // best seconds per case
std::map<std::string, int64_t> g_count;  // hits (qv) or matching lines (grep)

// Writes the text file: words of a fixed vocabulary, lines of about 70
// characters, the needle about every 64 KiB.
void make_file(const std::string& path, int64_t size) {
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
    const char* needles[] = {"qvfind", "qvfind", "qvfind", "QvFind"};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::perror(path.c_str()), std::exit(1);
    std::string buf;
    int64_t written = 0, line = 0;
    while (written < size) {
        buf.clear();
        while (buf.size() < (1 << 20)) {
            const std::string& w =
                rng() % 11000 == 0 ? std::string(needles[rng() % 4]) : words[rng() % words.size()];
            buf += w;
            line += static_cast<int64_t>(w.size()) + 1;
            if (line > 70)
                buf += '\n', line = 0;
            else
                buf += ' ';
        }
        size_t n = static_cast<size_t>(std::min<int64_t>(buf.size(), size - written));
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

// Runs grep with a fixed argument vector and returns the count it prints.
int64_t run_grep(bool ignore_case, const std::string& needle) {
    std::vector<std::string> args = {"grep", "-c", "-F", "-a"};
    if (ignore_case) args.push_back("-i");
    args.push_back(needle);
    args.push_back(g_path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The C locale gives grep its fastest byte-wise matching.
    std::vector<std::string> env_store = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp = {env_store[0].data(), env_store[1].data(), nullptr};
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    if (posix_spawnp(&pid, "grep", &fa, nullptr, argv.data(), envp.data()) != 0) std::abort();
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

// Counts hits from position 1 as the count command does.
int64_t run_qv(bool case_flag, const std::string& find) {
    qv::FileHandle f;
    f.open(g_path, qv::FileHandle::Mode::read);
    qv::FindRules rules{false, 16, '#', '#'};
    qv::FindScanner sc =
        qv::file_scanner(f, g_size, qv::parse_find_string(case_flag, find, '#', '#'), rules);
    qv::ScanTick tick = [](int64_t) { return true; };
    int64_t hits = 0;
    for (int64_t pos = 1;;) {
        qv::ScanOutcome o = sc.scan(pos, tick);
        if (o.kind != qv::ScanOutcome::Kind::hit) return hits;
        ++hits;
        pos = o.hit + 3;
    }
}

template <class F>
void timed(benchmark::State& state, const std::string& name, F run) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int64_t n = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        g_count[name] = n;
        auto it = g_best.find(name);
        if (it == g_best.end() || s < it->second) g_best[name] = s;
    }
    state.SetBytesProcessed(state.iterations() * g_size);
    state.counters["count"] = static_cast<double>(g_count[name]);
}

void ratio(const char* what, const std::string& qv_case, const std::string& grep_case,
           double want) {
    if (!g_best.count(qv_case) || !g_best.count(grep_case)) {
        std::printf("%-44s not run\n", what);
        return;
    }
    double r = g_best[grep_case] / g_best[qv_case];
    std::printf("%-44s %6.2f  (qv %.3f s, grep %.3f s; need >= %.2f) %s\n", what, r,
                g_best[qv_case], g_best[grep_case], want, r >= want ? "ok" : "SLOWER");
}

}  // namespace

int main(int argc, char** argv) {
    const char* mib = std::getenv("QV_BENCH_MIB");
    g_size = (mib ? std::atoll(mib) : 1024) << 20;
    const char* file = std::getenv("QV_BENCH_FILE");
    g_path = file ? file : (std::filesystem::current_path() / "find_bench.txt").string();
    std::error_code ec;
    if (std::filesystem::file_size(g_path, ec) != static_cast<uintmax_t>(g_size))
        make_file(g_path, g_size);
    warm_cache(g_path);

    struct Case {
        std::string name;
        std::function<int64_t()> run;
    };
    const std::vector<Case> cases = {
        {"grep -c -F -a qvfind", [] { return run_grep(false, "qvfind"); }},
        {"qv count qvfind, case on", [] { return run_qv(true, "qvfind"); }},
        {"grep -c -F -a -i qvfind", [] { return run_grep(true, "qvfind"); }},
        {"qv count qvfind, case off", [] { return run_qv(false, "qvfind"); }},
        {"qv count qv#2#nd, case on", [] { return run_qv(true, "qv#2#nd"); }},
        {"qv count qv#2#nd, case off", [] { return run_qv(false, "qv#2#nd"); }},
        {"qv count qvf##nd, case on", [] { return run_qv(true, "qvf##nd"); }},
        // Both parts common: many windows go to the window matcher.
        {"qv count et#2#on, case on", [] { return run_qv(true, "et#2#on"); }},
    };
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name.c_str(),
                                     [c](benchmark::State& s) { timed(s, c.name, c.run); })
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nfile %s, %lld MiB; speed ratio qv / grep (grep in the C locale):\n",
                g_path.c_str(), static_cast<long long>(g_size >> 20));
    ratio("literal, case on  vs grep -c -F -a", "qv count qvfind, case on", "grep -c -F -a qvfind",
          1.0);
    ratio("literal, case off vs grep -c -F -a -i", "qv count qvfind, case off",
          "grep -c -F -a -i qvfind", 1.0);
    ratio("wildcard qv#2#nd, case on  vs grep -F", "qv count qv#2#nd, case on",
          "grep -c -F -a qvfind", 1.0 / 3);
    ratio("wildcard qv#2#nd, case off vs grep -F", "qv count qv#2#nd, case off",
          "grep -c -F -a qvfind", 1.0 / 3);
    ratio("wildcard qvf##nd, case on  vs grep -F", "qv count qvf##nd, case on",
          "grep -c -F -a qvfind", 1.0 / 3);
    ratio("wildcard et#2#on (common parts) vs grep -F", "qv count et#2#on, case on",
          "grep -c -F -a qvfind", 1.0 / 3);
    for (auto& [name, n] : g_count) std::printf("  %-30s count %lld\n", name.c_str(), (long long)n);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("max RSS of this process (qv scans, %lld MiB file): %ld KiB\n",
                static_cast<long long>(g_size >> 20), self.ru_maxrss);
    return 0;
}
