// Key decoding: tables of {bytes, keys} per terminal family, the ESC timing
// cases, split reads, Shift+ESC and the swallowing of unknown sequences.
#include "platform/key_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// Feeds terminal byte strings to a KeyParser and compares the keys that come out with tables of
// expected keys. Most tests pass a table to check_table, which decodes each row with a new parser
// through decode_all and compares both key lists as text made by describe. The timing, clear and
// random tests drive the parser themselves, since they need their own clock values. Time is a
// plain millisecond argument to feed, next and ms_until_timeout, so no test sleeps. Expected keys
// are written with P for one-byte codes and X for extended ones.
constexpr KeyEvent P(int c) {
    return KeyEvent{plain_key(c)};
}
// An extended key has len 2, which is how describe tells X(27), Alt+], from P(27), plain ESC: the
// code alone is ambiguous.
constexpr KeyEvent X(int s) {
    return KeyEvent{ext_key(s)};
}
// Only the screen_copy flag counts here. The Key part is left at its default, so test the flag
// before reading the key.
constexpr KeyEvent kCopy{Key{}, true};

// The bytes are a std::string and not a C string, so a row can hold a NUL byte; that row builds it
// with std::string(1, '\0'), because a literal would end at the NUL.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

// Feeds bytes at time 0 and collects every key, the held-back ones after
// their timeout.
std::vector<KeyEvent> decode_all(KeyParser& p, const std::string& bytes) {
    // All bytes arrive at 0 and are read at 1000, far past the 40 ms after which a lone ESC is
    // released. Sequences left unfinished are therefore settled too, and the loop ends when next
    // has nothing more to give.
    p.feed(bytes, 0);
    std::vector<KeyEvent> out;
    while (auto e = p.next(1000)) out.push_back(*e);
    return out;
}

// Turns keys into text so that a failed comparison prints something readable: {P(27), X(16)}
// becomes "plain 27 ext 16 ".
std::string describe(const std::vector<KeyEvent>& keys) {
    std::string s;
    for (const auto& k : keys) {
        // The flag is tested first because a screen copy event carries no meaningful key. The
        // inner choice needs its parentheses, since + binds tighter than ?: and would otherwise
        // join the code to "plain " alone.
        s += k.screen_copy
                 ? "copy "
                 : (k.key.len == 2 ? "ext " : "plain ") + std::to_string(k.key.code) + " ";
    }
    return s;
}

void check_table(const std::vector<Case>& cases, const std::vector<KeySequence>& extra = {}) {
    for (const auto& c : cases) {
        // A new parser for each row keeps bytes held back by one row from changing the result of
        // the next.
        KeyParser p(extra);
        // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
        // failed.
        EXPECT_EQ(describe(decode_all(p, c.bytes)), describe(c.keys)) << c.name;
    }
}

