// The work copy: claim the work name under an exclusive lock, copy the
// source into an unnamed temporary file beside it, then rename the copy over
// the name. Nothing here runs a command or builds one from a name.
#include "platform/work_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "platform/aligned_buffer.h"
#include "platform/recovery.h"

namespace qv {
namespace {

constexpr int64_t kChunk = int64_t{64} << 20;    // bytes per copy_file_range piece
constexpr size_t kBufferSize = size_t{1} << 20;  // read/write fallback buffer
constexpr int kClaimTries = 16;

// Closes a descriptor when it goes out of scope.
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// True when two stat results name the same file.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a source that is no regular file cannot be copied.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Failure for an errno while opening the source (the work copy's own
// wrapper names the copy).
[[noreturn]] void copy_failure(int err, const std::string& source) {
    switch (err) {
        case ENOENT:
            throw Failure(code::file_not_found, source + " does not exist");
        case EACCES:
        case EPERM:
            throw Failure(code::permission, source + " cannot be read (permission denied)");
        default:
            throw_errno(err, source);
    }
}

// The directory a work name lies in, absolute, for messages.
std::string shown_dir(const std::string& work) { return absolute_path(dir_of(work)); }

// Failure for an errno while creating a file in the work copy's directory.
[[noreturn]] void create_failure(int err, const std::string& work) {
    if (err == EACCES || err == EPERM || err == EROFS) {
        throw Failure(failure_code_of_errno(err), "the directory " + shown_dir(work) +
                                                      " is not writable (" +
                                                      std::strerror(err) + ")");
    }
    throw Failure(failure_code_of_errno(err), std::strerror(err));
}

// Opens the source for reading after stat has shown it to be a regular file
// (a FIFO or device is never opened); the descriptor is checked again.
int open_source(const std::string& source, struct stat& st) {
    if (::stat(source.c_str(), &st) != 0) copy_failure(errno, source);
    if (!S_ISREG(st.st_mode)) {
        throw Failure(code::bad_file_mode,
                      source + " is " + kind_of(st.st_mode) + ": no work copy made");
    }
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) copy_failure(errno, source);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(code::bad_file_mode, source + " is not a regular file: no work copy made");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Failure of a read or write of the copy: the system's own words.
[[noreturn]] void io_failure(int err) {
    throw Failure(failure_code_of_errno(err), std::strerror(err));
}

// Refuses a work name that another session or program holds (fd: the file
// found locked there, -1 when unknown).
[[noreturn]] void in_use(const std::string& work, int fd) {
    if (fd >= 0 && !held_by_qv_session(fd))
        throw Failure(code::permission, work + " is locked by another process");
    throw Failure(code::permission, work + " is in use by another qv session");
}

// Takes the exclusive lock on the file now at work_name, so that no other
// session can take that name while this copy is made. Returns the locked
// descriptor, or -1 when the entry is a symlink, FIFO or the like (nothing to
// lock; the rename replaces it). An absent name gets an empty placeholder,
// reported through created.
int claim_work_name(const std::string& work, bool& created) {
    created = false;
    for (int tries = 0; tries < kClaimTries; ++tries) {
        struct stat st {};
        int fd;
        if (::lstat(work.c_str(), &st) != 0) {
            if (errno != ENOENT) throw_errno(errno, work);
            fd = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) create_failure(errno, work);
            created = true;
        } else if (S_ISDIR(st.st_mode)) {
            throw Failure(code::bad_file_mode, work + " is a directory");
        } else if (!S_ISREG(st.st_mode)) {
            return -1;
        } else {
            fd = ::open(work.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 && (errno == ENOENT || errno == ELOOP)) continue;
            if (fd < 0 && errno == EACCES) return -1;  // not ours to lock; rename replaces it
            if (fd < 0) throw_errno(errno, work);
        }
        FdGuard guard{fd};
        if (!lock_work_copy(fd)) {
            if (errno == EWOULDBLOCK) in_use(work, fd);
            throw_errno(errno, work);
        }
        // The lock counts only if the locked file is still the one at the name.
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && ::lstat(work.c_str(), &now) == 0 && same_file(held, now)) {
            return guard.release();
        }
        created = false;
    }
    in_use(work, -1);
}

