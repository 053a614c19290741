// The line printer of the terminal console: a byte stream to a file or
// device (appended), to a command of the user's own (QV_PRINTER="|command",
// run by /bin/sh), or by default to `lp -o raw` when lp is on PATH. The
// stream opens at the first byte and is closed when the program next waits
// for a key, so each print command becomes one print job.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qv {

struct PrinterStream {
    int fd = -1;
    pid_t child = -1;      // the command reading the pipe, if any
    std::string command;   // its command line, for messages
    std::string problem;   // why the printer was last found not ready
};

// Where printing goes, from the QV_PRINTER value (null: unset).
struct PrinterTarget {
    enum Kind { File, Command, Lp, None } kind = None;
    std::string text;  // file name or command
};

PrinterTarget printer_target(const char* setting, const char* path_env);

// True when an executable `name` is in one of the PATH directories.
bool on_path(const std::string& name, const char* path_env);

// Sends bytes, opening the stream first if needed; false when the printer
// is not ready (cannot be opened, or the write failed), with p.problem
// saying why.
bool printer_stream_write(PrinterStream& p, const PrinterTarget& target, std::string_view bytes);

// Ends the print job: closes the stream and waits for the command. False,
// with p.problem saying why, when the close failed or the command ended
// with an error.
bool printer_stream_close(PrinterStream& p);

}  // namespace qv
