// Key decoding. decode_one looks at the front of the byte buffer and says how
// many bytes make the next key (0: not decided yet, wait for more bytes or
// the timeout) and which key they give (none: swallowed). Modifier numbers
// follow the xterm/kitty convention: 1 + bits (shift 1, alt 2, ctrl 4, ...,
// caps lock 64, num lock 128).
#include "platform/key_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/cp437.h"

namespace qv {

namespace {

constexpr char ESC = 0x1b;

constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kLocks = 64 | 128;

// A modified form of an extended key: base scan, shift, ctrl, alt scans.
struct ModifiedScan {
    int base, shift, ctrl, alt;
};

// PC scan codes of the editing, cursor and function keys with Shift, Ctrl
// and Alt held (enhanced keyboard BIOS).
constexpr std::array<ModifiedScan, 22> kModifiedScans = {{
    {scan::F1, 84, 94, 104},
    {scan::F2, 85, 95, 105},
    {scan::F3, 86, 96, 106},
    {scan::F4, 87, 97, 107},
    {scan::F5, 88, 98, 108},
    {scan::F6, 89, 99, 109},
    {scan::F7, 90, 100, 110},
    {scan::F8, 91, 101, 111},
    {scan::F9, 92, 102, 112},
    {scan::F10, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
    {scan::Home, scan::Home, scan::CtrlHome, 151},
    {scan::Up, scan::Up, 141, 152},
    {scan::PgUp, scan::PgUp, scan::CtrlPgUp, 153},
    {scan::Left, scan::Left, scan::CtrlLeft, 155},
    {scan::Right, scan::Right, scan::CtrlRight, 157},
    {scan::End, scan::End, scan::CtrlEnd, 159},
    {scan::Down, scan::Down, 145, 160},
    {scan::PgDn, scan::PgDn, scan::CtrlPgDn, 161},
    {scan::Ins, scan::Ins, 146, 162},
    {scan::Del, scan::Del, 147, 163},
}};

constexpr int kF11 = 133, kF12 = 134, kShiftTab = 15, kAltEsc = 1, kAltBackspace = 14,
              kAltEnter = 28, kCtrlTab = 148, kAltTab = 165, kCtrl2 = 3;

// The key of "CSI n ~" for n (0: none).
int tilde_scan(int n) {
    switch (n) {
        case 1:
        case 7:
            return scan::Home;
        case 2:
            return scan::Ins;
        case 3:
            return scan::Del;
        case 4:
        case 8:
            return scan::End;
        case 5:
            return scan::PgUp;
        case 6:
            return scan::PgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return scan::F1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return scan::F6 + (n - 17);
        case 23:
            return kF11;
        case 24:
            return kF12;
        default:
            return 0;
    }
}

// The key of a CSI or SS3 sequence ending in a letter, without modifiers.
int letter_scan(char final) {
    switch (final) {
        case 'A':
            return scan::Up;
        case 'B':
            return scan::Down;
        case 'C':
            return scan::Right;
        case 'D':
            return scan::Left;
        case 'H':
            return scan::Home;
        case 'F':
            return scan::End;
        case 'P':
            return scan::F1;
        case 'Q':
            return scan::F2;
        case 'R':
            return scan::F3;
        case 'S':
            return scan::F4;
        default:
            return 0;
    }
}

// An extended key with the modifier bits applied (Ctrl before Alt before Shift).
Key modified(int base, int mods) {
    int m = (mods - 1) & ~kLocks;
    for (const auto& s : kModifiedScans) {
        if (s.base != base) continue;
        if (m & kCtrl) return ext_key(s.ctrl);
        if (m & kAlt) return ext_key(s.alt);
        if (m & kShift) return ext_key(s.shift);
    }
    return ext_key(base);
}

// The Alt form of a decoded key (ESC before a whole sequence, as rxvt sends).
Key with_alt(Key k) {
    if (k.len != 2) return k;
    return modified(k.code, 1 + kAlt);
}

// Kitty's private codes of the keypad keys (57399..57427) as keys.
std::optional<Key> kitty_keypad(int code, int mods) {
    static constexpr std::array<char, 17> kChars = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                                    '9', '.', '/', '*', '-', '+', 13,  '='};
    static constexpr std::array<int, 11> kNav = {scan::Left, scan::Right, scan::Up,   scan::Down,
                                                 scan::PgUp, scan::PgDn,  scan::Home, scan::End,
                                                 scan::Ins,  scan::Del,   0};
    int i = code - 57399;
    if (i >= 0 && i < static_cast<int>(kChars.size())) return plain_key(kChars[i]);
    if (code == 57416) return plain_key(',');
    i = code - 57417;
    if (i >= 0 && i < static_cast<int>(kNav.size()) && kNav[i] != 0) return modified(kNav[i], mods);
    return std::nullopt;
}

// A key given as a character code and modifiers (kitty "CSI code;mods u",
// xterm modifyOtherKeys "CSI 27;mods;code ~").
std::optional<KeyEvent> char_key(int code, int mods) {
    int locks = (mods - 1) & kLocks;
    int m = (mods - 1) & (kShift | kAlt | kCtrl);
    auto key = [](Key k) { return std::optional<KeyEvent>(KeyEvent{k}); };
    if (code >= 57344) {
        auto k = kitty_keypad(code, mods);
        return k ? key(*k) : std::nullopt;
    }
    switch (code) {
        case 27:
            if (m == kShift && locks == 0) return KeyEvent{Key{}, true};
            return key(m & kAlt ? ext_key(kAltEsc) : plain_key(27));
        case 13:
            return key(m & kCtrl ? plain_key(10) : m & kAlt ? ext_key(kAltEnter) : plain_key(13));
        case 9:
            if (m & kCtrl) return key(ext_key(kCtrlTab));
            if (m & kAlt) return key(ext_key(kAltTab));
            return key(m & kShift ? ext_key(kShiftTab) : plain_key(9));
        case 8:
        case 127:
            if (m & kAlt) return key(ext_key(kAltBackspace));
            return key(m & kCtrl ? plain_key(127) : plain_key(8));
        default:
            break;
    }
    if (m & kAlt && code < 128) {
        if (int s = alt_scan_of(code)) return key(ext_key(s));
    }
    if (m & kCtrl) {
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))
            return key(plain_key(code & 31));
        switch (code) {
            case '@':
            case '2':
            case ' ':
                return key(ext_key(kCtrl2));
            case '[':
                return key(plain_key(27));
            case '\\':
                return key(plain_key(28));
            case ']':
                return key(plain_key(29));
            case '^':
            case '6':
                return key(plain_key(30));
            case '_':
            case '-':
                return key(plain_key(31));
            case '?':
                return key(plain_key(127));
            default:
                return std::nullopt;
        }
    }
    if (code >= 1 && code < 128) return key(plain_key(code));
    int c = cp437_of(static_cast<char32_t>(code));
    if (c > 0) return key(plain_key(c));
    return std::nullopt;
}

