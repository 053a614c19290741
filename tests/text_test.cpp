#include "core/text.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cp437.h"
#include "scenario.h"

namespace qv {
namespace {

struct NumberCase {
    const char* text;
    double value;
};

class NumberConversion : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberConversion, ReadsTheNumber) {
    EXPECT_DOUBLE_EQ(parse_number(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberConversion,
    ::testing::Values(NumberCase{"65", 65}, NumberCase{"  \t\n65abc", 65}, NumberCase{"-5", -5},
                      NumberCase{"+7", 7}, NumberCase{"6.5E1", 65}, NumberCase{"1E1", 10},
                      NumberCase{"1d2", 100}, NumberCase{"2.5e-1", 0.25}, NumberCase{"1E", 1},
                      NumberCase{"1E+", 1}, NumberCase{".5", 0.5}, NumberCase{"255.4", 255.4},
                      NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"-", 0},
                      NumberCase{"1 2", 1}, NumberCase{"&H41", 65}, NumberCase{"&h41", 65},
                      NumberCase{"&H1", 1}, NumberCase{"&HFFFF", -1}, NumberCase{"&H8000", -32768},
                      NumberCase{"&H7FFF", 32767}, NumberCase{"&H10000", 0}, NumberCase{"&H", 0},
                      NumberCase{"&HG", 0}, NumberCase{"&B1000001", 65}, NumberCase{"&O101", 65},
                      NumberCase{"&Q101", 65}, NumberCase{"&101", 65}, NumberCase{"&177777", -1},
                      NumberCase{"&200000", 0}, NumberCase{"&X1", 0}, NumberCase{"&H41zz", 65},
                      NumberCase{"1E400", 0}));

// A locale whose decimal point is a comma, for LC_NUMERIC: one installed,
// or one built with localedef into the directory dir; "" when neither is
// possible.
std::string comma_locale(const std::string& dir) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) return name;
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return "";
    pid_t pid = fork();
    if (pid == 0) {
        const std::string out = dir + "/de_DE.UTF-8";
        execlp("localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "";
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ? "de_DE.UTF-8" : "";
}

// The terminal takes the user's locale; a decimal comma there must not
// change how "2.5" or "2.5E1" read.
TEST(NumberConversion, TheUsersDecimalCommaChangesNothing) {
    const test::TempDir tmp;
    const std::string name = comma_locale(tmp.path().string());
    double fraction = 0;
    int64_t scaled = 0;
    if (!name.empty()) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
        fraction = parse_number("2.5");
        scaled = whole_number("2.5E1");
    }
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(fraction, 2.5);
    EXPECT_EQ(scaled, 25);
}

TEST(UpperCase, FoldsAsciiAndTheSevenCodePageLetters) {
    EXPECT_EQ(upper_case("abc.Txt"), "ABC.TXT");
    const std::string lower = "\x84\x94\x81\x82\xA4\x86\x87";
    const std::string upper = "\x8E\x99\x9A\x90\xA5\x8F\x80";
    EXPECT_EQ(upper_case(lower), upper);
    EXPECT_EQ(upper_case("\xE1\xA0{}"), "\xE1\xA0{}");  // other bytes unchanged
}

// One rule for bytes and characters: every character folds as its code page
// 437 byte does, and no character outside a-z and the seven letters folds.
TEST(UpperCase, CharactersFoldAsTheirCodePageBytes) {
    for (int b = 0; b < 256; ++b) {
        const auto code = static_cast<uint8_t>(b);
        EXPECT_EQ(upper_code_point(glyph_of(code)), glyph_of(upper_char(code))) << b;
    }
    for (char32_t c :
         {U'\u00E0', U'\u00FF', U'\u0101', U'\u0447', U'\u0444', char32_t{kRawNameByte + 0x84}}) {
        EXPECT_EQ(upper_code_point(c), c) << static_cast<uint32_t>(c);
    }
}

// Names compare as characters: only the folded letters match their
// capitals; other characters, and bytes that are no UTF-8, match exactly,
// also where their UTF-8 bytes are code page 437 letters.
TEST(FoldedName, NamesTheSameButForCase) {
    struct {
        const char* what;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"a-z", "data.bin", "DATA.BIN", true},
        {"e acute", "\xC3\xA9.bin", "\xC3\x89.BIN", true},
        {"a umlaut", "\xC3\xA4rger", "\xC3\x84RGER", true},
        {"c cedilla", "\xC3\xA7z", "\xC3\x87Z", true},
        {"a grave has no capital in the rule", "\xC3\xA0", "\xC3\x80", false},
        // Cyrillic letters whose second byte is a code page 437 letter.
        {"che and er (0x87 is c cedilla)", "\xD1\x87\xD0\xB0\xD0\xB9.txt",
         "\xD1\x80\xD0\xB0\xD0\xB9.txt", false},
        {"ef and yu (0x84 is a umlaut)", "\xD1\x84", "\xD1\x8E", false},
        {"a macron and E caron (0x81 is u umlaut)", "\xC4\x81.bin", "\xC4\x9A.bin", false},
        {"bytes that are no UTF-8", "a\x84.bin", "A\x8E.BIN", false},
        {"a byte that is no UTF-8 matches itself", "a\x84.bin", "A\x84.BIN", true},
        {"a cut sequence", "x\xC3", "X\xC3", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folded_name(c.a) == folded_name(c.b), c.same) << c.what;
    }
}

