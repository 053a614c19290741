// File names as the screen shows them. A name is bytes as the directory
// holds it, normally UTF-8; the screen has code page 437 cells.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// A byte that starts no valid UTF-8 character becomes this plus the byte:
// outside Unicode, so two different names never decode alike.
constexpr char32_t kRawNameByte = 0x110000;

// The characters of a name: UTF-8 decoded, invalid bytes kept apart.
std::u32string name_code_points(std::string_view name);

// One code page 437 cell per character: the character where the code page
// has it, control characters as their glyphs, "?" for everything else
// (characters outside the code page, bytes that are no UTF-8).
std::string screen_name(std::string_view name);

// Marks a name cut to fit its place on the screen ("»").
constexpr char kCutMarker = '\xAF';

// Cells of a shown name cut to at most width cells, the last one the cut
// marker when anything was left out.
std::string cut_to_width(std::string_view cells, size_t width);

}  // namespace qv
