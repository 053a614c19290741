/*
 * Opens, reads, writes, renames and identifies files through POSIX calls, and turns typed names
 * into names on disk. A FileHandle owns one descriptor and reads and writes at explicit offsets,
 * so it keeps no position between calls; reading or writing needs an open or adopted descriptor
 * first. The status functions share one converter to FileStatus, from which the stamps for
 * noticing changed files are cut. Errors go two ways: the handle, stamps and existence test throw
 * a Failure made from errno, while the single calls hand back the number. Name look-up goes
 * through the path one component at a time and searches a directory only where the exact spelling
 * is missing.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "platform/cp437.h"

namespace qv {

// Many errno values share one code, so the code alone does not tell them apart; throw_errno keeps
// the difference in its message. ELOOP also arises when open_fd is given no_follow and the name is
// a symlink.
int failure_code_of_errno(int err) {
    switch (err) {
        case ENOENT:
            return code::file_not_found;
        case ENOTDIR:
        case ELOOP:
            return code::path_not_found;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return code::bad_file_name;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
        case EWOULDBLOCK:
            return code::permission;
        case EEXIST:
            return code::file_exists;
        case EXDEV:
            return code::rename_across;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return code::disk_full;
        case EMFILE:
        case ENFILE:
            return code::too_many_files;
        case EIO:
            return code::device_io;
        case ENXIO:
        case ENODEV:
            return code::device_unavailable;
        case EISDIR:
            return code::bad_file_mode;
        case ENOMEM:
            return 7;
        default:
            return code::path_file;
    }
}

void throw_errno(int err, const std::string& what) {
    // err comes in by value because building the message may itself change errno. The text reads
    // like "a.txt: No such file or directory".
    throw Failure(failure_code_of_errno(err), what + ": " + std::strerror(err));
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &o) {
        close();
        fd_ = o.fd_;
        name_ = std::move(o.name_);
        // The source must give up the descriptor, or its destructor would close it a second time.
        o.fd_ = -1;
    }
    return *this;
}

void FileHandle::open(const std::string& name, Mode mode) {
    // The old file is closed before anything can fail, so after a throw the handle is closed, not
    // still on the previous file.
    close();
    if (name.empty()) throw Failure(code::bad_file_name, "empty file name");
    int flags = (mode == Mode::read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.c_str(), flags);
    if (fd < 0) throw_errno(errno, name);
    struct stat st {};
    // The check is made on the descriptor, not the path, so it holds for the very file that was
    // opened even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(code::bad_file_mode, name + ": not a regular file");
    }
    // Regular files never block; clear the flag that kept open() from
    // hanging on a FIFO.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    name_ = name;
}

void FileHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second close, such as the destructor's, do nothing. name_ stays as it was.
    fd_ = -1;
}

// 0 can mean an empty file, a closed handle or a failed fstat; this never throws.
int64_t FileHandle::length() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

size_t FileHandle::read_into(int64_t offset, char* buf, size_t n) const {
    if (fd_ < 0) throw Failure(code::bad_file_mode, "file not open");
    size_t got = 0;
    // pread may return less than asked before the end. With n = 10 and a first read of 4, the next
    // asks for 6 bytes at offset + 4.
    while (got < n) {
        ssize_t r = ::pread(fd_, buf + got, n - got, offset + static_cast<int64_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, name_);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

std::string FileHandle::read_at(int64_t offset, size_t n) const {
    std::string out(n, '\0');
    if (offset < 0) offset = 0;
    // The string is first made n bytes long as the buffer, then cut to what was read: 100 asked
    // for with 30 left in the file gives 30.
    out.resize(read_into(offset, out.data(), n));
    return out;
}

void FileHandle::write_at(int64_t offset, std::string_view bytes) {
    if (fd_ < 0) throw Failure(code::bad_file_mode, "file not open");
    if (int err = write_all_at(fd_, bytes.data(), bytes.size(), offset)) throw_errno(err, name_);
}

void FileHandle::sync() {
    if (fd_ >= 0 && ::fsync(fd_) != 0) throw_errno(errno, name_);
}

void FileHandle::sync_data() {
    if (fd_ >= 0 && ::fdatasync(fd_) != 0) throw_errno(errno, name_);
}

namespace {

FileType type_of(mode_t m) {
    if (S_ISREG(m)) return FileType::regular;
    if (S_ISDIR(m)) return FileType::directory;
    if (S_ISLNK(m)) return FileType::symlink;
    if (S_ISFIFO(m)) return FileType::fifo;
    if (S_ISSOCK(m)) return FileType::socket;
    // Character and block devices are not told apart.
    if (S_ISCHR(m) || S_ISBLK(m)) return FileType::device;
    return FileType::other;
}

FileStatus status_from(const struct stat& st) {
    FileStatus s;
    s.dev = static_cast<uint64_t>(st.st_dev);
    s.ino = static_cast<uint64_t>(st.st_ino);
    s.type = type_of(st.st_mode);
    // Drops the file type bits that share st_mode: 0100644 becomes 0644.
    s.perms = static_cast<uint32_t>(st.st_mode & 07777);
    s.uid = static_cast<uint32_t>(st.st_uid);
    s.gid = static_cast<uint32_t>(st.st_gid);
    s.size = static_cast<int64_t>(st.st_size);
    s.mtime_s = static_cast<int64_t>(st.st_mtim.tv_sec);
    // The cast comes before the multiplication, so the product is 64-bit whatever the width of
    // time_t. 2 s and 5 ns give 2000000005.
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// 0 and the status, or the errno value of a failed call.
int status_result(int rc, const struct stat& st, FileStatus& out) {
    // errno is read before any other call can change it, and out keeps its old value on failure.
    if (rc != 0) return errno;
    out = status_from(st);
    return 0;
}

}  // namespace

int status_of_fd(int fd, FileStatus& out) {
    struct stat st {};
    return status_result(::fstat(fd, &st), st, out);
}

int status_of_path(const std::string& path, FileStatus& out) {
    struct stat st {};
    return status_result(::stat(path.c_str(), &st), st, out);
}

int status_of_name(const std::string& path, FileStatus& out) {
    struct stat st {};
    return status_result(::lstat(path.c_str(), &st), st, out);
}

int status_of_entry(int dir_fd, const std::string& name, FileStatus& out) {
    struct stat st {};
    return status_result(::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st, out);
}

bool same_file(const FileStatus& a, const FileStatus& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

int open_fd(const std::string& path, unsigned flags, uint32_t perms, int dir_fd) {
    // The header spells the constant out without including fcntl.h; this stops the build if the
    // two ever differ.
    static_assert(kAtCurrentDir == AT_FDCWD);
    int f = O_CLOEXEC | O_NOCTTY;
    // read_write wins when both access flags are given; with neither, the file opens for reading.
    if (flags & open_flag::read_write)
        f |= O_RDWR;
    else if (flags & open_flag::write_only)
        f |= O_WRONLY;
    else
        f |= O_RDONLY;
    if (flags & open_flag::create) f |= O_CREAT;
    if (flags & open_flag::exclusive) f |= O_EXCL;
    if (flags & open_flag::no_follow) f |= O_NOFOLLOW;
    if (flags & open_flag::no_block) f |= O_NONBLOCK;
    if (flags & open_flag::directory) f |= O_DIRECTORY;
    // path_only starts the flags afresh, keeping just directory and no_follow, so access mode,
    // create and exclusive have no effect with it.
    if (flags & open_flag::path_only) f = O_PATH | O_CLOEXEC | (f & (O_DIRECTORY | O_NOFOLLOW));
    const int fd = ::openat(dir_fd, path.c_str(), f, static_cast<mode_t>(perms));
    // 0 is a valid descriptor, so callers must test for a negative result, not for zero.
    return fd >= 0 ? fd : -errno;
}

void clear_no_block(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

int write_all_at(int fd, const void* data, size_t n, int64_t off) {
    const char* p = static_cast<const char*>(data);
    // After a short write all three move together: 10 bytes at offset 100 with 4 taken leave 6 to
    // write at 104. On an error the bytes already written stay in the file, and the caller is not
    // told how many.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, off);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;  // nothing taken: trying again would never end
        p += w;
        n -= static_cast<size_t>(w);
        off += w;
    }
    return 0;
}

int write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

int sync_fd(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}
int sync_fd_data(int fd) {
    return ::fdatasync(fd) == 0 ? 0 : errno;
}
int truncate_fd(int fd, int64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}
int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}
int rename_file(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
// access() judges by the real user id, whereas write_protected asks for the effective one.
int access_for_writing(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}
int rename_new(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two mean that the kernel or file system lacks the no-replace rename; EEXIST and
    // the rest are real answers and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // linkat fails with EEXIST when the name is taken, which keeps the no-replace rule. Until the
    // old name is removed, the file stands under both names.
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
    ::unlinkat(from_dir, from.c_str(), 0);
    return 0;
}

bool try_lock(int fd) {
    // The lock belongs to the open file description, so a separate open of the same file conflicts
    // even within this process. It goes when the last descriptor sharing it is closed.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

int take_owner_and_mode(int fd, const FileStatus& like) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != like.uid || now.st_gid != like.gid)) {
        // Only root may give a file away; a failure keeps the editor's owner.
        if (::fchown(fd, like.uid, like.gid) != 0) (void)::fchown(fd, (uid_t)-1, like.gid);
    }
    // The mode comes last because a change of owner can clear the set-user-ID and set-group-ID
    // bits, which this puts back.
    return set_mode(fd, like.perms);
}

int set_mode(int fd, uint32_t perms) {
    return ::fchmod(fd, static_cast<mode_t>(perms & 07777)) == 0 ? 0 : errno;
}

uint32_t new_file_mode() {
    // umask() reveals the old mask only by setting a new one, so it is set to 0 and restored at
    // once. A mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

uint32_t effective_uid() {
    return static_cast<uint32_t>(::geteuid());
}

std::string user_name(uint32_t uid) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // An unknown user is reported as success with found left null, so both are tested. pw_name
    // points into buf; returning it as a string copies it before buf goes.
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        pw.pw_name && *pw.pw_name)
        return pw.pw_name;
    return "uid " + std::to_string(uid);
}

namespace {

FileStamp stamp_of(const FileStatus& s) {
    return FileStamp{s.dev, s.ino, s.size, s.mtime_ns, s.regular()};
}

}  // namespace

FileStamp stamp_of_fd(int fd) {
    FileStatus st;
    if (int err = status_of_fd(fd, st)) throw_errno(err, "fstat");
    return stamp_of(st);
}

FileId id_of_fd(int fd) {
    struct statx sx {};
    // The empty path with AT_EMPTY_PATH makes statx look at fd itself.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return {};
    FileId id;
    // Joins the two halves into the form st_dev has, so that this dev compares with the one in a
    // FileStatus.
    id.dev = static_cast<uint64_t>(::makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.ino = sx.stx_ino;
    // The mask tells whether the file system supplied a birth time; without it born stays 0.
    if (sx.stx_mask & STATX_BTIME)
        id.born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
    return id;
}

bool same_file_id(const FileId& was, const FileId& now) {
    // Inode 0 marks an identity that was never obtained, and such a record matches nothing, not
    // even another empty one.
    if (was.ino == 0 || was.ino != now.ino) return false;
    // With both birth times known the device is ignored: inode 12 born at 900 matches on device 5
    // and later 7. If either time is 0, those two devices make it a different file.
    if (was.born != 0 && now.born != 0) return was.born == now.born;
    return was.dev == now.dev;
}

bool stamp_of_path(const std::string& path, FileStamp& out) {
    FileStatus st;
    if (int err = status_of_path(path, st)) {
        // ENOTDIR means that a parent in the path is no directory, so nothing can be there. out is
        // left untouched.
        if (err == ENOENT || err == ENOTDIR) return false;
        throw_errno(err, path);
    }
    out = stamp_of(st);
    return true;
}

bool file_exists(const std::string& name) {
    if (name.empty()) return false;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw_errno(errno, name);
    }
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

bool write_protected(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // For root the mode bits decide: 0444 is protected, 0644 is not.
    if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
    // EROFS is not among these, which is what leaves a read-only mount out.
    return errno == EACCES || errno == EPERM;
}

namespace {

// The one entry of dir that is the part but for case, character by
// character (folded_name), or "" when there is none or more than one.
std::string match_in_dir(const std::string& dir, const std::string& part) {
    // An empty dir is the first component of a relative name, so the current directory is
    // searched.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    const std::u32string want = folded_name(part);
    std::string found;
    int matches = 0;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (folded_name(n) == want) {
            found = n;
            ++matches;
        }
    }
    ::closedir(d);
    // With "Foo.txt" and "FOO.TXT" both present, "foo.txt" matches twice and gives "", so no file
    // is picked by directory order.
    return matches == 1 ? found : "";
}

}  // namespace

namespace {

// The path on disk for a typed name (see lookup_name).
std::string real_path(const std::string& name) {
    struct stat st {};
    // lstat lets a dangling symlink count as an existing name.
    if (name.empty() || ::lstat(name.c_str(), &st) == 0) return name;
    // Walk the components, keeping each that exists and matching the others.
    std::string out;
    size_t i = 0;
    if (name[0] == '/') {
        out = "/";
        i = 1;
    }
    // For "docs/ReadMe" with "Docs/readme" on disk, "docs" is missing and matches "Docs"; then
    // "Docs/ReadMe" is missing and matches "readme", giving "Docs/readme". The last part sets i to
    // size + 1, which ends the loop.
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        // Empty parts come from doubled or trailing slashes; they add nothing, but their slashes
        // are kept below.
        if (!part.empty()) {
            std::string candidate = out + part;
            if (part != "." && part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
                std::string m = match_in_dir(out, part);
                if (!m.empty()) candidate = out + m;
            }
            // The corrected spelling carries forward, so the next part is sought in the directory
            // that really exists.
            out = candidate;
        }
        if (j < name.size()) out += '/';
        i = j + 1;
    }
    return out;
}

}  // namespace

FileName lookup_name(const std::string& typed) {
    // shown comes from the spelling typed, not from the one found on disk.
    return FileName{real_path(typed), upper_case(screen_name(typed))};
}

FileName lookup_answer(const std::string& answer) {
    return FileName{real_path(answer_to_file_name(answer)), upper_case(answer)};
}

}  // namespace qv
