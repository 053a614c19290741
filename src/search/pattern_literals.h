// The literal parts of a find pattern, as the forward and the backward
// scanner search them: every matching window must hold each in full, so the
// rarest leads and the others are looked for only from where it stands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "search/byte_search.h"
#include "search/find_pattern.h"

namespace qv {

// How rare a literal's prefilter bytes are (lower: rarer).
template <class Search>
int commonness_of(const Search& s, bool fold) {
    const std::string& t = s.text();
    return byte_commonness(static_cast<uint8_t>(t[s.first_probe()]), fold) +
           byte_commonness(static_cast<uint8_t>(t[s.second_probe()]), fold);
}

// The pattern's literals, rarest first, each as Literal{Search, all_zero};
// in file mode A a gap match needs a line end in the window as well, which
// comes last.
template <class Literal, class Search>
std::vector<Literal> pattern_literals(const FindPattern& p, bool ascii_mode, SimdLevel simd) {
    const bool fold = !p.case_flag;
    std::vector<Literal> out;
    for (const std::string* s : {&p.whole, &p.left, &p.right}) {
        if (!s->empty())
            out.push_back(
                Literal{Search(*s, fold, simd), s->find_first_not_of('\0') == std::string::npos});
    }
    std::stable_sort(out.begin(), out.end(), [fold](const Literal& a, const Literal& b) {
        return commonness_of(a.search, fold) < commonness_of(b.search, fold);
    });
    if (p.kind == FindPattern::Kind::wildcard && ascii_mode)
        out.push_back(Literal{Search("\n", false, simd)});
    return out;
}

}  // namespace qv
