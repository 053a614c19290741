// Pieces of an open file mapped into memory, read only and shared with the
// page cache, so that a scan looks at the file's bytes in place instead of
// copying them. A read of a mapped page the file no longer holds (it shrank
// meanwhile, or the device failed) raises SIGBUS; guarded() catches that
// fault and reports it instead of letting it end the program. The handler
// is process-wide: it is installed while at least one MappedFile lives and
// hands faults outside guarded code on to the handler it replaced.
//
// Beside the mapping: where a file holds data and where holes (ranges the
// file system keeps no blocks for, which read as zero bytes), the page
// faults of the calling thread, and the read-ahead advice for a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv {

class MappedFile {
  public:
    // Maps pieces of the file open at fd (the caller keeps it open).
    explicit MappedFile(int fd);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the bytes [offset, offset + len), read ahead sequentially, in
    // place of the piece mapped before; nullptr when the kernel will not
    // map them. Valid until the next map() or unmap().
    const char* map(int64_t offset, size_t len);
    void unmap();

    // Runs f, which reads mapped bytes; false when a read faulted (the
    // piece is unmapped then and must not be read again).
    bool guarded(const std::function<void()>& f);

    // Reads one byte of every page of [p, p + n) (mapped bytes, read under
    // guarded()) and returns the page faults that took: the kernel maps a
    // file's cached pages a folio (or a fault-around block) per fault, so
    // few faults mean large folios and many mean 4 KiB pages.
    int64_t faults_touching(const char* p, size_t n) const;

  private:
    int fd_;
    size_t page_;
    void* map_ = nullptr;
    size_t map_len_ = 0;
};

// Bytes [start, end) of a file: a run of data, all of it from start on
// up to the next hole or the end.
struct DataExtent {
    int64_t start = 0;
    int64_t end = 0;
};

// The first run of data of the file open at fd that ends after offset,
// within its first length bytes: start > offset when offset lies in a
// hole, start == end == length when only holes follow. A file system that
// cannot tell holes reports all of [offset, length) as data.
DataExtent data_extent_from(int fd, int64_t offset, int64_t length);

// Page faults (minor and major) of the calling thread so far.
int64_t thread_page_faults();

// Tells the kernel that the file open at fd is read from start to end
// (on: a larger read-ahead), or no longer (off: the default).
void advise_sequential(int fd, bool on);

}  // namespace qv
