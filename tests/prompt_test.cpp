/*
 * Drives the bottom-of-screen prompts through a scripted console and checks what they return and
 * what they leave on the screen. A test queues its keys first, then makes one blocking call that
 * consumes them, and afterwards reads cells, cursor, colours and tones back from the same console.
 * The editor state reaches that console through a pointer set by the fixture, so both belong to
 * one test and nothing carries over to the next. Answer editing is table driven: a default text
 * and a key list go in, the edited text and the return value are compared.
 */
#include "input/prompt.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/scripted_console.h"

namespace qv {
namespace {

struct PromptFixture : ::testing::Test {
    ScriptedConsole con;
    EditorState st;
    PromptFixture() { st.console = &con; }
    TextScreen& scr() { return con.screen(); }
    // Which cells of row r (from column c, n cells) are in the highlight colour.
    std::string colour_map(int r, int c, int n, int highlight) {
        std::string out;
        for (int k = 0; k < n; ++k)
            out.push_back((scr().cell(r, c + k).attr & 15) == highlight ? 'H' : '.');
        return out;
    }
};

// A marker in the first cell switches highlighting off for the whole text: in the second case even
// the d before the later marker stays plain. Words without a marker after them, such as Alt+h,
// stay plain too.
TEST_F(PromptFixture, PrintMarkedHighlightsTheKeyNameBeforeEachMarker) {
    struct Case {
        const char* text;
        const char* map;
    } cases[] = {
        {"ESC≡help F2≡DIR", "HHH..... HH...."},
        {"≡abc d≡e", "........"},
        {" F6≡screen copy  Alt+h=hits", "HHH........................"},
        {"no marker", "........."},
    };
    for (const auto& c : cases) {
        // Wiping to 7 on 0 keeps highlighted cells of the previous case from being counted in this
        // one.
        scr().set_color(7, 0);
        scr().clear();
        scr().locate({24, 1});
        // The marker takes three bytes in UTF-8 but one in code page 437. After the conversion
        // text.size() equals the number of screen cells, which the map comparison relies on.
        std::string text = cp437(c.text);
        print_marked(scr(), text, 7, 0, 14);
        std::string expect = c.map;
        // The blank before " F2" belongs to the highlighted segment.
        for (size_t k = 0; k < expect.size(); ++k) {
            if (expect[k] == ' ') expect[k] = 'H';
        }
        EXPECT_EQ(colour_map(24, 1, static_cast<int>(text.size()), 14), expect) << c.text;
        EXPECT_EQ(scr().row_text(24).substr(0, text.size()), text);
    }
}

TEST_F(PromptFixture, KeyLinesAreCutAt79AndBlankedInBlack) {
    show_key_lines(st, 7, 4, 14, std::string(100, 'x'), "ab");
    EXPECT_EQ(scr().char_at(24, 79), 'x');
    EXPECT_EQ(scr().char_at(24, 80), ' ');
    // The attribute is background times 16 plus foreground: 4 * 16 + 7 = 0x47. "ab" fills columns
    // 1 and 2, so column 3 is the first black one.
    EXPECT_EQ(scr().cell(25, 1).attr, 0x47);  // red behind the text
    EXPECT_EQ(scr().cell(25, 3).attr, 0x00);  // black after it
    EXPECT_EQ(scr().fg(), 7);
    EXPECT_EQ(scr().bg(), 0);
}

TEST_F(PromptFixture, KeyPromptTimeLimits) {
    // No key within the limit: 0, and the area is blanked.
    double t0 = con.clock_seconds();
    EXPECT_EQ(key_prompt(st, 7, 0, 14, "question", "", 30), 0);
    EXPECT_NEAR(con.clock_seconds() - t0, 30, 0.1);
    EXPECT_EQ(scr().char_at(24, 1), ' ');
    // A plain key is returned; an extended key gives 0; limit 0 reads nothing.
    con.key(plain_key('w'), 500);
    EXPECT_EQ(key_prompt(st, 7, 0, 14, "q", "", 30), 'w');
    con.key(ext_key(scan::F3), 10);
    // An extended key and an expired limit both give 0, so the result alone cannot tell them
    // apart.
    EXPECT_EQ(key_prompt(st, 7, 0, 14, "q", "", 30), 0);
    con.key(plain_key('x'));
    EXPECT_EQ(key_prompt(st, 7, 0, 14, "q", "", 0), 0);
    EXPECT_EQ(con.keys_left(), 1u);
    // A negative limit waits one second and leaves the lines on screen.
    t0 = con.clock_seconds();
    // The 'x' that the call with limit 0 left in the queue has to go, or the next call would find
    // a key waiting.
    con.flush_keys();
    EXPECT_EQ(key_prompt(st, 7, 0, 14, "stays", "", -1), 0);
    EXPECT_EQ(scr().char_at(24, 1), 's');
}

struct EditCase {
    const char* name;
    std::string def;
    std::vector<Key> keys;
    std::string answer;
    bool unchanged;  // the default accepted as offered
};

class PromptLineKeys : public PromptFixture, public ::testing::WithParamInterface<EditCase> {};

constexpr Key kEnter = plain_key(13);
constexpr Key kEsc = plain_key(27);
constexpr Key kBs = plain_key(8);
constexpr Key kLeft = ext_key(scan::Left);
constexpr Key kRight = ext_key(scan::Right);
constexpr Key kIns = ext_key(scan::Ins);
constexpr Key kDel = ext_key(scan::Del);
constexpr Key kTab = plain_key(9);

TEST_P(PromptLineKeys, EditsTheAnswer) {
    const EditCase& c = GetParam();
    // The whole script is queued up front because prompt_line keeps reading until Enter; a script
    // without a final Enter would end in ScriptExhausted.
    for (Key k : c.keys) con.key(k);
    std::string text = c.def;
    // The result tells how the answer came about, not whether the text differs: typing "ab" over
    // the default "ab" gives false, while deleting everything and pressing Enter restores the
    // default and gives true.
    EXPECT_EQ(prompt_line(st, {24, 1}, "question? ", text), c.unchanged);
    EXPECT_EQ(text, c.answer);
    // Catches a prompt that returns early and leaves keys unread.
    EXPECT_TRUE(con.script_done());
}

std::vector<Key> keys_of(std::string_view s, std::vector<Key> tail = {kEnter}) {
    std::vector<Key> out;
    // The cast keeps bytes above 127, such as E1, from turning into negative key codes where char
    // is signed.
    for (char c : s) out.push_back(plain_key(static_cast<uint8_t>(c)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Puts editing keys ahead of typed text: cat({kRight}, keys_of("Z")) is Right, Z, Enter. On "abc"
// that moves to position 2 and overtypes the b, giving "aZc"; without the Right, the Z would
// replace the whole default.
std::vector<Key> cat(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PromptLineKeys,
    ::testing::Values(
        EditCase{"EnterKeepsDefault", " 16", {kEnter}, " 16", true},
        EditCase{"FirstKeyReplaces", "16", keys_of("3"), "3", false},
        EditCase{"EscThenEnterGivesDefault", "abc", {kEsc, kEnter}, "abc", true},
        EditCase{"EmptiedGivesDefault", "ab", {kDel, kDel, kEnter}, "ab", true},
        EditCase{"EscThenType", "abc", cat({kEsc}, keys_of("xy")), "xy", false},
        EditCase{"ArrowThenOvertype", "abc", cat({kRight}, keys_of("Z")), "aZc", false},
        EditCase{"TabThenOvertypesAtOne", "abc", cat({kTab}, keys_of("Z")), "Zbc", false},
        EditCase{"InsertMode", "abc", cat({kRight, kIns}, keys_of("Z")), "aZbc", false},
        EditCase{"InsertAtEnd", "ab", cat({kRight, kRight, kIns}, keys_of("c")), "abc", false},
        EditCase{"AppendInOvertype", "ab", cat({kRight, kRight}, keys_of("cd")), "abcd", false},
        EditCase{"BackspaceRemovesLeft", "abc", {kRight, kRight, kBs, kEnter}, "ac", false},
        EditCase{"BackspaceAtOneNothing", "abc", {kBs, kEnter}, "abc", true},
        EditCase{"DelAtPosition", "abc", {kRight, kDel, kEnter}, "ac", false},
        EditCase{"DelAfterEndNothing", "ab", {kRight, kRight, kDel, kEnter}, "ab", true},
        EditCase{"LeftAtOneStays", "ab", cat({kLeft, kLeft}, keys_of("X")), "Xb", false},
        EditCase{"RightStopsAfterEnd", "ab", cat({kRight, kRight, kRight, kRight}, keys_of("X")),
                 "abX", false},
        EditCase{"ControlKeysIgnored", "ab", cat({plain_key(1)}, keys_of("X")), "Xb", false},
        EditCase{"Code127AndHighBytesTyped", "", keys_of("\x7F\xE1"), "\x7F\xE1", false},
        EditCase{"EmptyDefaultEmptyAnswer", "", {kEnter}, "", true},
        EditCase{"DefaultTypedAgainIsAnAnswer", "ab", keys_of("ab"), "ab", false},
        EditCase{"KeysThatChangeNothing", "ab", {kRight, kLeft, kIns, kBs, kEnter}, "ab", true},
        EditCase{"OtherExtendedKeysNoEffect", "ab", cat({ext_key(scan::F5)}, keys_of("Q")), "Qb",
                 false}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

TEST_F(PromptFixture, OvertypeNeverGrowsPast150ButInsertDoes) {
    std::string text;
    for (int i = 0; i < 160; ++i) con.key(plain_key('a' + i % 26));
    con.key(kEnter);
    prompt_line(st, {24, 1}, "q? ", text);
    EXPECT_EQ(text.size(), 150u);
    // From the 150th key on, each key overwrites character 150, so the last of the 160 remains:
    // 159 % 26 = 3, a 'd'.
    EXPECT_EQ(text.back(), 'a' + 159 % 26);

    std::string t2(150, 'x');
    con.key(kIns);
    // The cursor stops on character 150 instead of moving behind it. So y goes in before the last
    // x, then z before the y, which makes the tail "zyx".
    for (int i = 0; i < 150; ++i) con.key(kRight);
    con.text("yz");
    con.key(kEnter);
    prompt_line(st, {24, 1}, "q? ", t2);
    EXPECT_EQ(t2.size(), 152u);
    EXPECT_EQ(t2.substr(149), "zyx");  // each one goes before character 150
}

TEST_F(PromptFixture, F3AbortsAndKeepsTheVariable) {
    std::string text = "keep";
    con.text("new").key(ext_key(scan::F3));
    EXPECT_THROW(prompt_line(st, {24, 1}, "q? ", text), PromptAborted);
    // Typed characters must not reach the caller's string before Enter, or an abort would leave it
    // half edited.
    EXPECT_EQ(text, "keep");
}

TEST_F(PromptFixture, ScreenDuringAndAfterThePrompt) {
    std::string text = "16";
    con.key(kRight).key(kEnter);
    prompt_line(st, {24, 1}, "new record length? ", text);
    // The prompt and the answer are wiped; the cursor is hidden; 15 on 0.
    EXPECT_EQ(scr().row_text(24), std::string(80, ' '));
    EXPECT_FALSE(scr().cursor_visible());
    EXPECT_EQ(scr().fg(), 15);
    EXPECT_EQ(scr().bg(), 0);
}

TEST_F(PromptFixture, CursorFollowsTheEditingPositionAcrossRows) {
    // A 79-character prompt on row 24: position 1 is column 80, position 2 is row 25 column 1.
    std::string prompt(79, 'p');
    std::string text = "ab";
    con.key(kRight);
    con.key(kEnter);
    // Inspect the cursor when the second key is read: stop the script early instead.
    ScriptedConsole probe;
    EditorState st2;
    st2.console = &probe;
    probe.key(kRight);
    std::string t = "ab";
    // The script holds just the Right key, so the next read throws and the screen stays as it was
    // while the prompt waited for that key.
    EXPECT_THROW(prompt_line(st2, {24, 1}, prompt, t), ScriptExhausted);
    EXPECT_EQ(probe.screen().row(), 25);
    EXPECT_EQ(probe.screen().col(), 1);
    EXPECT_EQ(probe.screen().cell(24, 1).attr & 15, 14);  // prompt in yellow
}

// Red messages of any length: the message stays readable and row 25 always
// says "  press any key ...". A message of one row is drawn as it stands;
// a longer one takes rows 23 and 24, broken at a blank where that fits, else
// at the row's end; one longer than two rows has its longest word (the file
// name) shortened in the middle.
TEST_F(PromptFixture, ErrorMessagesOfAnyLengthKeepTheirRow25Text) {
    const std::string name120 = "/data/" + std::string(100, 'n') + "/end-of-name.bin";
    // This name has 302 characters. Two rows hold 158; the words around the name take 17 + 16,
    // which leaves 125 for it: its first 40 characters, three dots and its last 82.
    const std::string name300 = "/data/" + std::string(280, 'n') + "/end-of-name.bin";
    // The last blank that fits is at index 78, after "your". Row 23 gets the 78 characters before
    // it, and the blank itself opens row 24.
    const std::string save =
        " save failed while replacing /some/long/path/name.txt: Permission "
        "denied; your edits are in qv1.tmp";
    struct Case {
        const char* what;
        std::string text;
        std::string row23, row24;  // as drawn; "" for a blank row
    } cases[] = {
        {"one row", " sorry, but file X.BIN is not existing", "",
         " sorry, but file X.BIN is not existing"},
        {"79 characters", std::string(79, 'a'), "", std::string(79, 'a')},
        {"two rows, broken at a blank", save, save.substr(0, save.rfind(' ', 78)),
         save.substr(save.rfind(' ', 78))},
        {"a long name goes on in the next row", " sorry, but file " + name120 + " is not existing",
         (" sorry, but file " + name120).substr(0, 79),
         (" sorry, but file " + name120).substr(79) + " is not existing"},
        {"a name too long for two rows is shortened in the middle",
         " sorry, but file " + name300 + " is not existing",
         " sorry, but file /data/" + std::string(34, 'n') + "..." + std::string(19, 'n'),
         std::string(47, 'n') + "/end-of-name.bin is not existing"},
    };
    for (const Case& c : cases) {
        scr().set_color(7, 0);
        scr().clear();
        scr().locate({23, 1});
        // Stands for the view's own text: a one-row message must leave it alone, a longer one must
        // cover it.
        scr().print("view row 23");
        // The negative limit leaves the message on screen, so it can be examined after the call.
        error_message(st, c.text, -1);
        auto trimmed = [&](int r) {
            std::string t = scr().row_text(r);
            // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
            // is an empty string.
            return t.substr(0, t.find_last_not_of(' ') + 1);
        };
        EXPECT_EQ(trimmed(23), c.row23.empty() ? "view row 23" : c.row23) << c.what;
        EXPECT_EQ(trimmed(24), c.row24) << c.what;
        EXPECT_EQ(trimmed(25), "  press any key ...") << c.what;
        for (int r = 23; r <= 25; ++r) EXPECT_EQ(scr().char_at(r, 80), ' ') << c.what;
        EXPECT_EQ(scr().cell(24, 1).attr, 0x47) << c.what;  // red behind the text
        if (!c.row23.empty()) {
            EXPECT_EQ(scr().cell(23, 1).attr, 0x47) << c.what;
        }
        // The rest of a row is black.
        for (int r : {23, 24}) {
            const size_t len = trimmed(r).size();
            // A full row has no black rest to check, and an uncovered row 23 still has the view's
            // colours.
            if (len < 79 && !(r == 23 && c.row23.empty())) {
                EXPECT_EQ(scr().cell(r, static_cast<int>(len) + 1).attr, 0x00) << c.what;
            }
        }
    }
}

// After the wait, row 23 is the view's again and the message area is blank.
TEST_F(PromptFixture, TwoRowErrorMessageGivesRow23Back) {
    // Colours unlike those of the message or the black blanking make a restore of the text without
    // its attributes show up.
    scr().set_color(0, 7);
    scr().locate({23, 1});
    scr().print("record 20 of the view");
    const std::string before = scr().row_text(23), attrs = scr().row_attrs(23);
    con.key(plain_key(' '), 500);
    // 131 characters do not fit in one row of 79, so the message has to borrow row 23.
    error_message(st, std::string(100, 'x') + " " + std::string(30, 'y'), 8);
    EXPECT_EQ(scr().row_text(23), before);
    EXPECT_EQ(scr().row_attrs(23), attrs);
    EXPECT_EQ(scr().row_text(24), std::string(80, ' '));
}

TEST_F(PromptFixture, ErrorBeepIs220HertzThirtySecondNote) {
    error_beep(st);
    // ASSERT stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(con.tones().size(), 2u);
    EXPECT_EQ(con.tones()[0].hz, 220);
    EXPECT_NEAR(con.tones()[0].ms, 54.7, 0.1);
    EXPECT_EQ(con.tones()[1].hz, 0);
}

}  // namespace
}  // namespace qv
