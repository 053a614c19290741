/*
 * Feeds tables of argument lists to parse_command_line and compares the CommandLine it returns
 * with the expected one. The action is checked first and decides what else counts: the work file
 * answer, the tail and the file mode are compared for runs alone. Rows share no state, because
 * each list is parsed into a new CommandLine. The last test looks at how an error message shows an
 * option that holds a control character.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OptionsThenTheCommandTail) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        // The letter of -r or -w, or 0 when neither is given. Repeating one letter is accepted, so
        // "-w -w x" gives 'w', while -r together with -w is an error.
        char answer;
        // The remaining words joined by one blank, so "my" and "file" become "my file". Blanks at
        // the front are dropped: "  lead" gives "lead".
        std::string tail;
    } cases[] = {
        {{}, Action::run, 0, ""},
        {{"data.bin"}, Action::run, 0, "data.bin"},
        {{"-r", "data.bin"}, Action::run, 'r', "data.bin"},
        {{"-w", "data.bin"}, Action::run, 'w', "data.bin"},
        {{"-w", "-w", "x"}, Action::run, 'w', "x"},
        {{"-r"}, Action::run, 'r', ""},  // the file choice, then read open
        // The tail is the words after the options, as the shell split them.
        {{"-r", "my", "file"}, Action::run, 'r', "my file"},
        {{"  lead"}, Action::run, 0, "lead"},
        // Options end at the first other word or after "--".
        {{"a", "-w"}, Action::run, 0, "a -w"},
        {{"--", "-name"}, Action::run, 0, "-name"},
        {{"-w", "--", "--help"}, Action::run, 'w', "--help"},
        {{"-"}, Action::run, 0, "-"},
        {{"./-name"}, Action::run, 0, "./-name"},
        {{"*.DBF"}, Action::run, 0, "*.DBF"},
        {{"--help"}, Action::help, 0, ""},
        {{"-h"}, Action::help, 0, ""},
        {{"-w", "-h", "x"}, Action::help, 0, ""},
        {{"--", "-h"}, Action::run, 0, "-h"},
        {{"-r", "--help", "x"}, Action::help, 0, ""},
        {{"--version"}, Action::version, 0, ""},
        {{"-x"}, Action::error, 0, ""},
        {{"-rw", "f"}, Action::error, 0, ""},
        {{"--write", "f"}, Action::error, 0, ""},
        {{"-r", "-w", "f"}, Action::error, 0, ""},
        {{"-name"}, Action::error, 0, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep the word boundaries visible in a failure: [my][file] differs from [my
        // file].
        for (const auto& a : c.args) shown += "[" + a + "]";
        CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action) << shown;
        if (c.action == Action::error) {
            EXPECT_FALSE(cl.error.empty()) << shown;
        }
        // Rows for help, version and errors stop here, so their 0 and "" are fillers. In "-w -h x"
        // the answer left by -w is not compared.
        if (c.action != Action::run) continue;
        EXPECT_EQ(cl.work_file_answer, c.answer) << shown;
        EXPECT_EQ(cl.tail, c.tail) << shown;
    }
}

// The file mode options, alone and grouped with -r and -w.
TEST(CommandLine, FileModeOptions) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        // The mode is an upper-case letter although the option is lower-case: "-wb" gives answer
        // 'w' and mode 'B'.
        char answer, mode;
        const char* error;  // a part of the message
    } cases[] = {
        {{"-a", "f"}, Action::run, 0, 'A', ""},
        {{"-b", "f"}, Action::run, 0, 'B', ""},
        {{"f"}, Action::run, 0, 0, ""},
        {{"-ar", "f"}, Action::run, 'r', 'A', ""},
        {{"-wb", "f"}, Action::run, 'w', 'B', ""},
        {{"-a", "-w", "f"}, Action::run, 'w', 'A', ""},
        {{"-aa", "-a", "f"}, Action::run, 0, 'A', ""},
        {{"-ab", "f"}, Action::error, 0, 0, "-a and -b"},
        {{"-a", "-b", "f"}, Action::error, 0, 0, "-a and -b"},
        {{"-rw", "f"}, Action::error, 0, 0, "-r and -w"},
        {{"-ax", "f"}, Action::error, 0, 0, "'-ax'"},
        {{"--a", "f"}, Action::error, 0, 0, "'--a'"},
        {{"-ah", "f"}, Action::help, 0, 0, ""},
        {{"f", "-a"}, Action::run, 0, 0, ""},  // options come first
        {{"--", "-a"}, Action::run, 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        const CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action) << shown;
        // An empty expected text is found at position 0 of any string, so rows with "" pass here
        // whatever the message is.
        EXPECT_NE(cl.error.find(c.error), std::string::npos) << shown << " " << cl.error;
        if (c.action != Action::run) continue;
        EXPECT_EQ(cl.work_file_answer, c.answer) << shown;
        EXPECT_EQ(cl.file_mode, c.mode) << shown;
    }
    EXPECT_NE(usage_text().find("-a "), std::string::npos);
    EXPECT_NE(usage_text().find("-b "), std::string::npos);
}

// The ESC byte must come out as '?', since a terminal would obey the raw sequence ESC [2J and
// clear its screen. The message also has to mention the ./NAME form, by which a name starting with
// '-' passes as a plain word.
TEST(CommandLine, AnUnknownOptionIsNamedPrintably) {
    CommandLine cl = parse_command_line({"-\x1b[2J"});
    EXPECT_EQ(cl.error.find('\x1b'), std::string::npos);
    EXPECT_NE(cl.error.find("'-?[2J'"), std::string::npos) << cl.error;
    EXPECT_NE(cl.error.find("./NAME"), std::string::npos);
}

}  // namespace
}  // namespace qv
