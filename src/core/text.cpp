#include "core/text.h"

#include <locale.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The "C" locale for the library's number reading: the terminal takes the
// user's locale, whose decimal point may be a comma, but "2.5" is 2.5 here
// whatever the locale says.
locale_t c_numeric() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    return c;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The base named after an "&" at s[i] (H 16, B 2, O or Q 8, a digit 8),
// moving i past the base letter; 0 when no valid base follows.
int radix_base(std::string_view s, size_t& i) {
    if (i >= s.size()) return 8;
    char b = static_cast<char>(upper_char(static_cast<uint8_t>(s[i])));
    if (b == 'H') return ++i, 16;
    if (b == 'B') return ++i, 2;
    if (b == 'O' || b == 'Q') return ++i, 8;
    return is_digit(s[i]) ? 8 : 0;
}

// "&" forms: the digits after the base letter as a signed 16-bit pattern.
double parse_radix(std::string_view s, size_t i) {
    int base = radix_base(s, i);
    if (base == 0) return 0;
    uint32_t v = 0;
    size_t start = i;
    for (; i < s.size() && digit_value(s[i]) < base; ++i) {
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit_value(s[i]));
        if (v > 0xFFFF) return 0;
    }
    if (i == start) return 0;
    return v >= 0x8000 ? static_cast<double>(static_cast<int32_t>(v) - 0x10000) : v;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// "&" forms for whole numbers: the digits as an unsigned 64-bit pattern.
int64_t whole_radix(std::string_view s, size_t i) {
    int base = radix_base(s, i);
    if (base == 0) return 0;
    uint64_t v = 0;
    bool over = false;
    for (; i < s.size() && digit_value(s[i]) < base; ++i) {
        auto d = static_cast<uint64_t>(digit_value(s[i]));
        if (v > (std::numeric_limits<uint64_t>::max() - d) / static_cast<uint64_t>(base))
            over = true;
        else
            v = v * static_cast<uint64_t>(base) + d;
    }
    if (over || v > static_cast<uint64_t>(kMax)) return kMax;
    return static_cast<int64_t>(v);
}

// A long double brought into the 64-bit range, rounded toward minus infinity.
int64_t saturate_floor(long double v) {
    if (std::isnan(v)) return 0;
    v = std::floor(v);
    if (v >= 9223372036854775807.0L) return kMax;
    if (v <= -9223372036854775808.0L) return kMin;
    return static_cast<int64_t>(v);
}

}  // namespace

bool holds_number(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    if (i >= s.size()) return false;
    if (s[i] == '&') {
        int base = radix_base(s, ++i);
        return base != 0 && i < s.size() && digit_value(s[i]) < base;
    }
    if (s[i] == '+' || s[i] == '-') ++i;
    if (i < s.size() && s[i] == '.') ++i;
    return i < s.size() && is_digit(s[i]);
}

int64_t whole_number(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    if (i < s.size() && s[i] == '&') return whole_radix(s, i + 1);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The integer part, exactly, saturating.
    uint64_t whole = 0;
    bool over = false;
    size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
        auto d = static_cast<uint64_t>(s[i] - '0');
        if (whole > (std::numeric_limits<uint64_t>::max() - d) / 10)
            over = true;
        else
            whole = whole * 10 + d;
    }
    bool fraction_nonzero = false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits) fraction_nonzero |= s[i] != '0';
    }
    if (digits == 0) return 0;
    bool exponent = false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        exponent = j < s.size() && is_digit(s[j]);
    }
    if (exponent) {
        // Scaled numbers go through long double; the exponent letters D and
        // d are written as E for strtold.
        std::string num(s);
        for (char& c : num) {
            if (c == 'D' || c == 'd') c = 'E';
        }
        return saturate_floor(strtold_l(num.c_str(), nullptr, c_numeric()));
    }
    if (!negative) {
        if (over || whole > static_cast<uint64_t>(kMax)) return kMax;
        return static_cast<int64_t>(whole);
    }
    // Toward minus infinity: -2.5 is -3.
    if (over || whole > static_cast<uint64_t>(kMax)) return kMin;
    int64_t v = -static_cast<int64_t>(whole);
    if (fraction_nonzero) {
        if (v == kMin) return kMin;
        --v;
    }
    return v;
}