// The number after the semicolon is 1 plus the modifier bits Shift 1, Alt 2 and Ctrl 4, so "1;3P"
// is Alt+F1 and "1;5D" is Ctrl+Left. Shift is dropped where there is no separate key (Shift+Up is
// Up) but kept for Shift+F1.
TEST(KeyParser, XtermVteTmuxScreenForms) {
    check_table({
        {"F1 SS3", "\x1bOP", {X(scan::F1)}},
        {"F2 SS3", "\x1bOQ", {X(scan::F2)}},
        {"F3 SS3", "\x1bOR", {X(scan::F3)}},
        {"F4 SS3", "\x1bOS", {X(scan::F4)}},
        {"F5", "\x1b[15~", {X(scan::F5)}},
        {"F6", "\x1b[17~", {X(scan::F6)}},
        {"F7", "\x1b[18~", {X(scan::F7)}},
        {"F8", "\x1b[19~", {X(scan::F8)}},
        {"F9", "\x1b[20~", {X(scan::F9)}},
        {"F10", "\x1b[21~", {X(scan::F10)}},
        {"Alt+F1", "\x1b[1;3P", {X(scan::AltF1)}},
        {"Ins", "\x1b[2~", {X(scan::Ins)}},
        {"Del", "\x1b[3~", {X(scan::Del)}},
        {"Home normal", "\x1b[H", {X(scan::Home)}},
        {"Home app", "\x1bOH", {X(scan::Home)}},
        {"Home tmux", "\x1b[1~", {X(scan::Home)}},
        {"End normal", "\x1b[F", {X(scan::End)}},
        {"End app", "\x1bOF", {X(scan::End)}},
        {"End tmux", "\x1b[4~", {X(scan::End)}},
        {"PgUp", "\x1b[5~", {X(scan::PgUp)}},
        {"PgDn", "\x1b[6~", {X(scan::PgDn)}},
        {"arrows normal",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {X(scan::Up), X(scan::Down), X(scan::Right), X(scan::Left)}},
        {"arrows app",
         "\x1bOA\x1bOB\x1bOC\x1bOD",
         {X(scan::Up), X(scan::Down), X(scan::Right), X(scan::Left)}},
        {"Ctrl+Left/Right", "\x1b[1;5D\x1b[1;5C", {X(scan::CtrlLeft), X(scan::CtrlRight)}},
        {"Ctrl+Home/End", "\x1b[1;5H\x1b[1;5F", {X(scan::CtrlHome), X(scan::CtrlEnd)}},
        {"Ctrl+PgUp/PgDn", "\x1b[5;5~\x1b[6;5~", {X(scan::CtrlPgUp), X(scan::CtrlPgDn)}},
        {"Shift+Up is Up", "\x1b[1;2A", {X(scan::Up)}},
        {"Ctrl+Up", "\x1b[1;5A", {X(141)}},
        {"Alt+Left", "\x1b[1;3D", {X(155)}},
        {"Shift+F1", "\x1b[1;2P", {X(84)}},
        {"Ctrl+F5", "\x1b[15;5~", {X(98)}},
        {"Alt+F10", "\x1b[21;3~", {X(113)}},
        {"F11 F12", "\x1b[23~\x1b[24~", {X(133), X(134)}},
        {"keypad Enter", "\x1bOM", {P(13)}},
        {"Shift+Tab", "\x1b[Z", {X(15)}},
    });
}

// Two forms here break the usual CSI shape. In the console's "ESC [ [ A" the second bracket must
// not end the sequence, or the A would come out as a letter. In rxvt's "ESC [ 2 $" the $ does end
// it, which the row with a following 'a' proves. A doubled ESC before a sequence means Alt.
TEST(KeyParser, LinuxConsoleAndRxvtForms) {
    check_table({
        {"console F1..F5",
         "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4), X(scan::F5)}},
        {"rxvt F1..F4",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4)}},
        {"rxvt Home End", "\x1b[7~\x1b[8~", {X(scan::Home), X(scan::End)}},
        {"rxvt Ctrl+Left/Right", "\x1bOd\x1bOc", {X(scan::CtrlLeft), X(scan::CtrlRight)}},
        {"rxvt Ctrl+Home/End", "\x1b[7^\x1b[8^", {X(scan::CtrlHome), X(scan::CtrlEnd)}},
        {"rxvt Ctrl+PgUp/PgDn", "\x1b[5^\x1b[6^", {X(scan::CtrlPgUp), X(scan::CtrlPgDn)}},
        {"rxvt Alt+F1", "\x1b\x1b[11~", {X(scan::AltF1)}},
        {"rxvt Alt+Up", "\x1b\x1b[A", {X(152)}},
        {"rxvt Shift+Ins", "\x1b[2$", {X(scan::Ins)}},
        {"rxvt Shift+Ins then a", "\x1b[2$a", {X(scan::Ins), P('a')}},
        {"rxvt keypad app",
         "\x1bOw\x1bOx\x1bOp\x1bOn",
         {X(scan::Home), X(scan::Up), X(scan::Ins), X(scan::Del)}},
    });
}

