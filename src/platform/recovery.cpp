// The work copy's record and undo journal, the search for edits an earlier
// session left, and the removal of what killed sessions leave behind.
#include "platform/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/work_copy.h"

namespace qv {
namespace {

constexpr std::string_view kRecordHead = "qv work copy record 1";
constexpr std::string_view kJournalMagic = "qv undo journal\n";  // 16 bytes
// Both sizes fix the journal's layout on disk: slot N starts at kHeaderSize + N * kSlotSize. A
// journal written under other sizes would be read at the wrong places.
constexpr size_t kHeaderSize = 64;
constexpr size_t kSlotSize = 32;

// --- small encodings --------------------------------------------------

// A path or name on one line: bytes up to blank, "%" and DEL as %XX.
std::string escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative, pass the
    // test for control bytes and index hex out of range. "a b%" becomes "a%20b%25". Since blanks
    // and line ends are escaped, a path stays one word on one line, which parse_record relies on.
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes upper-case digits only, the ones escape() writes.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // With "%20" at the very end, i + 2 is the index of the last character and passes; "%2" is
        // refused.
        if (i + 2 >= s.size()) return false;  // two digits follow
        int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Reads one unsigned or signed decimal number; false unless all of s is one.
template <class T>
bool number(std::string_view s, T& out) {
    if (s.empty()) return false;
    bool neg = s[0] == '-';
    if (neg) s.remove_prefix(1);
    // A lone "-" is empty by now and fails here. Twenty digits are what the largest unsigned
    // 64-bit value needs.
    if (s.empty() || s.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = neg ? static_cast<T>(-static_cast<long long>(v)) : static_cast<T>(v);
    return true;
}

// Splits s at blanks.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Lowest byte first whatever the machine's own order: 0x0102 is stored as 02 01 and six zero
// bytes. get64 reads it back from the highest byte down.
void put64(unsigned char* p, uint64_t v) {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

uint64_t get64(const unsigned char* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

// A checksum against half-written slots, not a protection against deliberate change. Its two
// constants belong to the journal format: with others, the slots of existing journals would fail
// decode_slot.
uint64_t fnv1a(const unsigned char* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

// These words go into the record, and parse_record compares against the same ones, so a new state
// needs an entry in both places.
const char* state_word(WorkState s) {
    switch (s) {
        case WorkState::clean: return "clean";
        case WorkState::unsaved: return "unsaved";
        case WorkState::declined: return "declined";
    }
    return "clean";
}

// Path of a hidden file beside the work copy: "DIR/.BASE.suffix".
std::string beside(const std::string& work_name, const char* suffix) {
    std::string dir = dir_of(work_name);
    // A bare name gets no "./" in front: "x" gives ".x.record", while "d/x" gives "d/.x.record".
    std::string prefix = work_name.find('/') == std::string::npos ? "" : dir + "/";
    return prefix + "." + base_of(work_name) + "." + suffix;
}

// Writes all of bytes at offset (one positioned write, repeated if short).
void pwrite_all(int fd, const void* data, size_t n, int64_t offset, const std::string& what) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw_errno(errno, what);
        p += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
}

// --- the journal ---------------------------------------------------------

struct Slot {
    uint64_t seq = 0;
    uint64_t offset = 0;
    uint8_t old_byte = 0;
    uint8_t new_byte = 0;
    bool live = false;
};

std::array<unsigned char, kSlotSize> encode_slot(const Slot& s) {
    // Zeroed first because the checksum in bytes 24 to 31 covers bytes 0 to 23, including the
    // unused 19 to 23.
    std::array<unsigned char, kSlotSize> b{};
    put64(b.data(), s.seq);
    put64(b.data() + 8, s.offset);
    b[16] = s.old_byte;
    b[17] = s.new_byte;
    b[18] = s.live ? 1 : 0;
    put64(b.data() + 24, fnv1a(b.data(), 24));
    return b;
}

// Decodes a slot; false when it is torn, empty or not the one for its place.
bool decode_slot(const unsigned char* b, uint64_t index, Slot& s) {
    if (get64(b + 24) != fnv1a(b, 24)) return false;
    s.seq = get64(b);
    s.offset = get64(b + 8);
    s.old_byte = b[16];
    s.new_byte = b[17];
    s.live = b[18] == 1;
    // The place check catches a slot that is intact but lies where its number does not belong. By
    // this point s has been overwritten, so a caller must not use it after false.
    return s.seq != 0 && s.seq % kJournalSlots == index;
}

// The journal is a ring. With 8 slots, for instance, edits 3 and 11 both lie at 64 + 3 * 32 = 160,
// so writing edit 11 destroys edit 3.
int64_t slot_offset(uint64_t seq) {
    return static_cast<int64_t>(kHeaderSize + (seq % kJournalSlots) * kSlotSize);
}

void write_slot(WorkLog& log, const Slot& s) {
    auto b = encode_slot(s);
    pwrite_all(log.journal.fd(), b.data(), b.size(), slot_offset(s.seq), "the undo journal");
}

bool read_slot(const WorkLog& log, uint64_t seq, Slot& s) {
    std::array<unsigned char, kSlotSize> b{};
    size_t n = log.journal.read_into(slot_offset(seq), reinterpret_cast<char*>(b.data()), b.size());
    // The last test is needed because the place may hold another round of the ring: asked for edit
    // 11, it can find an intact edit 3 there.
    return n == b.size() && decode_slot(b.data(), seq % kJournalSlots, s) && s.seq == seq;
}

// Ties a journal to one copy by device and inode, and to one ring size. resume_log compares all 64
// bytes, so the unused rest must stay zero.
std::array<unsigned char, kHeaderSize> journal_header(uint64_t dev, uint64_t ino) {
    std::array<unsigned char, kHeaderSize> h{};
    std::memcpy(h.data(), kJournalMagic.data(), kJournalMagic.size());
    put64(h.data() + 16, dev);
    put64(h.data() + 24, ino);
    put64(h.data() + 32, kJournalSlots);
    return h;
}

// A fresh, empty journal for the log's copy, put in place in one rename.
void make_journal(WorkLog& log) {
    const std::string path = journal_path(log.work_name);
    TempFile temp = create_temp_beside(path);
    auto h = journal_header(log.record.work_dev, log.record.work_ino);
    pwrite_all(temp.fd, h.data(), h.size(), 0, "the undo journal");
    // The header is complete before the name appears, so a session killed earlier leaves a
    // temporary file and no half-made journal. The descriptor remains good across the rename and
    // becomes the log's own.
    publish_temp(temp, path);
    log.journal.adopt(temp.release_fd(), path);
    // oldest one above top is how the log writes an empty run; undo_edit tests for it.
    log.top = 0;
    log.oldest = 1;
}

// Scans an existing journal: the last live edit and the oldest one the
// ring still holds in an unbroken run below it.
void scan_journal(WorkLog& log) {
    std::vector<unsigned char> data(kJournalSlots * kSlotSize);
    size_t n = log.journal.read_into(kHeaderSize, reinterpret_cast<char*>(data.data()), data.size());
    uint64_t top = 0;
    Slot s;
    // The file reaches only as far as slots have been written, so n may cover part of the ring; an
    // incomplete last slot is left out. Dead slots do not count toward top, which is why an undone
    // edit has to be marked.
    for (uint64_t i = 0; i < n / kSlotSize; ++i) {
        if (decode_slot(data.data() + i * kSlotSize, i, s) && s.live && s.seq > top) top = s.seq;
    }
    uint64_t oldest = top + 1;
    // Walks down until a slot is missing, dead or from another round, as undo must not step over a
    // gap. With 8 slots holding edits 4 to 11, top is 11 and the walk ends at 4, since 11 - 3 is
    // no longer below 8. If edit 6 were unreadable, oldest would be 7.
    for (uint64_t q = top; q >= 1 && top - q < kJournalSlots; --q) {
        uint64_t i = q % kJournalSlots;
        if ((i + 1) * kSlotSize > n) break;
        if (!decode_slot(data.data() + i * kSlotSize, i, s) || s.seq != q || !s.live) break;
        oldest = q;
    }
    log.top = top;
    log.oldest = top == 0 ? 1 : oldest;
}

// --- files of other sessions ---------------------------------------------

// True for the hidden temporary names of copies, saves and records:
// ".NAME.qv" followed by eight lower-case letters.
bool is_hidden_temporary(const std::string& name) {
    // The shortest match has 13 characters: a dot, one character of name, ".qv" and eight letters.
    // The last 11 are checked from the end, so NAME itself may contain dots.
    if (name.size() < 13 || name[0] != '.') return false;
    size_t at = name.size() - 11;
    if (name.compare(at, 3, ".qv") != 0) return false;
    for (size_t k = at + 3; k < name.size(); ++k)
        if (name[k] < 'a' || name[k] > 'z') return false;
    return true;
}

// Opens a regular file without following a link or blocking; -1 otherwise.
int open_plain(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // O_NONBLOCK lets the open of a FIFO return at once; this test then turns it away, along with
    // directories and devices.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes path when no session holds it and it is still the file opened
// (optionally only when it is empty). True when it went.
bool remove_if_unheld(const std::string& path, bool only_empty) {
    int fd = open_plain(path, O_RDONLY);
    if (fd < 0) return false;
    bool gone = false;
    // A running session holds this lock, so failing to get it means the file is in use. The
    // descriptor keeps the lock until close, after the unlink.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat held {}, now{};
        // Between the open and the lock the name may have passed to a new file. Device and inode
        // must agree, or the unlink would remove a file nobody here has locked.
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino &&
            (!only_empty || held.st_size == 0)) {
            gone = ::unlink(path.c_str()) == 0;
        }
    }
    ::close(fd);
    return gone;
}

}  // namespace

std::string record_text(const WorkRecord& r) {
    std::string t(kRecordHead);
    t += "\nstate ";
    t += state_word(r.state);
    t += "\nmade " + std::to_string(r.made_at);
    t += "\nwork " + std::to_string(r.work_dev) + " " + std::to_string(r.work_ino);
    t += "\nsource-stamp " + std::to_string(r.source.dev) + " " + std::to_string(r.source.ino) +
         " " + std::to_string(r.source.size) + " " + std::to_string(r.source.mtime_ns);
    t += "\nsource-path " + escape(r.source_path);
    t += "\nsource-name " + escape(r.source_name);
    // The closing line lets parse_record tell a whole record from one cut short.
    t += "\nend\n";
    return t;
}

// Strict on purpose: the lines must come in the order record_text writes them, with the exact
// number of words. out is assigned only at the end, so a refused text leaves it as it was.
bool parse_record(std::string_view text, WorkRecord& out) {
    std::vector<std::string_view> lines;
    for (size_t i = 0; i < text.size();) {
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos) return false;  // every line ends
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    if (lines.size() != 8 || lines[0] != kRecordHead || lines[7] != "end") return false;
    WorkRecord r;
    auto w = words(lines[1]);
    if (w.size() != 2 || w[0] != "state") return false;
    if (w[1] == "clean")
        r.state = WorkState::clean;
    else if (w[1] == "unsaved")
        r.state = WorkState::unsaved;
    else if (w[1] == "declined")
        r.state = WorkState::declined;
    else
        return false;
    w = words(lines[2]);
    if (w.size() != 2 || w[0] != "made" || !number(w[1], r.made_at)) return false;
    w = words(lines[3]);
    if (w.size() != 3 || w[0] != "work" || !number(w[1], r.work_dev) || !number(w[2], r.work_ino))
        return false;
    w = words(lines[4]);
    if (w.size() != 5 || w[0] != "source-stamp" || !number(w[1], r.source.dev) ||
        !number(w[2], r.source.ino) || !number(w[3], r.source.size) ||
        !number(w[4], r.source.mtime_ns))
        return false;
    w = words(lines[5]);
    // An escaped path is a single word, so two words are right even for a path with blanks. An
    // empty value leaves one word and is refused.
    if (w.size() != 2 || w[0] != "source-path" || !unescape(w[1], r.source_path)) return false;
    w = words(lines[6]);
    if (w.size() != 2 || w[0] != "source-name" || !unescape(w[1], r.source_name)) return false;
    if (r.source_path.empty()) return false;
    out = std::move(r);
    return true;
}

std::string record_path(const std::string& work_name) { return beside(work_name, "record"); }
std::string journal_path(const std::string& work_name) { return beside(work_name, "journal"); }

void write_record(const std::string& work_name, const WorkRecord& r) {
    const std::string path = record_path(work_name);
    const std::string text = record_text(r);
    TempFile temp = create_temp_beside(path);
    pwrite_all(temp.fd, text.data(), text.size(), 0, path);
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // empty or partial record. sync_dir then makes the rename itself last.
    if (::fsync(temp.fd) != 0) throw_errno(errno, path);
    publish_temp(temp, path);
    sync_dir(dir_of(path));
}

bool read_record(const std::string& work_name, WorkRecord& out) {
    int fd = open_plain(record_path(work_name), O_RDONLY);
    if (fd < 0) return false;
    // 36864 bytes. Two paths of 4096 bytes with every byte escaped take 24576, which leaves ample
    // room for the other lines.
    std::string text(4096 + 8 * 4096, '\0');
    size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file; a text cut short by it lacks its
        // "end" line and fails in parse_record.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == text.size()) break;
    }
    ::close(fd);
    if (got == text.size()) return false;  // no record is that long
    text.resize(got);
    return parse_record(text, out);
}

void remove_work_files(const std::string& work_name) {
    // The journal first: a kill in between leaves a record, which the next
    // write open finds without its copy and removes.
    ::unlink(journal_path(work_name).c_str());
    ::unlink(record_path(work_name).c_str());
}

// Creates no file: the journal is made by the first write_edit, so a session that changes nothing
// leaves none. Ending the former log first closes its journal.
void start_log(WorkLog& log, const std::string& work_name, const WorkRecord& r) {
    end_log(log);
    log.work_name = work_name;
    log.record = r;
}

void resume_log(WorkLog& log, const std::string& work_name, const WorkRecord& r,
                const FileHandle& work) {
    // Leaves an empty log with the journal closed. Each early return below keeps that state, in
    // which undo_edit finds nothing and the next write_edit makes a new journal.
    start_log(log, work_name, r);
    int fd = open_plain(journal_path(work_name), O_RDWR);
    if (fd < 0) return;
    log.journal.adopt(fd, journal_path(work_name));
    std::array<char, kHeaderSize> h{};
    auto want = journal_header(r.work_dev, r.work_ino);
    try {
        if (log.journal.read_into(0, h.data(), h.size()) != h.size() ||
            std::memcmp(h.data(), want.data(), want.size()) != 0) {
            log.journal.close();  // another copy's journal: a new one comes with the next edit
            return;
        }
        scan_journal(log);
        // A slot whose byte never reached the copy (killed in between, or
        // its undo killed after the byte went back) is no edit to take back.
        Slot s;
        // Only the top slot can be in doubt, because write_edit and undo_edit finish one edit
        // before the next begins.
        if (log.top >= log.oldest && log.top > 0 && read_slot(log, log.top, s)) {
            std::string now = work.read_at(static_cast<int64_t>(s.offset), 1);
            // Say the slot changes 0x41 to 0x42. If the copy holds 0x41, the edit did not take
            // effect or was already reversed, and the slot is dropped; if it holds 0x42, the edit
            // stands.
            if (now.size() == 1 && static_cast<uint8_t>(now[0]) != s.new_byte) {
                s.live = false;
                write_slot(log, s);
                --log.top;
                if (log.top < log.oldest) log.oldest = log.top + 1;
            }
        }
    } catch (const Failure&) {
        // An unreadable journal costs the undo of earlier edits but not the session: the log goes
        // on as an empty one.
        log.journal.close();
        log.top = 0;
        log.oldest = 1;
    }
}

// Resets memory and closes the journal; the files stay on disk until remove_work_files.
void end_log(WorkLog& log) {
    log.journal.close();
    log.work_name.clear();
    log.record = WorkRecord{};
    log.top = 0;
    log.oldest = 1;
}

void set_work_state(WorkLog& log, WorkState s) {
    // Without a log there is no record to update. Skipping an unchanged state spares each further
    // edit a record write with its syncs.
    if (log.work_name.empty() || log.record.state == s) return;
    WorkRecord r = log.record;
    r.state = s;
    write_record(log.work_name, r);
    // Set only after the write succeeded, so that after a Failure the log still matches the disk
    // and the next call tries again.
    log.record.state = s;
}

// Changes one byte so that it can be undone and recovered. A Failure leaves top as it was, so the
// next edit takes the same number and overwrites the slot of the failed one. With no log started,
// the byte is written directly, with nothing to undo.
void write_edit(WorkLog& log, FileHandle& work, int64_t offset, uint8_t byte) {
    if (log.work_name.empty()) {
        work.write_at(offset, std::string(1, static_cast<char>(byte)));
        return;
    }
    std::string old = work.read_at(offset, 1);
    // An edit replaces a byte and does not lengthen the copy; the old byte is also what undo
    // needs.
    if (old.size() != 1) throw Failure(code::past_end, "the position is past the end of the work copy");
    // First the record (a kill after it leaves a copy that is offered back,
    // at worst unchanged), then the slot, then the byte.
    Slot s{log.top + 1, static_cast<uint64_t>(offset), static_cast<uint8_t>(old[0]), byte, true};
    try {
        if (!log.journal.is_open()) make_journal(log);
        set_work_state(log, WorkState::unsaved);
        write_slot(log, s);
    } catch (const Failure& f) {
        throw Failure(f.code, std::string("cannot keep the edit for undo and recovery: ") + f.what());
    }
    try {
        work.write_at(offset, std::string(1, static_cast<char>(byte)));
    } catch (const Failure&) {
        // The byte was not written, so the slot must not count as an edit when a later session
        // scans the journal.
        s.live = false;
        try {
            write_slot(log, s);
        } catch (const Failure&) {
            // Left live: taking it back writes the byte that is there anyway.
        }
        throw;
    }
    log.top = s.seq;
    // Past a full ring the newest edit has overwritten the oldest. With 8 slots, top 9 and oldest
    // 1 make 9 edits, so oldest moves to 2.
    if (log.top - log.oldest + 1 > kJournalSlots) log.oldest = log.top - kJournalSlots + 1;
}

// Takes back the last edit and sets offset to its position; on false offset is untouched. The
// record's state is not changed, even when no edit remains.
bool undo_edit(WorkLog& log, FileHandle& work, int64_t& offset) {
    if (!log.journal.is_open() || log.top == 0 || log.top < log.oldest) return false;
    Slot s;
    if (!read_slot(log, log.top, s) || !s.live) {
        // Makes the run empty, so further calls return false at once until a new edit, numbered
        // top + 1, starts a run again.
        log.oldest = log.top + 1;  // the ring lost it: nothing further back is sure
        return false;
    }
    work.write_at(static_cast<int64_t>(s.offset), std::string(1, static_cast<char>(s.old_byte)));
    // Byte first, then the mark: a kill in between leaves a live slot whose new byte is not in the
    // copy, which resume_log recognises. Without the mark, a later scan would take this edit for
    // the top, even after newer edits with lower numbers.
    s.live = false;
    write_slot(log, s);
    --log.top;
    offset = static_cast<int64_t>(s.offset);
    return true;
}

// Reports a copy only if its record says unsaved, no session holds it, and it is the very file the
// record describes. In the other cases the result is a default LeftCopy.
LeftCopy find_left_copy(const std::string& work_name) {
    LeftCopy out;
    WorkRecord r;
    if (!read_record(work_name, r) || r.state != WorkState::unsaved) return out;
    int fd = open_plain(work_name, O_RDWR);
    if (fd < 0) return out;
    FileHandle h;
    h.adopt(fd, work_name);
    // flock belongs to the open file, so the lock goes with the descriptor into out.file and keeps
    // other sessions out while the user decides.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return out;  // a running session's
    struct stat st {};
    // A record may outlast its copy, and another file may since have taken the name; its contents
    // must not be offered as the recorded edits.
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_dev) != r.work_dev ||
        static_cast<uint64_t>(st.st_ino) != r.work_ino) {
        return out;
    }
    out.unsaved = true;
    out.length = static_cast<int64_t>(st.st_size);
    out.modified_at = static_cast<int64_t>(st.st_mtim.tv_sec);
    try {
        FileStamp now;
        out.source_exists = stamp_of_path(r.source_path, now);
        out.source_changed = out.source_exists && !(now == r.source);
    } catch (const Failure&) {
        // A source that cannot be examined is reported as missing; the edits are still offered.
        out.source_exists = false;
    }
    out.record = std::move(r);
    out.file = std::move(h);
    return out;
}

