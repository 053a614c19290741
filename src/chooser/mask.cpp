#include "chooser/mask.h"

#include <algorithm>
#include <string>

#include "chooser/names.h"
#include "core/text.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace qv {
namespace {

// "*" any run of characters, "?" exactly one, anything else itself; both
// sides are folded names, so case does not matter.
bool glob(std::u32string_view p, std::u32string_view s) {
    size_t pi = 0, si = 0, star = std::u32string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = si;
        } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (star != std::u32string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

}  // namespace

NameParts split_name(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 ||
        name.find_first_not_of('.') == std::string_view::npos) {
        return {name, {}, false};
    }
    return {name.substr(0, dot), name.substr(dot + 1), true};
}

bool mask_matches(std::string_view pattern, std::string_view name) {
    // A hidden name's leading dot is matched by the pattern's, and the rest
    // as a name of its own: ".*" is every hidden name, as "*" is every name.
    while (pattern.size() > 1 && pattern[0] == '.' && !name.empty() && name[0] == '.') {
        pattern.remove_prefix(1);
        name.remove_prefix(1);
    }
    if (pattern == "*" || pattern == "*.*") return true;
    NameParts p = split_name(pattern), n = split_name(name);
    return glob(folded_name(p.name), folded_name(n.name)) &&
           glob(folded_name(p.ext), folded_name(n.ext));
}

bool hidden_name(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

MaskPlace place_of_mask(std::string_view mask) {
    // A backslash separates directories as "/" does: DOS masks are written
    // so ("sub\", "..\*.bin").
    std::string m(mask);
    std::replace(m.begin(), m.end(), '\\', '/');
    if (m.empty()) return {"", "*.*"};
    // A mask with no wildcard may name a directory (a name with "*" or "?"
    // is taken as a pattern without looking).
    if (m.back() != '/' && m.find_first_of("*?") == std::string::npos) {
        std::string whole = lookup_name(m).path;
        if (is_directory(whole)) return {whole + "/", "*.*"};
    }
    size_t slash = m.rfind('/');
    if (slash == std::string::npos) return {"", m};
    std::string dir = m.substr(0, slash + 1);
    std::string pattern = m.substr(slash + 1);
    // The directory part is a name the user typed: its exact spelling, else
    // its one match in another case.
    std::string found = lookup_name(dir).path;
    if (found.empty() || found.back() != '/') found += '/';
    return {found, pattern.empty() ? "*.*" : pattern};
}

}  // namespace qv
