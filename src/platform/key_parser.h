// Terminal key decoding: a pure parser fed the bytes a terminal sends and the
// time they arrived (milliseconds on any monotonic clock). It yields keys as
// the editor sees them: plain keys (1..255, code page 437) and extended keys
// (PC scan codes). Sequences are looked up first in a table of exact byte
// strings (fixed forms of xterm, the Linux console, rxvt, plus whatever the
// terminfo entry adds), then decoded by form: CSI params final, SS3 final,
// the kitty "CSI code;mods u" and xterm "CSI 27;mods;code ~" forms. A lone
// ESC is told from ESC + key by time: it is delivered once no further byte
// has come for esc_timeout_ms. Unknown sequences are swallowed whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"

namespace qv {

// One exact byte sequence and the key it stands for.
struct KeySequence {
    std::string bytes;
    Key key;
};

// What the parser hands out: a key, or the screen-copy key (Shift+ESC).
struct KeyEvent {
    Key key;
    bool screen_copy = false;
    bool operator==(const KeyEvent&) const = default;
};

// A terminfo key capability and the key it names (for building the table).
struct KeyCap {
    const char* name;
    int scan;  // 0: plain key `plain`
    int plain = 0;
};

// The terminfo key capabilities qv looks up, with the keys they give.
extern const std::vector<KeyCap> kKeyCaps;

// The fixed sequences of the common terminals (xterm, VTE, kitty, tmux,
// screen, rxvt, the Linux console).
const std::vector<KeySequence>& fixed_key_sequences();

// Extended key for Alt plus a printable ASCII character, 0 if it has none.
int alt_scan_of(int ch);

class KeyParser {
  public:
    static constexpr int64_t kEscTimeoutMs = 40;

    // extra: sequences from the terminfo entry; they take precedence over
    // the fixed table.
    explicit KeyParser(const std::vector<KeySequence>& extra = {},
                       int64_t esc_timeout_ms = kEscTimeoutMs);

    // Takes bytes that arrived at now_ms.
    void feed(std::string_view bytes, int64_t now_ms);
    // The next decoded key, if any is complete at now_ms.
    std::optional<KeyEvent> next(int64_t now_ms);
    // Milliseconds until a held-back sequence is decided by timeout
    // (0 if it is due now), or -1 when nothing is held back.
    int64_t ms_until_timeout(int64_t now_ms) const;
    // Drops every byte and key not yet taken.
    void clear();

  private:
    std::vector<KeySequence> table_;
    int64_t esc_timeout_ms_;
    std::string pending_;
    int64_t last_byte_ms_ = 0;
    std::deque<KeyEvent> ready_;
    bool skipping_ = false;  // inside a sequence too long to be a key

    void decode(bool timed_out);
};

}  // namespace qv
