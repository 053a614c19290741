#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>

namespace qv {
namespace {

// Where the marker lock of a qv session lies: one byte far past the end of
// any file, so that it never meets a lock another program takes on data.
constexpr off_t kMarkerOffset = off_t{1} << 62;

}  // namespace

bool lock_work_copy(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    // A read lock: it can be taken on a descriptor open for reading only.
    struct flock marker {};
    marker.l_type = F_RDLCK;
    marker.l_whence = SEEK_SET;
    marker.l_start = kMarkerOffset;
    marker.l_len = 1;
    (void)::fcntl(fd, F_OFD_SETLK, &marker);  // without it the message is less exact
    return true;
}

bool held_by_qv_session(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kMarkerOffset;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: as before
    return probe.l_type != F_UNLCK;
}

}  // namespace qv
