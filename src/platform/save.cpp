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
#include <memory>

#include "platform/recovery.h"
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

// A target as the user should see it: its directory's canonical path and
// its name (absolute as it stands when the directory cannot be found).
std::string shown_target(const std::string& target) {
    const std::string dir = real_dir(target);
    if (dir.empty()) return absolute_path(target);
    return (dir == "/" ? "" : dir) + "/" + base_of(target);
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

// Closes a descriptor when it goes out of scope.
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
};

// The directory a target lies in, held open so that every later step
// acts on that directory whatever becomes of the path to it.
struct TargetDir {
    std::string path;  // for messages and for sync_dir where it is not readable
    std::string base;  // the target's name in it
    FdGuard fd;
    bool readable = true;  // fd can be synced

    explicit TargetDir(const std::string& target) : path(dir_of(target)), base(base_of(target)) {
        fd.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd.fd < 0 && errno == EACCES) {
            readable = false;
            fd.fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd.fd < 0) fail("looking at " + path, errno);
    }
    // The status of the target now: false when nothing is there.
    bool stat_target(struct stat& st) const {
        if (::fstatat(fd.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        if (errno != ENOENT) fail("looking at " + path + "/" + base, errno);
        return false;
    }
    void sync() const {
        if (!readable) return sync_dir(path);
        if (::fsync(fd.fd) != 0 && errno != EINVAL && errno != EROFS) throw_errno(errno, path);
    }
};

// Copies the file open at in_fd into a synced temporary file in dir and
// renames it over the target there.
void copy_over(int in_fd, const struct stat& mode_from, const TargetDir& dir,
               const CopyProgress& progress) {
    const std::string final_name = dir.path + "/" + dir.base;
    struct stat in_st {};
    if (::fstat(in_fd, &in_st) != 0) throw_errno(errno, final_name);
    TempFile temp = create_temp_at(dir.fd.fd, dir.path, dir.base);
    copy_file_data(in_fd, temp.fd, in_st.st_size, progress);
    take_owner_and_mode(temp.fd, mode_from, "setting the mode of " + final_name);
    if (::fsync(temp.fd) != 0) throw_errno(errno, final_name);
    publish_temp(temp, dir.base);
}

// The same for a file named by a path (the backup).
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

// Keeps the target in dir (status tst) under the backup name: a hard link
// put in place by a rename, or a copy where the file system cannot link.
void keep_backup(const TargetDir& dir, const struct stat& tst, const std::string& backup,
                 const CopyProgress& progress) {
    const std::string step = "keeping the previous version in " + backup;
    struct stat bst {};
    if (::lstat(backup.c_str(), &bst) == 0 && same_file(bst, tst)) return;  // already holds it
    for (int tries = 0; tries < 100; ++tries) {
        std::string tmp = hidden_temp_name(backup);
        if (::linkat(dir.fd.fd, dir.base.c_str(), AT_FDCWD, tmp.c_str(), 0) == 0) {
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
    int fd = ::openat(dir.fd.fd, dir.base.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

SaveTarget save_target(const std::string& source) {
    SaveTarget t;
    const std::string end = link_end(source).path;
    t.path = shown_target(end);
    struct stat st {};
    if (::lstat(end.c_str(), &st) == 0) {
        t.exists = true;
        t.dev = static_cast<uint64_t>(st.st_dev);
        t.ino = static_cast<uint64_t>(st.st_ino);
    }
    return t;
}

SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name, const CopyProgress& progress,
                           int64_t expected_len, const SaveTarget* expect,
                           const BeforeReplace& before_replace) {
    const std::string backup = backup_name(source_name);
    std::string target;
    std::unique_ptr<TargetDir> dir;
    struct stat tst {};
    struct stat wst {};
    bool target_exists = false;
    std::string backup_problem;
    // The target is still the file that was checked (or still absent).
    auto check_target = [&](struct stat& now) {
        const bool there = dir->stat_target(now);
        if (there != target_exists || (there && !same_file(now, tst)))
            throw StepFailed{"checking " + target, "it is no longer the file that was checked"};
    };
    try {
        if (!work.is_open()) {
            run_step("opening the work copy",
                     [&] { work.open(work_name, FileHandle::Mode::read_write); });
        }
        target = link_target(source_name);
        if (same_entry(work_name, target)) fail("saving " + work_name + " into itself", EINVAL);
        dir = std::make_unique<TargetDir>(target);
        target_exists = dir->stat_target(tst);
        if (expect) {
            const bool same =
                expect->path == shown_target(target) && expect->exists == target_exists &&
                (!target_exists || (static_cast<uint64_t>(tst.st_dev) == expect->dev &&
                                    static_cast<uint64_t>(tst.st_ino) == expect->ino));
            if (!same)
                throw StepFailed{"checking " + target, "it is no longer the file that was checked"};
        }
        if (target_exists && !S_ISREG(tst.st_mode)) fail("replacing " + target, EISDIR);
        if (::fsync(work.fd()) != 0) fail("writing " + work_name + " to disk", errno);
        if (::fstat(work.fd(), &wst) != 0) fail("looking at " + work_name, errno);
        if (expected_len >= 0 && wst.st_size != expected_len) {
            // Truncated or extended from outside: never put in the source's place.
            throw StepFailed{"checking " + work_name,
                             work_name + " holds " + std::to_string(wst.st_size) +
                                 " bytes, not " + std::to_string(expected_len) +
                                 ": it was changed from outside"};
        }
        if (before_replace) {
            run_step("recording the save", [&] { before_replace(shown_target(target)); });
        }
        if (target_exists && !same_entry(backup, source_name) && !same_entry(backup, target)) {
            // A backup that cannot be kept does not stop the save: the edits
            // still replace the source in one rename, and the user is told.
            try {
                keep_backup(*dir, tst, backup, progress);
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
    bool took_mode = false;
    // Gives the work copy back the owner and mode it had, when the save
    // stops after it took the target's.
    auto give_back_mode = [&] {
        if (!took_mode) return;
        (void)::fchown(work.fd(), wst.st_uid, wst.st_gid);
        (void)::fchmod(work.fd(), wst.st_mode & 07777);
    };
    try {
        struct stat now {};
        if (work_at_name) {
            if (target_exists) {
                take_owner_and_mode(work.fd(), tst, "setting the mode of " + work_name);
                took_mode = true;
            }
            check_target(now);
            if (::renameat(AT_FDCWD, work_name.c_str(), dir->fd.fd, dir->base.c_str()) == 0) {
                renamed = true;
            } else if (errno != EXDEV) {
                fail("replacing " + target, errno);
            }
        }
        if (!renamed) {
            // Another file system (or the name lost): copy beside the target.
            give_back_mode();
            took_mode = false;
            check_target(now);
            run_step("copying the edits beside " + target,
                     [&] { copy_over(work.fd(), target_exists ? tst : wst, *dir, progress); });
        }
    } catch (const StepFailed& f) {
        give_back_mode();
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
        run_step("syncing the directory of " + target, [&] { dir->sync(); });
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
