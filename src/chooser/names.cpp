/*
 * Shortens text to fit a given number of screen cells.
 */
#include "chooser/names.h"

namespace qv {

std::string cut_to_width(std::string_view cells, size_t width) {
    if (cells.size() <= width) return std::string(cells);
    // With width 0, width - 1 would wrap round and cut nothing.
    if (width == 0) return "";
    return std::string(cells.substr(0, width - 1)) + kCutMarker;
}

}  // namespace qv
