// What a work copy is a copy of, and the journal of its edits, kept beside
// it so that edits a session did not save are never lost. A session that is
// killed, hung up or ends after a failed save leaves "qv1.tmp" with a record
// saying "unsaved edits"; the next write open in that directory offers them
// back, and the journal lets Alt+Z take edits back, also after a recovery.
//
//   .qv1.tmp.record   the source the copy was made from (path, name shown,
//                     device, inode, length and modification time at the
//                     time of the copy), the copy it describes (device and
//                     inode of qv1.tmp) and the copy's state. A few lines of
//                     text, replaced in one rename of a synced file, so a
//                     kill leaves the old or the new record, whole.
//   .qv1.tmp.journal  a header naming the copy, then a ring of fixed slots,
//                     one per edit: sequence number, offset, old and new
//                     byte, whether it is still to be taken back, checksum.
//                     An edit writes its slot before its byte; Alt+Z writes
//                     the old byte back and then marks the slot taken back.
//
// Only the session holding the work copy's lock changes these files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qv {

enum class WorkState {
    clean,     // no byte written since the copy was made
    unsaved,   // edits not saved (also what a killed session leaves)
    declined,  // edits the user chose not to save: kept, but not offered again
};

struct WorkRecord {
    WorkState state = WorkState::clean;
    std::string source_path;  // absolute
    std::string source_name;  // as the screen shows it
    FileStamp source;         // the source when the copy was made
    uint64_t work_dev = 0;    // the copy this record describes
    uint64_t work_ino = 0;
    int64_t made_at = 0;      // when the copy was made, seconds since the epoch
};

// The record's text, and reading it back (false for anything not written
// by record_text, a torn or foreign file included).
std::string record_text(const WorkRecord& r);
bool parse_record(std::string_view text, WorkRecord& out);

// The hidden files beside a work copy: "DIR/.NAME.record", "DIR/.NAME.journal".
std::string record_path(const std::string& work_name);
std::string journal_path(const std::string& work_name);

// Replaces the record in one rename of a synced file. Throws Failure.
void write_record(const std::string& work_name, const WorkRecord& r);
// Reads the record; false when there is none or it cannot be read.
bool read_record(const std::string& work_name, WorkRecord& out);
// Removes the record and the journal (what is absent is no failure).
void remove_work_files(const std::string& work_name);

// The slots of the journal ring: more edits than this push out the oldest.
constexpr uint64_t kJournalSlots = 131072;

// The record and the journal of the open work copy. With an empty
// work_name (read open, or a copy made outside the program) edits are
// written without either.
struct WorkLog {
    std::string work_name;
    WorkRecord record;
    FileHandle journal;    // opened (or made) at the first edit
    uint64_t top = 0;      // sequence number of the last edit not taken back
    uint64_t oldest = 1;   // the oldest one the ring still holds
};

// Starts the log of a copy whose record has just been written.
void start_log(WorkLog& log, const std::string& work_name, const WorkRecord& r);
// Starts the log of a recovered copy: its journal, when it names this copy,
// lets its edits be taken back. An edit whose byte never reached the copy
// (a kill between the slot and the byte) is dropped.
void resume_log(WorkLog& log, const std::string& work_name, const WorkRecord& r,
                const FileHandle& work);
// Forgets the log (the files stay as they are).
void end_log(WorkLog& log);
// Rewrites the record with a new state. Throws Failure.
void set_work_state(WorkLog& log, WorkState s);

// Overwrites one byte of the work copy: the record says "unsaved edits"
// and the journal holds the old byte before the byte is written. Throws
// Failure (nothing written then).
void write_edit(WorkLog& log, FileHandle& work, int64_t offset, uint8_t byte);
// Takes the last edit not yet taken back: its old byte is written back.
// False when the journal holds none. Throws Failure.
bool undo_edit(WorkLog& log, FileHandle& work, int64_t& offset);

// What a write open finds at the work name from an earlier session.
struct LeftCopy {
    bool unsaved = false;   // a copy whose record says "unsaved edits"
    WorkRecord record;
    FileHandle file;        // the copy, open for writing and locked
    int64_t length = 0;     // its length now
    int64_t modified_at = 0;  // its last change (the last edit), seconds
    bool source_exists = false;
    bool source_changed = false;  // not as it was when the copy was made
};

// Looks for unsaved edits at work_name. A copy another session holds, one
// without a valid record, or one whose record describes another file is
// none (the work copy's own checks deal with them). Throws nothing.
LeftCopy find_left_copy(const std::string& work_name);

// Removes what sessions killed while making a copy or saving leave in the
// work copy's directory and no running session holds: hidden temporaries
// (".NAME.qvXXXXXXXX"), an empty work copy and a record without its copy.
// Returns how many files went. Throws nothing.
int remove_stale_temporaries(const std::string& work_name);

// Removes the work copy open in work (only when that file is still the one
// at work_name) with its record and journal, and closes it. Throws nothing.
void remove_work_copy(FileHandle& work, const std::string& work_name);

// How edits left in the work copy come back: "to get them back, run qv in
// DIR, open a file for writing (w) and answer r".
std::string recovery_hint(const std::string& work_name);
// The lines printed on standard error when a signal ends a session with
// unsaved edits of source_name (code page 437 names shown as UTF-8).
std::string signal_note(const std::string& source_name, const std::string& work_name);

// The path made absolute against the current directory (not normalised).
std::string absolute_path(const std::string& path);

}  // namespace qv
