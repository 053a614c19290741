// Thin wrappers over POSIX files that report errors as Failure{code} with
// the codes of the failure table.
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
    // Writes the bytes at offset with one positioned write.
    void write_at(int64_t offset, std::string_view bytes);
    void sync();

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

// The identity of an open file (all zero when it cannot be looked at).
FileId id_of_fd(int fd);
// True when the file now seen as `now` is the one recorded as `was`: the
// same inode made at the same time, or, where no birth time is known, the
// same inode on the same device.
bool same_file_id(const FileId& was, const FileId& now);
// The stamp of the file a path names (links followed); false when nothing
// is there. Throws Failure on other errors.
bool stamp_of_path(const std::string& path, FileStamp& out);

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
