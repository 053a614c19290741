// Terminal bytes per key: runs the real qv in a pseudo-terminal (80x25,
// TERM=xterm-256color), opens a file of 16-byte records for reading, and
// records what qv writes for each key: the bytes and the number of write
// calls (from /proc/PID/io). A key's output is complete when the terminal
// has been quiet for a while. Aims: one Down at most about 120 bytes, one
// PgDn at most about 1800, one write per frame.
//
// Usage: term_bytes_bench [path to qv]   (default: ../src/qv beside this
// program's directory, as in the build tree); QV_TERM_BYTES_SHOW=1 prints
// the bytes of each key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads what the child writes until it has been quiet for quiet_ms.
std::string drain(int fd, int quiet_ms) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return out;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// The child's count of write-type system calls so far.
long write_calls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

// The bytes with controls shown as \e, \r, \xNN.
std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char b[8];
        if (c == 0x1b)
            out += "\\e";
        else if (c < 0x20 || c == 0x7f)
            std::snprintf(b, sizeof b, "\\x%02x", c), out += b;
        else
            out += static_cast<char>(c);
    }
    return out;
}

struct Key {
    const char* name;
    const char* bytes;
    size_t max_bytes;
};

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path qv =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                       "src" / "qv";
    if (!std::filesystem::exists(qv)) {
        std::fprintf(stderr, "qv not found at %s\n", qv.c_str());
        return 1;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-term-bytes-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // 4096 records of 16 bytes: letters, digits and a few binary bytes.
        std::ofstream f(dir / "records.bin", std::ios::binary);
        for (int i = 0; i < 65536; ++i)
            f.put(static_cast<char>(i % 7 == 0 ? i % 256 : 'a' + i % 26));
    }
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("QV_SOUND", "off", 1);
        execl(qv.c_str(), qv.c_str(), "records.bin", static_cast<char*>(nullptr));
        _exit(127);
    }
    drain(master, 700);                        // banner and the read/write question
    if (write(master, "r", 1) != 1) return 1;  // read open
    drain(master, 1500);                       // the view and the help line
    const Key keys[] = {
        {"Down", "\x1b[B", 120},   {"Down", "\x1b[B", 120},   {"Up", "\x1b[A", 120},
        {"Right", "\x1b[C", 120},  {"PgDn", "\x1b[6~", 1800}, {"PgDn", "\x1b[6~", 1800},
        {"PgUp", "\x1b[5~", 1800},
    };
    bool all_met = true;
    std::printf("%-6s %6s %7s  %s\n", "key", "bytes", "writes", "aim");
    for (const Key& k : keys) {
        const long before = write_calls(pid);
        if (write(master, k.bytes, std::strlen(k.bytes)) < 0) return 1;
        const std::string out = drain(master, 400);
        const long writes = write_calls(pid) - before;
        const bool met = out.size() <= k.max_bytes && writes == 1;
        all_met = all_met && met;
        std::printf("%-6s %6zu %7ld  <= %zu bytes, 1 write%s\n", k.name, out.size(), writes,
                    k.max_bytes, met ? "" : "  (missed)");
        if (std::getenv("QV_TERM_BYTES_SHOW")) std::printf("  %s\n", escaped(out).c_str());
    }
    if (write(master, "\x1bOR", 3) < 0) return 1;  // F3 ends qv
    drain(master, 500);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    std::printf(all_met ? "all aims met\n" : "some aims missed\n");
    return 0;
}
