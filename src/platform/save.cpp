// The save as a fixed order of steps, each of which either completes or
// leaves both versions where they were: at no moment is the source name
// missing or partly written, because it only ever changes by one rename of a
// complete, synced file over it. A failing step stops the save and names
// itself in the result.
#include "platform/save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/work_copy.h"

namespace qv {
namespace {

// A step of the save that failed, with the reason.
struct StepFailed {
    std::string step;
    std::string reason;
};

// Stops the save at a step with the system's reason for errno.
[[noreturn]] void fail(const std::string& step, int err) {
    throw StepFailed{step, std::strerror(err)};
}

// Runs a step that reports through Failure, turning it into StepFailed.
template <class F>
void run_step(const std::string& step, F&& f) {
    try {
        f();
    } catch (const Failure& e) {
        throw StepFailed{step, e.what()};
    }
}

// True when two stat results name the same file.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path a name ends at after following the symlinks of its last
// component (the name itself when it is no symlink).
std::string link_target(const std::string& name) {
    const LinkEnd end = link_end(name);
    if (end.err == ELOOP) fail("following the links of " + name, ELOOP);
    if (end.err != 0) fail("following the link " + end.path, end.err);
    return end.path;
}

// The canonical path of a directory ("" when it cannot be found).
std::string real_dir(const std::string& path) {
    char* r = ::realpath(dir_of(path).c_str(), nullptr);
    if (!r) return "";
    std::string out = r;
    std::free(r);
    return out;
}

// True when two paths name the same directory entry.
bool same_entry(const std::string& a, const std::string& b) {
    return base_of(a) == base_of(b) && real_dir(a) == real_dir(b) && !real_dir(a).empty();
}

// Gives fd the owner (where allowed) and the mode of the file st describes.
void take_owner_and_mode(int fd, const struct stat& st, const std::string& step) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid)) {
        // Only root may give a file away; a failure keeps the editor's owner.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, (uid_t)-1, st.st_gid);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) fail(step, errno);
}

// Copies the file open at in_fd into a synced temporary file and renames it
// over final_name.
void copy_over(int in_fd, const struct stat& mode_from, const std::string& final_name,
               const CopyProgress& progress) {
    struct stat in_st {};
    if (::fstat(in_fd, &in_st) != 0) throw_errno(errno, final_name);
    TempFile temp = create_temp_beside(final_name);
    copy_file_data(in_fd, temp.fd, in_st.st_size, progress);
    take_owner_and_mode(temp.fd, mode_from, "setting the mode of " + final_name);
    if (::fsync(temp.fd) != 0) throw_errno(errno, final_name);
    publish_temp(temp, final_name);
}

