// Thin wrappers over POSIX files. The FileHandle and the look-ups report
// errors as Failure{code} with the codes of the failure table; the single
// calls below it return 0 or the errno value, so that each caller words
// the failure as its step needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace qv {

// Failure code for an errno value.
int failure_code_of_errno(int err);
[[noreturn]] void throw_errno(int err, const std::string& what);

// An open file for positioned byte access. Not copyable; closes itself.
class FileHandle {
  public:
    enum class Mode { read, read_write };

    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)) { o.fd_ = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens an existing regular file (never creates, never blocks on a FIFO
    // or device); throws Failure on error, code 54 for what is no regular file.
    void open(const std::string& name, Mode mode);
    // Takes ownership of an open descriptor (a work copy made elsewhere).
    void adopt(int fd, const std::string& name) {
        close();
        fd_ = fd;
        name_ = name;
    }
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    int64_t length() const;
    // Reads up to n bytes at offset; fewer (or none) at the end of the file.
    std::string read_at(int64_t offset, size_t n) const;
    // Reads into a caller's buffer; returns the bytes read (short at the end).
    size_t read_into(int64_t offset, char* buf, size_t n) const;
    // Writes all the bytes at offset (write_all_at).
    void write_at(int64_t offset, std::string_view bytes);
    // Flushes the file to disk (fsync), or its data only (fdatasync).
    void sync();
    void sync_data();

  private:
    int fd_ = -1;
    std::string name_;
};

// What identifies a file and its contents closely enough to tell that it
// was replaced, truncated, extended or rewritten: device, inode, length and
// modification time.
struct FileStamp {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;  // nanoseconds since the epoch
    bool regular = true;   // a regular file (not a directory, FIFO, ...)
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file. Throws Failure.
FileStamp stamp_of_fd(int fd);

// What tells one file from every other, also after a remount gave its file
// system another device number: device, inode and the time the file was
// made (nanoseconds since the epoch; 0 where the file system keeps none).
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t born = 0;
    bool operator==(const FileId&) const = default;
};

// What a look at a file (stat) tells of it.
enum class FileType { regular, directory, symlink, fifo, socket, device, other };
struct FileStatus {
    uint64_t dev = 0;
    uint64_t ino = 0;
    FileType type = FileType::other;
    uint32_t perms = 0;  // the permission bits (07777)
    uint32_t uid = 0;
    uint32_t gid = 0;
    int64_t size = 0;
    int64_t mtime_s = 0;   // last change of the contents, seconds since the epoch
    int64_t mtime_ns = 0;  // the same in nanoseconds
    int64_t ctime_ns = 0;  // last change of contents or status: no program sets it back
    bool regular() const { return type == FileType::regular; }
    bool directory() const { return type == FileType::directory; }
};

// The status of an open file, of the file a path names (links followed),
// and of the name itself (a symlink is looked at, not followed): 0, or the
// errno value (ENOENT when nothing is there).
int status_of_fd(int fd, FileStatus& out);
int status_of_path(const std::string& path, FileStatus& out);
int status_of_name(const std::string& path, FileStatus& out);
// The status of the entry `name` of the directory open at dir_fd, a
// symlink looked at, not followed.
int status_of_entry(int dir_fd, const std::string& name, FileStatus& out);

// True when two statuses are of the same file (device and inode): the one
// identity test of the program.
bool same_file(const FileStatus& a, const FileStatus& b);

// The identity of an open file (all zero when it cannot be looked at).
FileId id_of_fd(int fd);
// True when the file now seen as `now` is the one recorded as `was`: the
// same inode made at the same time, or, where no birth time is known, the
// same inode on the same device.
bool same_file_id(const FileId& was, const FileId& now);
// The stamp of the file a path names (links followed); false when nothing
// is there. Throws Failure on other errors.
bool stamp_of_path(const std::string& path, FileStamp& out);

// Opens path (relative to dir_fd, the current directory by default) for
// positioned access; every descriptor is close-on-exec and never becomes a
// controlling terminal. Returns the descriptor, or minus the errno value.
namespace open_flag {
constexpr unsigned read = 0, read_write = 1u << 0, write_only = 1u << 1,
                   create = 1u << 2,  // make it when absent (with perms)
    exclusive = 1u << 3,              // with create: fail when it exists
    no_follow = 1u << 4,              // a symlink at the name is not followed (ELOOP)
    no_block = 1u << 5,               // a FIFO or device never hangs the open
    directory = 1u << 6,              // only a directory opens
    path_only = 1u << 7;              // held, not read (O_PATH)
}  // namespace open_flag
constexpr int kAtCurrentDir = -100;  // AT_FDCWD
int open_fd(const std::string& path, unsigned flags, uint32_t perms = 0600,
            int dir_fd = kAtCurrentDir);
// Lets reads and writes of fd block again after an open with no_block.
void clear_no_block(int fd);
// Closes a descriptor (errors are of no use after a sync).
void close_fd(int fd);

// Writes all n bytes at offset off, again after a short write or EINTR; a
// write that takes no byte counts as EIO. 0, or the errno value.
int write_all_at(int fd, const void* data, size_t n, int64_t off);
// The same at the descriptor's own position (a terminal, a pipe); safe in a
// signal handler.
int write_all(int fd, const void* data, size_t n);

// Single calls: 0, or the errno value.
int sync_fd(int fd);                                              // fsync
int sync_fd_data(int fd);                                         // fdatasync
int truncate_fd(int fd, int64_t length);                          // ftruncate
int remove_file(const std::string& path);                         // unlink
int rename_file(const std::string& from, const std::string& to);  // rename
int access_for_writing(const std::string& path);                  // access(W_OK)
// Renames `from` to `to`, each relative to its directory descriptor, only
// when nothing stands at `to`: 0, EEXIST when the name is taken, else the
// errno value. Where the kernel has no such rename, a hard link (which
// never replaces either) and the removal of the old name do it.
int rename_new(int from_dir, const std::string& from, int to_dir, const std::string& to);
// Takes an exclusive lock (flock) without waiting: false when another
// holder has the file.
bool try_lock(int fd);

// Gives fd the owner of `like` where allowed (only root may give a file
// away; a failure keeps the editor's user, with like's group where that is
// allowed) and then like's permission bits. 0, or the errno value of the
// mode change.
int take_owner_and_mode(int fd, const FileStatus& like);
// Sets the permission bits: 0, or the errno value.
int set_mode(int fd, uint32_t perms);
// The permission bits a new file gets: 0666 less the umask.
uint32_t new_file_mode();

// The user the program runs as, and a user's name for messages ("uid N"
// when it has none).
uint32_t effective_uid();
std::string user_name(uint32_t uid);

// True when a file of that name exists, is a regular file and holds at
// least one byte. Absence is no failure; other errors throw Failure.
bool file_exists(const std::string& name);

// True when the user has protected the file against writing: no write
// permission for this user, or, for root (whom permissions do not stop),
// no write bit at all. A file on a read-only mount is not protected in this
// sense (its save says why it fails); absence is no protection.
bool write_protected(const std::string& path);

// A user's file name, looked up once where it enters the program and passed
// on from there: `path` is what is opened or created, `shown` the form for
// the screen, defaults and comparisons (upper-cased unless the caller keeps
// the spelling typed).
struct FileName {
    std::string path;
    std::string shown;
};

// Looks a typed or listed name (UTF-8) up on this case-sensitive file
// system: the exact name when it exists; otherwise, component by component,
// each part that exists exactly, else its one match in its directory that
// differs only in the case of the letters the upper-casing rule folds
// (folded_name: characters compared, not bytes); a part with no match or
// several keeps its spelling as typed (so a new file is created under the
// name the user typed). `shown` is the name's screen form upper-cased.
FileName lookup_name(const std::string& typed);

// The same for an answer typed at a prompt, which holds code page 437 bytes:
// the name on disk is its UTF-8 form; `shown` is the answer upper-cased.
FileName lookup_answer(const std::string& answer);

}  // namespace qv
