// Read-ahead on request. See read_ahead.h.
#include "platform/read_ahead.h"

#include <fcntl.h>
#include <sys/uio.h>

namespace qv {

void advise_will_need(int fd, int64_t offset, int64_t len) {
    // To posix_fadvise a length of 0 means everything up to the end of the file.
    if (len > 0) posix_fadvise(fd, offset, len, POSIX_FADV_WILLNEED);
}

size_t read_cached(int fd, int64_t offset, char* buf, size_t n) {
    iovec v{buf, n};
    const ssize_t got = preadv2(fd, &v, 1, offset, RWF_NOWAIT);
    // Errors and the end of file both become 0.
    return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace qv