// The numbers of a parameter string "1;5" or "97:65;3" (first sub-field of
// each); missing numbers are 0.
std::array<int, 3> numbers_of(std::string_view params) {
    std::array<int, 3> out{0, 0, 0};
    size_t field = 0;
    for (size_t i = 0; i < params.size() && field < out.size(); ++field) {
        size_t end = params.find(';', i);
        if (end == std::string_view::npos) end = params.size();
        std::string_view f = params.substr(i, end - i);
        f = f.substr(0, f.find(':'));
        int v = 0;
        std::from_chars(f.data(), f.data() + f.size(), v);
        out[field] = v;
        i = end + 1;
    }
    return out;
}

// The key of a complete CSI sequence (none: a sequence qv does not use).
std::optional<KeyEvent> csi_key(std::string_view params, std::string_view inter, char final) {
    if (!params.empty() && params[0] >= '<' && params[0] <= '?') return std::nullopt;
    if (!inter.empty()) return std::nullopt;
    auto n = numbers_of(params);
    int mods = n[1] ? n[1] : 1;
    auto ext = [](Key k) { return std::optional<KeyEvent>(KeyEvent{k}); };
    switch (final) {
        case '~':
            if (n[0] == 27) return char_key(n[2], mods);
            if (int s = tilde_scan(n[0])) return ext(modified(s, mods));
            return std::nullopt;
        case '^':  // rxvt: Ctrl held
            if (int s = tilde_scan(n[0])) return ext(modified(s, 1 + kCtrl));
            return std::nullopt;
        case '$':  // rxvt: Shift held
        case '@':  // rxvt: Ctrl+Shift held
            if (int s = tilde_scan(n[0]))
                return ext(modified(s, final == '$' ? 1 + kShift : 1 + kCtrl));
            return std::nullopt;
        case 'u':
            return char_key(n[0], mods);
        case 'Z':
            return ext(ext_key(kShiftTab));
        case 'a':
            return ext(ext_key(scan::Up));
        case 'b':
            return ext(ext_key(scan::Down));
        case 'c':
            return ext(ext_key(scan::Right));
        case 'd':
            return ext(ext_key(scan::Left));
        default:
            break;
    }
    int s = letter_scan(final);
    if (s == 0) return std::nullopt;
    // F1..F4 and the cursor keys carry modifiers as "1;mods"; a report like
    // "24;80R" is not a key.
    if (!params.empty() && n[0] != 1) return std::nullopt;
    return ext(modified(s, mods));
}

