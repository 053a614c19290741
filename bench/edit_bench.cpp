// The cost of one typed key in overtype mode: the whole program on the
// scripted console opens a file for writing, and each typed key goes through
// the main loop, the edit step (record, journal slot, byte) and the cursor
// step with its redraw. Each iteration times a session with kKeys more keys
// than a base session and reports the difference per key, so the open, the
// copy and the first edit's one-time work do not count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "platform/scripted_console.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 8192;

// A private directory under the temporary directory, the current directory
// while it lives.
struct BenchDir {
    fs::path old = fs::current_path();
    fs::path path;
    BenchDir() {
        std::string tmpl = (fs::temp_directory_path() / "qv-edit-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
        fs::current_path(path);
    }
    ~BenchDir() {
        fs::current_path(old);
        fs::remove_all(path);
    }
};

// Seconds one session takes: write open of f.bin, Ins, then `typed` keys
// with no pause between them; the script running out ends it as a kill does.
double session_seconds(int typed) {
    for (const char* n : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"}) fs::remove(n);
    qv::ScriptedConsole con;
    con.key(qv::plain_key('w')).key(qv::ext_key(qv::scan::Ins), 1100);
    con.key(qv::plain_key('a'), 1100);  // the first edit makes the journal
    for (int i = 0; i < typed; ++i) con.key(qv::plain_key('a' + i % 26));
    auto t0 = std::chrono::steady_clock::now();
    qv::Program program(con, "f.bin");
    try {
        program.run();
    } catch (const qv::ScriptExhausted&) {
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_TypedKey(benchmark::State& state) {
    BenchDir dir;
    std::ofstream("f.bin", std::ios::binary) << std::string(1 << 20, '.');
    for (auto _ : state) {
        const double base = session_seconds(0);
        const double full = session_seconds(kKeys);
        state.SetIterationTime((full - base) / kKeys);
    }
    state.SetLabel("per typed key");
}
BENCHMARK(BM_TypedKey)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