// Lock keys add 64 (Caps Lock) and 128 (Num Lock) to the modifier number and must be ignored here:
// 69 is 1 + 4 + 64, still Ctrl, so 97;69 gives code 1. The kitty form is code;modifier and u, the
// other is 27;modifier;code and ~. Codes are Unicode, so 228 is mapped to 0x84 of code page 437.
TEST(KeyParser, KittyAndModifyOtherKeysForms) {
    check_table({
        {"kitty Esc", "\x1b[27u", {P(27)}},
        {"kitty F1..F4",
         "\x1b[P\x1b[Q\x1b[13~\x1b[S",
         {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4)}},
        {"kitty Alt+a", "\x1b[97;3u", {X(scan::AltA)}},
        {"kitty Alt+1 Alt+0", "\x1b[49;3u\x1b[48;3u", {X(scan::Alt1), X(scan::Alt0)}},
        {"kitty Ctrl+c", "\x1b[99;5u", {P(3)}},
        {"kitty Ctrl+l Ctrl+y", "\x1b[108;5u\x1b[121;5u", {P(12), P(25)}},
        {"kitty Ctrl+a caps lock", "\x1b[97;69u", {P(1)}},
        {"kitty Esc caps lock", "\x1b[27;65u", {P(27)}},
        {"kitty F1 caps lock", "\x1b[1;65P", {X(scan::F1)}},
        {"kitty Up num lock", "\x1b[1;129A", {X(scan::Up)}},
        {"kitty Shift+Tab", "\x1b[9;2u", {X(15)}},
        {"kitty keypad nav",
         "\x1b[57423u\x1b[57419u\x1b[57425u\x1b[57426u",
         {X(scan::Home), X(scan::Up), X(scan::Ins), X(scan::Del)}},
        {"kitty keypad Enter and 5", "\x1b[57414u\x1b[57404u", {P(13), P('5')}},
        {"kitty Ctrl+keypad Left", "\x1b[57417;5u", {X(scan::CtrlLeft)}},
        {"kitty a-umlaut", "\x1b[228u", {P(0x84)}},
        {"mok Ctrl+c", "\x1b[27;5;99~", {P(3)}},
        {"mok Ctrl+L", "\x1b[27;5;108~", {P(12)}},
        {"mok Alt+a", "\x1b[27;3;97~", {X(scan::AltA)}},
        {"mok Alt+Shift+a", "\x1b[27;4;65~", {X(scan::AltA)}},
        {"mok Shift+a", "\x1b[27;2;65~", {P('A')}},
        {"mok Ctrl+Enter", "\x1b[27;5;13~", {P(10)}},
        {"tmux Ctrl+Enter", "\x1b[13;5u", {P(10)}},
        {"Shift+Enter", "\x1b[13;2u", {P(13)}},
        {"Ctrl+Esc", "\x1b[27;5u", {P(27)}},
        {"Alt+Esc", "\x1b[27;3u", {X(1)}},
    });
}

// The copy key needs Shift and nothing else, so the modifier must be exactly 2. Unlike the other
// keys, lock bits matter: 66 (2 + 64) and 130 (2 + 128) give plain ESC, as does 6, Shift with
// Ctrl.
TEST(KeyParser, ShiftEscIsTheScreenCopyKey) {
    check_table({
        {"kitty / tmux", "\x1b[27;2u", {kCopy}},
        {"xterm modifyOtherKeys", "\x1b[27;2;27~", {kCopy}},
        {"between keys", "a\x1b[27;2ub", {P('a'), kCopy, P('b')}},
        {"caps lock on: plain ESC", "\x1b[27;66u", {P(27)}},
        {"num lock on: plain ESC", "\x1b[27;130u", {P(27)}},
        {"with Ctrl: plain ESC", "\x1b[27;6u", {P(27)}},
    });
}

// UTF-8 characters become their code page 437 byte; those without one vanish and leave their
// neighbours intact. A broken sequence loses only its lead byte, so the q after \xc3 is still a
// key. U+009B must not open a control sequence, or it would swallow the z.
TEST(KeyParser, PlainBytesAndUtf8) {
    check_table({
        {"letters", "aZ5 ", {P('a'), P('Z'), P('5'), P(' ')}},
        {"Backspace DEL", "\x7f", {P(8)}},
        {"Backspace BS", "\x08", {P(8)}},
        {"Enter", "\r", {P(13)}},
        {"Ctrl letters", "\x01\x03\x0c\x13\x19\x1a", {P(1), P(3), P(12), P(19), P(25), P(26)}},
        {"Tab", "\t", {P(9)}},
        {"Ctrl+@ NUL", std::string(1, '\0'), {X(3)}},
        {"e-acute", "\xc3\xa9", {P(0x82)}},
        {"box and block", "\xe2\x95\x94\xe2\x96\x88", {P(0xc9), P(0xdb)}},
        {"equivalence sign", "\xe2\x89\xa1", {P(0xf0)}},
        {"smiley is a glyph", "\xe2\x98\xba", {P(0x01)}},
        {"nbsp", "\xc2\xa0", {P(0xff)}},
        {"euro not in 437: dropped", "x\xe2\x82\xacy", {P('x'), P('y')}},
        {"emoji dropped", "\xf0\x9f\x98\x80z", {P('z')}},
        {"C1 control dropped", "\xc2\x9bz", {P('z')}},
        {"lone continuation dropped", "\x80q", {P('q')}},
        {"broken sequence", "\xc3q", {P('q')}},
    });
}

