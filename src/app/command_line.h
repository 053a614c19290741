// The command line: options first, then the command tail (the file name or
// mask, as the open sequence takes it).
#pragma once

#include <string>
#include <vector>

namespace qv {

struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    // The answer to the work-file question given ahead: 'r' (-r) read open,
    // 'w' (-w) write open, 0 to ask.
    char work_file_answer = 0;
    // The file mode of the first file given ahead: 'A' (-a) text lines, 'B'
    // (-b) records, 0 to take it from the file's last byte.
    char file_mode = 0;
    // The words after the options joined by blanks, leading blanks removed.
    std::string tail;
    // Action::error: what is wrong, printable.
    std::string error;
};

// Reads the arguments after the program name. Options come first and end at
// the first word that is not one, or after "--"; one-letter options may be
// grouped in one word ("-ar"). A word starting with "-" that is no option is
// an error, so such a file name is given as ./-NAME or after "--".
CommandLine parse_command_line(const std::vector<std::string>& args);

// The text of --help.
std::string usage_text();

}  // namespace qv
