#include "chooser/file_list.h"

#include <algorithm>

#include "chooser/mask.h"
#include "platform/directory.h"

namespace qv {
namespace {

// The names a pattern selects: hidden ones only for a pattern that starts
// with a dot, "." and ".." only where directories are listed.
bool selected(std::string_view pattern, std::string_view name, bool with_dots) {
    if (name == "." || name == "..") {
        if (!with_dots) return false;
    } else if (hidden_name(name) && !hidden_name(pattern)) {
        return false;
    }
    return mask_matches(pattern, name);
}

}  // namespace

FileList fill_file_list(std::string_view mask) {
    MaskPlace place = place_of_mask(mask);
    std::vector<DirectoryEntry> found;
    std::string problem;
    read_directory(
        place.dir, [&](std::string_view n) { return selected(place.pattern, n, false); }, found,
        problem);
    FileList list;
    list.dir = place.dir;
    std::vector<std::string> names;
    names.reserve(found.size());
    for (DirectoryEntry& e : found) {
        if (e.kind == EntryKind::file) names.push_back(std::move(e.name));
    }
    found = {};
    list.matched = names.size();
    // The directory's own order is arbitrary: the first names in sorted
    // order are listed, whatever order they came in.
    const size_t keep = std::min(names.size(), kMaxListed);
    std::partial_sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(keep),
                      names.end());
    names.resize(keep);
    list.names = std::move(names);
    return list;
}

DirListing read_listing(std::string_view mask) {
    MaskPlace place = place_of_mask(mask);
    std::vector<DirectoryEntry> found;
    DirListing listing;
    listing.dir = place.dir;
    read_directory(
        place.dir, [&](std::string_view n) { return selected(place.pattern, n, true); }, found,
        listing.problem);
    std::sort(found.begin(), found.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    listing.entries.reserve(found.size());
    for (DirectoryEntry& e : found) {
        listing.entries.push_back({std::move(e.name), e.kind == EntryKind::directory});
    }
    return listing;
}

}  // namespace qv
