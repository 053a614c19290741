// A place on the 80x25 text screen: row, then column, both 1-based. The
// text screen's cursor and the prompt line take places in this one form.
#pragma once

namespace qv {

struct ScreenPos {
    int row = 1;
    int col = 1;
    bool operator==(const ScreenPos&) const = default;
};

}  // namespace qv
