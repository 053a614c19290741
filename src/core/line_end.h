// Where text lines end in file mode A: at an LF, with the CR right before it
// (CR LF, as DOS writes it) counted as part of the line end. A lone CR ends
// no line. The loaders, the cursor's reloads and the find window's rule for
// a wildcard gap all find line ends with this function.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// A line end inside a text: the index of its first byte (the CR of a CR
// LF, otherwise the LF) and its length (2 or 1).
struct LineEnd {
    static constexpr size_t none = std::string_view::npos;
    size_t at = none;
    size_t len = 0;
    bool found() const { return at != none; }
    size_t after() const { return at + len; }
};

// The first line end of text that begins at or after index from. An LF
// whose CR stands before from belongs to a line end that began earlier and
// is skipped; cr_before says that the byte before the text is a CR, which
// makes an LF at index 0 such a tail too.
LineEnd next_line_end(std::string_view text, size_t from, bool cr_before = false);

}  // namespace qv
