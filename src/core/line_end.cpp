#include "core/line_end.h"

namespace qv {

LineEnd next_line_end(std::string_view text, size_t from, bool cr_before) {
    for (size_t i = text.find('\n', from); i != std::string_view::npos;
         i = text.find('\n', i + 1)) {
        const bool cr = i > 0 ? text[i - 1] == '\r' : cr_before;
        if (!cr) return {i, 1};
        // The CR is the line end's first byte; it must lie at or after from.
        if (i > from) return {i - 1, 2};
    }
    return {};
}

}  // namespace qv
