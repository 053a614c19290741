// DOS-style masks on Linux names: "*" and "?" match within the name and
// within the extension separately, case-insensitively; a directory part
// before the last "/" or "\" selects the directory searched.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// A name split at its last dot. A leading dot belongs to the name, so
// ".profile" has no extension; so do "." and "..". `dot` tells whether a
// dot separates the two ("abc." has one, with an empty extension).
struct NameParts {
    std::string_view name;
    std::string_view ext;
    bool dot = false;
};
NameParts split_name(std::string_view name);

// True when a file name (bytes as the directory holds them, normally UTF-8)
// matches a pattern without a directory part. "*" and "*.*" match every
// name; otherwise the pattern's name part must match the name's and its
// extension part the name's extension, "*" standing for any run of
// characters and "?" for exactly one. Letters compare without regard to
// case by folded_name (a-z and the accented letters the editor folds
// everywhere). The leading dot of a hidden name is matched by a leading dot
// of the pattern and the rest on its own, so ".*" matches every hidden name.
bool mask_matches(std::string_view pattern, std::string_view name);

// Hidden names start with a dot; a pattern shows them only when it starts
// with a dot itself.
bool hidden_name(std::string_view name);

// Where a mask looks: the directory ("" for the current one; otherwise it
// ends in "/") and the pattern for the names in it. "\" in a mask is read
// as "/". A mask ending in "/", or naming a directory, means that directory
// with "*.*".
struct MaskPlace {
    std::string dir;
    std::string pattern;
};
MaskPlace place_of_mask(std::string_view mask);

}  // namespace qv
