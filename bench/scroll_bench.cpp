// Scrolling, qv beside hexedit and less: each program runs in a
// pseudo-terminal (80x25, TERM=xterm-256color) on a file of 16-byte records
// (qv's file mode B) and on a text file of CR LF lines ended by Ctrl+Z (file
// mode A). Measured for each:
// - the bytes of one Down that scrolls the view (the median of Downs 26-40,
//   when every program's view scrolls; a Down that reloads qv's window of
//   loaded records redraws the view and is in the mean of the held Down),
//   and qv's writes per key;
// - Down held at 100 keys a second for 10 s: bytes per key and the CPU time
//   the program used (from /proc/PID/schedstat).
// Three rounds, the programs in turn in each; the least CPU time of the
// rounds is shown (the machine's other work only adds to it).
// - start-up: the CPU time and the peak memory up to the first view shown
//   (qv: its question answered with "r"; waits cost no CPU time).
// Peers missing from the machine are left out. The arrow key is sent as the
// terminal would: "\eOB" once the program has switched the cursor keys to
// application mode, "\e[B" before.
//
// Usage: scroll_bench [path to qv]   (default: ../src/qv beside this
// program's directory, as in the build tree); QV_SCROLL_SHOW=1 prints the
// bytes of each single Down. The files are made in
// $TMPDIR (or /tmp) and removed at the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int fd = -1;
    bool app_keys = false;  // the program sent smkx's "\e[?1h"
    std::string seen;       // everything read, for questions to answer

    // Reads until the terminal has been quiet for quiet_ms.
    size_t drain(int quiet_ms) {
        size_t total = 0;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return total;
            if (read_some(total) <= 0) return total;
        }
    }
    // Reads what is there until the deadline.
    size_t read_until(Clock::time_point deadline) {
        size_t total = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return total;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return total;
            if (read_some(total) <= 0) return total;
        }
    }
    ssize_t read_some(size_t& total) {
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return n;
        const std::string got(buf, static_cast<size_t>(n));
        if (got.find("\x1b[?1h") != std::string::npos) app_keys = true;
        if (got.find("\x1b[?1l") != std::string::npos) app_keys = false;
        seen = (seen + got)
                   .substr(seen.size() + got.size() > 4096 ? seen.size() + got.size() - 4096 : 0);
        total += static_cast<size_t>(n);
        return n;
    }
    void send(const char* s) {
        if (write(fd, s, std::strlen(s)) < 0) std::perror("write");
    }
    void down() { send(app_keys ? "\x1bOB" : "\x1b[B"); }
};

Child start(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    Child c;
    c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("QV_SOUND", "off", 1);
        unsetenv("LESS");
        unsetenv("LESSOPEN");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return c;
}

// Nanoseconds the process has run on a CPU.
long long cpu_ns(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    f >> ns;
    return ns;
}

long write_calls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

struct Result {
    bool ran = false;
    double scroll_bytes = 0;   // per scrolling Down
    double writes = 0;         // per scrolling Down
    double held_bytes = 0;     // per key, held Down
    double held_cpu_s = 0;     // CPU time of the held Down
    double start_cpu_ms = 0;   // CPU time up to the first view shown
    double start_peak_mb = 0;  // peak resident memory then (VmHWM)
};

// The process's peak resident memory in MB.
double peak_mb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

