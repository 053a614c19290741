// Terminfo strings from damaged or crafted entries: padding removed,
// parameterised strings that would read a number as text refused; and
// entries compiled with tic, loaded the way qv loads its terminal.
#include "platform/terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/terminal_presenter.h"
#include "platform/text_screen.h"

namespace qv {
namespace {

TEST(Terminfo, PaddingIsRemoved) {
    struct Case {
        const char* cap;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
        {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
        {"a$<2*/>b$<1.5>c", "abc"},
        {"x$<99999999>", "x"},
        // Padding qv cannot read is still padding, never text.
        {"\x1b[1m$<abc>", "\x1b[1m"},
        {"$<>", ""},
        // An unclosed "$<": the string cannot be told from its padding.
        {"\x1b[1m$<5", std::nullopt},
        {"$", "$"},
        {"a$b<c>", "a$b<c>"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(without_padding(c.cap), c.want) << c.cap;
}

TEST(Terminfo, OnlyNumericParametersAreTaken) {
    struct Case {
        const char* cap;
        int count;
        bool ok;
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 2, true},
        {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, true},
        {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, true},
        {"%p1%Pa%ga%d%{10}%/%d", 1, true},
        {"%p1%:-5d%p1%#x% d", 1, true},
        {"100%%s done", 0, true},  // "%%" is a percent sign, then text
        {"%p1%s%p2%s", 2, false},
        {"%p1%:-5s", 1, false},
        {"%p1%10.3s", 1, false},
        {"%{65}%s", 0, false},  // a pushed number taken as text
        {"%p1%l%d", 1, false},
        {"\x1b[%p1%d;%p3%dH", 2, false},  // a parameter never passed
        {"%p0%d", 1, false},
        {"%p", 1, false},
        {"%{12", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(takes_numbers_only(c.cap, c.count), c.ok) << c.cap << " " << c.count;
}

// Entries compiled with tic into a scratch TERMINFO directory, one from a
// real terminal's description with one capability changed.
class CraftedEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic";
        dir_ = std::filesystem::temp_directory_path() / ("qv-terminfo-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const char* old = std::getenv("TERMINFO");
        if (old) old_terminfo_ = old;
        setenv("TERMINFO", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (dir_.empty()) return;
        if (old_terminfo_)
            setenv("TERMINFO", old_terminfo_->c_str(), 1);
        else
            unsetenv("TERMINFO");
        std::filesystem::remove_all(dir_);
    }
    // Compiles "name|..., <caps>" with tic; false when tic refuses it.
    bool compile(const std::string& name, const std::string& caps) {
        const auto src = dir_ / (name + ".src");
        std::ofstream(src) << name << "|crafted entry,\n\t" << caps << "\n";
        const std::string cmd =
            "tic -x -o '" + dir_.string() + "' '" + src.string() + "' 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }
    std::filesystem::path dir_;
    std::optional<std::string> old_terminfo_;
};

// The capabilities qv takes from each entry.
TEST_F(CraftedEntries, UnusableStringsAreAbsent) {
    const std::string plain =
        "am, xenl, colors#8, clear=\\E[H\\E[J, cuf=\\E[%p1%dC, sgr0=\\E[m, bold=\\E[1m, "
        "setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, ";
    struct Case {
        const char* name;
        const char* caps;
        std::string cup;  // what qv takes
        std::string setaf_1;
    };
    const Case cases[] = {
        {"qv-plain", "cup=\\E[%i%p1%d;%p2%dH,", "\x1b[%i%p1%d;%p2%dH", "\x1b[31m"},
        // cup taking text parameters: it would crash inside tiparm.
        {"qv-text-cup", "cup=%p1%s%p2%s,", "", "\x1b[31m"},
        {"qv-strlen-setaf", "cup=\\E[%i%p1%d;%p2%dH, setaf=%p1%l%dm,", "\x1b[%i%p1%d;%p2%dH", ""},
        // A delay of 27.7 hours, and padding qv cannot read.
        {"qv-long-pad", "cup=\\E[%i%p1%d;%p2%dH$<99999999>,", "\x1b[%i%p1%d;%p2%dH", "\x1b[31m"},
        {"qv-bad-pad", "cup=\\E[%i%p1%d;%p2%dH$<abc>,", "\x1b[%i%p1%d;%p2%dH", "\x1b[31m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(compile(c.name, plain + c.caps));
        FILE* out = std::tmpfile();
        ASSERT_TRUE(terminfo_load(c.name, fileno(out)));
        const TermCaps caps = caps_of_terminal();
        EXPECT_EQ(caps.cup, c.cup);
        EXPECT_EQ(caps.fg[1], c.setaf_1);
        EXPECT_EQ(caps.cuf, "\x1b[%p1%dC");
        EXPECT_EQ(caps.clear, "\x1b[H\x1b[J");
        // The presenter draws with what is left, never through a refused string.
        Presenter p;
        presenter_init(p);
        TextScreen ts;
        ts.put(3, 5, Cell{'x', 0x1f});
        const std::string frame = presenter_frame(p, ts);
        EXPECT_EQ(frame.find("$<"), std::string::npos);
        terminfo_unload();
        std::fclose(out);
    }
}

}  // namespace
}  // namespace qv
