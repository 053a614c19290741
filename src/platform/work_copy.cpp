// Placeholder until the work copy lands.
#include "platform/work_copy.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
namespace qv {
FileHandle make_work_copy(const std::string& source, const std::string& work_name,
                          const std::function<void(int64_t, int64_t)>&) {
    FileHandle src;
    src.open(source, FileHandle::Mode::read);
    int fd = ::open(work_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw_errno(errno, work_name);
    FileHandle dst;
    dst.adopt(fd, work_name);
    int64_t len = src.length();
    for (int64_t off = 0; off < len; off += 1 << 20) dst.write_at(off, src.read_at(off, 1 << 20));
    return dst;
}
}  // namespace qv
