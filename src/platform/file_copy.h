// Copying a file's data in-process, as the work copy and the save need it:
// a reflink where the file system has one, else the data ranges with
// copy_file_range (holes are skipped, so sparse files stay sparse), falling
// back to page-aligned reads and writes where the kernel cannot copy
// between the two files.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// Progress of a long copy: bytes of the source covered so far and the total.
// Called about every 30 ms while the kernel copies (a timer signal makes the
// copy return what it has done so far), after each 64 MiB when copying
// through a buffer (holes count as covered), and once at the end. A
// callback that throws stops the copy; the exception goes on to the caller
// and nothing of the unfinished copy is left behind.
using CopyProgress = std::function<void(int64_t done, int64_t total)>;

// Copies size bytes from in_fd to out_fd (both at offset 0): a reflink where
// the file system has one, else the data ranges only, then sets out_fd's
// length to size. Throws Failure (61 for no room, 62 when the source shrinks
// during the copy).
void copy_file_data(int in_fd, int out_fd, int64_t size, const CopyProgress& progress = {});

}  // namespace qv
