// The find-string language: find_text, find_delimited and the window matcher.
#include "search/find_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using namespace std::string_literals;

// Positions are 1-based and 0 means not found. The result counts from the beginning of the text,
// not from start: "bc" in "abcabc" searched from 3 gives 5.
struct TextCase {
    // True compares bytes exactly; false folds letters, the code page 437 pairs such as 0x8E and
    // 0x84 included.
    bool case_flag;
    int64_t start;
    std::string text, what;
    int64_t want;
};

TEST(FindText, Table) {
    // "[" and "{" differ by 0x20, just as "A" and "a" do, so that row catches a fold that flips
    // this bit without checking for a letter.
    const TextCase cases[] = {
        {true, 1, "abcabc", "bc", 2}, {true, 3, "abcabc", "bc", 5},
        {true, 6, "abcabc", "bc", 0}, {true, 4, "abc", "", 0},  // start beyond the text
        {true, 3, "abc", "", 3},                                // empty what found at start
        {true, 1, "", "", 0},                                   // nothing in an empty text
        {true, 1, "", "a", 0},        {true, 1, "xAb", "ab", 0},
        {false, 1, "xAb", "aB", 2},   {false, 1, "\x8e", "\x84", 1},  // Ä and ä
        {true, 1, "\x8e", "\x84", 0}, {false, 1, "[", "{", 0},        // only letters fold
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(find_text(c.case_flag, c.start, c.text, c.what), c.want)
            << c.text << " / " << c.what << " from " << c.start;
    }
}

// The token keeps both delimiters, and pos is the 1-based place of the opening one. Without a
// complete pair the result is position 0 and an empty token.
struct DelimCase {
    std::string text, open, close;
    int64_t pos;
    std::string token;
};

TEST(FindDelimited, Table) {
    // The close must come after the open, so "}{" holds no pair, and with equal delimiters a
    // single "#" cannot serve as both. The leftmost open wins even if another follows before the
    // close: "{a{b}" is taken whole.
    const DelimCase cases[] = {
        {"ab{12}cd", "{", "}", 3, "{12}"}, {"a#b", "#", "#", 0, ""},
        {"##", "#", "#", 1, "##"},         {"x#1#y#2#", "#", "#", 2, "#1#"},
        {"}{", "{", "}", 0, ""},           {"{a{b}", "{", "}", 1, "{a{b}"},
    };
    for (const DelimCase& c : cases) {
        Delimited d = find_delimited(c.text, c.open, c.close);
        EXPECT_EQ(d.pos, c.pos) << c.text;
        EXPECT_EQ(d.token, c.token) << c.text;
    }
}

// One window and find string; want is the 1-based position where the left part of the match
// starts, or 0 for no match.
struct WindowCase {
    const char* what;
    bool case_flag;
    bool ascii;
    // The R of the row names. Outside mode A the left part and the gap together may span at most
    // this many bytes; mode A ignores it and asks for a line end after the gap instead.
    int64_t rec_len;
    // Rows with a zero byte need the s suffix, since a plain literal would end at that byte when
    // converted to std::string.
    std::string window, find;
    int64_t want;
};

