// Fuzzes the number conversion: parse_number (answers and configuration
// values, "&" forms as signed 16-bit) and whole_number (positions, lengths
// and counts, exact 64-bit). Beside the sanitizers' watch for undefined
// behaviour, the results are checked against plain references where the
// text has a simple form: decimal integers, "&" integers in each base.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_check.h"

namespace {

using qv::fuzz::check;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

bool digit(char c) {
    return c >= '0' && c <= '9';
}

size_t skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    return i;
}

// Text of the form [blanks][sign]digits followed by nothing that continues
// a number: the exact value (saturated) as the reference.
void check_decimal_integer(std::string_view s) {
    size_t i = skip_blanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t start = i;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == start) return;
    if (i < s.size() && (s[i] == '.' || s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D'))
        return;
    std::string digits(s.substr(start, i - start));
    std::string signed_digits = (negative ? "-" : "") + digits;
    int64_t expect = 0;
    auto r =
        std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), expect);
    if (r.ec == std::errc::result_out_of_range) expect = negative ? kMin : kMax;
    check(qv::whole_number(s) == expect, "whole_number of a decimal integer is exact");
    // Within a double's exact range both conversions agree.
    if (expect > -(int64_t{1} << 53) && expect < (int64_t{1} << 53)) {
        check(qv::parse_number(s) == static_cast<double>(expect),
              "parse_number of a decimal integer");
    }
}

// "&" forms: whole_number reads the digits as an unsigned 64-bit pattern
// (saturating at the top of int64), parse_number as a signed 16-bit one
// (0 when more than 16 bits).
void check_radix(std::string_view s) {
    size_t i = skip_blanks(s);
    if (i >= s.size() || s[i] != '&') return;
    ++i;
    int base = 8;
    if (i < s.size()) {
        char b = s[i];
        if (b == 'H' || b == 'h')
            base = 16, ++i;
        else if (b == 'B' || b == 'b')
            base = 2, ++i;
        else if (b == 'O' || b == 'o' || b == 'Q' || b == 'q')
            base = 8, ++i;
        else if (!digit(b))
            base = 0;
    }
    size_t start = i;
    auto valid = [&](char c) {
        int v = digit(c)                 ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
        return v < base;
    };
    while (base && i < s.size() && valid(s[i])) ++i;
    std::string digits(s.substr(start, i - start));
    uint64_t pattern = 0;
    bool over = false;
    if (!digits.empty()) {
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), pattern, base);
        over = r.ec == std::errc::result_out_of_range;
    }
    int64_t whole =
        over || pattern > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(pattern);
    check(qv::whole_number(s) == whole, "whole_number of an & form");
    double small = 0;
    if (!digits.empty() && !over && pattern <= 0xFFFF)
        small = pattern >= 0x8000 ? static_cast<double>(static_cast<int64_t>(pattern) - 0x10000)
                                  : static_cast<double>(pattern);
    check(qv::parse_number(s) == small, "parse_number of an & form is signed 16-bit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0;
    std::string_view s(reinterpret_cast<const char*>(data), size);
    const double p = qv::parse_number(s);
    const int64_t w = qv::whole_number(s);
    check(std::isfinite(p), "parse_number is finite");
    // The whole number rounds toward minus infinity: it never lies above the
    // number nor more than one below it, as far as a double can tell.
    if (std::fabs(p) < 1e15 && w > -(int64_t{1} << 50) && w < (int64_t{1} << 50) &&
        skip_blanks(s) < s.size() && s[skip_blanks(s)] != '&') {
        check(static_cast<double>(w) <= p + 1e-6 * std::fabs(p) + 1e-9,
              "whole_number is not above the number");
        check(static_cast<double>(w) >= p - 1 - 1e-6 * std::fabs(p) - 1e-9,
              "whole_number is at most one below the number");
    }
    check_decimal_integer(s);
    check_radix(s);
    // The prompt default form reads back as the same number.
    check(qv::whole_number(qv::default_number(w)) == w, "default_number reads back");
    return 0;
}
