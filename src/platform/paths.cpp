// Paths: parts, links, absolute and canonical forms, directory syncs.
#include "platform/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qv {

// The root is a case of its own, as cutting "/x" at its slash would leave an empty name. "a/b"
// gives "a", and "a/" gives "a" too.
std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LinkEnd link_end(const std::string& name) {
    constexpr int kMaxLinks = 40;
    std::string cur = name;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        // A name that does not exist also ends the walk with err 0, so a dangling link yields the
        // missing target's name.
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {cur, 0};
        char buf[PATH_MAX];
        ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf);
        if (n < 0) return {cur, errno};
        std::string to(buf, static_cast<size_t>(n));
        // A relative target counts from the directory of the link, not from the current one: "a/l"
        // pointing to "../b" becomes "a/../b".
        cur = to[0] == '/' ? to : dir_of(cur) + "/" + to;
    }
    return {cur, ELOOP};
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        // Only a buffer too small is worth another try; on other errors the path comes back still
        // relative.
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (path.empty() || path == ".") return cwd;
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

std::string canonical_path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return "";
    std::string out = r;
    std::free(r);
    return out;
}

void sync_dir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw_errno(errno, dir);
    int rc = ::fsync(fd);
    // Kept before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL && err != EROFS) throw_errno(err, dir);
}

}  // namespace qv
