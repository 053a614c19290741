// Read-ahead on request. See read_ahead.h.
#include "platform/read_ahead.h"

#include <fcntl.h>

namespace qv {

void advise_will_need(int fd, int64_t offset, int64_t len) {
    if (len > 0) posix_fadvise(fd, offset, len, POSIX_FADV_WILLNEED);
}

}  // namespace qv
