/*
 * Turns the argument words into a CommandLine and holds the text that --help shows. Option words
 * are read from the left until one ends the options; the rest is joined into the tail. Help,
 * version and an error each return at once, so whichever is met first decides the action and later
 * words are not looked at.
 */
#include "app/command_line.h"

namespace qv {
namespace {

// An argument made safe to print: printable ASCII, "?" for anything else.
std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (out.size() > 40) out = out.substr(0, 40) + "...";
    return out;
}

// Starts from a fresh CommandLine, so options read before the error are dropped.
CommandLine error(const std::string& what) {
    CommandLine cl;
    cl.action = CommandLine::Action::error;
    cl.error = what;
    return cl;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        // An empty word or a lone "-" is not an option and becomes the first word of the tail.
        if (a.size() < 2 || a[0] != '-') break;
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::help;
            return cl;
        }
        if (a == "--version") {
            cl.action = CommandLine::Action::version;
            return cl;
        }
        // The whole word is checked before its letters are applied, so "-hx" is an error and not
        // help.
        if (a[1] == '-' || a.find_first_not_of("rwabh", 1) != std::string::npos) {
            return error("unknown option '" + printable(a) +
                         "' (a file name starting with '-' is given as ./NAME or after --)");
        }
        for (size_t k = 1; k < a.size(); ++k) {
            const char c = a[k];
            if (c == 'h') {
                cl.action = CommandLine::Action::help;
                return cl;
            }
            // The slots outlive the word, so "-r -w" conflicts just as "-rw" does, while "-r -r"
            // is accepted.
            char& slot = c == 'r' || c == 'w' ? cl.work_file_answer : cl.file_mode;
            // r and w are stored as typed, a and b as capitals: 'b' - 'a' + 'A' is 'B'.
            const char value = c == 'r' || c == 'w' ? c : static_cast<char>(c - 'a' + 'A');
            if (slot && slot != value) {
                return error(c == 'r' || c == 'w' ? "-r and -w cannot be given together"
                                                  : "-a and -b cannot be given together");
            }
            slot = value;
        }
    }
    for (size_t j = i; j < args.size(); ++j) {
        if (j > i) cl.tail += ' ';
        cl.tail += args[j];
    }
    // An empty first word leaves a leading blank too: "" and "x" join to " x" and end as "x". A
    // tail of blanks alone becomes empty; inner and trailing blanks stay.
    cl.tail.erase(0, cl.tail.find_first_not_of(' ') == std::string::npos
                         ? cl.tail.size()
                         : cl.tail.find_first_not_of(' '));
    return cl;
}

// Written by hand apart from the parser: a new option letter needs a line here as well as a place
// in the "rwabh" set and a slot.
std::string usage_text() {
    return "usage: qv [-r | -w] [-a | -b] [--] [FILE | MASK]\n"
           "A full-screen viewer and editor for files of any kind and length.\n"
           "  FILE       the file to open; qv asks whether to read open it (r) or\n"
           "             write open it (w: edits go to the work copy qv1.tmp and\n"
           "             F3 offers to save them)\n"
           "  MASK       a name with * or ? shows the directory listing for it,\n"
           "             then the file chooser; no name at all: the file chooser\n"
           "  -r         read open FILE without asking\n"
           "  -w         write open FILE without asking\n"
           "  -a         open FILE in file mode A: text lines ended by LF or CR LF\n"
           "  -b         open FILE in file mode B: records of 16 bytes in hex\n"
           "             (without -a or -b: mode A when FILE ends with Ctrl-Z, byte 26,\n"
           "             mode B otherwise; Alt+M switches)\n"
           "             one-letter options may go together: qv -ar notes.txt\n"
           "  --         ends the options (or give a name starting with - as ./NAME)\n"
           "  -h, --help show this text and exit\n"
           "  --version  show the version and exit\n"
           "Keys: the help lines at the bottom of the screen; ESC shows the next page;\n"
           "Alt+Z takes back the last overtype edit (again: the one before).\n"
           "Alt+B finds backward from the cursor toward the start of the file.\n"
           "Alt+S replaces bytes by as many others (write open; Alt+Z takes it back).\n"
           "Alt+V shows the values at the cursor (integers, floats, a dBASE field).\n"
           "Alt+D (or Shift+ESC, where the terminal reports it) appends the screen to\n"
           "QV3.SCR.\n"
           "Unsaved edits stay in qv1.tmp (after a kill, a hang-up or a failed save); the\n"
           "next write open in that directory offers them back: r recover, d discard, c cancel.\n"
           "Manual: man qv\n";
}

}  // namespace qv
