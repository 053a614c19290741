// The percentage jump on a 5 GiB sparse file: Alt+5 and Alt+0 in file mode
// B (16-byte records) and file mode A, each followed by the redraw. Reports
// the time per jump, the read calls and bytes each jump makes (from
// /proc/self/io: one buffer load is one read of 39 records in mode B, the
// line-start scan and one chunk read in mode A) and the process's peak
// memory, which stays small because nothing reads the file whole.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/editor_state.h"
#include "display/filters.h"
#include "display/record_view.h"
#include "display/view_settings.h"
#include "platform/files.h"
#include "platform/scripted_console.h"
#include "sparse_file.h"

namespace {

constexpr int64_t kLen = 5LL << 30;  // 5 GiB
constexpr double kMaxRssLimitKiB = 10 * 1024;

using qv::bench::max_rss_kib;

// The read calls and bytes read so far by this process.
struct IoCount {
    double calls = 0, bytes = 0;
};
IoCount io_now() {
    std::ifstream f("/proc/self/io");
    IoCount c;
    std::string key;
    double v = 0;
    while (f >> key >> v) {
        if (key == "syscr:") c.calls = v;
        if (key == "rchar:") c.bytes = v;
    }
    return c;
}

// One jump (key Alt+n, n = 1..10) and the redraw per iteration.
void jump(benchmark::State& state, int n, bool ascii) {
    qv::bench::SparseFile file("qv-jump-bench", kLen);
    qv::ScriptedConsole con;
    qv::EditorState st;
    st.console = &con;
    st.failure_policy = qv::FailurePolicy::main_loop;
    qv::build_filter_tables(st);
    st.work_file->open(file.name, qv::FileHandle::Mode::read);
    st.file_len = st.work_file->length();
    st.rec_len = 16;
    st.ascii_mode = ascii;
    qv::reset_view(st);
    st.cur_row = 10;
    const int64_t want_start = n == 10 ? kLen - 38 * 16 : kLen / 10 * n;
    int64_t jumps = 0;
    const IoCount before = io_now();
    for (auto _ : state) {
        st.key_len = 2;
        st.key_code = qv::scan::Alt1 + n - 1;
        qv::percentage_jump(st);
        qv::draw_view(st);
        ++jumps;
        const bool right = ascii ? st.record_buffer[1].pos >= kLen / 10 * n - 8000
                                 : st.saved_buf_pos == want_start && st.cur_row == 10;
        if (!right) {
            state.SkipWithError("the jump did not load the expected place");
            break;
        }
    }
    const IoCount after = io_now();
    state.counters["reads_per_jump"] = (after.calls - before.calls) / static_cast<double>(jumps);
    state.counters["bytes_per_jump"] = (after.bytes - before.bytes) / static_cast<double>(jumps);
    const double rss = max_rss_kib();
    state.counters["max_rss_KiB"] = rss;
    if (rss > kMaxRssLimitKiB) state.SkipWithError("max RSS above 10 MiB");
}

void BM_Alt5Records(benchmark::State& s) {
    jump(s, 5, false);
}
void BM_Alt0Records(benchmark::State& s) {
    jump(s, 10, false);
}
void BM_Alt5Text(benchmark::State& s) {
    jump(s, 5, true);
}
void BM_Alt0Text(benchmark::State& s) {
    jump(s, 10, true);
}

}  // namespace

BENCHMARK(BM_Alt5Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Alt0Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Alt5Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Alt0Text)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
