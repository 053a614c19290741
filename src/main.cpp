// qv: reads the command line, picks the terminal console and runs the editor.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "core/text.h"
#include "platform/terminal_console.h"

int main(int argc, char** argv) {
    qv::CommandLine cl = qv::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (cl.action) {
        case qv::CommandLine::Action::help:
            std::fputs(qv::usage_text().c_str(), stdout);
            return 0;
        case qv::CommandLine::Action::version:
            std::printf("qv %s\n", QV_VERSION);
            return 0;
        case qv::CommandLine::Action::error:
            std::fprintf(stderr, "qv: %s\nTry 'qv --help'.\n", cl.error.c_str());
            return 2;
        case qv::CommandLine::Action::run:
            break;
    }

    std::string problem = qv::terminal_problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "qv: %s\n", problem.c_str());
        return 2;
    }
    int status;
    std::string message;
    {
        auto console = qv::make_terminal_console();
        qv::Program program(*console, cl.tail, cl.work_file_answer, cl.file_mode);
        status = program.run();
        message = program.final_message();
    }
    // Printed after the terminal is restored, so it stays readable; the
    // lines hold real paths, shown with their control bytes made harmless.
    if (!message.empty()) std::fprintf(stderr, "%s\n", qv::terminal_safe(message, true).c_str());
    return status;
}
