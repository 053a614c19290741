// Speed of the work copy against cp(1), in the same run on the same files:
// a dense file (1 GiB by default) and a sparse one of the same length in a
// scratch directory under $TMPDIR (default /tmp), written and synced once.
// qv's make_work_copy (with a progress callback, as the open sequence
// gives one), its data copy alone (copy_file_data into a new file opened
// by name, as cp does) and `cp` (started with fixed arguments) run in turn,
// the rounds repeated; the best time of each, their ratios to cp (aim: at
// most 1.05) and the peak memory are printed. The destination is removed before each
// run, outside the timing, for both. Settings: QV_COPY_MIB (default 1024),
// QV_COPY_ROUNDS (default 5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "workfile/work_copy.h"

extern char** environ;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void make_sources(const std::string& dir, int64_t size) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    int dense = ::open((dir + "/dense").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t off = 0; off < size; off += static_cast<int64_t>(block.size()))
        if (::pwrite(dense, block.data(), block.size(), off) < 0) std::abort();
    ::fsync(dense);
    ::close(dense);
    int sparse = ::open((dir + "/sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::ftruncate(sparse, size) != 0) std::abort();
    for (int64_t off = 0; off < size; off += size / 8)
        if (::pwrite(sparse, block.data(), block.size(), off) < 0) std::abort();
    ::fsync(sparse);
    ::close(sparse);
}

double time_qv(const std::string& src, const std::string& work, int64_t* calls) {
    std::filesystem::remove(work);
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    {
        qv::FileHandle h = qv::make_work_copy(src, work, [&](int64_t, int64_t) { ++*calls; });
    }
    return seconds_since(t0);
}

double time_data(const std::string& src, const std::string& dst, int64_t size) {
    std::filesystem::remove(dst);
    ::sync();
    const auto t0 = std::chrono::steady_clock::now();
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(dst.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    qv::copy_file_data(in, out, size, [](int64_t, int64_t) {});
    ::close(in);
    ::close(out);
    return seconds_since(t0);
}

double time_cp(const std::string& src, const std::string& dst) {
    std::filesystem::remove(dst);
    ::sync();
    std::vector<char*> argv = {const_cast<char*>("cp"), const_cast<char*>(src.c_str()),
                               const_cast<char*>(dst.c_str()), nullptr};
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seconds_since(t0);
}

}  // namespace

int main() {
    const char* mib_env = std::getenv("QV_COPY_MIB");
    const int64_t mib = mib_env ? std::atoll(mib_env) : 1024;
    const char* rounds_env = std::getenv("QV_COPY_ROUNDS");
    const int rounds = std::max(1, rounds_env ? std::atoi(rounds_env) : 5);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/qv_copy_bench_XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;
    make_sources(dir, mib << 20);
    std::printf("%-8s %6s %12s %9s %9s %8s %8s  %s\n", "file", "MiB", "work copy s", "data s",
                "cp s", "copy/cp", "data/cp", "progress calls per work copy");
    for (const char* name : {"dense", "sparse"}) {
        const std::string src = dir + "/" + name;
        double best_qv = 1e30, best_data = 1e30, best_cp = 1e30;
        int64_t calls = 0;
        for (int r = 0; r < rounds; ++r) {
            calls = 0;
            best_qv = std::min(best_qv, time_qv(src, dir + "/qv1.tmp", &calls));
            best_data = std::min(best_data, time_data(src, dir + "/data.out", mib << 20));
            best_cp = std::min(best_cp, time_cp(src, dir + "/cp.out"));
        }
        std::printf("%-8s %6lld %12.3f %9.3f %9.3f %8.2f %8.2f  %lld\n", name,
                    static_cast<long long>(mib), best_qv, best_data, best_cp, best_qv / best_cp,
                    best_data / best_cp, static_cast<long long>(calls));
    }
    std::filesystem::remove_all(dir);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak RSS of the qv copies: %ld KiB\n", self.ru_maxrss);
    return 0;
}