double parse_number(std::string_view s) {
    const double v = parse_number_unbounded(s);
    return std::isfinite(v) ? v : 0;
}

double parse_number_unbounded(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    if (i < s.size() && s[i] == '&') return parse_radix(s, i + 1);
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num.push_back(s[i++]);
    size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num.push_back(s[i]);
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        for (; i < s.size() && is_digit(s[i]); ++i, ++digits) num.push_back(s[i]);
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex.push_back(s[j++]);
        size_t ed = 0;
        for (; j < s.size() && is_digit(s[j]); ++j, ++ed) ex.push_back(s[j]);
        if (ed > 0) num += ex;
    }
    return strtod_l(num.c_str(), nullptr, c_numeric());
}

namespace {

// The letters the upper-casing rule folds besides a-z: code page 437 code
// and Unicode character of the small letter and of its capital.
struct FoldedLetter {
    uint8_t small, capital;
    char32_t small_cp, capital_cp;
};
constexpr std::array<FoldedLetter, 7> kFoldedLetters = {{
    {132, 142, U'\u00E4', U'\u00C4'},  // ä Ä
    {148, 153, U'\u00F6', U'\u00D6'},  // ö Ö
    {129, 154, U'\u00FC', U'\u00DC'},  // ü Ü
    {130, 144, U'\u00E9', U'\u00C9'},  // é É
    {164, 165, U'\u00F1', U'\u00D1'},  // ñ Ñ
    {134, 143, U'\u00E5', U'\u00C5'},  // å Å
    {135, 128, U'\u00E7', U'\u00C7'},  // ç Ç
}};

}  // namespace

uint8_t upper_char(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    for (const FoldedLetter& l : kFoldedLetters) {
        if (l.small == c) return l.capital;
    }
    return c;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upper_char(static_cast<uint8_t>(c)));
    return out;
}

char32_t upper_code_point(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    for (const FoldedLetter& l : kFoldedLetters) {
        if (l.small_cp == c) return l.capital_cp;
    }
    return c;
}

std::u32string name_code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        int extra = b < 0x80                ? 0
                    : b >= 0xC2 && b < 0xE0 ? 1
                    : b >= 0xE0 && b < 0xF0 ? 2
                    : b >= 0xF0 && b < 0xF5 ? 3
                                            : -1;
        char32_t cp = extra <= 0 ? b : b & (0x3F >> extra);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            out.push_back(kRawNameByte + b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::u32string folded_name(std::string_view name) {
    std::u32string out = name_code_points(name);
    for (char32_t& c : out) c = upper_code_point(c);
    return out;
}

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string free_number(int64_t n) {
    return default_number(n) + " ";
}

std::string default_number(int64_t n) {
    if (n < 0) return "-" + std::to_string(static_cast<uint64_t>(-(n + 1)) + 1);
    return " " + std::to_string(n);
}

double round_even(double v) {
    return std::nearbyint(v);
}

namespace {

// Length of the valid UTF-8 character starting at s[i] and its code point;
// 0 when the bytes there are no UTF-8 (overlong forms and surrogates included).
size_t utf8_char(std::string_view s, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string terminal_safe(std::string_view s, bool keep_lines) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t n = utf8_char(s, i, cp);
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (n > 0 && (!control || (keep_lines && cp == '\n'))) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        // One byte at a time: a C1 character's two bytes both show.
        for (size_t k = 0; k < (n > 0 ? n : 1); ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        i += n > 0 ? n : 1;
    }
    return out;
}

}  // namespace qv