Result measure(const std::string& name, const std::vector<std::string>& argv,
               const std::filesystem::path& dir) {
    Result r;
    Child c = start(argv, dir);
    if (c.pid < 0) return r;
    c.drain(800);
    if (name == "qv") {
        c.send("r");  // read open
        c.drain(1500);
    }
    if (name == "less" && c.seen.find("binary file") != std::string::npos) {
        c.send("y");
        c.drain(800);
    }
    r.start_cpu_ms = static_cast<double>(cpu_ns(c.pid)) / 1e6;
    r.start_peak_mb = peak_mb(c.pid);
    // Downs one at a time; those from the 26th scroll in every program.
    std::vector<size_t> bytes;
    long writes = 0;
    int counted = 0;
    for (int k = 1; k <= 40; ++k) {
        const long before = write_calls(c.pid);
        c.down();
        const size_t n = c.drain(150);
        if (std::getenv("QV_SCROLL_SHOW"))
            std::printf("  %s Down %d: %zu bytes\n", name.c_str(), k, n);
        if (k >= 26) {
            bytes.push_back(n);
            writes += write_calls(c.pid) - before;
            ++counted;
        }
    }
    std::sort(bytes.begin(), bytes.end());
    r.scroll_bytes = static_cast<double>(bytes[bytes.size() / 2]);
    r.writes = static_cast<double>(writes) / counted;
    // Held Down: 1000 keys, one each 10 ms.
    const long long cpu_before = cpu_ns(c.pid);
    size_t held = 0;
    auto next = Clock::now();
    for (int k = 0; k < 1000; ++k) {
        c.down();
        next += std::chrono::milliseconds(10);
        held += c.read_until(next);
    }
    held += c.drain(300);
    r.held_cpu_s = static_cast<double>(cpu_ns(c.pid) - cpu_before) / 1e9;
    r.held_bytes = static_cast<double>(held) / 1000;
    r.ran = true;
    if (name == "qv") {
        c.send("\x1bOR");  // F3 ends qv
        c.drain(500);
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    close(c.fd);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path qv =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                       "src" / "qv";
    if (!std::filesystem::exists(qv)) {
        std::fprintf(stderr, "qv not found at %s\n", qv.c_str());
        return 1;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-scroll-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "records.bin", std::ios::binary);
        for (int i = 0; i < 65536; ++i)
            f.put(static_cast<char>(i % 7 == 0 ? i % 256 : 'a' + i % 26));
    }
    {
        // Lines of 3-12 words, CR LF, Ctrl+Z at the end.
        const char* words[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                               "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
        std::mt19937 rng(3);
        std::ofstream f(dir / "text.txt", std::ios::binary);
        for (int line = 0; line < 20000; ++line) {
            const int n = 3 + static_cast<int>(rng() % 10);
            for (int w = 0; w < n; ++w) f << (w ? " " : "") << words[rng() % 12];
            f << "\r\n";
        }
        f.put('\x1a');
    }
    struct Program {
        const char* name;
        std::string path;
    };
    const Program programs[] = {
        {"qv", qv.string()}, {"hexedit", "/usr/bin/hexedit"}, {"less", "/usr/bin/less"}};
    struct File {
        const char* label;
        const char* name;
    };
    const File files[] = {{"records (mode B)", "records.bin"}, {"text (mode A)", "text.txt"}};
    constexpr int kRounds = 3;
    std::vector<Result> best(std::size(files) * std::size(programs));
    for (int round = 0; round < kRounds; ++round) {
        for (size_t fi = 0; fi < std::size(files); ++fi) {
            for (size_t pi = 0; pi < std::size(programs); ++pi) {
                const Program& p = programs[pi];
                if (!std::filesystem::exists(p.path)) continue;
                const Result r = measure(p.name, {p.path, files[fi].name}, dir);
                Result& b = best[fi * std::size(programs) + pi];
                if (!r.ran) continue;
                if (!b.ran) {
                    b = r;
                    continue;
                }
                const double start_cpu = std::min(b.start_cpu_ms, r.start_cpu_ms);
                const double start_peak = std::min(b.start_peak_mb, r.start_peak_mb);
                if (r.held_cpu_s < b.held_cpu_s) b = r;
                b.start_cpu_ms = start_cpu;
                b.start_peak_mb = start_peak;
            }
        }
    }
    std::printf("%-17s %-8s %12s %8s %12s %9s %14s %11s\n", "file", "program", "scroll B/key",
                "x qv", "held B/key", "x qv", "held CPU s", "x qv");
    for (size_t fi = 0; fi < std::size(files); ++fi) {
        const Result& mine = best[fi * std::size(programs)];
        for (size_t pi = 0; pi < std::size(programs); ++pi) {
            const Program& p = programs[pi];
            const Result& r = best[fi * std::size(programs) + pi];
            if (!r.ran) {
                std::printf("%-17s %-8s (not installed)\n", files[fi].label, p.name);
                continue;
            }
            auto ratio = [](double qv_value, double peer) {
                return peer > 0 ? qv_value / peer : 0.0;
            };
            std::printf("%-17s %-8s %12.1f %8.2f %12.1f %9.2f %14.3f %11.2f", files[fi].label,
                        p.name, r.scroll_bytes, ratio(mine.scroll_bytes, r.scroll_bytes),
                        r.held_bytes, ratio(mine.held_bytes, r.held_bytes), r.held_cpu_s,
                        ratio(mine.held_cpu_s, r.held_cpu_s));
            if (pi == 0) std::printf("   (%.2f writes/key)", r.writes);
            std::printf("\n");
        }
    }
    std::printf("\n%-17s %-8s %14s %8s %14s %8s\n", "file", "program", "start CPU ms", "x qv",
                "start peak MB", "x qv");
    for (size_t fi = 0; fi < std::size(files); ++fi) {
        const Result& mine = best[fi * std::size(programs)];
        for (size_t pi = 0; pi < std::size(programs); ++pi) {
            const Result& r = best[fi * std::size(programs) + pi];
            if (!r.ran) continue;
            std::printf("%-17s %-8s %14.2f %8.2f %14.2f %8.2f\n", files[fi].label,
                        programs[pi].name, r.start_cpu_ms, mine.start_cpu_ms / r.start_cpu_ms,
                        r.start_peak_mb, mine.start_peak_mb / r.start_peak_mb);
        }
    }
    std::printf("x qv: qv's figure divided by the program's (below 1: qv sends or uses less)\n");
    std::filesystem::remove_all(dir);
    return 0;
}
