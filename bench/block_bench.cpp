// Speed of Alt+W against dd on the same cached file in the same run: a
// 1 GiB block written to a new file without a mask and through
// two copy masks ("10", every other byte; the first 10 bytes of every 79),
// next to `dd bs=4M` (and `dd bs=4M conv=fsync`, since the block write
// syncs its new file before it renames it into place). The whole command
// runs as the user starts it: prompt, pieces of 20000 bytes with
// the progress line after each, the rename at the end. Prints each time as
// a ratio of dd's (targets: 1.2 without a mask, 2 with one) and the peak
// memory. QV_BENCH_DIR names the directory (default $TMPDIR or /tmp; a
// tmpfs such as /dev/shm measures the copy without the disk), QV_BENCH_MIB
// the size in MiB (default 1024).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "editing/blocks.h"
#include "platform/files.h"
#include "platform/scripted_console.h"

extern char** environ;

namespace {

std::string g_dir, g_src, g_dst;
int64_t g_size = 0;
std::map<std::string, double> g_best;  // best seconds per case

void make_source() {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    int fd = ::open(g_src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::perror(g_src.c_str()), std::exit(1);
    for (int64_t off = 0; off < g_size; off += static_cast<int64_t>(block.size())) {
        block[0] = static_cast<char>(off >> 20);
        if (::pwrite(fd, block.data(), block.size(), off) < 0) std::perror("write"), std::exit(1);
    }
    ::close(fd);
}

// Reads the file once so that every case finds it in the page cache.
void warm_cache() {
    std::vector<char> buf(1 << 22);
    int fd = ::open(g_src.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

int64_t run_dd(bool fsync) {
    std::string in = "if=" + g_src, out = "of=" + g_dst;
    std::vector<char*> argv = {const_cast<char*>("dd"), in.data(), out.data(),
                               const_cast<char*>("bs=4M"), const_cast<char*>("status=none")};
    if (fsync) argv.push_back(const_cast<char*>("conv=fsync"));
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, "dd", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return g_size;
}

// Alt+W to a new file.
int64_t run_qv(const std::string& mask) {
    qv::ScriptedConsole con;
    qv::EditorState st;
    st.console = &con;
    st.work_file->open(g_src, qv::FileHandle::Mode::read);
    st.work_path = g_src;
    st.block_beg = 1;
    st.block_end = g_size;
    st.copy_mask = mask;
    con.text(g_dst + "\r");
    qv::write_block(st);
    return static_cast<int64_t>(std::filesystem::file_size(g_dst));
}

void timed(benchmark::State& state, const std::string& name, const std::function<int64_t()>& run) {
    int64_t out = 0;
    for (auto _ : state) {
        // Every run writes a new file: freeing the last run's file would
        // otherwise count for some runs and not for others.
        ::unlink(g_dst.c_str());
        auto t0 = std::chrono::steady_clock::now();
        out = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        auto it = g_best.find(name);
        if (it == g_best.end() || s < it->second) g_best[name] = s;
    }
    state.SetBytesProcessed(state.iterations() * g_size);
    state.counters["written"] = static_cast<double>(out);
}

void ratio(const char* what, const std::string& qv_case, const std::string& peer, double target) {
    if (!g_best.count(qv_case) || !g_best.count(peer)) {
        std::printf("%-40s not run\n", what);
        return;
    }
    double r = g_best[qv_case] / g_best[peer];
    std::printf("%-40s %5.2f x  (qv %.3f s, %s %.3f s; target <= %.1f) %s\n", what, r,
                g_best[qv_case], peer.c_str(), g_best[peer], target, r <= target ? "ok" : "SLOWER");
}

}  // namespace

int main(int argc, char** argv) {
    const char* mib = std::getenv("QV_BENCH_MIB");
    g_size = (mib ? std::atoll(mib) : 1024) << 20;
    const char* dir = std::getenv("QV_BENCH_DIR");
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir ? dir : tmp ? tmp : "/tmp") + "/qv_block_bench_XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::perror(tmpl.c_str()), std::exit(1);
    g_dir = tmpl;
    g_src = g_dir + "/source.bin";
    g_dst = g_dir + "/block.out";
    make_source();
    warm_cache();

    const std::string dbase_mask = "1111111111" + std::string(69, '0');
    const std::vector<std::pair<std::string, std::function<int64_t()>>> cases = {
        {"dd bs=4M", [] { return run_dd(false); }},
        {"dd bs=4M conv=fsync", [] { return run_dd(true); }},
        {"qv block, no mask", [] { return run_qv(""); }},
        {"qv block, mask 10", [] { return run_qv("10"); }},
        {"qv block, mask 10 of 79", [dbase_mask] { return run_qv(dbase_mask); }},
    };
    // Not a structured binding: lambdas capture those only from clang 16 on.
    for (const auto& c : cases) {
        const std::string& name = c.first;
        const std::function<int64_t()>& run = c.second;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, run](benchmark::State& s) { timed(s, name, run); })
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%lld MiB block in %s; time ratio qv / dd (best of 3 each):\n",
                static_cast<long long>(g_size >> 20), g_dir.c_str());
    ratio("no mask      vs dd bs=4M", "qv block, no mask", "dd bs=4M", 1.2);
    ratio("mask 10      vs dd bs=4M", "qv block, mask 10", "dd bs=4M", 2.0);
    ratio("mask 10/79   vs dd bs=4M", "qv block, mask 10 of 79", "dd bs=4M", 2.0);
    ratio("no mask      vs dd conv=fsync", "qv block, no mask", "dd bs=4M conv=fsync", 1.2);
    ratio("mask 10      vs dd conv=fsync", "qv block, mask 10", "dd bs=4M conv=fsync", 2.0);
    ratio("mask 10/79   vs dd conv=fsync", "qv block, mask 10 of 79", "dd bs=4M conv=fsync", 2.0);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("max RSS of this process (qv block writes of %lld MiB): %ld KiB\n",
                static_cast<long long>(g_size >> 20), self.ru_maxrss);
    std::filesystem::remove_all(g_dir);
    return 0;
}
