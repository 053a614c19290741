// qv: reads the command line, picks the terminal console and runs the editor.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "platform/cp437.h"
#include "platform/terminal_console.h"

namespace {

void print_usage() {
    std::printf(
        "usage: qv [FILE | MASK]\n"
        "A full-screen viewer and editor for files of any kind and length.\n"
        "  FILE   the file to open (a name starting with '-' can be given as ./NAME)\n"
        "  MASK   a name with '*' or '?' lists the matching files first\n"
        "  --help     show this text and exit\n"
        "  --version  show the version and exit\n"
        "Keys: see the help lines at the bottom of the screen, or README.md.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_usage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qv %s\n", QV_VERSION);
        return 0;
    }
    // The command tail: the words after the program name, leading blanks removed.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                   : tail.find_first_not_of(' '));

    std::string problem = qv::terminal_problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "qv: %s\n", problem.c_str());
        return 2;
    }
    int status;
    std::string message;
    {
        auto console = qv::make_terminal_console();
        qv::Program program(*console, tail);
        status = program.run();
        message = program.final_message();
    }
    // Printed after the terminal is restored, so it stays readable.
    if (!message.empty()) std::fprintf(stderr, "%s\n", qv::to_utf8(message).c_str());
    return status;
}
