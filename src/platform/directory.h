// Directory search and free space on the machine's file systems.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class EntryKind { file, directory, other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::other;  // symbolic links count as what they point to
};

// Reads the entries of dir ("" the current directory) whose names pass
// `wanted` (asked before the entry's kind is looked up, so unwanted entries
// cost no system call). False, with the reason in `problem`, when the
// directory cannot be read; the entries read until then stay.
bool read_directory(const std::string& dir, const std::function<bool(std::string_view)>& wanted,
                    std::vector<DirectoryEntry>& out, std::string& problem);

// True when path is a directory (or a symbolic link to one).
bool is_directory(const std::string& path);

// True when path is a regular file (or a symbolic link to one).
bool is_regular_file(const std::string& path);

// Throws Failure 76 (path not found) when the directory part of a file's
// path (everything before its last "/") is missing or no directory.
void require_directory_of(const std::string& path);

// Free space of the file system holding dir ("" the current directory):
// available blocks times the fragment size, saturated at the 64-bit range.
// False, with the reason in `problem`, when it cannot be asked.
bool free_space(const std::string& dir, uint64_t& bytes, std::string& problem);

}  // namespace qv
