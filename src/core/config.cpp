#include "core/config.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/text.h"

namespace qv {
namespace {

constexpr std::array<const char*, 5> kKeys = {
    "c.vorne=", "c.hinten=", "marke vorne=", "marke hinten=", "c.command="};

// Stores a converted value in an int field; values out of int range (an
// overflow to infinity too) keep their sign so an invalid colour stays
// invalid.
int to_int(double v) {
    v = round_even(v);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::string config_value(std::string_view item, std::string_view key, std::string_view current) {
    if (item.empty()) return std::string(current);
    std::string up = upper_case(item);
    if (up.find(upper_case(key)) != 0) return std::string(current);
    std::string_view value = item.substr(key.size());
    return std::string(value.substr(0, value.find(' ')));
}

std::vector<std::string> config_items(std::string_view s) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::string item;
        if (i < s.size() && s[i] == '"') {
            size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos) end = s.size();
            item = std::string(s.substr(i + 1, end - i - 1));
            i = end + 1;
            // Whatever follows the closing quote up to the separator is dropped.
            while (i < s.size() && s[i] != ',' && !is_line_end(s[i])) ++i;
        } else {
            // A bare line feed ends an item like a carriage return does, so
            // files with Unix line ends work line by line.
            for (; i < s.size() && s[i] != ',' && !is_line_end(s[i]); ++i) {
                if (s[i] != '\t') item.push_back(s[i]);
            }
        }
        if (i < s.size()) {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            ++i;
        }
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        items.push_back(std::move(item));
    }
    return items;
}

void apply_config_text(EditorState& st, std::string_view text) {
    std::array<int*, 5> fields = {&st.color_fg, &st.color_bg, &st.mark_fg, &st.mark_bg,
                                  &st.command_color};
    std::array<std::string, 5> values;
    for (size_t k = 0; k < fields.size(); ++k) values[k] = std::to_string(*fields[k]);
    for (const std::string& item : config_items(text)) {
        for (size_t k = 0; k < kKeys.size(); ++k) {
            values[k] = config_value(item, kKeys[k], values[k]);
        }
    }
    for (size_t k = 0; k < fields.size(); ++k)
        *fields[k] = to_int(parse_number_unbounded(values[k]));
}

}  // namespace qv
