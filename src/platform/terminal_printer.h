// The line printer of the terminal console: a byte stream to a file or
// device (appended), to a command of the user's own (QV_PRINTER="|command",
// run by /bin/sh), or by default to `lp -o raw` when lp is on PATH. The
// stream opens at the first byte and is closed when the program next waits
// for a key, so each print command becomes one print job. Nothing here
// blocks for longer than its caller allows: opens do not wait for a
// reader, writes wait only as long as asked, and the end of a job waits
// for the command only as long as asked.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct PrinterStream {
    int fd = -1;
    pid_t child = -1;                 // the command reading the pipe, if any
    std::string command;              // its command line, for messages
    std::string problem;              // why the printer was last found not ready
    std::vector<pid_t> left_running;  // commands of earlier jobs, reaped later
};

// Where printing goes, from the QV_PRINTER value (null: unset).
struct PrinterTarget {
    enum Kind { File, Command, Lp, None } kind = None;
    std::string text;  // file name or command
};

PrinterTarget printer_target(const char* setting, const char* path_env);

// True when an executable `name` is in one of the PATH directories.
bool on_path(const std::string& name, const char* path_env);

// How long a send may wait: at most wait_ms without the printer taking a
// byte, and only while watch_fd (the keyboard; -1 for none) has nothing to
// read.
struct PrinterWait {
    int wait_ms = -1;  // negative: no limit
    int watch_fd = -1;
};

enum class PrinterStatus {
    sent,         // all bytes went
    not_ready,    // cannot be opened, or the write failed (p.problem says why)
    interrupted,  // watch_fd became readable while the printer took nothing
    timed_out,    // the printer took nothing for wait_ms
};

// Sends bytes, opening the stream first if needed; the stream never blocks
// the program (a FIFO nobody reads is not ready at once, a full pipe or a
// busy device is waited for as PrinterWait allows). `sent` is set to the
// bytes that went. On not_ready the stream is closed; on interrupted and
// timed_out it stays open for the caller to go on or give up.
PrinterStatus printer_stream_send(PrinterStream& p, const PrinterTarget& target,
                                  std::string_view bytes, size_t& sent,
                                  const PrinterWait& wait = {});

// printer_stream_send without a limit: false when the printer is not ready.
bool printer_stream_write(PrinterStream& p, const PrinterTarget& target, std::string_view bytes);

// Ends the print job: closes the stream and waits at most wait_ms
// (negative: no limit) for the command to end, less when watch_fd becomes
// readable; a command still running then finishes the job on its own and
// is reaped later. False, with p.problem saying why, when the close failed
// or the command ended with an error.
bool printer_stream_close(PrinterStream& p, int wait_ms = -1, int watch_fd = -1);

// Ends the job as not ready: closes the stream without waiting, with the
// reason in p.problem.
void printer_stream_give_up(PrinterStream& p, const std::string& why);

}  // namespace qv
