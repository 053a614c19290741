// The work copy of a write open: the source copied in-process into a fresh
// file beside the work name ("qv1.tmp"), which then replaces that name in one
// rename. The copy asks the kernel for a reflink first, then copies the data
// ranges with copy_file_range (holes are skipped, so sparse files stay
// sparse), falling back to page-aligned reads and writes where the kernel
// cannot copy between the two files. The returned handle holds an exclusive
// flock on the work copy for as long as it stays open, which is how two qv
// sessions in one directory keep out of each other's "qv1.tmp".
//
// The temporary-file helpers below are shared with the save (save.h), which
// copies the same way when it cannot rename.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace qv {

// Progress of a long copy: bytes of the source covered so far and the total.
// Called about every 30 ms while the kernel copies (a timer signal makes the
// copy return what it has done so far), after each 64 MiB when copying
// through a buffer (holes count as covered), and once at the end. A
// callback that throws stops the copy; the exception goes on to the caller
// and nothing of the unfinished copy is left behind.
using CopyProgress = std::function<void(int64_t done, int64_t total)>;

// Called when the copy is complete and before it takes the work name, with
// the stamp of the source as it was opened and the identity of the copy
// (the file that will be at the work name). A hook that throws stops the copy.
using BeforePublish = std::function<void(const FileStamp& source, const FileId& copy)>;

// Makes the work copy of source under work_name and returns it open for
// reading and writing, holding an exclusive lock (keep this handle as the
// work file: closing it releases the lock). Close the previous work file
// before making a new copy: its lock would count as another session's.
// Throws Failure with a message fit for the message area ("no room for the
// work copy qv1.tmp", else "cannot make the work copy qv1.tmp: " and why)
// when:
//   - the source is missing (53), unreadable (70), or a directory, FIFO or
//     device (54; such a source is looked at with stat and never opened in a
//     way that could block);
//   - the source is the file at work_name itself (58);
//   - work_name is locked by another qv session (70, "... is in use by
//     another qv session"), by another program (70, "... is locked by
//     another process") or is a directory (54);
//   - its directory is not writable (70), there is no room (61) or the copy
//     fails otherwise.
// A file, symlink or FIFO left at work_name is never opened as the copy nor
// followed: the new copy replaces the name. On failure work_name is as it
// was. The copy gets the source's permission bits plus read and write for
// its owner, without write permission for group and others: a copy others
// may write is never taken up again after a crash.
FileHandle make_work_copy(const std::string& source, const std::string& work_name,
                          const CopyProgress& progress = {},
                          const BeforePublish& before_publish = {});

// Locks an open work copy as a qv session holds it: an exclusive flock
// (what keeps other sessions out) and a lock of one byte far past any end,
// by which another session tells a qv session's lock from another
// program's. False, with errno set, when another holder has the file.
bool lock_work_copy(int fd);
// True when a qv session holds the file open at fd (its lock marker is set).
bool held_by_qv_session(int fd);

// A byte count for people: "512 bytes", "12.0 KiB", "3.4 MiB", "1.2 GiB".
std::string size_text(int64_t bytes);

// One line of copy progress: "copied 37% (96.0 of 256.0 MiB)".
std::string copy_progress_text(int64_t done, int64_t total);

// Copies size bytes from in_fd to out_fd (both at offset 0): a reflink where
// the file system has one, else the data ranges only, then sets out_fd's
// length to size. Throws Failure (61 for no room, 62 when the source shrinks
// during the copy).
void copy_file_data(int in_fd, int out_fd, int64_t size, const CopyProgress& progress = {});

// A new, empty file in the directory of a path, not yet visible under any
// name where the file system allows it (O_TMPFILE), else under a hidden
// unique name. Closed, and removed when unpublished, by its destructor.
struct TempFile {
    int fd = -1;
    int dir_fd = AT_FDCWD;  // names are relative to this (borrowed, not closed)
    std::string dir;        // directory it lives in, for messages (and the
                            // names' prefix when dir_fd is AT_FDCWD)
    std::string name;       // hidden name, empty while anonymous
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
