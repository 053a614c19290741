// What a work copy is a copy of, and the journal of its edits, kept beside
// it so that edits a session did not save are never lost. A session that is
// killed, hung up or ends after a failed save leaves "qv1.tmp" with a record
// saying "unsaved edits"; the next write open in that directory offers them
// back, and the journal lets Alt+Z take edits back, also after a recovery.
//
//   .qv1.tmp.record   the source the copy was made from (path, name shown,
//                     device, inode, length and modification time at the
//                     time of the copy), the copy it describes (device,
//                     inode and birth time of qv1.tmp), the copy's state and,
//                     while a save puts the copy in the source's place, the
//                     file it goes to. A few lines of text, replaced in one
//                     rename of a synced file, so a kill leaves the old or
//                     the new record, whole.
//   .qv1.tmp.journal  a header naming the copy, then a ring of fixed slots,
//                     one per edit: sequence number, offset, old and new
//                     byte, whether it is still to be taken back, whether
//                     it goes with the edit before it (the bytes of one
//                     replacement), checksum.
//                     An edit writes its slot before its byte; Alt+Z writes
//                     the old byte back and then marks the slot taken back.
//
// Only the session holding the work copy's lock changes these files. What
// an earlier session left is trusted only when this user owns it, nobody
// else may write it and it is a regular file (no symlink): anything else is
// never taken up, and another user's files are never replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"

namespace qv {

// The name of the work copy in the current directory.
constexpr const char* kWorkCopyName = "qv1.tmp";

enum class WorkState {
    clean,       // no byte written since the copy was made
    unsaved,     // edits not saved (also what a killed session leaves)
    declined,    // edits the user chose not to save: kept, but not offered again
    publishing,  // a save is putting the copy in the target's place
};

struct WorkRecord {
    WorkState state = WorkState::clean;
    std::string source_path;  // absolute
    std::string source_name;  // as the screen shows it
    FileStamp source;         // the source when the copy was made
    FileId work;              // the copy this record describes
    int64_t made_at = 0;      // when the copy was made, seconds since the epoch
    std::string target;       // publishing: the file the save replaces (absolute)
};

// The record's text, and reading it back (false for anything not written
// by record_text, a torn or foreign file included).
std::string record_text(const WorkRecord& r);
bool parse_record(std::string_view text, WorkRecord& out);

// The hidden files beside a work copy: "DIR/.NAME.record", "DIR/.NAME.journal".
std::string record_path(const std::string& work_name);
std::string journal_path(const std::string& work_name);

// How far what stands at one of a work copy's names may be trusted.
enum class Trust {
    absent,     // nothing there
    trusted,    // a regular file of this user that nobody else may write
    foreign,    // something another user owns
    untrusted,  // this user's, but no regular file (a symlink, a FIFO, ...)
                // or writable by group or others
};
struct Found {
    Trust trust = Trust::absent;
    uint32_t owner = 0;
    bool regular = false;
    int64_t size = 0;
};
// Looks at a name without following a symlink. Throws nothing.
Found inspect_name(const std::string& path);

// Replaces the record in one rename of a synced file. Throws Failure.
void write_record(const std::string& work_name, const WorkRecord& r);
// What reading the record found.
enum class RecordRead { ok, absent, foreign, untrusted, damaged };
RecordRead read_record_checked(const std::string& work_name, WorkRecord& out);
// Reads the record; false unless it is there, trusted and whole.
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
    std::string home;  // the name the copy was made under ("qv1.tmp")
    WorkRecord record;
    FileHandle journal;        // opened (or made) at the first edit
    uint64_t top = 0;          // sequence number of the last edit not taken back
    uint64_t oldest = 1;       // the oldest one the ring still holds
    int64_t known_ctime = -1;  // the copy's change time after qv last wrote it (ns)
    bool touched = false;      // the copy changed since, from outside
    bool unsynced = false;     // edits since the copy and the journal were last synced
};

// Starts the log of a copy whose record has just been written.
void start_log(WorkLog& log, const std::string& work_name, const WorkRecord& r);
// Starts the log of a recovered copy: its journal, when it is trusted and
// names this copy, lets its edits be taken back. An edit whose byte never
// reached the copy (a kill between the slot and the byte) is dropped, and
// so is every edit from one that lies outside the copy on.
void resume_log(WorkLog& log, const std::string& work_name, const WorkRecord& r,
                const FileHandle& work);
// Forgets the log (the files stay as they are).
void end_log(WorkLog& log);
// Rewrites the record with a new state (and, publishing, the target).
// Throws Failure.
void set_work_state(WorkLog& log, WorkState s, const std::string& target = "");

