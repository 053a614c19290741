// The save: the work copy takes the source's place so that the source name
// holds the old or the new contents at every moment, a kill at any point
// included. Order: work copy synced to disk; previous version kept under the
// backup name by a hard link (a copy where linking is impossible), put in
// place by a rename; the work copy given the source's owner and mode and
// renamed over the source (over the file a symlinked source points to); the
// directories synced. Where the work copy lies on another file system, it
// is copied into a temporary file beside the source, synced, and that file
// is renamed over the source; only then is the work copy removed.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/work_copy.h"

namespace qv {

// The backup name of a source name: its last component up to, not
// including, the first "." (a leading "." of a hidden name belongs to the
// name), followed by ".BAK"; the directory part is kept as given.
// "../data/file.txt" -> "../data/file.BAK", "README" -> "README.BAK",
// ".bashrc" -> ".bashrc.BAK".
std::string backup_name(const std::string& source);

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
SaveResult save_changes_to(FileHandle& work, const std::string& work_name,
                           const std::string& source_name, const CopyProgress& progress = {},
                           int64_t expected_len = -1);

}  // namespace qv