// SS3 finals that are no cursor or function key: rxvt's Ctrl+cursor keys and
// the keypad in application mode (Num Lock off), and keypad Enter.
struct Ss3Key {
    char final;
    Key key;
};
constexpr std::array<Ss3Key, 22> kSs3Keys = {{
    {'M', plain_key(13)},
    {'a', ext_key(141)},
    {'b', ext_key(145)},
    {'c', ext_key(scan::CtrlRight)},
    {'d', ext_key(scan::CtrlLeft)},
    {'p', ext_key(scan::Ins)},
    {'q', ext_key(scan::End)},
    {'r', ext_key(scan::Down)},
    {'s', ext_key(scan::PgDn)},
    {'t', ext_key(scan::Left)},
    {'v', ext_key(scan::Right)},
    {'w', ext_key(scan::Home)},
    {'x', ext_key(scan::Up)},
    {'y', ext_key(scan::PgUp)},
    {'n', ext_key(scan::Del)},
    {'j', plain_key('*')},
    {'k', plain_key('+')},
    {'l', plain_key(',')},
    {'m', plain_key('-')},
    {'o', plain_key('/')},
    {'X', plain_key('=')},
    {'E', Key{}},  // keypad 5: no key
}};

// The key of a complete SS3 sequence.
std::optional<KeyEvent> ss3_key(std::string_view params, char final) {
    auto n = numbers_of(params);
    int mods = n[1] ? n[1] : n[0] ? n[0] : 1;
    if (int s = letter_scan(final)) return KeyEvent{modified(s, mods)};
    for (const auto& k : kSs3Keys) {
        if (k.final == final && k.key.len != 0) return KeyEvent{k.key};
    }
    return std::nullopt;
}

// Result of looking at the front of the buffer.
struct Step {
    size_t used = 0;  // 0: undecided, wait
    std::optional<KeyEvent> event;
    bool overlong = false;  // a sequence too long to be a key: skip the rest of it
};

constexpr size_t kMaxSequence = 64;

Step decode_one(std::string_view buf, bool timed_out, const std::vector<KeySequence>& table);

// A CSI (prefix 2 = "\E[") or SS3 (prefix "\EO") sequence at the front.
Step decode_control_sequence(std::string_view buf, bool timed_out) {
    bool csi = buf[1] == '[';
    // Only the first kMaxSequence bytes are looked at, however the bytes
    // came in reads, so a long sequence decodes the same way either way.
    const size_t end = std::min(buf.size(), kMaxSequence);
    size_t i = 2;
    while (i < end && static_cast<uint8_t>(buf[i]) >= 0x30 && static_cast<uint8_t>(buf[i]) <= 0x3f)
        ++i;
    size_t params_end = i;
    while (csi && i < end && static_cast<uint8_t>(buf[i]) >= 0x20 &&
           static_cast<uint8_t>(buf[i]) <= 0x2f) {
        // rxvt ends Shift+editing keys with '$', which is no final byte.
        if (buf[i] == '$' && i == params_end && i > 2) break;
        ++i;
    }
    if (i >= kMaxSequence) return {i, std::nullopt, true};
    if (i >= buf.size()) {
        if (!timed_out) return {};
        if (buf.size() == 2) return {2, KeyEvent{ext_key(alt_scan_of(csi ? '[' : 'O'))}};
        return {buf.size(), std::nullopt};  // a cut-off sequence: drop it
    }
    auto final = static_cast<uint8_t>(buf[i]);
    if (final < 0x40 || final > 0x7e) {
        if (buf[i] == '$') return {i + 1, csi_key(buf.substr(2, params_end - 2), {}, '$')};
        return {i, std::nullopt};  // broken sequence: drop what came before the odd byte
    }
    std::string_view params = buf.substr(2, params_end - 2);
    if (csi)
        return {i + 1,
                csi_key(params, buf.substr(params_end, i - params_end), static_cast<char>(final))};
    return {i + 1, ss3_key(params, static_cast<char>(final))};
}

