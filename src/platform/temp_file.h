// Temporary files beside the file they are to become: made unnamed where
// the file system allows it (O_TMPFILE), else under a hidden unique name,
// locked while their maker runs, and put in place in one rename. The save,
// the block write, the work copy and its record and journal all make their
// new files this way.
#pragma once

#include <string>

#include "platform/files.h"

namespace qv {

// A new, empty file in the directory of a path, not yet visible under any
// name where the file system allows it (O_TMPFILE), else under a hidden
// unique name. Closed, and removed when unpublished, by its destructor.
struct TempFile {
    int fd = -1;
    int dir_fd = kAtCurrentDir;  // names are relative to this (borrowed, not closed)
    std::string dir;             // directory it lives in, for messages (and the
                                 // names' prefix when dir_fd is AT_FDCWD)
    std::string name;            // hidden name, empty while anonymous
    TempFile() = default;
    TempFile(TempFile&& o) noexcept
        : fd(o.fd), dir_fd(o.dir_fd), dir(std::move(o.dir)), name(std::move(o.name)) {
        o.fd = -1;
        o.name.clear();
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();
    // Gives up the descriptor (the caller closes it); the file stays.
    int release_fd();
};

// Creates the temporary file beside path (mode 0600), locked (flock) for as
// long as it stays open. Throws Failure.
TempFile create_temp_beside(const std::string& path);
// The same in the directory open at dir_fd (shown as dir in messages), for
// a file to be named base there: names no longer pass through the path.
TempFile create_temp_at(int dir_fd, const std::string& dir, const std::string& base);

// Puts the temporary file in place of final_name in one rename (a symlink
// at final_name is replaced, never followed). Throws Failure; once it
// returns, the TempFile no longer removes the file. With exchange, a file
// standing at final_name is swapped out of the way in one atomic exchange
// and then removed, instead of being renamed over: ext4 writes the whole new
// file out before a rename that replaces a file (its safeguard for files
// rewritten without a sync), which doubles the time of a large work copy
// that needs no such flush (the save syncs it).
// For a TempFile made by create_temp_at, final_name is a name in its directory.
void publish_temp(TempFile& temp, const std::string& final_name, bool exchange = false);
// A finished temporary file that could not be given its mode or synced.
struct PublishFailed {
    enum class Step { mode, sync };
    Step step;
    int err;  // the errno value
};
// The end of "a temporary file beside the target, synced, published", the
// way the save and the block write put a new file in place: the temporary
// gets the owner and mode of `like` (where allowed, see take_owner_and_mode)
// or, with no `like`, the mode of a new file; it is synced to disk; then it
// replaces final_name in one rename (publish_temp). Throws PublishFailed
// for the mode or the sync, Failure for the rename.
void publish_synced(TempFile& temp, const std::string& final_name, const FileStatus* like);

// Puts the temporary file at final_name only if nothing stands there: false
// (the file stays temporary) when the name is taken. Throws Failure.
bool publish_temp_new(TempFile& temp, const std::string& final_name);

// A hidden, probably unused name in the directory of path (".NAME.qvXXXXXXXX").
std::string hidden_temp_name(const std::string& path);

}  // namespace qv
