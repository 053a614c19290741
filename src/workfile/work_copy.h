// The work copy of a write open: the source copied in-process into a fresh
// file beside the work name ("qv1.tmp"), which then replaces that name in one
// rename. The copy asks the kernel for a reflink first, then copies the data
// ranges with copy_file_range (holes are skipped, so sparse files stay
// sparse), falling back to page-aligned reads and writes where the kernel
// cannot copy between the two files (platform/file_copy.h). The returned
// handle holds an exclusive flock on the work copy for as long as it stays
// open (platform/locks.h), which is how two qv sessions in one directory
// keep out of each other's "qv1.tmp".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_copy.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/temp_file.h"

namespace qv {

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

// A byte count for people: "512 bytes", "12.0 KiB", "3.4 MiB", "1.2 GiB".
std::string size_text(int64_t bytes);

// One line of copy progress: "copied 37% (96.0 of 256.0 MiB)".
std::string copy_progress_text(int64_t done, int64_t total);

}  // namespace qv