// Literals are split before letters such as a, c and f and before digits because a \x escape takes
// in as many hex digits as follow. ESC O and ESC [ also begin longer sequences, so they become Alt
// keys only at the timeout. Where a glyph has no Alt form, the ESC is dropped and the glyph kept;
// where the character itself is dropped, the ESC stays as a key.
TEST(KeyParser, AltByEscPrefix) {
    check_table({
        {"Alt+a",
         "\x1b"
         "a",
         {X(scan::AltA)}},
        {"Alt+Shift+a",
         "\x1b"
         "A",
         {X(scan::AltA)}},
        {"Alt+letters of the key table",
         "\x1br\x1bu\x1bi\x1bo\x1bl\x1b"
         "c\x1bm\x1b"
         "f\x1bh\x1bw\x1bp",
         {X(scan::AltR), X(scan::AltU), X(scan::AltI), X(scan::AltO), X(scan::AltL), X(scan::AltC),
          X(scan::AltM), X(scan::AltF), X(scan::AltH), X(scan::AltW), X(scan::AltP)}},
        {"Alt+q z m", "\x1bq\x1bz\x1bm", {X(16), X(44), X(50)}},
        {"Alt+1..9,0",
         "\x1b"
         "1\x1b"
         "5\x1b"
         "9\x1b"
         "0",
         {X(120), X(124), X(128), X(129)}},
        {"Alt+]", "\x1b]", {X(27)}},
        {"Alt+Backspace", "\x1b\x7f", {X(14)}},
        {"Alt+Enter", "\x1b\r", {X(28)}},
        {"Alt+O alone", "\x1bO", {X(scan::AltO)}},
        {"Alt+[ alone", "\x1b[", {X(26)}},
        {"two ESC", "\x1b\x1b", {P(27), P(27)}},
        {"ESC ESC letter", "\x1b\x1bx", {P(27), X(scan::AltX)}},
        // xterm 379 with ESC-prefix Alt only: Alt+e-acute has no Alt form.
        {"Alt+e-acute", "\x1b\xc3\xa9", {P(0x82)}},
        {"Alt+box glyph", "\x1b\xe2\x95\x94", {P(0xc9)}},
        {"ESC before a char not in 437", "\x1b\xe2\x82\xacy", {P(27), P('y')}},
        {"ESC before a broken char", "\x1b\xc3q", {P(27), P('q')}},
    });
}

// Bytes recorded from a real xterm 379 (UTF-8 locale) after qv's start
// string (ESC-prefix Alt, modifyOtherKeys 2, kitty push, which xterm
// ignores). formatOtherKeys:1 gives the CSI u column.
TEST(KeyParser, XtermModifyOtherKeysAsRecorded) {
    // Alt wins over Ctrl: modifier 7 is 1 + 2 + 4, and Ctrl+Alt+f gives Alt+F. Ctrl+2 and
    // Ctrl+space both give X(3), the same key as a NUL byte.
    check_table({
        {"Ctrl+c y l z a",
         "\x1b[27;5;99~\x1b[27;5;121~\x1b[27;5;108~\x1b[27;5;122~\x1b[27;5;97~",
         {P(3), P(25), P(12), P(26), P(1)}},
        {"Ctrl+Shift+a", "\x1b[27;6;65~", {P(1)}},
        {"Alt+f h l m",
         "\x1b[27;3;102~\x1b[27;3;104~\x1b[27;3;108~\x1b[27;3;109~",
         {X(scan::AltF), X(scan::AltH), X(scan::AltL), X(scan::AltM)}},
        {"Alt+1 Alt+0", "\x1b[27;3;49~\x1b[27;3;48~", {X(scan::Alt1), X(scan::Alt0)}},
        {"Alt+Shift+f Ctrl+Alt+f", "\x1b[27;4;70~\x1b[27;7;102~", {X(scan::AltF), X(scan::AltF)}},
        {"Alt+e-acute", "\x1b[27;3;233~", {P(0x82)}},
        {"Shift+Q Shift+1", "\x1b[27;2;81~!", {P('Q'), P('!')}},
        {"Shift+Esc", "\x1b[27;2;27~", {kCopy}},
        {"Alt+Esc", "\x1b[27;3;27~", {X(1)}},
        {"Ctrl+[ Ctrl+6 Ctrl+-", "\x1b[27;5;91~\x1b[27;5;54~\x1b[27;5;45~", {P(27), P(30), P(31)}},
        {"Ctrl+2 Ctrl+space", "\x1b[27;5;50~\x1b[27;5;32~", {X(3), X(3)}},
        {"Ctrl+Enter", "\x1b[27;5;13~", {P(10)}},
        {"keypad 5 (Num Lock off)", "\x1b[Eq", {P('q')}},
        {"Alt+F2 Alt+F5", "\x1b[1;3Q\x1b[15;3~", {X(105), X(108)}},
        {"CSI u: Ctrl+c Alt+f Shift+Esc",
         "\x1b[99;5u\x1b[102;3u\x1b[27;2u",
         {P(3), X(scan::AltF), kCopy}},
        {"CSI u: Alt+Shift+f Alt+e-acute", "\x1b[70;4u\x1b[233;3u", {X(scan::AltF), P(0x82)}},
    });
}

