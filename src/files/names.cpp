/*
 * Turns the bytes of a file name into what the screen can show. screen_name decodes the name with
 * name_code_points and maps each code point to one cell; cut_to_width expects such cells, not
 * UTF-8 bytes, as it counts one column per byte.
 */
#include "files/names.h"

#include <cstdint>

#include "platform/cp437.h"

namespace qv {

// Decodes UTF-8 into code points; invalid bytes become kRawNameByte + byte.
std::u32string name_code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        int extra = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
                  : b >= 0xF0 && b < 0xF5 ? 3 : -1;
        // The lead byte keeps only its value bits: C3 A9 starts with 3, and (3 << 6) | 0x29 gives
        // 0xE9.
        char32_t cp = extra <= 0 ? b : b & (0x3F >> extra);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            // Only this one byte is given up; decoding starts again at the next, so valid
            // characters after a broken sequence survive.
            out.push_back(kRawNameByte + b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string screen_name(std::string_view name) {
    std::string out;
    for (char32_t c : name_code_points(name)) {
        if (c < 0x20 || c == 0x7F) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        int k = c < kRawNameByte ? cp437_of(c) : -1;
        out.push_back(k < 0 ? '?' : static_cast<char>(k));
    }
    return out;
}

std::string cut_to_width(std::string_view cells, size_t width) {
    if (cells.size() <= width) return std::string(cells);
    if (width == 0) return "";
    // With width 5, "abcdefg" becomes "abcd" and the marker.
    return std::string(cells.substr(0, width - 1)) + kCutMarker;
}

}  // namespace qv
