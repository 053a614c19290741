// The printer stream of the terminal console: where QV_PRINTER sends bytes,
// appending to files, piping to a command, one job per stream, and the
// "not ready" answers.
#include "platform/terminal_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qv {
namespace {

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TerminalPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qv-printer.XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

TEST_F(TerminalPrinter, TargetFromSetting) {
    std::string bin = dir_ + "/bin";
    ASSERT_EQ(std::system(("mkdir " + bin + " && printf '#!/bin/sh\\n' > " + bin +
                           "/lp && chmod +x " + bin + "/lp")
                              .c_str()),
              0);
    struct Case {
        const char* setting;
        std::string path;
        PrinterTarget::Kind kind;
        std::string text;
    } cases[] = {
        {"/dev/usb/lp0", "", PrinterTarget::File, "/dev/usb/lp0"},
        {"|lpr -P office", "", PrinterTarget::Command, "lpr -P office"},
        {nullptr, "/nonexistent:" + bin, PrinterTarget::Lp, "lp"},
        {"", bin, PrinterTarget::Lp, "lp"},
        {nullptr, "/nonexistent", PrinterTarget::None, ""},
        {nullptr, "", PrinterTarget::None, ""},
    };
    for (const auto& c : cases) {
        PrinterTarget t = printer_target(c.setting, c.path.c_str());
        EXPECT_EQ(t.kind, c.kind) << (c.setting ? c.setting : "(unset)") << " " << c.path;
        EXPECT_EQ(t.text, c.text);
    }
}

TEST_F(TerminalPrinter, FileIsAppendedTo) {
    std::string file = dir_ + "/printer.out";
    std::ofstream(file) << "old;";
    PrinterTarget t{PrinterTarget::File, file};
    PrinterStream p;
    EXPECT_TRUE(printer_stream_write(p, t,
                                     std::string("A\0\x1b"
                                                 "E",
                                                 4)));
    EXPECT_TRUE(printer_stream_write(p, t, "\r\n"));
    printer_stream_close(p);
    EXPECT_TRUE(printer_stream_write(p, t, "next job"));
    printer_stream_close(p);
    EXPECT_EQ(read_file(file), std::string("old;A\0\x1b"
                                           "E\r\nnext job",
                                           18));
}

TEST_F(TerminalPrinter, CommandGetsTheBytesOnItsInput) {
    std::string file = dir_ + "/piped.out";
    PrinterTarget t{PrinterTarget::Command, "cat >> '" + file + "'; echo noise"};
    PrinterStream p;
    EXPECT_TRUE(printer_stream_write(p, t, "line 1\r\n"));
    EXPECT_TRUE(printer_stream_write(p, t, "line 2\r\n"));
    printer_stream_close(p);  // waits for the command
    EXPECT_EQ(read_file(file), "line 1\r\nline 2\r\n");
}

// Each way the printer is not ready says why, for the message area.
TEST_F(TerminalPrinter, NotReady) {
    PrinterStream p;
    EXPECT_FALSE(printer_stream_write(p, {PrinterTarget::None, ""}, "x"));
    EXPECT_EQ(p.problem, "no printer (QV_PRINTER is not set and lp is not installed)");
    std::string missing = dir_ + "/no/such/dir/file";
    EXPECT_FALSE(printer_stream_write(p, {PrinterTarget::File, missing}, "x"));
    EXPECT_EQ(p.problem, missing + ": No such file or directory");
    // A command that ends at once: writes fail (EPIPE) instead of killing qv.
    PrinterTarget quits{PrinterTarget::Command, "exit 0"};
    bool ok = true;
    std::string block(65536, 'x');
    for (int i = 0; i < 20 && ok; ++i) ok = printer_stream_write(p, quits, block);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.problem, "exit 0 stopped reading");
    printer_stream_close(p);
}

// A print command that fails is known when the job ends.
TEST_F(TerminalPrinter, FailingCommandAtTheEndOfTheJob) {
    PrinterStream p;
    PrinterTarget fails{PrinterTarget::Command, "cat >/dev/null; exit 3"};
    EXPECT_TRUE(printer_stream_write(p, fails, "x"));
    EXPECT_FALSE(printer_stream_close(p));
    EXPECT_EQ(p.problem, "cat >/dev/null; exit 3 ended with status 3");
    PrinterTarget works{PrinterTarget::Command, "cat >/dev/null"};
    EXPECT_TRUE(printer_stream_write(p, works, "x"));
    EXPECT_TRUE(printer_stream_close(p));
}

}  // namespace
}  // namespace qv