// Random lower-case letters for hidden temporary names.
std::string random_suffix() {
    static std::mt19937_64 gen{std::random_device{}()};
    std::string s(8, 'a');
    for (char& c : s) c = static_cast<char>('a' + gen() % 26);
    return s;
}

// A hidden unique name in dir, built from the base name of the file it
// stands in for; without the directory when names are relative to a
// directory descriptor.
std::string hidden_name(const std::string& dir, const std::string& base, bool with_dir = true) {
    std::string name = "." + base.substr(0, 200) + ".qv" + random_suffix();
    return with_dir ? dir + "/" + name : name;
}

// Where the marker lock of a qv session lies: one byte far past the end of
// any file, so that it never meets a lock another program takes on data.
constexpr off_t kMarkerOffset = off_t{1} << 62;

}  // namespace

std::string hidden_temp_name(const std::string& path) {
    return hidden_name(dir_of(path), base_of(path));
}

namespace {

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

namespace {

constexpr std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};

// The unit a size is shown in: 0 for bytes, k for kUnits[k - 1].
int unit_of(int64_t bytes) {
    int k = 0;
    while (k < static_cast<int>(kUnits.size()) && bytes >= (int64_t{1024} << (10 * k))) ++k;
    return k;
}

// A size in the given unit with one decimal.
std::string in_unit(int64_t bytes, int k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / std::ldexp(1.0, 10 * k));
    return buf;
}

}  // namespace

std::string size_text(int64_t bytes) {
    int k = unit_of(bytes);
    if (k == 0) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    return in_unit(bytes, k) + " " + kUnits[k - 1];
}

std::string copy_progress_text(int64_t done, int64_t total) {
    int percent = total > 0 ? static_cast<int>(done * 100.0 / total) : 100;
    int k = unit_of(total);
    std::string of = k == 0 ? std::to_string(done) + " of " + size_text(total)
                            : in_unit(done, k) + " of " + in_unit(total, k) + " " + kUnits[k - 1];
    return "copied " + std::to_string(percent) + "% (" + of + ")";
}

TempFile::~TempFile() {
    if (!name.empty()) ::unlinkat(dir_fd, name.c_str(), 0);
    if (fd >= 0) ::close(fd);
}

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

int TempFile::release_fd() {
    return std::exchange(fd, -1);
}

TempFile create_temp_beside(const std::string& path) {
    return create_temp_at(AT_FDCWD, dir_of(path), base_of(path));
}

