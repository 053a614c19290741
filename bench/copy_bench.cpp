// Speed of the work copy against cp(1) on the same files in the same run:
// a dense file and a sparse one of 256 MiB in a scratch directory under
// $TMPDIR (default /tmp). The counters give bytes per second; the cp runs
// are the peers to compare with (cp is started with fixed arguments).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/work_copy.h"

extern char** environ;

namespace {

constexpr int64_t kSize = int64_t{256} << 20;

// The scratch directory with the two source files, made once.
const std::string& scratch() {
    static std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp ? tmp : "/tmp") + "/qv_copy_bench_XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        int dense = ::open((tmpl + "/dense").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int64_t off = 0; off < kSize; off += block.size()) {
            if (::pwrite(dense, block.data(), block.size(), off) < 0) std::abort();
        }
        ::close(dense);
        int sparse = ::open((tmpl + "/sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::ftruncate(sparse, kSize) != 0) std::abort();
        for (int64_t off = 0; off < kSize; off += kSize / 8) {
            if (::pwrite(sparse, block.data(), block.size(), off) < 0) std::abort();
        }
        ::close(sparse);
        std::atexit([] { std::filesystem::remove_all(scratch()); });
        return tmpl;
    }();
    return dir;
}

void work_copy(benchmark::State& state, const char* name) {
    std::string src = scratch() + "/" + name, work = scratch() + "/qv1.tmp";
    for (auto _ : state) {
        qv::FileHandle h = qv::make_work_copy(src, work);
        benchmark::DoNotOptimize(h.fd());
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void cp_copy(benchmark::State& state, const char* name) {
    std::string src = scratch() + "/" + name, dst = scratch() + "/cp.out";
    for (auto _ : state) {
        std::vector<char*> argv = {const_cast<char*>("cp"), src.data(), dst.data(), nullptr};
        pid_t pid;
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start cp");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK_CAPTURE(work_copy, dense, "dense")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(cp_copy, dense, "dense")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(work_copy, sparse, "sparse")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(cp_copy, sparse, "sparse")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
