// The configuration file "qv.cnf": items separated by commas or line ends,
// five colour keys, read once at program start. Only the text is handled
// here; the start-up reads the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/editor_state.h"

namespace qv {

// The value a key takes from one item, or current when the item does not
// set it (the key must stand at the very start of the item).
std::string config_value(std::string_view item, std::string_view key, std::string_view current);

// Splits the text of a configuration file into its items.
std::vector<std::string> config_items(std::string_view text);

// Applies the items of a configuration file's text to the five colours
// (the start-up reads the file: app/startup.h).
void apply_config_text(EditorState& st, std::string_view text);

}  // namespace qv
