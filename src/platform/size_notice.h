// What a terminal smaller than the text screen shows instead of it, and
// which keys still act while it does.
#pragma once

#include <string>
#include <vector>

#include "core/console.h"

namespace qv {

// The notice for a terminal of cols x rows, broken into lines of at most
// cols characters between words (a word longer than a line is cut), and at
// most rows lines.
std::vector<std::string> size_notice_lines(int cols, int rows);

// While the notice is shown only F3 acts, which ends qv (or asks the save
// question, whose answer waits for a terminal large enough to show it):
// every other key is dropped, so nothing is edited unseen.
bool acts_while_too_small(Key k);

}  // namespace qv
