// Opening the file chooser on a directory of 100,000 files: read and match
// every name, sort, keep the first 499 and draw the framed list (the time
// until the chooser waits for its first key). The target is under half a
// second; memory grows with the names only. A listing of the same directory
// (the directory display) is measured beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "chooser/chooser.h"
#include "chooser/directory_display.h"
#include "chooser/file_list.h"
#include "core/editor_state.h"
#include "platform/scripted_console.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100000;
constexpr double kTargetSeconds = 0.5;

// A directory of kFiles empty files with names in no particular order,
// made once and removed at exit; the current directory while benchmarks run.
struct BigDirectory {
    fs::path path;
    fs::path old;
    BigDirectory() {
        old = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "qv-chooser-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
        std::mt19937 rng(1);
        for (int i = 0; i < kFiles; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "%08x_%06d.bin", static_cast<unsigned>(rng()), i);
            int fd = ::open((path / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
        fs::current_path(path);
    }
    ~BigDirectory() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

BigDirectory& big_directory() {
    static BigDirectory d;
    return d;
}

double max_rss_kib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss);
}

// Fill the list for a mask and show the chooser until its first key (ESC).
void BM_ChooserOn100kFiles(benchmark::State& state, const char* mask) {
    big_directory();
    qv::ScriptedConsole con;
    double worst = 0;
    size_t listed = 0;
    for (auto _ : state) {
        qv::EditorState st;
        st.console = &con;
        con.key(qv::plain_key(27));
        const auto t0 = std::chrono::steady_clock::now();
        double until_wait = 0;
        con.on_wait = [&] {
            until_wait =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        const qv::FileList list = qv::fill_file_list(mask);
        qv::file_chooser(st, list.names);
        listed = list.names.size();
        worst = std::max(worst, until_wait);
        if (list.matched != static_cast<size_t>(kFiles) || listed != qv::kMaxListed) {
            state.SkipWithError("the chooser did not list the first 499 of 100,000 files");
            break;
        }
    }
    state.counters["worst_s"] = worst;
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["max_rss_KiB"] = max_rss_kib();
    if (worst > kTargetSeconds) state.SkipWithError("the chooser took half a second or more");
}

// The directory display's listing of all 100,000 entries.
void BM_ListingOf100kFiles(benchmark::State& state) {
    big_directory();
    qv::ScriptedConsole con;
    for (auto _ : state) {
        qv::EditorState st;
        st.console = &con;
        qv::write_listing(st, "*.*");
        benchmark::DoNotOptimize(con.screen().row_text(24));
    }
    state.counters["max_rss_KiB"] = max_rss_kib();
}

}  // namespace

BENCHMARK_CAPTURE(BM_ChooserOn100kFiles, all, "*.*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChooserOn100kFiles, mask, "*.BIN")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingOf100kFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