// Keeps the file at target (status tst) under the backup name: a hard link
// put in place by a rename, or a copy where the file system cannot link.
void keep_backup(const std::string& target, const struct stat& tst, const std::string& backup,
                 const CopyProgress& progress) {
    const std::string step = "keeping the previous version in " + backup;
    struct stat bst {};
    if (::lstat(backup.c_str(), &bst) == 0 && same_file(bst, tst)) return;  // already holds it
    for (int tries = 0; tries < 100; ++tries) {
        std::string tmp = hidden_temp_name(backup);
        if (::link(target.c_str(), tmp.c_str()) == 0) {
            if (::rename(tmp.c_str(), backup.c_str()) != 0) {
                int err = errno;
                ::unlink(tmp.c_str());
                fail(step, err);
            }
            run_step(step, [&] { sync_dir(dir_of(backup)); });
            return;
        }
        if (errno == EEXIST) continue;
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP &&
            errno != ENOSYS) {
            fail(step, errno);
        }
        break;
    }
    int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail(step, errno);
    try {
        run_step(step, [&] {
            copy_over(fd, tst, backup, progress);
            sync_dir(dir_of(backup));
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// The message of a save that stopped before the source changed.
SaveResult unchanged(const StepFailed& f, const std::string& source, const std::string& work) {
    return {false,
            "save failed while " + f.step + ": " + f.reason + "; " + source +
                " is unchanged, your edits are in " + work,
            work, {}};
}

}  // namespace

std::string backup_name(const std::string& source) {
    size_t slash = source.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t first = source.find_first_not_of('.', start);
    size_t dot = first == std::string::npos ? std::string::npos : source.find('.', first);
    return source.substr(0, dot) + ".BAK";
}

SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name, const CopyProgress& progress,
                           int64_t expected_len) {
    const std::string backup = backup_name(source_name);
    std::string target;
    struct stat tst {};
    struct stat wst {};
    bool target_exists = false;
    std::string backup_problem;
    try {
        if (!work.is_open()) {
            run_step("opening the work copy",
                     [&] { work.open(work_name, FileHandle::Mode::read_write); });
        }
        target = link_target(source_name);
        if (same_entry(work_name, target)) fail("saving " + work_name + " into itself", EINVAL);
        if (::lstat(target.c_str(), &tst) == 0) {
            target_exists = true;
            if (!S_ISREG(tst.st_mode)) fail("replacing " + target, EISDIR);
            take_owner_and_mode(work.fd(), tst, "setting the mode of " + work_name);
        } else if (errno != ENOENT) {
            fail("looking at " + target, errno);
        }
        if (::fsync(work.fd()) != 0) fail("writing " + work_name + " to disk", errno);
        if (::fstat(work.fd(), &wst) != 0) fail("looking at " + work_name, errno);
        if (expected_len >= 0 && wst.st_size != expected_len) {
            // Truncated or extended from outside: never put in the source's place.
            throw StepFailed{"checking " + work_name,
                             work_name + " holds " + std::to_string(wst.st_size) +
                                 " bytes, not " + std::to_string(expected_len) +
                                 ": it was changed from outside"};
        }
        if (target_exists && !same_entry(backup, source_name) && !same_entry(backup, target)) {
            // A backup that cannot be kept does not stop the save: the edits
            // still replace the source in one rename, and the user is told.
            try {
                keep_backup(target, tst, backup, progress);
            } catch (const StepFailed& f) {
                backup_problem = f.step + " failed: " + f.reason;
            }
        }
    } catch (const StepFailed& f) {
        return unchanged(f, source_name, work_name);
    }

    // From here on the source name changes in one rename.
    struct stat at {};
    bool work_at_name = ::lstat(work_name.c_str(), &at) == 0 && same_file(at, wst);
    bool renamed = false;
    try {
        if (work_at_name && ::rename(work_name.c_str(), target.c_str()) == 0) {
            renamed = true;
        } else if (work_at_name && errno != EXDEV) {
            fail("replacing " + target, errno);
        } else {
            // Another file system (or the name lost): copy beside the target.
            run_step("copying the edits beside " + target,
                     [&] { copy_over(work.fd(), target_exists ? tst : wst, target, progress); });
        }
    } catch (const StepFailed& f) {
        return unchanged(f, source_name, work_name);
    }

    work.close();
    SaveResult r{true, "saved " + source_name, source_name, {}};
    if (!target_exists)
        r.message += " (no previous version)";
    else if (same_entry(backup, source_name) || same_entry(backup, target))
        r.warning = "saved " + source_name + " without a backup: " + backup + " is the file's own name";
    else if (!backup_problem.empty())
        r.warning = "saved " + source_name + " without a backup: " + backup_problem;
    else
        r.message += ", previous version in " + backup;
    if (!r.warning.empty()) r.message = r.warning;
    try {
        run_step("syncing the directory of " + target, [&] { sync_dir(dir_of(target)); });
    } catch (const StepFailed& f) {
        r.ok = false;  // the rename may not survive a crash
        r.message += "; but " + f.step + " failed: " + f.reason;
    }
    try {
        // The source holds the edits on disk now; the work copy may go.
        if (!renamed && work_at_name && ::lstat(work_name.c_str(), &at) == 0 &&
            same_file(at, wst) && ::unlink(work_name.c_str()) != 0) {
            fail("removing " + work_name, errno);
        }
        if (real_dir(work_name) != real_dir(target)) {
            run_step("syncing the directory of " + work_name, [&] { sync_dir(dir_of(work_name)); });
        }
    } catch (const StepFailed& f) {
        r.message += "; " + f.step + " failed: " + f.reason;
    }
    return r;
}

}  // namespace qv
