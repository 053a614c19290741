// Read-ahead the kernel cannot guess: a scan toward the start of a file
// reads its pieces in falling order, which the kernel's read-ahead (made
// for rising reads) does not follow, so the scan asks for the next piece
// itself while it searches the one it has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Asks the kernel to start reading the bytes [offset, offset + len) of
// the file open at fd into the page cache, without waiting for them.
void advise_will_need(int fd, int64_t offset, int64_t len);

// Reads up to n bytes at offset from the file open at fd only as far as
// the page cache holds them, without waiting for the disk: the bytes read
// (fewer than n where the cache ends or the file does), 0 where nothing
// could be read so. A short answer tells that the disk is being read.
size_t read_cached(int fd, int64_t offset, char* buf, size_t n);

}  // namespace qv