// Overwrites one byte of the work copy: the record says "unsaved edits"
// and the journal holds the old byte before the byte is written; the copy
// and the journal are synced before the record first says so. Throws
// Failure (nothing written then).
void write_edit(WorkLog& log, FileHandle& work, int64_t offset, uint8_t byte);
// Bytes written over the work copy from one offset: one replacement, which
// undo_edit takes back as a whole.
struct ByteRun {
    int64_t offset = 0;
    std::string bytes;
    // The bytes the copy holds there now, when the caller has just read
    // them (a replace reads them where it found the hit); empty: read here.
    std::string old = {};
};
// Overwrites runs of the work copy in order, each byte an edit as
// write_edit makes it: the old bytes of every run are read first, then the
// slots of all of them are written (in one write where the ring allows),
// (a run's old bytes as given, when it gives as many as it writes),
// then the bytes. `written` counts the runs that reached the copy. Throws
// Failure: nothing written when a run reaches past the end or the journal
// cannot take the slots; when a byte cannot be written, the runs before it
// stay written (and in the journal) and the slots of the rest are dropped.
void write_runs(WorkLog& log, FileHandle& work, std::span<const ByteRun> runs, size_t& written);
// Takes the last edit not yet taken back: its old byte is written back; the
// bytes of a replacement all go back, its last first. False when the
// journal holds none. Throws Failure, also for an edit the journal places
// outside the copy (it is not taken back). offset: the byte taken back
// last (a replacement's first).
bool undo_edit(WorkLog& log, FileHandle& work, int64_t& offset);
// Syncs the copy and the journal when edits came since the last sync.
// False when a sync failed (the save syncs again and says so).
bool sync_work_files(WorkLog& log, FileHandle& work);
// Takes the copy's change time as what qv itself last wrote.
void note_own_write(WorkLog& log, const FileHandle& work);

// A look at the open work copy before an edit or the save.
struct CopyCheck {
    int64_t length = 0;
    bool at_name = true;   // still the file at its name (not removed or replaced)
    bool touched = false;  // changed (its change time) since qv last wrote it
};
CopyCheck check_copy(const WorkLog& log, const FileHandle& work);

// The open work copy is no longer the file at its name: removed, or another
// file put there. Puts it back: copied into a new file under its name when
// that is free, else under the first free "NAME.N"; its record and journal
// follow it. work and the log then hold the new file. Returns its name.
// Throws Failure.
std::string restore_work_copy(WorkLog& log, FileHandle& work);

// The first free name "NAME.1", "NAME.2", ... beside a work copy name.
std::string free_aside_name(const std::string& work_name);

// What a write open finds at the work name from an earlier session.
struct LeftCopy {
    enum class Kind {
        none,     // nothing to offer (or a copy without edits): make a fresh copy
        unsaved,  // unsaved edits of this user to offer back
        saved,    // a save cut short after its copy reached the target: done now
        aside,    // a copy that may hold edits but cannot be taken up: kept
                  // under a visible name
        refused,  // another user's files, or a copy that could not be kept
                  // aside: no write open here
    };
    Kind kind = Kind::none;
    WorkRecord record;
    FileHandle file;          // unsaved: the copy, open for writing and locked
    int64_t length = 0;       // its length now
    int64_t modified_at = 0;  // its last change (the last edit), seconds
    bool source_exists = false;
    bool source_changed = false;  // not as it was when the copy was made
    std::string source_shown;     // the source's real path (links resolved)
    std::string why;              // aside: why ("has a damaged record"); refused: the message
    std::string aside_name;       // aside: where the copy is kept now
};

// Looks at what stands at work_name, its record and its journal, and deals
// with what needs no question: a save cut short after the copy reached its
// target is finished; a copy that may hold edits but has no trusted record
// of this copy, or that others may write, is kept aside under a visible
// name; another user's files are refused. A copy another session or
// program holds is none (making the copy says so). Throws nothing.
LeftCopy find_left_copy(const std::string& work_name);

// Removes what sessions killed while making a copy or saving leave in the
// work copy's directory and no running session holds, when this user owns
// it: hidden temporaries (".NAME.qvXXXXXXXX"), an empty work copy and a
// record without its copy. Returns how many files went. Throws nothing.
int remove_stale_temporaries(const std::string& work_name);

// Removes the work copy open in work (only when that file is still the one
// at work_name) with its record and journal, and closes it. Throws nothing.
void remove_work_copy(FileHandle& work, const std::string& work_name);

// A path for standard error: made absolute, control bytes shown harmlessly.
std::string stderr_path(const std::string& path);
// How edits left in the work copy come back: "to get them back, run qv in
// DIR, open a file for writing (w) and answer r"; for a copy kept under
// another name, that it is not offered back.
std::string recovery_hint(const std::string& work_name);
// The lines printed on standard error when a session with unsaved edits of
// source_path ends because of `how` ("ended by a signal").
std::string unsaved_note(const std::string& how, const std::string& source_path,
                         const std::string& work_name);
// The note a fatal signal prints.
std::string signal_note(const std::string& source_path, const std::string& work_name);

}  // namespace qv