TEST(FindInWindow, Table) {
    // Fillers on both sides of the limit: after the two bytes "ab", x14 makes 16 and still fits R
    // = 16, while x15 makes 17 and fails. x20 makes 22, too long for 16 but not for 32.
    const std::string x14(14, 'x'), x15(15, 'x'), x20(20, 'x');
    // Byte codes are replaced before gaps are read, and a replaced byte can take part in a new
    // token: "{123}65}" turns into "{65}" and then "A", and "a{35}2#c" turns into "a#2#c".
    const WindowCase cases[] = {
        {"code in a literal", true, false, 16, "xxABC", "AB{67}", 3},
        {"hex code", true, false, 16, "zA", "{&H41}", 2},
        {"exact gap", true, false, 16, "abcdef", "ab#2#ef", 1},
        {"exact gap, digits", true, false, 16, "ab12ef", "ab#2#ef", 1},
        {"gap too long", true, false, 16, "abcdxef", "ab#2#ef", 0},
        {"any gap within R", true, false, 16, "ab" + x14 + "ef", "ab##ef", 1},
        {"any gap beyond R", true, false, 16, "ab" + x15 + "ef", "ab##ef", 0},
        {"question mark is one", true, false, 16, "abc", "a#?#c", 1},
        {"open brace alone", true, false, 16, "a{b", "a{b", 1},
        {"empty code is byte 0", true, false, 16, "x\0y"s, "x{}y", 1},
        {"code without number", true, false, 16, "x\0y"s, "x{zz}y", 1},
        {"code 300 is 44", true, false, 16, "a,b", "a{300}b", 1},
        {"code 65.4 is A", true, false, 16, "A", "{65.4}", 1},
        {"blanks and lower radix", true, false, 16, "A", "{ &h41}", 1},
        {"case off: code 97 finds A", false, false, 16, "xA", "{97}", 2},
        {"case off: code 97 finds a", false, false, 16, "xa", "{97}", 2},
        {"case on: code 97 not A", true, false, 16, "xA", "{97}", 0},
        {"negative code reduced", true, false, 16, "x\xff", "{-1}", 2},
        {"16-bit negative code", true, false, 16, "x\xff", "{&HFFFF}", 2},
        {"code just below 256", true, false, 16, "x\0"s, "{255.7}", 2},
        {"code makes a new code", true, false, 16, "zA", "{123}65}", 2},
        {"code makes a wildcard", true, false, 16, "axxc", "a{35}2#c", 1},
        {"single # is literal", true, false, 16, "a#b", "a#b", 1},
        {"second pair literal", true, false, 16, "axb#2#c", "a#1#b#2#c", 1},
        {"leading gap exact", true, false, 16, "xxc", "#2#c", 1},
        {"leading gap: empty left found anywhere", true, false, 16, "xxxc", "#2#c", 2},
        {"leading any gap", true, false, 16, "zzzc", "##c", 1},
        {"a later left completes the match", true, false, 16, "abxaxc", "a#1#c", 4},
        {"case off: first left fails its gap", false, false, 16, "QVxx.ND qvfind", "qv#2#nd", 9},
        {"later left within R", true, false, 16, "ab" + x15 + "abef", "ab##ef", 18},
        {"mode A: later left before the line end", true, true, 16, "ab\r\nab1cd\r\n", "ab##cd", 5},
        {"mode A: later left, exact gap", false, true, 16, "Ab\r\nab1cd\r\n", "ab#1#cd", 5},
        {"left plus gap beyond R", true, false, 16, "ab" + x20 + "c", "ab#20#c", 0},
        {"left plus gap within R", true, false, 32, "ab" + x20 + "c", "ab#20#c", 1},
        {"empty find string", true, false, 16, "x", "", 1},
        {"empty window", true, false, 16, "", "", 0},
        {"negative count", true, false, 16, "ab", "a#-1#b", 0},
        {"fractional count", true, false, 16, "axb", "a#1.5#b", 0},
        {"mode A: right before line end", true, true, 16, "ab12cd\r\n", "ab##cd", 1},
        {"mode A: right after line end", true, true, 16, "ab\r\ncd\r\n", "ab##cd", 0},
        {"mode A: no line end", true, true, 16, "ab12cd", "ab##cd", 0},
        {"mode A: exact gap", true, true, 16, "ab12cd\r\n", "ab#2#cd", 1},
        {"mode A: long gap ignores R", true, true, 4, "ab" + x20 + "cd\r\n", "ab##cd", 1},
        {"mode A: right before an LF", true, true, 16, "ab12cd\n", "ab##cd", 1},
        {"mode A: right after an LF", true, true, 16, "ab\ncd\n", "ab##cd", 0},
        {"mode A: exact gap over an LF", true, true, 16, "ab\ncd\n", "ab#1#cd", 1},
        {"mode A: exact gap, no LF after", true, true, 16, "ab\ncd", "ab#1#cd", 0},
        {"mode A: a lone CR ends no line", true, true, 16, "ab\rcd\n", "ab##cd", 1},
        {"mode A: later left after an LF", true, true, 16, "ab\nab1cd\n", "ab##cd", 4},
        // The gap starts on the LF of a CR LF whose CR is in the left part:
        // that line end began before the gap, the next one counts.
        {"mode A: CR LF begun in left", true, true, 16, "a\r\nb\n", "a\r##b", 1},
        {"mode A: CR LF begun in left, none after", true, true, 16, "a\r\nb", "a\r##b", 0},
        {"case off: high letters", false, false, 16, "\x8e", "\x84", 1},
        {"case on: high letters", true, false, 16, "\x8e", "\x84", 0},
        {"case off: wildcard parts", false, false, 16, "xAbCd", "ab#1#d", 2},
    };
    for (const WindowCase& c : cases) {
        // The two "#" are the gap delimiters; the braces of byte codes are not part of the rules.
        FindRules rules{c.ascii, c.rec_len, '#', '#'};
        EXPECT_EQ(find_in_window(c.case_flag, c.window, c.find, rules), c.want) << c.what;
    }
}

TEST(FindInWindow, ByteCodesReduceIntoByteRange) {
    // Values round to the nearest integer, halves to the even one, and then reduce modulo 256:
    // 254.5 and 253.5 both give 254, -256.4 becomes -256 and so 0, and -255 gives 1. A token
    // without a number counts as 0.
    const std::pair<const char*, int> cases[] = {
        {"{0}", 0},       {"{255}", 255},   {"{256}", 0},    {"{-1}", 255}, {"{-256.4}", 0},
        {"{254.5}", 254}, {"{253.5}", 254}, {"{&H8000}", 0}, {"{&B11}", 3}, {"{&O17}", 15},
        {"{1e2}", 100},   {"{-255}", 1},    {"{abc}", 0},
    };
    for (auto [token, want] : cases) EXPECT_EQ(byte_code_value(token), want) << token;
}

// This overload takes its rules from the editor state. No delimiters are set here, so the test
// also relies on a fresh state using "#" for gaps.
TEST(FindInWindow, ReadsModeAndDelimitersFromState) {
    EditorState st;
    st.rec_len = 4;
    st.ascii_mode = false;
    // "ab" and the four-byte gap span 6 bytes, more than the record length of 4.
    EXPECT_EQ(find_in_window(st, true, "ab1234cd", "ab##cd"), 0);  // gap beyond R
    st.ascii_mode = true;
    // The window gains a CR LF because mode A needs a line end after the gap; without it the
    // result would be 0 in both modes and the switch would not show.
    EXPECT_EQ(find_in_window(st, true, "ab1234cd\r\n", "ab##cd"), 1);
}

}  // namespace
}  // namespace qv
