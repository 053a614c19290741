// The printer stream of the terminal console: where QV_PRINTER sends bytes,
// appending to files, piping to a command, one job per stream, and the
// "not ready" answers.
#include "platform/terminal_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scenario.h"

namespace qv {
namespace {

using test::read_file;

class TerminalPrinter : public ::testing::Test {
  protected:
    test::TempDir tmp_;
    std::string dir_ = tmp_.path().string();
};

TEST_F(TerminalPrinter, TargetFromSetting) {
    // A directory holding an executable lp.
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directory(bin);
    tmp_.write("bin/lp", "#!/bin/sh\n");
    std::filesystem::permissions(bin + "/lp", std::filesystem::perms::owner_all);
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

// Runs a printer step in a child process under a deadline (SIGALRM ends a
// child that blocks), so a step that hangs fails the test instead of
// hanging it. The child reports the step's result text through a pipe.
std::string within_deadline(unsigned seconds, const std::function<std::string()>& step) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        std::string out = step();
        ssize_t ignored = ::write(fds[1], out.data(), out.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return "blocked past the deadline (signal " + std::to_string(WTERMSIG(status)) + ")";
    return out;
}

const char* status_name(PrinterStatus s) {
    switch (s) {
        case PrinterStatus::sent:
            return "sent";
        case PrinterStatus::not_ready:
            return "not ready";
        case PrinterStatus::interrupted:
            return "interrupted";
        case PrinterStatus::timed_out:
            return "timed out";
    }
    return "?";
}

// A printer that never takes the bytes never blocks the program: a FIFO
// nobody reads is not ready at once; a FIFO or a command that does not
// read takes what fits and then times out after the wait asked for, or
// stops at once when the watched descriptor (the keyboard) has input; the
// end of such a job does not wait for the command.
TEST_F(TerminalPrinter, APrinterThatNeverAnswersNeverBlocks) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string big(1 << 20, 'x');
    struct Case {
        std::string name;
        PrinterTarget target;
        bool reader;  // the test holds the FIFO open for reading
        bool key;     // input waits on the watched descriptor
        std::string want;
    } cases[] = {
        {"fifo without reader",
         {PrinterTarget::File, fifo},
         false,
         false,
         "not ready: " + fifo + ": no program reads this FIFO"},
        {"fifo not read", {PrinterTarget::File, fifo}, true, false, "timed out"},
        {"command not reading", {PrinterTarget::Command, "sleep 12"}, false, false, "timed out"},
        {"key while waiting", {PrinterTarget::Command, "sleep 12"}, false, true, "interrupted"},
    };
    for (const auto& c : cases) {
        std::string got = within_deadline(5, [&] {
            int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            int keys[2];
            if (::pipe2(keys, O_CLOEXEC) != 0) return std::string("no pipe");
            if (c.key && ::write(keys[1], "k", 1) != 1) return std::string("no key");
            PrinterStream p;
            size_t sent = 0;
            PrinterStatus r = printer_stream_send(p, c.target, big, sent, {200, keys[0]});
            std::string out = status_name(r);
            if (r == PrinterStatus::not_ready) out += ": " + p.problem;
            if (r != PrinterStatus::not_ready && sent == big.size()) out += " (all sent?)";
            printer_stream_close(p, 0);
            if (reader >= 0) ::close(reader);
            return out;
        });
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The end of a job waits for the command only as long as asked: a command
// that ends reports its failure, one that goes on is left to finish.
TEST_F(TerminalPrinter, EndOfAJobWaitsOnlyAsLongAsAsked) {
    std::string got = within_deadline(5, [] {
        PrinterStream p;
        std::string out;
        if (!printer_stream_write(p, {PrinterTarget::Command, "sleep 12"}, "x")) return out + "x";
        out += printer_stream_close(p, 100) ? "slow: ok" : "slow: " + p.problem;
        if (!printer_stream_write(p, {PrinterTarget::Command, "cat >/dev/null; exit 3"}, "x"))
            return out + "y";
        out += printer_stream_close(p, 3000) ? "; failing: ok" : "; failing: " + p.problem;
        return out;
    });
    EXPECT_EQ(got, "slow: ok; failing: cat >/dev/null; exit 3 ended with status 3");
}

}  // namespace
}  // namespace qv
