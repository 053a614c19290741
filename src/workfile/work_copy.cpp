// The work copy: claim the work name under an exclusive lock, copy the
// source into an unnamed temporary file beside it, then rename the copy over
// the name. Nothing here runs a command or builds one from a name.
#include "workfile/work_copy.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/file_copy.h"
#include "platform/locks.h"
#include "platform/temp_file.h"
#include "workfile/recovery.h"

namespace qv {
namespace {

constexpr int kClaimTries = 16;

// Why a source that is no regular file cannot be copied.
std::string kind_of(FileType type) {
    switch (type) {
        case FileType::directory:
            return "a directory";
        case FileType::fifo:
            return "a pipe (FIFO)";
        case FileType::socket:
            return "a socket";
        case FileType::device:
            return "a device";
        default:
            return "not a regular file";
    }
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
std::string shown_dir(const std::string& work) {
    return absolute_path(dir_of(work));
}

// Failure for an errno while creating a file in the work copy's directory.
[[noreturn]] void create_failure(int err, const std::string& work) {
    if (err == EACCES || err == EPERM || err == EROFS) {
        throw Failure(
            failure_code_of_errno(err),
            "the directory " + shown_dir(work) + " is not writable (" + std::strerror(err) + ")");
    }
    throw Failure(failure_code_of_errno(err), std::strerror(err));
}

// Opens the source for reading after stat has shown it to be a regular file
// (a FIFO or device is never opened); the descriptor is checked again.
FileHandle open_source(const std::string& source, FileStatus& st) {
    if (int err = status_of_path(source, st)) copy_failure(err, source);
    if (!st.regular()) {
        throw Failure(code::bad_file_mode,
                      source + " is " + kind_of(st.type) + ": no work copy made");
    }
    const int fd = open_fd(source, open_flag::read | open_flag::no_block);
    if (fd < 0) copy_failure(-fd, source);
    FileHandle f;
    f.adopt(fd, source);
    if (status_of_fd(fd, st) != 0 || !st.regular())
        throw Failure(code::bad_file_mode, source + " is not a regular file: no work copy made");
    clear_no_block(fd);
    return f;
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
// file, or no file (not open) when the entry is a symlink, FIFO or the like
// (nothing to lock; the rename replaces it). An absent name gets an empty
// placeholder, reported through created.
FileHandle claim_work_name(const std::string& work, bool& created) {
    created = false;
    for (int tries = 0; tries < kClaimTries; ++tries) {
        FileStatus st;
        int fd;
        if (int err = status_of_name(work, st)) {
            if (err != ENOENT) throw_errno(err, work);
            fd = open_fd(work,
                         open_flag::read_write | open_flag::create | open_flag::exclusive |
                             open_flag::no_follow,
                         0600);
            if (fd == -EEXIST) continue;
            if (fd < 0) create_failure(-fd, work);
            created = true;
        } else if (st.directory()) {
            throw Failure(code::bad_file_mode, work + " is a directory");
        } else if (!st.regular()) {
            return {};
        } else {
            fd = open_fd(work, open_flag::read | open_flag::no_follow | open_flag::no_block);
            if (fd == -ENOENT || fd == -ELOOP) continue;
            if (fd == -EACCES) return {};  // not ours to lock; rename replaces it
            if (fd < 0) throw_errno(-fd, work);
        }
        FileHandle held;
        held.adopt(fd, work);
        if (!lock_work_copy(fd)) {
            if (errno == EWOULDBLOCK) in_use(work, fd);
            throw_errno(errno, work);
        }
        // The lock counts only if the locked file is still the one at the name.
        FileStatus locked, now;
        if (status_of_fd(fd, locked) == 0 && status_of_name(work, now) == 0 &&
            same_file(locked, now)) {
            return held;
        }
        created = false;
    }
    in_use(work, -1);
}

}  // namespace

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
    FileStatus src_st;
    const FileHandle src = open_source(source, src_st);

    bool created = false;
    const FileHandle claim = claim_work_name(work, created);
    // Drops the empty placeholder again when the copy does not come about.
    auto drop_placeholder = [&] {
        if (created) (void)remove_file(work);
    };
    FileStatus at_work;
    if (claim.is_open() && status_of_fd(claim.fd(), at_work) == 0 && same_file(at_work, src_st)) {
        drop_placeholder();
        throw Failure(code::file_exists,
                      source + " is the work copy " + work + " itself: open it for reading");
    }

    try {
        TempFile temp = temp_for_copy(work);
        copy_file_data(src.fd(), temp.fd, src_st.size, progress);
        // The source's permission bits, read and write for the owner, and
        // no write for others: a copy others may write is never taken up.
        if (int err = set_mode(temp.fd, (src_st.perms & 0755) | 0600)) throw_errno(err, work);
        if (before_publish) before_publish(stamp_of_fd(src.fd()), id_of_fd(temp.fd));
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
