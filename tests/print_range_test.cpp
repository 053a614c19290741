// Printing a byte range (Alt+P): the printer's column rules, the heading
// and the byte lines byte for byte, and the command with its prompts,
// limits, pages, stop key and printer failures.
#include "editing/print_range.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scenario.h"

namespace qv::test {
namespace {

std::string blanks(size_t n) {
    return std::string(n, ' ');
}

struct Op {
    enum Kind { text, end, number, tab, zone } kind;
    std::string s;
    int64_t n = 0;
};

Op T(std::string s) {
    return {Op::text, std::move(s)};
}
Op N(int64_t n) {
    return {Op::number, "", n};
}
Op Tab(int64_t n) {
    return {Op::tab, "", n};
}
const Op E{Op::end, ""};
const Op Z{Op::zone, ""};

std::string run_ops(const std::vector<Op>& ops) {
    PrinterLine pr;
    for (const Op& o : ops) {
        switch (o.kind) {
            case Op::text:
                pr.text(o.s);
                break;
            case Op::end:
                pr.line_end();
                break;
            case Op::number:
                pr.number(o.n);
                break;
            case Op::tab:
                pr.tab(static_cast<int>(o.n));
                break;
            case Op::zone:
                pr.next_zone();
                break;
        }
    }
    return pr.take();
}

TEST(PrinterLine, ColumnRules) {
    const std::string x70(70, 'x'), x75(75, 'x'), x85(85, 'x');
    struct Case {
        const char* what;
        std::vector<Op> ops;
        std::string bytes;
    } cases[] = {
        {"tab forward", {T("abc"), Tab(10), T("d")}, "abc" + blanks(6) + "d"},
        {"tab right there", {T("123456789"), Tab(10), T("d")}, "123456789d"},
        {"tab already passed",
         {T("1234567890"), Tab(10), T("d")},
         "1234567890\r\n" + blanks(9) + "d"},
        {"numbers", {N(65), N(0), N(-5)}, " 65  0 -5 "},
        {"a text that does not fit starts a new line",
         {T(x70), T("12345678901")},
         x70 + "\r\n12345678901"},
        {"column 80 ends the line at once", {T(x75), T("12345"), E}, x75 + "12345\r\n\r\n"},
        {"a text longer than a line is not moved",
         {T("ab"), T(x85)},
         "ab" + x85.substr(0, 78) + "\r\n" + x85.substr(78)},
        {"control codes take no column",
         {T("\f"), T(std::string(79, 'y')),
          T("\x1B"
            "z")},
         "\f" + std::string(79, 'y') +
             "\x1B"
             "z\r\n"},
        {"zone from column 1", {Z, T("a")}, blanks(14) + "a"},
        {"zone from inside a zone", {T("1234567"), Z, T("a")}, "1234567" + blanks(7) + "a"},
        {"zone from a zone start",
         {T(std::string(14, 'q')), Z, T("a")},
         std::string(14, 'q') + blanks(14) + "a"},
        {"zone 57 is the last",
         {T(std::string(50, 'q')), Z, T("a")},
         std::string(50, 'q') + blanks(6) + "a"},
        {"no zone at 71: a line end",
         {T(std::string(60, 'q')), Z, T("a")},
         std::string(60, 'q') + "\r\na"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_ops(c.ops), c.bytes) << c.what;
}

TEST(PrintHeading, ByteForByte) {
    struct Case {
        std::string name;
        bool later;
        std::string bytes;
    } cases[] = {
        // Name in columns 10-16, date from 29, time from 43.
        {"QV1.TMP", false,
         blanks(9) + "QV1.TMP" + blanks(12) + "12-22-2026" + blanks(4) + "14:30:00\r\n"},
        // After the form feed: 11 blanks, the name in columns 12-18.
        {"QV1.TMP", true,
         "\f" + blanks(11) + "QV1.TMP" + blanks(10) + "12-22-2026" + blanks(4) + "14:30:00\r\n"},
        // A long name pushes the time to the start of the next line.
        {std::string(40, 'N'), false,
         blanks(9) + std::string(40, 'N') + blanks(7) + "12-22-2026" + "\r\n14:30:00\r\n"},
        // Control codes of a name are printed as blanks; a short name puts
        // the date in the zone from column 15.
        {"A\x1B"
         "B",
         false, blanks(9) + "A B" + blanks(2) + "12-22-2026" + blanks(4) + "14:30:00\r\n"},
    };
    for (const auto& c : cases) {
        PrinterLine pr;
        print_heading(pr, c.name, "12-22-2026", "14:30:00", c.later);
        EXPECT_EQ(pr.take(), c.bytes) << c.name << (c.later ? " (later page)" : "");
    }
}

TEST(PrintByteLine, ByteForByte) {
    struct Case {
        int64_t pos;
        uint8_t value;
        std::string bytes;
    } cases[] = {
        {1, 65, " 1 ." + blanks(5) + " 65 " + blanks(4) + "01000001" + blanks(4) + "&H41\r\n"},
        {2, 10, " 2 ." + blanks(5) + " 10 " + blanks(4) + "00001010" + blanks(4) + "&HA\r\n"},
        {3, 0, " 3 ." + blanks(5) + " 0 " + blanks(5) + "00000000" + blanks(4) + "&H0\r\n"},
        {32767, 255,
         " 32767 ." + blanks(1) + " 255 " + blanks(3) + "11111111" + blanks(4) + "&HFF\r\n"},
        {999999, 1,
         " 999999 ." + std::string() + " 1 " + blanks(5) + "00000001" + blanks(4) + "&H1\r\n"},
        // From 1,000,000 on, every column one further right per extra digit.
        {1000000, 1,
         " 1000000 ." + std::string() + " 1 " + blanks(5) + "00000001" + blanks(4) + "&H1\r\n"},
        {12345678901, 128,
         " 12345678901 ." + std::string() + " 128 " + blanks(3) + "10000000" + blanks(4) +
             "&H80\r\n"},
    };
    for (const auto& c : cases) {
        PrinterLine pr;
        print_byte_line(pr, c.pos, c.value, c.pos);
        EXPECT_EQ(pr.take(), c.bytes) << c.pos;
    }
    // The columns follow the printout's last position, not each line's own.
    PrinterLine pr;
    print_byte_line(pr, 999999, 1, 1000000);
    EXPECT_EQ(pr.take(),
              " 999999 ." + blanks(1) + " 1 " + blanks(5) + "00000001" + blanks(4) + "&H1\r\n");
}

const std::string kDate = "12-22-2026", kTime = "14:30:00";

std::string heading(const std::string& name, bool later) {
    PrinterLine pr;
    print_heading(pr, name, kDate, kTime, later);
    return pr.take();
}

std::string byte_line(int64_t pos, uint8_t v, int64_t last_pos = 0) {
    PrinterLine pr;
    print_byte_line(pr, pos, v, last_pos);
    return pr.take();
}

// Alt+P on f.bin with the two answers typed (an empty answer: the default).
struct PrintRun {
    Scenario s;
    std::vector<std::string> rows24;
    explicit PrintRun(const std::string& bytes, char open = 'r') {
        s.dir.write("f.bin", bytes);
        s.con.key(plain_key(open));
        s.con.on_wait = [this] {
            std::string r = s.trimmed(24);
            if (rows24.empty() || rows24.back() != r) rows24.push_back(r);
        };
    }
    PrintRun& print(const std::string& from, const std::string& to) {
        s.con.key(ext_key(scan::AltP), kAfterWait).text(from + "\r").text(to + "\r");
        return *this;
    }
    void run() { s.run("f.bin"); }
    bool showed(const std::string& row) const {
        return std::find(rows24.begin(), rows24.end(), row) != rows24.end();
    }
};

TEST(PrintRange, OneByte) {
    PrintRun p("abcdefgh");
    p.print("5", "5");
    p.run();
    EXPECT_EQ(p.s.con.printer_bytes(), heading("F.BIN", false) + byte_line(5, 'e'));
    EXPECT_EQ(p.s.con.printer_jobs(), 1);
    // The view is unchanged; the message area is blank for the help line.
    EXPECT_EQ(p.s.st().cur_pos, 1);
    EXPECT_NE(p.s.row(24).find("Alt+f"), std::string::npos);
}

TEST(PrintRange, PromptsAndTheirDefaults) {
    PrintRun p("abc");
    p.print("", "");
    p.run();
    EXPECT_TRUE(p.showed("print from byte nr.? 1"));
    EXPECT_TRUE(p.showed("print up to  byte nr.?  3"));
    EXPECT_EQ(p.s.con.printer_bytes(),
              heading("F.BIN", false) + byte_line(1, 'a') + byte_line(2, 'b') + byte_line(3, 'c'));
}

// The defaults print a whole file, also one beyond 32767 bytes; a heading
// follows every 60th line, the last one included.
TEST(PrintRange, WholeFileInPages) {
    std::string data(40020, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    PrintRun p(data);
    p.print("", "");
    p.run();
    std::string want = heading("F.BIN", false);
    for (int64_t pos = 1; pos <= 40020; ++pos) {
        want += byte_line(pos, static_cast<uint8_t>(data[static_cast<size_t>(pos - 1)]));
        if (pos % 60 == 0) want += heading("F.BIN", true);
    }
    EXPECT_EQ(p.s.con.printer_bytes(), want);
    EXPECT_EQ(std::count(want.begin(), want.end(), '\f'), 667);
}

TEST(PrintRange, SixtyAndSixtyOneLines) {
    for (int n : {60, 61}) {
        PrintRun p(std::string(100, 'q'));
        p.print("1", std::to_string(n));
        p.run();
        std::string want = heading("F.BIN", false);
        for (int pos = 1; pos <= 60; ++pos) want += byte_line(pos, 'q');
        want += heading("F.BIN", true);
        if (n == 61) want += byte_line(61, 'q');
        EXPECT_EQ(p.s.con.printer_bytes(), want) << n;
    }
}

// A printout that crosses 1,000,000 keeps its columns in one place: the
// values start in the same column on every line, widened from the start
// for the last position's digits.
TEST(PrintRange, ColumnsStayInPlaceAcrossAnExtraDigit) {
    PrintRun p(std::string(1000010, 'v'));
    p.print("999990", "");
    p.run();
    const std::string out = p.s.con.printer_bytes();
    std::vector<size_t> hex_columns;
    for (size_t at = out.find("\r\n") + 2; at < out.size();) {
        const size_t end = out.find("\r\n", at);
        const std::string line = out.substr(at, end - at);
        hex_columns.push_back(line.find("&H"));
        at = end + 2;
    }
    ASSERT_EQ(hex_columns.size(), 21u);
    for (size_t c : hex_columns) EXPECT_EQ(c, hex_columns.front());
    EXPECT_EQ(hex_columns.front(), 30u);  // column 31: one right of the usual 30
    EXPECT_EQ(out.substr(out.find("\r\n") + 2, 34),
              " 999990 ." + blanks(1) + " 118 " + blanks(3) + "01110110" + blanks(4) + "&H76");
}

TEST(PrintRange, WorkCopyIsPrintedUnderItsName) {
    PrintRun p("abc", 'w');
    p.print("2", "2");
    p.run();
    EXPECT_EQ(p.s.con.printer_bytes(), heading("QV1.TMP", false) + byte_line(2, 'b'));
}

// Only bytes of the file are printed; a range wholly outside it prints
// nothing and says so; a first position after the last prints nothing.
TEST(PrintRange, Limits) {
    struct Case {
        std::string from, to;
        int64_t first, last;  // printed positions (first > last: nothing)
        std::string message;
    } cases[] = {
        {"-5", "3", 1, 3, ""},
        {"4", "9999999999999", 4, 5, ""},
        {"2.9", "3.9", 2, 3, ""},
        {"4", "3", 1, 0, ""},
        {"7", "9", 1, 0, " nothing to print: the bytes of this file are 1 to 5"},
        {"-9", "0", 1, 0, " nothing to print: the bytes of this file are 1 to 5"},
    };
    for (const auto& c : cases) {
        PrintRun p("abcde");
        p.print(c.from, c.to);
        p.run();
        std::string want;
        if (c.first <= c.last) {
            want = heading("F.BIN", false);
            for (int64_t pos = c.first; pos <= c.last; ++pos)
                want += byte_line(pos, static_cast<uint8_t>('a' + pos - 1));
        }
        EXPECT_EQ(p.s.con.printer_bytes(), want) << c.from << ".." << c.to;
        if (!c.message.empty()) {
            EXPECT_TRUE(p.showed(c.message)) << c.from << ".." << c.to;
        }
    }
}

// A key pressed during the printout stops it after the line being printed;
// the key does nothing else.
TEST(PrintRange, AKeyStopsThePrintout) {
    PrintRun p(std::string(500, 'k'));
    p.print("1", "500");
    p.s.con.key(plain_key(27));  // ESC would otherwise turn the help page
    p.run();
    EXPECT_EQ(p.s.con.printer_bytes(), heading("F.BIN", false) + byte_line(1, 'k'));
    EXPECT_EQ(p.s.trimmed(24), " printout stopped after byte nr. 1");
    EXPECT_EQ(p.s.st().help_page, 0);
    EXPECT_EQ(p.s.con.printer_jobs(), 1);
}

// A printer that is not ready, or takes no byte for five seconds (virtual
// time here), ends the printout with the red message; keys typed before it
// appears are dropped, so it stays until a key pressed after it (ESC a
// minute later would otherwise turn the help page). A key pressed while
// the printer takes nothing stops the printout and does nothing else.
TEST(PrintRange, APrinterThatDoesNotAnswer) {
    struct Case {
        std::string name;
        bool ready, stalls;
        double key_after_ms;  // a key typed after the answers (-1: none)
        std::string message;
        int help_page;  // 1: the later ESC reached the main loop
    } cases[] = {
        {"not ready, key typed ahead", false, false, 0,
         " printer not ready: sleep 12 took no data for 5 seconds", 0},
        {"takes nothing", true, true, -1, " printer not ready: sleep 12 took no data for 5 seconds",
         0},
        {"takes nothing, key after 2 s", true, true, 2000,
         " printout stopped: the printer was taking no data", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRun p(std::string(500, 'k'));
        p.s.con.printer_ready = c.ready;
        p.s.con.printer_stalls = c.stalls;
        p.s.con.printer_problem_text = "sleep 12 took no data for 5 seconds";
        p.print("1", "500");
        if (c.key_after_ms >= 0) p.s.con.key(plain_key('x'), c.key_after_ms);
        p.s.con.key(plain_key(27), 60000);
        const double start = p.s.con.clock_seconds();
        p.run();
        EXPECT_TRUE(p.showed(c.message)) << ::testing::PrintToString(p.rows24);
        EXPECT_EQ(p.s.st().help_page, c.help_page);
        EXPECT_EQ(p.s.con.printer_bytes(), "");
        // No real time passed: the clock is virtual.
        EXPECT_GE(p.s.con.clock_seconds() - start, 60.0);
    }
}

}  // namespace
}  // namespace qv::test
