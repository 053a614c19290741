// Read-ahead the kernel cannot guess: a scan toward the start of a file
// reads its pieces in falling order, which the kernel's read-ahead (made
// for rising reads) does not follow, so the scan asks for the next piece
// itself while it searches the one it has.
#pragma once

#include <cstdint>

namespace qv {

// Asks the kernel to start reading the bytes [offset, offset + len) of
// the file open at fd into the page cache, without waiting for them.
void advise_will_need(int fd, int64_t offset, int64_t len);

}  // namespace qv
