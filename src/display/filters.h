// Display filters: 256-entry tables of the character drawn for each byte.
#pragma once

#include <string>
#include <string_view>

#include "core/editor_state.h"

namespace qv {

// Builds the four built-in tables and makes table 1 the current filter.
void build_filter_tables(EditorState& st);
// Each byte b of raw becomes character b of the table (1-based); byte 0 and
// bytes beyond the table's length stay as they are.
std::string apply_filter(const std::string& table, std::string_view raw);

}  // namespace qv
