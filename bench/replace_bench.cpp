// Replace-all against counting the same hits, through the whole program on
// the scripted console: a file of 1 GiB (by default) with 100,000 hits of a
// 6-byte string spread over it is write opened (the work copy is made
// before any timing) and its first hit replaced: the first edit of a
// session syncs the fresh work copy to disk before the record says
// "unsaved edits", as a first typed byte does, which is no cost of
// replacing (it is timed apart). Then Alt+H counts the hits from byte 1,
// and Alt+S from byte 1 replaces all the others with "a". Each is timed in
// real time from the last key to its end message; the ratio of the
// replace-all to the count is printed (the aim: at most 2.00), with the
// counts, the journal's bytes and the peak memory.
//
// Settings (environment): QV_BENCH_DIR, where the file is made once
// (default: the current directory); QV_BENCH_MIB (default 1024);
// QV_BENCH_HITS (default 100000); QV_BENCH_ROUNDS (default 3; the best
// of each is kept).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/startup.h"
#include "platform/scripted_console.h"

namespace {

namespace fs = std::filesystem;

const std::string kNeedle = "qvrepl";

int64_t env_int(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

// Text of random lower-case words with the needle at evenly spread places.
void make_file(const fs::path& path, int64_t size, int64_t hits) {
    std::mt19937_64 rng(9);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::perror(path.c_str()), std::exit(1);
    const int64_t every = size / hits;
    const int64_t first = every / 2;  // the hits stand at first + k * every
    const auto m = static_cast<int64_t>(kNeedle.size());
    std::string buf;
    for (int64_t written = 0; written < size;) {
        buf.assign(static_cast<size_t>(std::min<int64_t>(int64_t{1} << 20, size - written)), ' ');
        for (char& c : buf) c = rng() % 6 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
        const int64_t end = written + static_cast<int64_t>(buf.size());
        // The hits in this piece, and the tail of one the last piece cut.
        int64_t k = std::max<int64_t>(0, (written - m + 1 - first + every - 1) / every);
        for (int64_t at = first + k * every; at < end && k < hits; at = first + ++k * every) {
            for (int64_t i = 0; i < m; ++i)
                if (at + i >= written && at + i < end)
                    buf[static_cast<size_t>(at + i - written)] = kNeedle[static_cast<size_t>(i)];
        }
        std::fwrite(buf.data(), 1, buf.size(), f);
        written = end;
    }
    std::fclose(f);
}

struct Result {
    double count_s = 0, first_s = 0, replace_s = 0;
    std::string count_line, replace_line;
};

// One session in dir: write open; Alt+S replaces the first hit (r, then
// SPACE); Alt+H counts from byte 1; Alt+S from byte 1 skips the first hit
// (s) and replaces the rest (a).
Result session(const fs::path& dir, const std::string& name) {
    for (const char* n : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"}) fs::remove(dir / n);
    qv::ScriptedConsole con;
    // Keys after a scan come later in virtual time, which runs only while
    // the program waits: none is waiting (and stops the scan) while it runs.
    constexpr double kLater = 500;
    const qv::Key alt_s = qv::ext_key(qv::scan::AltS), home = qv::ext_key(qv::scan::CtrlPgUp);
    con.key(qv::plain_key('w'));
    con.key(alt_s, 1100).text(kNeedle + "\r").text("QVREPL\r").text("\r");
    con.text("r", kLater).text(" ", kLater);
    con.key(home, 1100);
    con.key(qv::ext_key(qv::scan::AltH), 1100).text(kNeedle + "\r").text("\r");
    con.text(" ", kLater);
    con.key(home, 1100);
    con.key(alt_s, 1100).text(kNeedle + "\r").text("QVREPL\r").text("\r");
    con.text("s", kLater).text("a", kLater).text(" ", kLater);
    Result r;
    int choices = 0;
    auto last = std::chrono::steady_clock::now();
    con.on_wait = [&] {
        const auto now = std::chrono::steady_clock::now();
        const double since = std::chrono::duration<double>(now - last).count();
        last = now;
        const std::string row24 = con.screen().row_text(24), row25 = con.screen().row_text(25);
        const bool choice = row24.find(
                                "a\xF0"
                                "all") != std::string::npos;
        choices += choice;
        if (choices == 2 && choice) {
            r.first_s = since;  // the first replacement and the next hit
        } else if (row24.find("string not found") != std::string::npos && r.count_line.empty()) {
            r.count_s = since;
            r.count_line = row25;
        } else if (row24.find("all replaced") != std::string::npos) {
            r.replace_s = since;
            r.replace_line = row25;
        }
    };
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    qv::Program program(con, name);
    try {
        program.run();
    } catch (const qv::ScriptExhausted&) {
    }
    fs::current_path(old);
    return r;
}

}  // namespace

int main() {
    const char* dir_env = std::getenv("QV_BENCH_DIR");
    const fs::path dir = dir_env ? dir_env : fs::current_path();
    const int64_t mib = env_int("QV_BENCH_MIB", 1024);
    const int64_t hits = env_int("QV_BENCH_HITS", 100000);
    const int rounds = static_cast<int>(std::max<int64_t>(1, env_int("QV_BENCH_ROUNDS", 3)));
    const std::string name = "replace_bench_" + std::to_string(mib) + ".bin";
    std::error_code ec;
    if (fs::file_size(dir / name, ec) != static_cast<uintmax_t>(mib) << 20)
        make_file(dir / name, mib << 20, hits);
    double best_count = 1e30, best_replace = 1e30;
    Result last;
    for (int i = 0; i < rounds; ++i) {
        last = session(dir, name);
        if (last.count_line.empty() || last.replace_line.empty()) {
            std::printf("a session did not end as expected (count '%s', replace '%s')\n",
                        last.count_line.c_str(), last.replace_line.c_str());
            return 1;
        }
        best_count = std::min(best_count, last.count_s);
        best_replace = std::min(best_replace, last.replace_s);
        std::printf("round %d: count %.3f s, first replacement %.3f s, replace-all %.3f s\n", i + 1,
                    last.count_s, last.first_s, last.replace_s);
        std::fflush(stdout);
    }
    const double ratio = best_replace / best_count;
    std::printf("%lld MiB, %lld hits placed: count%s, replace-all%s\n", static_cast<long long>(mib),
                static_cast<long long>(hits), last.count_line.c_str(), last.replace_line.c_str());
    std::printf("best: count %.3f s, replace-all %.3f s, ratio %.2f%s\n", best_count, best_replace,
                ratio, ratio <= 2.0 ? "" : "  (slower than the aim of 2.00)");
    std::error_code e2;
    std::printf("journal %lld bytes\n",
                static_cast<long long>(fs::file_size(dir / ".qv1.tmp.journal", e2)));
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("peak RSS %ld KiB (mapped file pages included)\n", self.ru_maxrss);
    for (const char* n : {"qv1.tmp", ".qv1.tmp.record", ".qv1.tmp.journal"}) fs::remove(dir / n);
    return 0;
}