Step decode_utf8_char(std::string_view buf, bool timed_out);

// An ESC-started key at the front.
Step decode_escape(std::string_view buf, bool timed_out, const std::vector<KeySequence>& table) {
    if (buf.size() == 1) return timed_out ? Step{1, KeyEvent{plain_key(27)}} : Step{};
    // The exact table first: the longest entry the buffer starts with, unless
    // the buffer could still grow into a longer entry.
    const KeySequence* best = nullptr;
    bool longer_possible = false;
    for (const auto& s : table) {
        if (buf.size() >= s.bytes.size()) {
            if (buf.compare(0, s.bytes.size(), s.bytes) == 0 &&
                (!best || s.bytes.size() > best->bytes.size()))
                best = &s;
        } else if (s.bytes.compare(0, buf.size(), buf) == 0) {
            longer_possible = true;
        }
    }
    if (longer_possible && !timed_out) return {};
    if (best) return {best->bytes.size(), KeyEvent{best->key}};

    auto second = static_cast<uint8_t>(buf[1]);
    if (second == '[' || second == 'O') return decode_control_sequence(buf, timed_out);
    if (second == ESC) {
        // ESC before a whole sequence is Alt with that key (rxvt); otherwise
        // the first ESC is a key of its own.
        if (buf.size() == 2) return timed_out ? Step{1, KeyEvent{plain_key(27)}} : Step{};
        if (buf[2] == '[' || buf[2] == 'O') {
            Step inner = decode_one(buf.substr(1), timed_out, table);
            if (inner.used == 0) return {};
            if (inner.event && !inner.event->screen_copy)
                inner.event->key = with_alt(inner.event->key);
            return {inner.used + 1, inner.event, inner.overlong};
        }
        return {1, KeyEvent{plain_key(27)}};
    }
    if (second == 0x7f || second == 0x08) return {2, KeyEvent{ext_key(kAltBackspace)}};
    if (second == 13) return {2, KeyEvent{ext_key(kAltEnter)}};
    if (second == 9) return {2, KeyEvent{ext_key(kAltTab)}};
    if (second >= 0x20 && second < 0x7f) {
        int s = alt_scan_of(second);
        return {2, KeyEvent{s ? ext_key(s) : plain_key(second)}};
    }
    // Alt with a non-ASCII letter (xterm's ESC-prefix Alt, VTE, tmux): no
    // Alt form exists, so the letter alone, as modifyOtherKeys gives it.
    if (second >= 0xc2) {
        Step inner = decode_utf8_char(buf.substr(1), timed_out);
        if (inner.used == 0) return {};
        if (inner.event) return {inner.used + 1, inner.event};
    }
    return {1, KeyEvent{plain_key(27)}};
}

// A UTF-8 character at the front: its code page 437 code, or dropped.
Step decode_utf8_char(std::string_view buf, bool timed_out) {
    auto b = static_cast<uint8_t>(buf[0]);
    size_t n = b >= 0xf0 && b < 0xf8 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
    if (b >= 0xf8) n = 0;
    if (n == 0) return {1, std::nullopt};
    char32_t cp = b & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if (k >= buf.size()) return timed_out ? Step{k, std::nullopt} : Step{};
        auto c = static_cast<uint8_t>(buf[k]);
        if ((c & 0xc0) != 0x80) return {k, std::nullopt};
        cp = (cp << 6) | (c & 0x3f);
    }
    int code = cp >= 0x80 ? cp437_of(cp) : -1;
    if (code <= 0) return {n, std::nullopt};
    return {n, KeyEvent{plain_key(code)}};
}

Step decode_one(std::string_view buf, bool timed_out, const std::vector<KeySequence>& table) {
    auto b = static_cast<uint8_t>(buf[0]);
    if (b == ESC) return decode_escape(buf, timed_out, table);
    if (b == 0x7f || b == 0x08) return {1, KeyEvent{plain_key(8)}};
    if (b == 0) return {1, KeyEvent{ext_key(kCtrl2)}};
    if (b < 0x80) return {1, KeyEvent{plain_key(b)}};
    return decode_utf8_char(buf, timed_out);
}

}  // namespace

