// The save: the work copy takes the source's place so that the source name
// holds the old or the new contents at every moment, a kill at any point
// included. Order: work copy synced to disk; previous version kept under the
// backup name by a hard link (a copy where linking is impossible), put in
// place by a rename; the work copy given the source's owner and mode and
// renamed over the source (over the file a symlinked source points to); the
// directories synced. The work copy takes the source's owner and mode only
// just before that rename, so that a copy left by a failed or killed save
// stays one that only its owner may write. Where the work copy lies on another file system, it
// is copied into a temporary file beside the source, synced, and that file
// is renamed over the source; only then is the work copy removed.
#pragma once

#include <functional>
#include <string>

#include "platform/files.h"
#include "workfile/work_copy.h"

namespace qv {

// The backup name of a source name: its last component up to, not
// including, the first "." (a leading "." of a hidden name belongs to the
// name), followed by ".BAK"; the directory part is kept as given.
// "../data/file.txt" -> "../data/file.BAK", "README" -> "README.BAK",
// ".bashrc" -> ".bashrc.BAK".
std::string backup_name(const std::string& source);

// Where the save of a source name puts the edits: the file its symlinks
// lead to (absolute), and what stands there now.
struct SaveTarget {
    std::string path;
    bool exists = false;
    FileStatus status;  // what stands there, when it exists
};
// Looks the target of a source name up. Throws nothing: a chain of links
// that cannot be followed ends at the link that stops it.
SaveTarget save_target(const std::string& source);

// Called with the target's absolute path once the save is ready to put the
// edits in its place, just before it starts to; a hook that throws Failure
// stops the save with nothing changed.
using BeforeReplace = std::function<void(const std::string& target)>;

// Outcome of a save, for the message area.
struct SaveResult {
    bool ok = false;       // the source name holds the edited contents, all on disk
    std::string message;   // on failure: the step that failed, why, where the edits are
    std::string edits_at;  // where the edited contents are now
    std::string warning;   // on success: what the user should still hear (no backup kept,
                           // and why); also in message
};

// Saves the work copy (work, open under work_name) into source_name and
// keeps the previous version under backup_name(source_name). When work is
// not open it is opened from work_name. Nothing throws:
//   - success (ok): work is closed (its file now is the source), work_name
//     is gone, edits_at is source_name;
//   - failure before the source changed (edits_at == work_name): nothing
//     that holds the only copy of either version has been removed, work
//     stays open with its lock, and the message names the failed step and
//     says the edits are in work_name;
//   - failure after (edits_at == source_name, rare: a directory that could
//     not be synced): the source holds the edits, work is closed.
// progress reports the copies a save may need (the backup where linking is
// impossible, the edits onto another file system); it must not throw.
// expected_len (when not negative) is the length the work copy must have:
// one truncated or extended from outside is refused before anything changes.
// expect (when given) is what the caller found at the target and agreed to
// replace: a target that is another file by the time of the save (a link
// switched, a file put there or removed) stops it with nothing changed.
// The target's directory is held open from that check on, so that the
// edits land in it and nowhere a switched link would lead.
SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name, const CopyProgress& progress = {},
                           int64_t expected_len = -1, const SaveTarget* expect = nullptr,
                           const BeforeReplace& before_replace = {});

}  // namespace qv
