// Placeholder until the display filters land.
#include "display/filters.h"

namespace qv {
void build_filter_tables(EditorState&) {}
std::string apply_filter(const std::string&, std::string_view raw) { return std::string(raw); }
}  // namespace qv
