/*
 * Answers questions about directories and paths, and works inside a directory held open. The free
 * functions look a path up afresh on each call, while HeldDir resolves it once in open and then
 * passes the descriptor to the *at calls, so open has to succeed before its other methods are of
 * use. Failures come back as a problem text, an errno value or an exception, depending on the
 * function.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/files.h"

namespace qv {
namespace {

EntryKind kind_of_mode(mode_t m) {
    if (S_ISREG(m)) return EntryKind::file;
    if (S_ISDIR(m)) return EntryKind::directory;
    return EntryKind::other;
}

// The kind of an entry; a symbolic link (or a file system that does not
// say) costs one stat that follows it. A dangling link is "other".
EntryKind kind_of(int dir_fd, const dirent& e) {
    switch (e.d_type) {
        case DT_REG:
            return EntryKind::file;
        case DT_DIR:
            return EntryKind::directory;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            if (::fstatat(dir_fd, e.d_name, &st, 0) != 0) return EntryKind::other;
            return kind_of_mode(st.st_mode);
        }
        default:
            return EntryKind::other;
    }
}

}  // namespace

bool read_directory(const std::string& dir, const std::function<bool(std::string_view)>& wanted,
                    std::vector<DirectoryEntry>& out, std::string& problem) {
    const std::string where = dir.empty() ? "." : dir;
    DIR* d = ::opendir(where.c_str());
    if (!d) {
        problem = where + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::dirfd(d);
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared before each
        // call tells them apart.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) break;
        std::string_view name = e->d_name;
        if (!wanted(name)) continue;
        out.push_back({std::string(name), kind_of(fd, *e)});
    }
    // Saved before closedir, which may overwrite it.
    const int err = errno;
    ::closedir(d);
    if (err != 0) {
        problem = where + ": " + std::strerror(err);
        return false;
    }
    return true;
}

std::vector<std::string> names_in_directory(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void require_directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    // "a/b.txt" checks "a" and "/b.txt" checks "/"; a bare "b.txt" has returned above, as it lies
    // in the current directory.
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        // Something that is no directory falls through to the same failure as a missing path;
        // other errors, such as EACCES, are thrown under their own code.
        if (S_ISDIR(st.st_mode)) return;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        throw_errno(errno, dir);
    }
    throw Failure(code::path_not_found, dir + ": no such directory");
}

int HeldDir::open(const std::string& path) {
    close_fd(fd_);
    readable_ = true;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES) {
        readable_ = false;
        // O_PATH needs no read permission on the directory, and its descriptor still serves as the
        // base for lookups by name, but fsync on it fails with EBADF.
        fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fd_ < 0 ? errno : 0;
}

int HeldDir::entry_status(const std::string& name, FileStatus& out) const {
    return status_of_entry(fd_, name, out);
}

int HeldDir::sync() const {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

int HeldDir::rename_into(const std::string& from, const std::string& name) const {
    // A relative `from` starts at the current directory, not at the held one. An existing file
    // called `name` is replaced in one step.
    return ::renameat(AT_FDCWD, from.c_str(), fd_, name.c_str()) == 0 ? 0 : errno;
}

int HeldDir::link_to(const std::string& name, const std::string& to) const {
    // Without flags a symlink is linked itself, not its target; an existing `to` is left alone and
    // gives EEXIST.
    return ::linkat(fd_, name.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno;
}

int HeldDir::open_entry(const std::string& name) const {
    return open_fd(name, open_flag::read | open_flag::no_follow | open_flag::no_block, 0, fd_);
}

bool free_space(const std::string& dir, uint64_t& bytes, std::string& problem) {
    const std::string where = dir.empty() ? "." : dir;
    struct statvfs vfs {};
    if (::statvfs(where.c_str(), &vfs) != 0) {
        problem = where + ": " + std::strerror(errno);
        return false;
    }
    const uint64_t blocks = vfs.f_bavail, frag = vfs.f_frsize;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // Dividing first avoids the overflow: with 4096-byte fragments, 1000 blocks give 4096000,
    // while 2^52 blocks or more give the maximum. The zero test keeps the division valid.
    bytes = frag != 0 && blocks > max / frag ? max : blocks * frag;
    return true;
}

}  // namespace qv
