// Reading a directory for a mask: the plain files of the file chooser and
// the entries of the directory listing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The chooser lists at most this many names.
constexpr size_t kMaxListed = 499;

// The plain files matching a mask, sorted by their bytes.
struct FileList {
    std::string dir;                 // where they were found: "" or ending in "/"
    std::vector<std::string> names;  // real names, at most kMaxListed
    size_t matched = 0;              // all matching files, also those left out
};

// Fills the list for a mask (UTF-8, as the file system spells names):
// regular files and symbolic links to them, hidden names only for a mask
// that starts with a dot. All matches are read and sorted and the first
// kMaxListed are kept. A missing or unreadable directory gives no names.
FileList fill_file_list(std::string_view mask);

// One entry of a directory listing.
struct DirEntry {
    std::string name;  // real name
    bool is_dir = false;
};

// Every entry matching a mask, directories too ("." and ".." included),
// sorted by name. `problem` says why the directory could not be read.
struct DirListing {
    std::string dir;
    std::vector<DirEntry> entries;
    std::string problem;
};
DirListing read_listing(std::string_view mask);

}  // namespace qv
