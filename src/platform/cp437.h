// Code page 437: the glyph of every byte value, and the conversions between
// UTF-8 text and code page 437 bytes. Everything drawn on a terminal goes
// through glyph_of, so no byte ever reaches the terminal as a control code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Unicode code point drawn for a code page 437 byte (0 draws as a blank).
char32_t glyph_of(uint8_t code);

// Code page 437 byte for a Unicode code point, or -1 when it has none.
int cp437_of(char32_t cp);

// Converts UTF-8 text (as written in the source code) to code page 437 bytes;
// characters outside the code page become '?'.
std::string cp437(std::string_view utf8);

// Converts code page 437 bytes to UTF-8 glyphs (for messages on stderr).
std::string to_utf8(std::string_view cp437_text);

// A typed answer (code page 437 bytes) as a file name on disk: ASCII bytes
// stay as they are, the others become the UTF-8 form of their character, so
// that a name typed as "ä.txt" finds the file whose UTF-8 name is "ä.txt".
std::string answer_to_file_name(std::string_view cp437_text);

// A file name (bytes as the directory holds them, normally UTF-8) as the
// screen shows it, one code page 437 cell per character: the character where
// the code page has it, control characters as their glyphs, "?" for everything else
// (characters outside the code page, bytes that are no UTF-8).
std::string screen_name(std::string_view name);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace qv
