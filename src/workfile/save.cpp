// The save as a fixed order of steps, each of which either completes or
// leaves both versions where they were: at no moment is the source name
// missing or partly written, because it only ever changes by one rename of a
// complete, synced file over it. A failing step stops the save and names
// itself in the result.
#include "workfile/save.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "workfile/recovery.h"
#include "workfile/work_copy.h"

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

// The path a name ends at after following the symlinks of its last
// component (the name itself when it is no symlink).
std::string link_target(const std::string& name) {
    const LinkEnd end = link_end(name);
    if (end.err == ELOOP) fail("following the links of " + name, ELOOP);
    if (end.err != 0) fail("following the link " + end.path, end.err);
    return end.path;
}

// The canonical path of a path's directory ("" when it cannot be found).
std::string real_dir(const std::string& path) {
    return canonical_path(dir_of(path));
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

// The directory a target lies in, held open so that every later step
// acts on that directory whatever becomes of the path to it.
struct TargetDir {
    std::string path;  // for messages and for sync_dir where it is not readable
    std::string base;  // the target's name in it
    HeldDir dir;

    explicit TargetDir(const std::string& target) : path(dir_of(target)), base(base_of(target)) {
        if (int err = dir.open(path)) fail("looking at " + path, err);
    }
    // The status of the target now: false when nothing is there.
    bool stat_target(FileStatus& st) const {
        const int err = dir.entry_status(base, st);
        if (err == 0) return true;
        if (err != ENOENT) fail("looking at " + path + "/" + base, err);
        return false;
    }
    void sync() const {
        if (!dir.readable()) return sync_dir(path);
        if (int err = dir.sync()) throw_errno(err, path);
    }
};

// Copies the open file `in` into a temporary file (made by make_temp),
// gives it the owner and mode of the file mode_from describes, syncs it and
// renames it over publish_as; final_name names the result in messages.
template <class MakeTemp>
void copy_over(const FileHandle& in, const FileStatus& mode_from, const std::string& final_name,
               const std::string& publish_as, MakeTemp&& make_temp, const CopyProgress& progress) {
    FileStatus in_st;
    if (int err = status_of_fd(in.fd(), in_st)) throw_errno(err, final_name);
    TempFile temp = make_temp();
    copy_file_data(in.fd(), temp.fd, in_st.size, progress);
    try {
        publish_synced(temp, publish_as, &mode_from);
    } catch (const PublishFailed& f) {
        if (f.step == PublishFailed::Step::mode) fail("setting the mode of " + final_name, f.err);
        throw_errno(f.err, final_name);
    }
}

// The copy into the target's directory, held open in dir.
void copy_over(const FileHandle& in, const FileStatus& mode_from, const TargetDir& dir,
               const CopyProgress& progress) {
    copy_over(
        in, mode_from, dir.path + "/" + dir.base, dir.base,
        [&] { return create_temp_at(dir.dir.fd(), dir.path, dir.base); }, progress);
}

// The same for a file named by a path (the backup).
void copy_over(const FileHandle& in, const FileStatus& mode_from, const std::string& final_name,
               const CopyProgress& progress) {
    copy_over(
        in, mode_from, final_name, final_name, [&] { return create_temp_beside(final_name); },
        progress);
}

// Keeps the target in dir (status tst) under the backup name: a hard link
// put in place by a rename, or a copy where the file system cannot link.
void keep_backup(const TargetDir& dir, const FileStatus& tst, const std::string& backup,
                 const CopyProgress& progress) {
    const std::string step = "keeping the previous version in " + backup;
    FileStatus bst;
    if (status_of_name(backup, bst) == 0 && same_file(bst, tst)) return;  // already holds it
    for (int tries = 0; tries < 100; ++tries) {
        std::string tmp = hidden_temp_name(backup);
        const int err = dir.dir.link_to(dir.base, tmp);
        if (err == 0) {
            if (int rerr = rename_file(tmp, backup)) {
                (void)remove_file(tmp);
                fail(step, rerr);
            }
            run_step(step, [&] { sync_dir(dir_of(backup)); });
            return;
        }
        if (err == EEXIST) continue;
        if (err != EXDEV && err != EPERM && err != EMLINK && err != EOPNOTSUPP && err != ENOSYS) {
            fail(step, err);
        }
        break;
    }
    const int fd = dir.dir.open_entry(dir.base);
    if (fd < 0) fail(step, -fd);
    FileHandle old;
    old.adopt(fd, dir.path + "/" + dir.base);
    run_step(step, [&] {
        copy_over(old, tst, backup, progress);
        sync_dir(dir_of(backup));
    });
}

// The message of a save that stopped before the source changed.
SaveResult unchanged(const StepFailed& f, const std::string& source, const std::string& work) {
    return {false,
            "save failed while " + f.step + ": " + f.reason + "; " + source +
                " is unchanged, your edits are in " + work,
            work,
            {}};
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
    FileStatus st;
    if (status_of_name(end, st) == 0) {
        t.exists = true;
        t.status = st;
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
    FileStatus tst;
    FileStatus wst;
    bool target_exists = false;
    std::string backup_problem;
    // The target is still the file that was checked (or still absent).
    auto check_target = [&](FileStatus& now) {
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
            const bool same = expect->path == shown_target(target) &&
                              expect->exists == target_exists &&
                              (!target_exists || same_file(tst, expect->status));
            if (!same)
                throw StepFailed{"checking " + target, "it is no longer the file that was checked"};
        }
        if (target_exists && !tst.regular()) fail("replacing " + target, EISDIR);
        if (int err = sync_fd(work.fd())) fail("writing " + work_name + " to disk", err);
        if (int err = status_of_fd(work.fd(), wst)) fail("looking at " + work_name, err);
        if (expected_len >= 0 && wst.size != expected_len) {
            // Truncated or extended from outside: never put in the source's place.
            throw StepFailed{"checking " + work_name,
                             work_name + " holds " + std::to_string(wst.size) + " bytes, not " +
                                 std::to_string(expected_len) + ": it was changed from outside"};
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
    FileStatus at;
    bool work_at_name = status_of_name(work_name, at) == 0 && same_file(at, wst);
    bool renamed = false;
    bool took_mode = false;
    // Gives the work copy back the owner and mode it had, when the save
    // stops after it took the target's.
    auto give_back_mode = [&] {
        if (took_mode) (void)take_owner_and_mode(work.fd(), wst);
    };
    try {
        FileStatus now;
        if (work_at_name) {
            if (target_exists) {
                if (int err = take_owner_and_mode(work.fd(), tst))
                    fail("setting the mode of " + work_name, err);
                took_mode = true;
            }
            check_target(now);
            const int err = dir->dir.rename_into(work_name, dir->base);
            if (err == 0) {
                renamed = true;
            } else if (err != EXDEV) {
                fail("replacing " + target, err);
            }
        }
        if (!renamed) {
            // Another file system (or the name lost): copy beside the target.
            give_back_mode();
            took_mode = false;
            check_target(now);
            run_step("copying the edits beside " + target,
                     [&] { copy_over(work, target_exists ? tst : wst, *dir, progress); });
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
        r.warning =
            "saved " + source_name + " without a backup: " + backup + " is the file's own name";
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
        if (!renamed && work_at_name && status_of_name(work_name, at) == 0 && same_file(at, wst)) {
            if (int err = remove_file(work_name)) fail("removing " + work_name, err);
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
