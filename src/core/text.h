// Number conversion and upper-casing: one rule each, used by every numeric
// answer, configuration value and case-insensitive comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Reads a number: leading blanks, TABs and line feeds skipped; "&" with a
// base letter (H, B, O or Q; a digit after "&" means octal) gives a signed
// 16-bit integer; otherwise a decimal with optional sign, fraction and
// exponent (E or D). Stops at the first character that cannot continue the
// number; text without a number gives 0.
double parse_number(std::string_view text);

// As parse_number, but a decimal too large for a double ("1E309") reads as
// plus or minus infinity instead of 0: where 0 is a valid value (a colour),
// an overflow must not pass for it.
double parse_number_unbounded(std::string_view text);

// A number that is a position, a length or a count, as a whole number:
// "&H", "&O"/"&Q", "&B" (and "&" with a digit, octal) read as unsigned 64-bit
// patterns, decimal integers read exactly, fractions and exponents rounded
// toward minus infinity ("2.5" gives 2, "-0.5" gives -1); text without digits
// gives 0; values beyond the 64-bit range saturate. Never undefined
// behaviour, whatever the text.
int64_t whole_number(std::string_view text);

// True when the text holds a number to read: digits (after blanks, a sign
// or a point), or an "&" form with at least one digit of its base; false
// for text that the conversions read as 0 for want of digits.
bool holds_number(std::string_view text);

// a-z and the code page 437 letters ä ö ü é ñ å ç become capitals.
uint8_t upper_char(uint8_t c);
std::string upper_case(std::string_view text);

// The same rule on a Unicode character, for names as the file system spells
// them: a-z and ä ö ü é ñ å ç (as the characters those code page 437 letters
// are) become capitals; every other character is unchanged.
char32_t upper_code_point(char32_t c);

// A byte that starts no valid UTF-8 character becomes this plus the byte:
// outside Unicode, so two different names never decode alike.
constexpr char32_t kRawNameByte = 0x110000;

// The characters of a name: UTF-8 decoded, invalid bytes kept apart.
std::u32string name_code_points(std::string_view name);

// The key by which file names compare without regard to case: the name's
// characters, each upper-cased by upper_code_point. Two names are the same
// but for case exactly when their keys are equal; a byte that is no UTF-8
// matches only itself.
std::u32string folded_name(std::string_view name);

// The text without the blanks before and after it.
std::string_view trim_blanks(std::string_view text);

// The free number form: a sign character (blank or "-"), the digits and one
// trailing blank.
std::string free_number(int64_t n);
// A number as the default answer of a prompt: blank or "-" and the digits.
std::string default_number(int64_t n);

// Rounds to the nearest whole number, halves to the even neighbour.
double round_even(double v);

// UTF-8 text (a path, a message holding paths) made safe to write to a
// terminal as it is: valid characters stay, while control characters (C0,
// DEL, C1) and bytes that are no UTF-8 become "\xHH", so that no name can
// move the cursor or change the terminal. Line ends stay when keep_lines.
std::string terminal_safe(std::string_view utf8, bool keep_lines = false);

}  // namespace qv