const std::vector<KeyCap> kKeyCaps = {
    {"kf1", scan::F1},
    {"kf2", scan::F2},
    {"kf3", scan::F3},
    {"kf4", scan::F4},
    {"kf5", scan::F5},
    {"kf6", scan::F6},
    {"kf7", scan::F7},
    {"kf8", scan::F8},
    {"kf9", scan::F9},
    {"kf10", scan::F10},
    {"kf11", kF11},
    {"kf12", kF12},
    {"kf49", scan::AltF1},
    {"kich1", scan::Ins},
    {"kdch1", scan::Del},
    {"khome", scan::Home},
    {"kend", scan::End},
    {"kpp", scan::PgUp},
    {"knp", scan::PgDn},
    {"kcuu1", scan::Up},
    {"kcud1", scan::Down},
    {"kcub1", scan::Left},
    {"kcuf1", scan::Right},
    {"kLFT5", scan::CtrlLeft},
    {"kRIT5", scan::CtrlRight},
    {"kHOM5", scan::CtrlHome},
    {"kEND5", scan::CtrlEnd},
    {"kPRV5", scan::CtrlPgUp},
    {"kNXT5", scan::CtrlPgDn},
    {"kcbt", kShiftTab},
    {"kent", 0, 13},
};

const std::vector<KeySequence>& fixed_key_sequences() {
    static const std::vector<KeySequence> table = {
        // Linux console function keys.
        {"\x1b[[A", ext_key(scan::F1)},
        {"\x1b[[B", ext_key(scan::F2)},
        {"\x1b[[C", ext_key(scan::F3)},
        {"\x1b[[D", ext_key(scan::F4)},
        {"\x1b[[E", ext_key(scan::F5)},
        // xterm, VTE, tmux, screen: SS3 function keys and cursor keys.
        {"\x1bOP", ext_key(scan::F1)},
        {"\x1bOQ", ext_key(scan::F2)},
        {"\x1bOR", ext_key(scan::F3)},
        {"\x1bOS", ext_key(scan::F4)},
        {"\x1bOA", ext_key(scan::Up)},
        {"\x1bOB", ext_key(scan::Down)},
        {"\x1bOC", ext_key(scan::Right)},
        {"\x1bOD", ext_key(scan::Left)},
        {"\x1bOH", ext_key(scan::Home)},
        {"\x1bOF", ext_key(scan::End)},
        {"\x1bOM", plain_key(13)},
        // CSI forms: cursor and editing keys, F5..F10, xterm Alt+F1.
        {"\x1b[A", ext_key(scan::Up)},
        {"\x1b[B", ext_key(scan::Down)},
        {"\x1b[C", ext_key(scan::Right)},
        {"\x1b[D", ext_key(scan::Left)},
        {"\x1b[H", ext_key(scan::Home)},
        {"\x1b[F", ext_key(scan::End)},
        {"\x1b[1~", ext_key(scan::Home)},
        {"\x1b[4~", ext_key(scan::End)},
        {"\x1b[2~", ext_key(scan::Ins)},
        {"\x1b[3~", ext_key(scan::Del)},
        {"\x1b[5~", ext_key(scan::PgUp)},
        {"\x1b[6~", ext_key(scan::PgDn)},
        {"\x1b[15~", ext_key(scan::F5)},
        {"\x1b[17~", ext_key(scan::F6)},
        {"\x1b[18~", ext_key(scan::F7)},
        {"\x1b[19~", ext_key(scan::F8)},
        {"\x1b[20~", ext_key(scan::F9)},
        {"\x1b[21~", ext_key(scan::F10)},
        {"\x1b[1;3P", ext_key(scan::AltF1)},
        {"\x1b[1;5D", ext_key(scan::CtrlLeft)},
        {"\x1b[1;5C", ext_key(scan::CtrlRight)},
        {"\x1b[1;5H", ext_key(scan::CtrlHome)},
        {"\x1b[1;5F", ext_key(scan::CtrlEnd)},
        {"\x1b[5;5~", ext_key(scan::CtrlPgUp)},
        {"\x1b[6;5~", ext_key(scan::CtrlPgDn)},
        // rxvt: F1..F4, Home/End, the Ctrl forms, Alt+F1.
        {"\x1b[11~", ext_key(scan::F1)},
        {"\x1b[12~", ext_key(scan::F2)},
        {"\x1b[13~", ext_key(scan::F3)},
        {"\x1b[14~", ext_key(scan::F4)},
        {"\x1b[7~", ext_key(scan::Home)},
        {"\x1b[8~", ext_key(scan::End)},
        {"\x1bOd", ext_key(scan::CtrlLeft)},
        {"\x1bOc", ext_key(scan::CtrlRight)},
        {"\x1b[7^", ext_key(scan::CtrlHome)},
        {"\x1b[8^", ext_key(scan::CtrlEnd)},
        {"\x1b[5^", ext_key(scan::CtrlPgUp)},
        {"\x1b[6^", ext_key(scan::CtrlPgDn)},
        {"\x1b\x1b[11~", ext_key(scan::AltF1)},
        // kitty keyboard protocol (flag 1): ESC and F1..F4 as CSI.
        {"\x1b[27u", plain_key(27)},
        {"\x1b[P", ext_key(scan::F1)},
        {"\x1b[Q", ext_key(scan::F2)},
        {"\x1b[S", ext_key(scan::F4)},
        // Shift+ESC ("\E[27;2u", "\E[27;2;27~") is decoded by form, since it
        // must give way to ESC when a lock key is on.
    };
    return table;
}