// The trailing q shows that the parser stops exactly at the end of the unknown sequence, neither
// leaking its bytes nor eating the next key. In "ESC [ 2 space q q" the first q is the final byte
// and the second a key. A control byte inside a sequence breaks it off and still counts, hence
// P(1).
TEST(KeyParser, UnknownSequencesAreSwallowedWhole) {
    check_table({
        {"unknown CSI final", "\x1b[5;7zq", {P('q')}},
        {"private reply", "\x1b[?1uq", {P('q')}},
        {"cursor report", "\x1b[24;80Rq", {P('q')}},
        {"DECSCUSR echo", "\x1b[2 qq", {P('q')}},
        {"unknown tilde", "\x1b[99~q", {P('q')}},
        {"bracketed paste marker", "\x1b[200~q", {P('q')}},
        {"unknown SS3", "\x1bOzq", {P('q')}},
        {"broken CSI", "\x1b[12\x01q", {P(1), P('q')}},
        {"cut-off CSI at timeout", "\x1b[12;", {}},
        {"endless CSI", "\x1b[" + std::string(100, '1') + "~q", {P('q')}},
    });
}

TEST(KeyParser, TerminfoSequencesTakePrecedence) {
    // Both sequences have built-in meanings, Shift+Tab and rxvt's keypad Home, so the expected F10
    // and F9 can only come from these entries.
    std::vector<KeySequence> extra = {{"\x1b[Z", ext_key(scan::F10)},
                                      {"\x1bOw", ext_key(scan::F9)}};
    check_table({{"kcbt override", "\x1b[Z", {X(scan::F10)}},
                 {"odd terminfo key", "\x1bOw", {X(scan::F9)}}},
                extra);
    // Entries that are a lone byte or ESC plus one byte are not taken.
    check_table({{"bare entries ignored",
                  "\x7f\x1b"
                  "a",
                  {P(8), X(scan::AltA)}}},
                {{"\x7f", ext_key(scan::F1)},
                 {"\x1b"
                  "a",
                  ext_key(scan::F2)}});
}