TEST(TrimBlanks, BlanksBeforeAndAfterGo) {
    struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"a.bin", "a.bin"},        {" a.bin", "a.bin"}, {"a.bin  ", "a.bin"},
        {"  my file ", "my file"}, {" ", ""},           {"", ""},
        {"\tx\t", "\tx\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
}

TEST(FreeNumber, SignDigitsAndTrailingBlank) {
    EXPECT_EQ(free_number(0), " 0 ");
    EXPECT_EQ(free_number(1234), " 1234 ");
    EXPECT_EQ(free_number(-5), "-5 ");
    EXPECT_EQ(default_number(16), " 16");
    EXPECT_EQ(default_number(-5), "-5");
    EXPECT_EQ(default_number(INT64_MIN), "-9223372036854775808");
}

// Positions, lengths and counts: whole numbers, exact in 64 bits.
TEST(WholeNumber, ReadsPositionsExactlyAndSaturates) {
    constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"16", 16},
        {" 16", 16},
        {"2.5", 2},
        {"0.5", 0},
        {"-0.5", -1},
        {"-2.5", -3},
        {"-2.0", -2},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"1E1", 10},
        {"1d2", 100},
        {"2.5e-1", 0},
        {"1E400", kMax},
        {"-1E400", kMin},
        {"5368709120", 5368709120LL},
        {"9007199254740993", 9007199254740993LL},  // not a double
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-99999999999999999999999", kMin},
        {"&H41", 65},
        {"&HFFFF", 65535},
        {"&H140000000", 5368709120LL},
        {"&HFFFFFFFFFFFFFFFF", kMax},
        {"&H1FFFFFFFFFFFFFFFF", kMax},
        {"&O101", 65},
        {"&Q101", 65},
        {"&101", 65},
        {"&B1000001", 65},
        {"&H", 0},
        {"&X1", 0},
        {"nan", 0},
        {"inf", 0},
        {"12abc", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(whole_number(c.text), c.value) << c.text;
}

// Text for a terminal: characters stay, whatever could drive the terminal
// (C0, DEL, C1, bytes that are no UTF-8) shows as \xHH.
TEST(TerminalSafe, KeepsCharactersShowsControlBytes) {
    const struct {
        std::string in;
        bool keep_lines;
        std::string out;
    } cases[] = {
        {"/home/user/Donn\303\251es/\303\204rger/qv1.tmp", false,
         "/home/user/Donn\303\251es/\303\204rger/qv1.tmp"},  // UTF-8 as it is
        {"a\x1b[31mred", false, "a\\x1B[31mred"},
        {"tab\there\r", false, "tab\\x09here\\x0D"},
        {"del\x7f", false, "del\\x7F"},
        {"c1 \302\2332J", false, "c1 \\xC2\\x9B2J"},      // U+009B, CSI of 8-bit terminals
        {"raw \2332J \377", false, "raw \\x9B2J \\xFF"},  // no UTF-8
        {"cut \xE2\x94", false, "cut \\xE2\\x94"},        // a character cut short
        {"overlong \xC0\xAF", false, "overlong \\xC0\\xAF"},
        {"line\nend", false, "line\\x0Aend"},
        {"line\nend", true, "line\nend"},
        {"box \xE2\x95\x90 and \xF0\x9F\x98\x80", false, "box \xE2\x95\x90 and \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_safe(c.in, c.keep_lines), c.out) << c.in;
}

}  // namespace
}  // namespace qv