TempFile create_temp_at(int dir_fd, const std::string& dir, const std::string& base) {
    TempFile t;
    t.dir_fd = dir_fd;
    t.dir = dir;
    const bool by_path = dir_fd == AT_FDCWD;
    // Every temporary is locked while its maker runs: the clean-up of what
    // killed sessions leave removes only files nobody holds.
    t.fd = ::openat(dir_fd, by_path ? t.dir.c_str() : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (t.fd >= 0) {
        ::flock(t.fd, LOCK_EX | LOCK_NB);
        return t;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw_errno(errno, t.dir);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = hidden_name(t.dir, base, by_path);
        t.fd = ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (t.fd >= 0) {
            ::flock(t.fd, LOCK_EX | LOCK_NB);
            t.name = name;
            return t;
        }
        if (errno != EEXIST) throw_errno(errno, t.dir);
    }
    throw Failure(code::file_exists, "no free temporary name in " + t.dir);
}

namespace {

// Gives an unnamed temporary file a hidden name first; link() cannot replace.
void name_temp(TempFile& temp, const std::string& final_name) {
    if (!temp.name.empty()) return;
    const bool by_path = temp.dir_fd == AT_FDCWD;
    std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
    for (int tries = 0; tries < 100 && temp.name.empty(); ++tries) {
        std::string name = hidden_name(temp.dir, base_of(final_name), by_path);
        int rc = ::linkat(AT_FDCWD, proc.c_str(), temp.dir_fd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) {
            rc = ::linkat(temp.fd, "", temp.dir_fd, name.c_str(), AT_EMPTY_PATH);
        }
        if (rc == 0)
            temp.name = name;
        else if (errno != EEXIST)
            throw_errno(errno, temp.dir);
    }
    if (temp.name.empty()) throw Failure(code::file_exists, "no free temporary name");
}

}  // namespace

void publish_temp(TempFile& temp, const std::string& final_name, bool exchange) {
    name_temp(temp, final_name);
    const int at = temp.dir_fd;
    if (exchange &&
        ::renameat2(at, temp.name.c_str(), at, final_name.c_str(), RENAME_EXCHANGE) == 0) {
        // The old file now has the temporary's hidden name.
        ::unlinkat(at, temp.name.c_str(), 0);
        temp.name.clear();
        return;
    }
    if (::renameat(at, temp.name.c_str(), at, final_name.c_str()) != 0) {
        throw_errno(errno, final_name);
    }
    temp.name.clear();
}

void publish_synced(TempFile& temp, const std::string& final_name, const FileStatus* like) {
    const int mode_err =
        like ? take_owner_and_mode(temp.fd, *like) : set_mode(temp.fd, new_file_mode());
    if (mode_err != 0) throw PublishFailed{PublishFailed::Step::mode, mode_err};
    if (int err = sync_fd(temp.fd)) throw PublishFailed{PublishFailed::Step::sync, err};
    publish_temp(temp, final_name);
}

bool publish_temp_new(TempFile& temp, const std::string& final_name) {
    name_temp(temp, final_name);
    const int at = temp.dir_fd;
    if (::renameat2(at, temp.name.c_str(), at, final_name.c_str(), RENAME_NOREPLACE) == 0) {
        temp.name.clear();
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw_errno(errno, final_name);
    // No such rename here: a hard link never replaces either.
    if (::linkat(at, temp.name.c_str(), at, final_name.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        throw_errno(errno, final_name);
    }
    ::unlinkat(at, temp.name.c_str(), 0);
    temp.name.clear();
    return true;
}

namespace {

// The temporary file the copy is made in, beside the work name, locked as
// the work copy of a session from the start.
TempFile temp_for_copy(const std::string& work) {
    try {
        TempFile t = create_temp_beside(work);
        lock_work_copy(t.fd);
        return t;
    } catch (const Failure& f) {
        if (f.code == code::permission) {
            throw Failure(f.code, "the directory " + shown_dir(work) + " is not writable");
        }
        throw;
    }
}

// The copy itself; make_work_copy puts the failures into words.
FileHandle copy_to_work_name(const std::string& source, const std::string& work,
                             const CopyProgress& progress, const BeforePublish& before_publish) {
    struct stat src_st {};
    FdGuard src{open_source(source, src_st)};

    bool created = false;
    FdGuard claim{claim_work_name(work, created)};
    // Drops the empty placeholder again when the copy does not come about.
    auto drop_placeholder = [&] {
        if (created) ::unlink(work.c_str());
    };
    struct stat at_work {};
    if (claim.fd >= 0 && ::fstat(claim.fd, &at_work) == 0 && same_file(at_work, src_st)) {
        drop_placeholder();
        throw Failure(code::file_exists,
                      source + " is the work copy " + work + " itself: open it for reading");
    }

    try {
        TempFile temp = temp_for_copy(work);
        copy_file_data(src.fd, temp.fd, src_st.st_size, progress);
        if (::fchmod(temp.fd, (src_st.st_mode & 0755) | S_IRUSR | S_IWUSR) != 0) {
            throw_errno(errno, work);
        }
        if (before_publish) before_publish(stamp_of_fd(src.fd), id_of_fd(temp.fd));
        publish_temp(temp, work, true);
        FileHandle out;
        out.adopt(temp.release_fd(), work);
        return out;
    } catch (...) {
        drop_placeholder();
        throw;
    }
}

}  // namespace

FileHandle make_work_copy(const std::string& source, const std::string& work,
                          const CopyProgress& progress, const BeforePublish& before_publish) {
    try {
        return copy_to_work_name(source, work, progress, before_publish);
    } catch (const PromptAborted&) {
        throw;
    } catch (const Failure& f) {
        if (f.code == code::disk_full) throw Failure(f.code, "no room for the work copy " + work);
        throw Failure(f.code, "cannot make the work copy " + work + ": " + f.what());
    }
}

}  // namespace qv
