// Printer streams. Commands get the pipe as standard input and /dev/null as
// output, so messages such as lp's "request id is ..." do not land on the
// editor's screen. SIGPIPE is ignored: a command that quits early makes the
// write fail (printer not ready) instead of killing the editor.
#include "platform/terminal_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    return fds[1];
}

// Opens the stream for the target; false (with the problem) when that is
// not possible.
bool printer_open(PrinterStream& p, const PrinterTarget& t) {
    std::signal(SIGPIPE, SIG_IGN);
    switch (t.kind) {
        case PrinterTarget::File:
            p.fd = open(t.text.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
            if (p.fd < 0) p.problem = t.text + ": " + std::strerror(errno);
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

bool printer_stream_write(PrinterStream& p, const PrinterTarget& target, std::string_view bytes) {
    if (p.fd < 0 && !printer_open(p, target)) return false;
    while (!bytes.empty()) {
        ssize_t n = write(p.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            std::string why = p.child > 0 && err == EPIPE ? p.command + " stopped reading"
                                                          : std::string(std::strerror(err));
            printer_stream_close(p);
            p.problem = why;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool printer_stream_close(PrinterStream& p) {
    bool ok = true;
    if (p.fd >= 0 && close(p.fd) != 0 && errno != EINTR) {
        p.problem = std::strerror(errno);
        ok = false;
    }
    p.fd = -1;
    if (p.child > 0) {
        int status = 0;
        while (waitpid(p.child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            p.problem = p.command + " ended with status " + std::to_string(WEXITSTATUS(status));
            ok = false;
        } else if (WIFSIGNALED(status)) {
            p.problem = p.command + " was ended by signal " + std::to_string(WTERMSIG(status));
            ok = false;
        }
    }
    p.child = -1;
    return ok;
}

}  // namespace qv
