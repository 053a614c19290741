// The data copy: reflink, kernel copy of the data ranges, or a buffer.
#include "platform/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/failure.h"
#include "platform/aligned_buffer.h"
#include "platform/files.h"

namespace qv {
namespace {

constexpr int64_t kChunk = int64_t{64} << 20;    // bytes per copy_file_range piece
constexpr size_t kBufferSize = size_t{1} << 20;  // read/write fallback buffer

// Failure of a read or write of the copy: the system's own words.
[[noreturn]] void io_failure(int err) {
    throw Failure(failure_code_of_errno(err), std::strerror(err));
}

// Bytes asked of one copy_file_range call: the kernel copies as much as it
// will in one go (the progress timer cuts the call short now and then).
constexpr int64_t kKernelPiece = int64_t{1} << 30;

extern "C" void on_progress_timer(int) {}

// While it lives, a timer signal every 30 ms interrupts a long kernel copy,
// which then returns what it has copied so far: the progress line is fed
// between the calls without cutting the copy into small pieces.
class ProgressTimer {
  public:
    explicit ProgressTimer(bool wanted) : on_(wanted) {
        if (!on_) return;
        struct sigaction sa {};
        sa.sa_handler = on_progress_timer;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no restart: the copy returns early
        ::sigaction(SIGALRM, &sa, &old_action_);
        const itimerval every{{0, 30000}, {0, 30000}};
        ::setitimer(ITIMER_REAL, &every, &old_timer_);
    }
    ~ProgressTimer() {
        if (!on_) return;
        ::setitimer(ITIMER_REAL, &old_timer_, nullptr);
        ::sigaction(SIGALRM, &old_action_, nullptr);
    }
    ProgressTimer(const ProgressTimer&) = delete;
    ProgressTimer& operator=(const ProgressTimer&) = delete;

  private:
    bool on_;
    struct sigaction old_action_ {};
    itimerval old_timer_{};
};

// Copies [off, off+len) with copy_file_range; false when the kernel cannot
// copy between these two files (then nothing of the range was copied).
bool copy_range_kernel(int in, int out, int64_t off, int64_t len, const CopyProgress& progress,
                       int64_t total) {
    int64_t end = off + len;
    bool first = true;
    while (off < end) {
        int64_t piece = std::min(kKernelPiece, end - off);
        loff_t in_off = off, out_off = off;
        ssize_t n = ::copy_file_range(in, &in_off, out, &out_off, static_cast<size_t>(piece), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (first && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                return false;
            }
            io_failure(errno);
        }
        if (n == 0) throw Failure(code::past_end, "the file shrank while it was copied");
        first = false;
        off += n;
        if (progress) progress(off, total);
    }
    return true;
}

// Copies [off, off+len) through a page-aligned buffer, looping on short writes.
void copy_range_buffer(int in, int out, int64_t off, int64_t len, const CopyProgress& progress,
                       int64_t total) {
    AlignedBuffer buf(kBufferSize);
    if (!buf.ok()) throw Failure(7, "out of memory");
    int64_t end = off + len, reported = off;
    while (off < end) {
        size_t want = static_cast<size_t>(std::min<int64_t>(kBufferSize, end - off));
        ssize_t n = ::pread(in, buf.data(), want, off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) io_failure(errno);
        if (n == 0) throw Failure(code::past_end, "the file shrank while it was copied");
        if (int err = write_all_at(out, buf.data(), static_cast<size_t>(n), off)) io_failure(err);
        off += n;
        if (progress && (off - reported >= kChunk || off == end)) {
            progress(off, total);
            reported = off;
        }
    }
}

}  // namespace

void copy_file_data(int in, int out, int64_t size, const CopyProgress& progress) {
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0) {
        if (progress) progress(size, size);
        return;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);  // larger read-ahead
    const ProgressTimer timer(static_cast<bool>(progress));
    bool kernel = true;
    int64_t pos = 0;
    while (pos < size) {
        off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // only a hole is left
        if (data < 0) data = pos;               // no hole support: all of it is data
        if (data >= size) break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (kernel) kernel = copy_range_kernel(in, out, data, hole - data, progress, size);
        if (!kernel) copy_range_buffer(in, out, data, hole - data, progress, size);
        pos = hole;
    }
    // Trailing holes stay holes: the length is set, not written.
    if (::ftruncate(out, size) != 0) io_failure(errno);
    if (progress) progress(size, size);
}

}  // namespace qv