int remove_stale_temporaries(const std::string& work_name) {
    const std::string dir = dir_of(work_name);
    const std::string prefix = work_name.find('/') == std::string::npos ? "" : dir + "/";
    int removed = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        // Names are collected first so that the directory does not change while it is being read.
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) {
            if (is_hidden_temporary(e->d_name)) names.emplace_back(e->d_name);
        }
        ::closedir(d);
        for (const std::string& n : names) removed += remove_if_unheld(prefix + n, false);
    }
    // An empty copy: a session killed before its copy took the name.
    if (remove_if_unheld(work_name, true)) {
        remove_work_files(work_name);
        ++removed;
    }
    struct stat st {};
    // Only ENOENT proves the copy gone; with another error, such as a directory that may not be
    // searched, its record must stay. errno is tested before the next lstat can change it.
    if (::lstat(work_name.c_str(), &st) != 0 && errno == ENOENT &&
        (::lstat(record_path(work_name).c_str(), &st) == 0 ||
         ::lstat(journal_path(work_name).c_str(), &st) == 0)) {
        // The copy is gone (saved, or removed by hand): its record means nothing.
        remove_work_files(work_name);
        ++removed;
    }
    return removed;
}

// Unlinks the name only while it still leads to the open file, so a file that has replaced the
// copy survives. The handle is closed in either case, and last, so a lock held through it covers
// the removal.
void remove_work_copy(FileHandle& work, const std::string& work_name) {
    struct stat held {}, now{};
    if (work.is_open() && ::fstat(work.fd(), &held) == 0 &&
        ::lstat(work_name.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
        ::unlink(work_name.c_str());
        // After the copy: a kill in between leaves a record without a copy, which
        // remove_stale_temporaries clears away.
        remove_work_files(work_name);
        try {
            sync_dir(dir_of(work_name));
        } catch (const Failure&) {
        }
    }
    work.close();
}

// Names the directory in full, so the advice holds wherever the user's shell is. For "d/x" with
// current directory "/h" it says "/h/d".
std::string recovery_hint(const std::string& work_name) {
    return "to get them back, run qv in " + absolute_path(dir_of(work_name)) +
           ", open a file for writing (w) and answer r";
}

// Two lines: where the edits are and how to get them back. Relative names are resolved when this
// is called, so the current directory must still be the one work_name was given in.
std::string signal_note(const std::string& source_name, const std::string& work_name) {
    return to_utf8("qv: ended by a signal; the unsaved edits of " + source_name + " are in " +
                   absolute_path(work_name)) +
           "\n" + to_utf8("qv: " + recovery_hint(work_name)) + "\n";
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (path.empty() || path == ".") return cwd;
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

}  // namespace qv
