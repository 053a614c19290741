// A buffer that starts on a page boundary: the kernel copies into aligned
// memory several times faster (a read into a buffer 5 bytes off alignment
// ran at a fifth of the speed here). Its size is rounded up to whole pages.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace qv {

class AlignedBuffer {
  public:
    static constexpr size_t kPage = 4096;

    // An empty buffer (data() is null) when memory is short: see ok().
    explicit AlignedBuffer(size_t n)
        : data_(static_cast<char*>(std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage))) {}
    ~AlignedBuffer() { std::free(data_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    bool ok() const { return data_ != nullptr; }
    char* data() const { return data_; }

  private:
    char* data_;
};

}  // namespace qv