int alt_scan_of(int ch) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int kFirst[] = {16, 30, 44};
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (int r = 0; r < 3; ++r) {
        size_t at = kRows[r].find(static_cast<char>(ch));
        if (at != std::string_view::npos) return kFirst[r] + static_cast<int>(at);
    }
    if (ch >= '1' && ch <= '9') return scan::Alt1 + (ch - '1');
    switch (ch) {
        case '0':
            return scan::Alt0;
        case '-':
            return 130;
        case '=':
            return 131;
        case '[':
            return 26;
        case ']':
            return 27;
        case ';':
            return 39;
        case '\'':
            return 40;
        case '`':
            return 41;
        case '\\':
            return 43;
        case ',':
            return 51;
        case '.':
            return 52;
        case '/':
            return 53;
        default:
            return 0;
    }
}

KeyParser::KeyParser(const std::vector<KeySequence>& extra, int64_t esc_timeout_ms)
    : table_(extra), esc_timeout_ms_(esc_timeout_ms) {
    table_.insert(table_.end(), fixed_key_sequences().begin(), fixed_key_sequences().end());
    // Entries that are no sequence (or a bare "\E[") would shadow plain keys.
    std::erase_if(table_,
                  [](const KeySequence& s) { return s.bytes.size() < 3 || s.bytes[0] != ESC; });
}

void KeyParser::feed(std::string_view bytes, int64_t now_ms) {
    if (now_ms - last_byte_ms_ >= esc_timeout_ms_) {
        if (!pending_.empty()) decode(true);
        skipping_ = false;  // a pause ends an overlong sequence too
    }
    pending_.append(bytes);
    last_byte_ms_ = now_ms;
    decode(false);
}

std::optional<KeyEvent> KeyParser::next(int64_t now_ms) {
    if (ready_.empty() && !pending_.empty() && now_ms - last_byte_ms_ >= esc_timeout_ms_)
        decode(true);
    if (ready_.empty()) return std::nullopt;
    KeyEvent e = ready_.front();
    ready_.pop_front();
    return e;
}

int64_t KeyParser::ms_until_timeout(int64_t now_ms) const {
    if (pending_.empty()) return -1;
    return std::max<int64_t>(0, last_byte_ms_ + esc_timeout_ms_ - now_ms);
}

void KeyParser::clear() {
    pending_.clear();
    ready_.clear();
    skipping_ = false;
}

void KeyParser::decode(bool timed_out) {
    size_t at = 0;
    while (at < pending_.size()) {
        if (skipping_) {
            // The rest of an overlong sequence: its parameter and
            // intermediate bytes and its final byte are no keys.
            auto b = static_cast<uint8_t>(pending_[at]);
            if (b >= 0x20 && b <= 0x7e) ++at;
            if (b < 0x20 || b > 0x3f) skipping_ = false;
            continue;
        }
        Step step = decode_one(std::string_view(pending_).substr(at), timed_out, table_);
        if (step.used == 0) break;
        if (step.event) ready_.push_back(*step.event);
        skipping_ = step.overlong;
        at += step.used;
    }
    pending_.erase(0, at);
    // A sequence cut off by the timeout ends there.
    if (timed_out) skipping_ = false;
}

}  // namespace qv
