// Pieces of an open file mapped into memory, read only and shared with the
// page cache, so that a scan looks at the file's bytes in place instead of
// copying them. A read of a mapped page the file no longer holds (it shrank
// meanwhile, or the device failed) raises SIGBUS; guarded() catches that
// fault and reports it instead of letting it end the program. The handler
// is process-wide: it is installed while at least one MappedFile lives and
// hands faults outside guarded code on to the handler it replaced.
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

  private:
    int fd_;
    size_t page_;
    void* map_ = nullptr;
    size_t map_len_ = 0;
};

}  // namespace qv
