/*
 * Breaks the notice greedily into lines and drops those beyond the terminal's height, so a low
 * terminal loses the end of the text.
 */
#include "platform/size_notice.h"

#include <algorithm>
#include <sstream>

namespace qv {

std::vector<std::string> size_notice_lines(int cols, int rows) {
    const std::string text =
        "qv needs a terminal of at least 80x25; this one is " + std::to_string(cols) + "x" +
        std::to_string(rows) +
        ". Please enlarge it. Until then keys other than F3 (exit) do nothing.";
    // At least 1: with a width of 0 the cutting loop below would erase nothing and never end.
    const size_t width = static_cast<size_t>(std::max(cols, 1));
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line += ' ' + word;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // At width 4, "terminal" gives the line "term" and leaves "inal" to start the next.
        for (; word.size() > width; word.erase(0, width)) lines.push_back(word.substr(0, width));
        line = word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > static_cast<size_t>(std::max(rows, 0))) lines.resize(std::max(rows, 0));
    return lines;
}

bool acts_while_too_small(Key k) {
    return k == ext_key(scan::F3);
}

}  // namespace qv
