// File names as the screen shows them. A name is bytes as the directory
// holds it, normally UTF-8; the screen has code page 437 cells (screen_name).
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/cp437.h"

namespace qv {

// Marks a name cut to fit its place on the screen ("»").
constexpr char kCutMarker = '\xAF';

// Cells of a shown name cut to at most width cells, the last one the cut
// marker when anything was left out.
std::string cut_to_width(std::string_view cells, size_t width);

}  // namespace qv
