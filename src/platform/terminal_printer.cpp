// Printer streams. Commands get the pipe as standard input and /dev/null as
// output, so messages such as lp's "request id is ..." do not land on the
// editor's screen. SIGPIPE is ignored: a command that quits early makes the
// write fail (printer not ready) instead of killing the editor.
#include "platform/terminal_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace qv {

namespace {

// Starts argv with a new pipe as its standard input; returns the write end.
int spawn_with_pipe(char* const argv[], bool search_path, pid_t& child) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    int rc = search_path ? posix_spawnp(&child, argv[0], &fa, nullptr, argv, environ)
                         : posix_spawn(&child, argv[0], &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        child = -1;
        return -1;
    }
    // Only qv's end: a full pipe must not block the editor, while the
    // command reads as usual.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return fds[1];
}

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The time left until deadline (negative: none) for poll(), at least 0.
int poll_timeout(int64_t deadline) {
    if (deadline < 0) return -1;
    return static_cast<int>(std::clamp<int64_t>(deadline - now_ms(), 0, 1 << 30));
}

// Waits at most wait_ms (negative: no limit) for the child to end, less
// when watch_fd becomes readable. True with its status when it ended.
bool wait_for_child(pid_t child, int wait_ms, int watch_fd, int& status) {
    if (wait_ms < 0 && watch_fd < 0) {
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    if (waitpid(child, &status, WNOHANG) == child) return true;
    const int64_t deadline = wait_ms < 0 ? -1 : now_ms() + wait_ms;
    // A pidfd becomes readable when the child ends; without one (an old
    // kernel), the child is only looked at once.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd < 0) return false;
    bool ended = false;
    for (;;) {
        pollfd fds[2] = {{pidfd, POLLIN, 0}, {watch_fd, POLLIN, 0}};
        int n = poll(fds, watch_fd >= 0 ? 2 : 1, poll_timeout(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 && (fds[0].revents & POLLIN)) ended = waitpid(child, &status, WNOHANG) == child;
        break;
    }
    close(pidfd);
    return ended;
}

// Reaps the commands of earlier jobs that have ended since.
void reap_left_running(PrinterStream& p) {
    std::erase_if(p.left_running, [](pid_t pid) {
        int status;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

// Why a file or device printer cannot be opened.
std::string open_problem(const std::string& name, int err) {
    struct stat st {};
    if (err == ENXIO && stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return name + ": no program reads this FIFO";
    return name + ": " + std::strerror(err);
}

// Opens the stream for the target; false (with the problem) when that is
// not possible.
bool printer_open(PrinterStream& p, const PrinterTarget& t) {
    std::signal(SIGPIPE, SIG_IGN);
    switch (t.kind) {
        case PrinterTarget::File:
            // Without O_NONBLOCK, opening a FIFO waits for a reader for
            // ever; with it, writes to a FIFO or device never block.
            p.fd = open(t.text.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
            if (p.fd < 0) p.problem = open_problem(t.text, errno);
            break;
        case PrinterTarget::Command: {
            char sh[] = "/bin/sh", dash_c[] = "-c";
            std::string cmd = t.text;
            char* argv[] = {sh, dash_c, cmd.data(), nullptr};
            p.fd = spawn_with_pipe(argv, false, p.child);
            p.command = t.text;
            if (p.fd < 0) p.problem = "cannot start " + t.text;
            break;
        }
        case PrinterTarget::Lp: {
            char lp[] = "lp", o[] = "-o", raw[] = "raw";
            char* argv[] = {lp, o, raw, nullptr};
            p.fd = spawn_with_pipe(argv, true, p.child);
            p.command = "lp -o raw";
            if (p.fd < 0) p.problem = "cannot start lp";
            break;
        }
        case PrinterTarget::None:
            p.problem = "no printer (QV_PRINTER is not set and lp is not installed)";
            break;
    }
    return p.fd >= 0;
}

}  // namespace

bool on_path(const std::string& name, const char* path_env) {
    std::string_view path = path_env ? path_env : "";
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view dir = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        // An empty PATH entry means the current directory.
        std::string full = dir.empty() ? std::string(".") : std::string(dir);
        full += '/';
        full += name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

PrinterTarget printer_target(const char* setting, const char* path_env) {
    if (setting && *setting) {
        if (setting[0] == '|') return {PrinterTarget::Command, setting + 1};
        return {PrinterTarget::File, setting};
    }
    if (on_path("lp", path_env)) return {PrinterTarget::Lp, "lp"};
    return {};
}

PrinterStatus printer_stream_send(PrinterStream& p, const PrinterTarget& target,
                                  std::string_view bytes, size_t& sent, const PrinterWait& wait) {
    sent = 0;
    reap_left_running(p);
    if (p.fd < 0 && !printer_open(p, target)) return PrinterStatus::not_ready;
    auto deadline_from_now = [&] { return wait.wait_ms < 0 ? -1 : now_ms() + wait.wait_ms; };
    int64_t deadline = deadline_from_now();
    while (sent < bytes.size()) {
        ssize_t n = write(p.fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            deadline = deadline_from_now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The printer takes nothing now: wait for room, a key or the limit.
            if (deadline >= 0 && now_ms() >= deadline) return PrinterStatus::timed_out;
            pollfd fds[2] = {{p.fd, POLLOUT, 0}, {wait.watch_fd, POLLIN, 0}};
            int r = poll(fds, wait.watch_fd >= 0 ? 2 : 1, poll_timeout(deadline));
            if (r < 0 && errno != EINTR) r = 0;
            if (r > 0 && wait.watch_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                return PrinterStatus::interrupted;
            if (r == 0) return PrinterStatus::timed_out;
            continue;  // room again, or an error the next write reports
        }
        int err = n < 0 ? errno : EIO;
        std::string why = p.child > 0 && err == EPIPE ? p.command + " stopped reading"
                                                      : std::string(std::strerror(err));
        printer_stream_give_up(p, why);
        return PrinterStatus::not_ready;
    }
    return PrinterStatus::sent;
}

bool printer_stream_write(PrinterStream& p, const PrinterTarget& target, std::string_view bytes) {
    size_t sent = 0;
    return printer_stream_send(p, target, bytes, sent) == PrinterStatus::sent;
}

bool printer_stream_close(PrinterStream& p, int wait_ms, int watch_fd) {
    bool ok = true;
    if (p.fd >= 0 && close(p.fd) != 0 && errno != EINTR) {
        p.problem = std::strerror(errno);
        ok = false;
    }
    p.fd = -1;
    if (p.child > 0) {
        int status = 0;
        if (!wait_for_child(p.child, wait_ms, watch_fd, status)) {
            // Still at work: the job is the command's now.
            p.left_running.push_back(p.child);
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            p.problem = p.command + " ended with status " + std::to_string(WEXITSTATUS(status));
            ok = false;
        } else if (WIFSIGNALED(status)) {
            p.problem = p.command + " was ended by signal " + std::to_string(WTERMSIG(status));
            ok = false;
        }
    }
    p.child = -1;
    reap_left_running(p);
    return ok;
}

void printer_stream_give_up(PrinterStream& p, const std::string& why) {
    printer_stream_close(p, 0);
    p.problem = why;
}

}  // namespace qv
