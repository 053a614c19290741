// Fuzzes the "qv.cnf" reader. The input is used twice:
// - as the text of a configuration file: no crash, no undefined behaviour,
//   items split at commas and line ends only, and reading the same text a
//   second time changes nothing (later items override earlier ones, keys
//   absent keep their value);
// - as the choices of a generator that writes a configuration of known
//   settings (keys in any case, blanks and TABs around items, commas and
//   line ends of both kinds, quoted items, words after a value, decimal and
//   "&H" values, items that only look like keys), whose colours must be
//   read back exactly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/editor_state.h"
#include "fuzz_check.h"

namespace {

using qv::fuzz::check;

constexpr std::array<const char*, 5> kKeys = {
    "c.vorne=", "c.hinten=", "marke vorne=", "marke hinten=", "c.command="};

std::array<int, 5> colours(const qv::EditorState& st) {
    return {st.color_fg, st.color_bg, st.mark_fg, st.mark_bg, st.command_color};
}

// Reads generator choices from the input, 0 when it is used up.
struct Choices {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

void check_text(std::string_view text) {
    // Without quotes, items end at commas and line ends and lose their TABs.
    if (text.find('"') == std::string_view::npos) {
        for (const std::string& item : qv::config_items(text))
            check(item.find_first_of(",\r\n\t") == std::string::npos,
                  "an item holds no comma, line end or TAB");
    }
    qv::EditorState st;
    qv::apply_config_text(st, text);
    const auto once = colours(st);
    qv::apply_config_text(st, text);
    check(colours(st) == once, "reading the same configuration twice changes nothing");
}

void check_generated(Choices& c) {
    std::array<int, 5> expect = colours(qv::EditorState{});
    std::string text;
    const int items = c.next() % 12;
    for (int n = 0; n < items; ++n) {
        uint8_t how = c.next();
        const bool quoted = how & 16;
        // Blanks before any item; TABs, which are dropped, before bare ones.
        text += std::string(how & 3, (how & 4) && !quoted ? '\t' : ' ');
        const size_t k = c.next() % (kKeys.size() + 2);
        uint8_t v = c.next();
        int value = v % 40 - 4;  // valid and invalid colours
        std::string item;
        if (k < kKeys.size()) {
            std::string key = kKeys[k];
            uint8_t caps = c.next();
            for (size_t i = 0; i < key.size(); ++i)
                if ((caps >> (i % 8)) & 1 && key[i] >= 'a' && key[i] <= 'z') key[i] -= 32;
            std::string number = std::to_string(value);
            if (v & 0x80 && value >= 0) {
                const char* hex = "0123456789ABCDEF";
                number = std::string("&H") + (value >= 16 ? std::string(1, hex[value / 16]) : "") +
                         hex[value % 16];
            }
            item = key + number;
            if (v & 0x40) item += " and a word";
            expect[k] = value;
        } else if (k == kKeys.size()) {
            item = "x" + std::string(kKeys[v % kKeys.size()]) + "9";  // not at the start
        } else {
            item = "markevorne=9";  // the key without its blank
        }
        if (quoted) item = "\"" + item + "\"";
        text += item;
        if (n + 1 < items || (how & 32)) {
            text += std::string((how >> 6) & 1, ' ');
            switch (c.next() % 3) {
                case 0:
                    text += ",";
                    break;
                case 1:
                    text += "\r\n";
                    break;
                default:
                    text += "\n";
                    break;
            }
        }
    }
    qv::EditorState st;
    qv::apply_config_text(st, text);
    check(colours(st) == expect, "a generated configuration is read back exactly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    check_text(std::string_view(reinterpret_cast<const char*>(data), size));
    Choices c{data, size};
    check_generated(c);
    return 0;
}
