// Fuzzes the terminal key parser: bytes arriving in pieces at given times
// in, keys out. Properties beside the sanitizers':
// - every key is a valid key (plain 1..255, extended scan code 1..255);
// - nothing stays held back once the ESC timeout has passed;
// - the keys do not depend on how the bytes were cut into reads, nor on
//   whether the console asked for keys at the timeout or only at the next
//   read (both happen in a real terminal);
// - bytes without ESC and below 0x80 are one key each, as typed.
// Input: one byte choosing the terminfo sequences, then pieces of
// [gap in ms][length][bytes].
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/key_parser.h"

namespace {

using qv::KeyEvent;
using qv::KeyParser;
using qv::KeySequence;
using qv::fuzz::check;

struct Piece {
    int64_t gap_ms;
    std::string bytes;
};

// What a terminfo entry may add: an xterm-like entry, a Linux-console-like
// one, and odd entries (short, prefixes of others) that must not break
// plain keys.
std::vector<KeySequence> extra_table(uint8_t choice) {
    using qv::ext_key;
    using qv::plain_key;
    namespace scan = qv::scan;
    switch (choice % 4) {
        case 1:
            return {{"\x1bOP", ext_key(scan::F1)},
                    {"\x1bOQ", ext_key(scan::F2)},
                    {"\x1bOR", ext_key(scan::F3)},
                    {"\x1bOS", ext_key(scan::F4)},
                    {"\x1b[15~", ext_key(scan::F5)},
                    {"\x1bOH", ext_key(scan::Home)},
                    {"\x1bOF", ext_key(scan::End)},
                    {"\x1b[2~", ext_key(scan::Ins)},
                    {"\x1b[Z", ext_key(15)},
                    {"\x1bOM", plain_key(13)},
                    {"\x1b[1;5D", ext_key(scan::CtrlLeft)}};
        case 2:
            return {{"\x1b[[A", ext_key(scan::F1)},
                    {"\x1b[[E", ext_key(scan::F5)},
                    {"\x1b[1~", ext_key(scan::Home)},
                    {"\x1b[4~", ext_key(scan::End)},
                    {"\x1b[G", ext_key(scan::Right)}};
        case 3:
            return {{"\x1b", plain_key(27)},          {"a", plain_key('b')},
                    {"\x1b[", ext_key(scan::F1)},     {"\x1b[1", ext_key(scan::F2)},
                    {"\x1b[1;5", ext_key(scan::F3)},  {"\x1bOP\x1b", ext_key(scan::F4)},
                    {"\x1b\x1b[A", ext_key(scan::Up)}};
        default:
            return {};
    }
}

bool valid(const KeyEvent& e) {
    if (e.screen_copy) return true;
    return (e.key.len == 1 || e.key.len == 2) && e.key.code >= 1 && e.key.code <= 255;
}

void drain(KeyParser& p, int64_t now, std::vector<KeyEvent>& out) {
    while (auto e = p.next(now)) out.push_back(*e);
}

// The pieces read as they came; poll_at_timeout: the console also asks for
// keys when a held-back sequence falls due before the next read.
std::vector<KeyEvent> run(const std::vector<KeySequence>& extra, const std::vector<Piece>& pieces,
                          bool poll_at_timeout, bool byte_by_byte) {
    KeyParser p(extra);
    std::vector<KeyEvent> keys;
    int64_t now = 0;
    for (const Piece& piece : pieces) {
        const int64_t at = now + piece.gap_ms;
        if (poll_at_timeout) {
            int64_t wait = p.ms_until_timeout(now);
            if (wait >= 0 && now + wait <= at) drain(p, now + wait, keys);
        }
        now = at;
        if (byte_by_byte) {
            for (char c : piece.bytes) {
                p.feed(std::string_view(&c, 1), now);
                drain(p, now, keys);
            }
        } else {
            p.feed(piece.bytes, now);
            drain(p, now, keys);
        }
    }
    int64_t wait = p.ms_until_timeout(now);
    check(wait <= KeyParser::kEscTimeoutMs, "the timeout is at most the ESC timeout");
    if (wait >= 0) drain(p, now + wait, keys);
    check(p.ms_until_timeout(now + wait) == -1, "nothing is held back after the timeout");
    check(!p.next(now + 100000), "no key comes later");
    return keys;
}

// The key one byte below 0x80 (no ESC) gives.
KeyEvent ascii_key(uint8_t b) {
    if (b == 0x7f || b == 0x08) return KeyEvent{qv::plain_key(8)};
    if (b == 0) return KeyEvent{qv::ext_key(3)};
    return KeyEvent{qv::plain_key(b)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2048) return 0;
    const std::vector<KeySequence> extra = extra_table(data[0]);
    std::vector<Piece> pieces;
    size_t total = 0;
    for (size_t i = 1; i + 1 < size;) {
        int64_t gap = data[i];
        size_t len = std::min<size_t>(data[i + 1] % 64 + 1, size - i - 2);
        i += 2;
        if (len == 0) break;
        pieces.push_back({gap, std::string(reinterpret_cast<const char*>(data + i), len)});
        total += len;
        i += len;
    }

    const std::vector<KeyEvent> keys = run(extra, pieces, true, false);
    for (const KeyEvent& e : keys) check(valid(e), "every key is a valid key");
    check(keys.size() <= total, "at most one key per byte");
    check(run(extra, pieces, false, false) == keys,
          "the keys do not depend on polling at the timeout");
    check(run(extra, pieces, true, true) == keys,
          "the keys do not depend on how the bytes were cut into reads");

    bool plain = true;
    std::vector<KeyEvent> expect;
    for (const Piece& piece : pieces) {
        for (char c : piece.bytes) {
            auto b = static_cast<uint8_t>(c);
            if (b == 0x1b || b >= 0x80) plain = false;
            expect.push_back(ascii_key(b));
        }
    }
    if (plain) check(keys == expect, "bytes without ESC below 0x80 are one key each");
    return 0;
}
