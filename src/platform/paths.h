// Paths: their parts, where a name's symlinks lead, a path made absolute or
// canonical, and flushing a directory's entries to disk.
#pragma once

#include <string>

namespace qv {

// The directory part of a path ("." when it has none) and its last component.
std::string dir_of(const std::string& path);
std::string base_of(const std::string& path);

// Where a name ends after following the symlinks of its last component:
// `path` is the name itself when it is no symlink. When a link cannot be
// read, `err` holds the errno value and `path` that link; after too many
// links, `err` is ELOOP.
struct LinkEnd {
    std::string path;
    int err = 0;
};
LinkEnd link_end(const std::string& name);

// The path made absolute against the current directory (not normalised).
std::string absolute_path(const std::string& path);

// The canonical path of what a path names, every link and "." or ".."
// resolved; "" when it cannot be found.
std::string canonical_path(const std::string& path);

// Flushes a directory's entries to disk (renames and unlinks in it). Throws
// Failure; file systems that cannot sync directories count as done.
void sync_dir(const std::string& dir);

}  // namespace qv
