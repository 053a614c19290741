// Opening a 5 GiB file and jumping to its end: open the work file, start the
// view, Ctrl+PgDn, and check that the status line shows the last byte's true
// position. Reports the time per operation and the process's peak memory
// (max RSS), which must stay small because nothing reads the file whole.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/editor_state.h"
#include "display/filters.h"
#include "display/record_view.h"
#include "editing/cursor.h"
#include "platform/files.h"
#include "platform/scripted_console.h"
#include "sparse_file.h"

namespace {

constexpr int64_t kLen = 5LL << 30;  // 5 GiB
constexpr double kMaxRssLimitKiB = 10 * 1024;

using qv::bench::max_rss_kib;

// One open + reset_view + Ctrl+PgDn per iteration, in file mode B or A.
void open_and_jump_to_end(benchmark::State& state, bool ascii) {
    qv::bench::SparseFile file("qv-open-bench", kLen);
    qv::ScriptedConsole con;
    const std::string want = "Pos=%5,368,709,120";
    for (auto _ : state) {
        qv::EditorState st;
        st.console = &con;
        st.failure_policy = qv::FailurePolicy::main_loop;
        qv::build_filter_tables(st);
        st.work_file->open(file.name, qv::FileHandle::Mode::read);
        st.file_len = st.work_file->length();
        st.rec_len = 16;
        st.ascii_mode = ascii;
        qv::reset_view(st);
        qv::draw_view(st);
        st.key_len = 2;
        st.key_code = qv::scan::CtrlPgDn;
        qv::cursor_step(st);
        if (st.cur_pos != kLen || con.screen().row_text(2).find(want) == std::string::npos) {
            state.SkipWithError("the status line does not show the last byte's position");
            break;
        }
    }
    const double rss = max_rss_kib();
    state.counters["max_rss_KiB"] = rss;
    state.counters["file_GiB"] = static_cast<double>(kLen) / (1LL << 30);
    if (rss > kMaxRssLimitKiB) state.SkipWithError("max RSS above 10 MiB");
}

void BM_Open5GiBRecords(benchmark::State& state) {
    open_and_jump_to_end(state, false);
}
void BM_Open5GiBText(benchmark::State& state) {
    open_and_jump_to_end(state, true);
}

}  // namespace

BENCHMARK(BM_Open5GiBRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open5GiBText)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