// ESC is held back until the timeout; a byte within it makes Alt+key.
TEST(KeyParser, EscTiming) {
    // Each feed has its own arrival time, but keys are read only once, at read_at, after the last
    // feed.
    struct Timed {
        const char* name;
        std::vector<std::pair<int64_t, std::string>> feeds;  // at ms, bytes
        int64_t read_at;
        std::vector<KeyEvent> keys;
    };
    // The rows at 39 and 40 ms pin the limit: a lone ESC is still held at 39 and released at 40.
    const std::vector<Timed> cases = {
        {"ESC, 60 ms, x", {{0, "\x1b"}, {60, "x"}}, 61, {P(27), P('x')}},
        {"ESC, 10 ms, x is Alt+x", {{0, "\x1b"}, {10, "x"}}, 11, {X(scan::AltX)}},
        {"ESC x in one read", {{0, "\x1bx"}}, 0, {X(scan::AltX)}},
        {"lone ESC not yet due", {{0, "\x1b"}}, 39, {}},
        {"lone ESC due", {{0, "\x1b"}}, 40, {P(27)}},
        {"F1 split over reads", {{0, "\x1bO"}, {5, "P"}}, 5, {X(scan::F1)}},
        {"F5 split over reads", {{0, "\x1b[1"}, {3, "5"}, {6, "~"}}, 6, {X(scan::F5)}},
        {"ESC, 60 ms, [A is ESC then Up", {{0, "\x1b"}, {60, "\x1b[A"}}, 60, {P(27), X(scan::Up)}},
        {"ESC O held, 50 ms: Alt+O", {{0, "\x1bO"}}, 50, {X(scan::AltO)}},
        {"utf-8 split over reads", {{0, "\xe2\x95"}, {2, "\x94"}}, 2, {P(0xc9)}},
        {"utf-8 cut off", {{0, "\xe2\x95"}, {80, "a"}}, 80, {P('a')}},
        // Its rest is no keys, however the reads cut it.
        {"overlong CSI split over reads",
         {{0, "\x1b[" + std::string(70, '/')}, {5, "Aq"}},
         5,
         {P('q')}},
        {"overlong CSI, then a pause",
         {{0, "\x1b[" + std::string(70, '1')}, {50, "Aq"}},
         50,
         {P('A'), P('q')}},
    };
    for (const auto& c : cases) {
        KeyParser p;
        // No call to next comes between the feeds, so a gap such as the 60 ms between ESC and x
        // has to be noticed from the feed times alone.
        for (const auto& [at, bytes] : c.feeds) p.feed(bytes, at);
        std::vector<KeyEvent> got;
        while (auto e = p.next(c.read_at)) got.push_back(*e);
        EXPECT_EQ(describe(got), describe(c.keys)) << c.name;
    }
}

TEST(KeyParser, TimeoutReportAndClear) {
    KeyParser p;
    // -1 means that nothing is held back, so there is no deadline to wait for.
    EXPECT_EQ(p.ms_until_timeout(0), -1);
    p.feed("\x1b", 100);
    // The ESC came at 100 and is due at 140, which leaves 30 ms at 110. Past the deadline the
    // answer is 0, not a negative number that could be mistaken for -1.
    EXPECT_EQ(p.ms_until_timeout(110), 30);
    EXPECT_EQ(p.ms_until_timeout(200), 0);
    // The 'a' completes Alt+a and nothing is left waiting, so there is no timeout even though the
    // keys are still unread.
    p.feed("abc", 101);
    EXPECT_EQ(p.ms_until_timeout(101), -1);
    p.clear();
    // Without the clear, the unread keys would come out here.
    EXPECT_FALSE(p.next(1000));
}

// Whatever arrives, in whatever pieces, every byte is used up once the
// timeout has passed, and every key is in the editor's range.
TEST(KeyParser, RandomInputIsAlwaysConsumed) {
    // The fixed seed gives the same bytes on each run, so a reported failure can be repeated.
    std::mt19937 rng(12345);
    // Mostly bytes that open, continue or end sequences, with pieces of two UTF-8 characters, so
    // that random strings often come close to valid input.
    const std::string alphabet = "\x1b[O;~u0123456789ABCDPQRSHFZabc^$\x7f\xc3\xa9\xe2\x95\x94";
    for (int round = 0; round < 2000; ++round) {
        KeyParser p;
        int64_t now = 0;
        for (int chunk = 0; chunk < 5; ++chunk) {
            std::string bytes;
            // From 0 to 11 bytes, so empty feeds are covered too.
            int n = static_cast<int>(rng() % 12);
            for (int i = 0; i < n; ++i) {
                bytes += rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                        : alphabet[rng() % alphabet.size()];
            }
            // Steps of 0 to 59 ms fall on both sides of the 40 ms limit, so some sequences are
            // joined across chunks and others time out.
            now += static_cast<int64_t>(rng() % 60);
            p.feed(bytes, now);
            while (auto e = p.next(now)) {
                if (e->screen_copy) continue;
                ASSERT_TRUE(e->key.len == 1 || e->key.len == 2);
                // Code 0 must not appear: even a NUL byte is reported as the extended key 3.
                ASSERT_GE(e->key.code, 1);
                ASSERT_LE(e->key.code, 255);
            }
        }
        // Drains what was still held back after the last chunk, so that the check below sees a
        // parser with nothing pending.
        while (p.next(now + 1000)) {
        }
        EXPECT_EQ(p.ms_until_timeout(now + 1000), -1) << "round " << round;
    }
}

}  // namespace
}  // namespace qv
