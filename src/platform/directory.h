// Directory search and free space on the machine's file systems.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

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

// The names in a directory as the system lists them ("." and ".." among
// them); none when it cannot be read.
std::vector<std::string> names_in_directory(const std::string& dir);

// True when path is a directory (or a symbolic link to one).
bool is_directory(const std::string& path);

// True when path is a regular file (or a symbolic link to one).
bool is_regular_file(const std::string& path);

// Throws Failure 76 (path not found) when the directory part of a file's
// path (everything before its last "/") is missing or no directory.
void require_directory_of(const std::string& path);

// A directory held open: what is done in it by name acts on that directory,
// whatever becomes of the path to it later (a link switched, a directory
// renamed). Closes itself.
class HeldDir {
  public:
    HeldDir() = default;
    ~HeldDir() { close_fd(fd_); }
    HeldDir(const HeldDir&) = delete;
    HeldDir& operator=(const HeldDir&) = delete;

    // 0, or the errno value. A directory that may be searched but not read
    // is held all the same; it cannot be synced through the handle then.
    int open(const std::string& path);
    int fd() const { return fd_; }
    bool readable() const { return readable_; }

    // The status of the entry `name`, a symlink looked at, not followed: 0,
    // or the errno value (ENOENT when nothing is there).
    int entry_status(const std::string& name, FileStatus& out) const;
    // Flushes the directory's entries to disk; file systems that cannot
    // sync a directory count as done. 0, or the errno value.
    int sync() const;
    // Renames the file at the path `from` to `name` in this directory.
    int rename_into(const std::string& from, const std::string& name) const;
    // Makes `to` (a path) a hard link of the entry `name`.
    int link_to(const std::string& name, const std::string& to) const;
    // Opens the entry for reading, without following a symlink or waiting
    // on a FIFO: the descriptor, or minus the errno value.
    int open_entry(const std::string& name) const;

  private:
    int fd_ = -1;
    bool readable_ = true;
};

// Free space of the file system holding dir ("" the current directory):
// available blocks times the fragment size, saturated at the 64-bit range.
// False, with the reason in `problem`, when it cannot be asked.
bool free_space(const std::string& dir, uint64_t& bytes, std::string& problem);

}  // namespace qv
