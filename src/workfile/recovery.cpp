// The work copy's record and undo journal, the search for edits an earlier
// session left, and the removal of what killed sessions leave behind.
#include "workfile/recovery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "platform/aligned_buffer.h"
#include "platform/directory.h"
#include "platform/file_copy.h"
#include "platform/locks.h"
#include "platform/temp_file.h"
#include "workfile/save.h"
#include "workfile/work_copy.h"

namespace qv {
namespace {

// Version 2 adds the copy's birth time and the target of a save; records
// of version 1 are still read.
constexpr std::string_view kRecordHead = "qv work copy record 2";
constexpr std::string_view kRecordHeadV1 = "qv work copy record 1";
constexpr std::string_view kJournalMagic = "qv undo journal\n";  // 16 bytes
constexpr size_t kHeaderSize = 64;
constexpr size_t kSlotSize = 32;

// --- small encodings --------------------------------------------------

// A path or name on one line: bytes up to blank, "%" and DEL as %XX.
std::string escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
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

void put64(unsigned char* p, uint64_t v) {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

uint64_t get64(const unsigned char* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

uint64_t fnv1a(const unsigned char* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

const char* state_word(WorkState s) {
    switch (s) {
        case WorkState::clean:
            return "clean";
        case WorkState::unsaved:
            return "unsaved";
        case WorkState::declined:
            return "declined";
        case WorkState::publishing:
            return "publishing";
    }
    return "clean";
}

// Path of a hidden file beside the work copy: "DIR/.BASE.suffix".
std::string beside(const std::string& work_name, const char* suffix) {
    std::string dir = dir_of(work_name);
    std::string prefix = work_name.find('/') == std::string::npos ? "" : dir + "/";
    return prefix + "." + base_of(work_name) + "." + suffix;
}

// Writes all of bytes at offset; throws Failure naming `what`.
void pwrite_all(int fd, const void* data, size_t n, int64_t offset, const std::string& what) {
    if (int err = write_all_at(fd, data, n, offset)) throw_errno(err, what);
}

// --- the journal ---------------------------------------------------------

struct Slot {
    uint64_t seq = 0;
    uint64_t offset = 0;
    uint8_t old_byte = 0;
    uint8_t new_byte = 0;
    bool live = false;
    // The edit continues the one before it (seq - 1): the bytes of one
    // replacement, taken back together. Journals of single edits hold 0.
    bool joined = false;
};

std::array<unsigned char, kSlotSize> encode_slot(const Slot& s) {
    std::array<unsigned char, kSlotSize> b{};
    put64(b.data(), s.seq);
    put64(b.data() + 8, s.offset);
    b[16] = s.old_byte;
    b[17] = s.new_byte;
    b[18] = s.live ? 1 : 0;
    b[19] = s.joined ? 1 : 0;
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
    s.joined = b[19] == 1;
    return s.seq != 0 && s.seq % kJournalSlots == index;
}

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
    return n == b.size() && decode_slot(b.data(), seq % kJournalSlots, s) && s.seq == seq;
}

// The header: magic, the copy's device and inode, the ring's size, the
// copy's birth time.
std::array<unsigned char, kHeaderSize> journal_header(const FileId& copy) {
    std::array<unsigned char, kHeaderSize> h{};
    std::memcpy(h.data(), kJournalMagic.data(), kJournalMagic.size());
    put64(h.data() + 16, copy.dev);
    put64(h.data() + 24, copy.ino);
    put64(h.data() + 32, kJournalSlots);
    put64(h.data() + 40, static_cast<uint64_t>(copy.born));
    return h;
}

// True when a journal header is one of ours and names the copy now seen as `copy`.
bool header_names(const std::array<char, kHeaderSize>& h, const FileId& copy) {
    const auto* b = reinterpret_cast<const unsigned char*>(h.data());
    if (std::memcmp(b, kJournalMagic.data(), kJournalMagic.size()) != 0 ||
        get64(b + 32) != kJournalSlots)
        return false;
    FileId was{get64(b + 16), get64(b + 24), static_cast<int64_t>(get64(b + 40))};
    return same_file_id(was, copy);
}

// A fresh, empty journal for the log's copy, put in place in one rename.
void make_journal(WorkLog& log) {
    const std::string path = journal_path(log.work_name);
    TempFile temp = create_temp_beside(path);
    auto h = journal_header(log.record.work);
    pwrite_all(temp.fd, h.data(), h.size(), 0, "the undo journal");
    publish_temp(temp, path);
    log.journal.adopt(temp.release_fd(), path);
    log.top = 0;
    log.oldest = 1;
}

// Scans an existing journal: the last live edit and the oldest one the
// ring still holds in an unbroken run below it. A slot that places its
// byte outside the copy (length bytes) counts as no edit.
void scan_journal(WorkLog& log, int64_t length) {
    std::vector<unsigned char> data(kJournalSlots * kSlotSize);
    size_t n =
        log.journal.read_into(kHeaderSize, reinterpret_cast<char*>(data.data()), data.size());
    auto edit_at = [&](uint64_t i, Slot& s) {
        return decode_slot(data.data() + i * kSlotSize, i, s) && s.live &&
               s.offset < static_cast<uint64_t>(length);
    };
    uint64_t top = 0;
    Slot s;
    for (uint64_t i = 0; i < n / kSlotSize; ++i) {
        if (edit_at(i, s) && s.seq > top) top = s.seq;
    }
    uint64_t oldest = top + 1;
    for (uint64_t q = top; q >= 1 && top - q < kJournalSlots; --q) {
        uint64_t i = q % kJournalSlots;
        if ((i + 1) * kSlotSize > n) break;
        if (!edit_at(i, s) || s.seq != q) break;
        oldest = q;
    }
    log.top = top;
    log.oldest = top == 0 ? 1 : oldest;
}

// --- what is found on disk ------------------------------------------------

// Opens a regular file without following a link or blocking; -1 otherwise.
int open_plain(const std::string& path, bool for_writing) {
    const int fd = open_fd(path, (for_writing ? open_flag::read_write : open_flag::read) |
                                     open_flag::no_follow | open_flag::no_block);
    if (fd < 0) return -1;
    FileStatus st;
    if (status_of_fd(fd, st) != 0 || !st.regular()) {
        close_fd(fd);
        return -1;
    }
    return fd;
}

// True when a file's status shows a regular file of this user that nobody
// else may write.
bool trusted_stat(const FileStatus& st) {
    return st.regular() && st.uid == effective_uid() && (st.perms & 022) == 0;
}

// Opens a file at a name only when it is trusted (checked on the open file
// too); -1 otherwise.
int open_trusted(const std::string& path, bool for_writing) {
    int fd = open_plain(path, for_writing);
    FileStatus st;
    if (fd >= 0 && (status_of_fd(fd, st) != 0 || !trusted_stat(st))) {
        close_fd(fd);
        return -1;
    }
    return fd;
}

// True when the open file `mine` and the regular file at path hold the
// same bytes.
bool same_contents(const FileHandle& mine, const std::string& path) {
    const int fd = open_plain(path, false);
    if (fd < 0) return false;
    FileHandle other;
    other.adopt(fd, path);
    FileStatus a, b;
    bool same = status_of_fd(mine.fd(), a) == 0 && status_of_fd(fd, b) == 0 && a.size == b.size;
    constexpr size_t kPiece = size_t{1} << 20;
    AlignedBuffer buf(2 * kPiece);
    if (!buf.ok()) same = false;
    try {
        for (int64_t at = 0; same && at < a.size;) {
            const size_t n = mine.read_into(at, buf.data(), kPiece);
            if (n == 0) {
                same = false;
                break;
            }
            const size_t got = other.read_into(at, buf.data() + kPiece, n);
            same = got == n && std::memcmp(buf.data(), buf.data() + kPiece, n) == 0;
            at += static_cast<int64_t>(n);
        }
    } catch (const Failure&) {
        same = false;
    }
    return same;
}

// Renames the copy at work_name (still the file open at fd) to the first
// free "NAME.N", never over anything. Returns the new name. Throws Failure.
std::string move_aside(const std::string& work_name, int fd) {
    FileStatus held, now;
    if (status_of_fd(fd, held) != 0 || status_of_name(work_name, now) != 0 || !same_file(held, now))
        throw Failure(code::file_not_found, work_name + " changed while it was looked at");
    for (int n = 1; n < 1000; ++n) {
        const std::string to = work_name + "." + std::to_string(n);
        const int err = rename_new(kAtCurrentDir, work_name, kAtCurrentDir, to);
        if (err == 0) return to;
        if (err != EEXIST) throw_errno(err, to);
    }
    throw Failure(code::file_exists, "no free name beside " + work_name);
}

// True for the hidden temporary names of copies, saves and records:
// ".NAME.qv" followed by eight lower-case letters.
bool is_hidden_temporary(const std::string& name) {
    if (name.size() < 13 || name[0] != '.') return false;
    size_t at = name.size() - 11;
    if (name.compare(at, 3, ".qv") != 0) return false;
    for (size_t k = at + 3; k < name.size(); ++k)
        if (name[k] < 'a' || name[k] > 'z') return false;
    return true;
}

// Removes path when this user owns it, no session holds it and it is still
// the file opened (optionally only when it is empty). True when it went.
bool remove_if_unheld(const std::string& path, bool only_empty) {
    const int fd = open_plain(path, false);
    if (fd < 0) return false;
    FileHandle file;
    file.adopt(fd, path);
    if (!try_lock(fd)) return false;
    FileStatus held, now;
    return status_of_fd(fd, held) == 0 && status_of_name(path, now) == 0 && same_file(held, now) &&
           held.uid == effective_uid() && (!only_empty || held.size == 0) && remove_file(path) == 0;
}

// Removes the hidden temporaries a save killed midway leaves beside the file
// at path (".NAME.qvXXXXXXXX" for that NAME), when no session holds them.
void remove_stale_beside(const std::string& path) {
    const std::string dir = dir_of(path);
    const std::string stem = "." + base_of(path).substr(0, 200) + ".qv";
    for (const std::string& n : names_in_directory(dir)) {
        if (is_hidden_temporary(n) && n.size() == stem.size() + 8 &&
            n.compare(0, stem.size(), stem) == 0)
            remove_if_unheld(dir + "/" + n, false);
    }
}

// True when a running session holds the file at path (its lock is taken).
bool held(const std::string& path) {
    const int fd = open_plain(path, false);
    if (fd < 0) return false;
    const bool busy = !try_lock(fd);
    close_fd(fd);
    return busy;
}

}  // namespace

std::string record_text(const WorkRecord& r) {
    std::string t(kRecordHead);
    t += "\nstate ";
    t += state_word(r.state);
    t += "\nmade " + std::to_string(r.made_at);
    t += "\nwork " + std::to_string(r.work.dev) + " " + std::to_string(r.work.ino) + " " +
         std::to_string(r.work.born);
    t += "\nsource-stamp " + std::to_string(r.source.dev) + " " + std::to_string(r.source.ino) +
         " " + std::to_string(r.source.size) + " " + std::to_string(r.source.mtime_ns);
    t += "\nsource-path " + escape(r.source_path);
    t += "\nsource-name " + escape(r.source_name);
    t += "\ntarget " + (r.target.empty() ? std::string("-") : escape(r.target));
    t += "\nend\n";
    return t;
}

bool parse_record(std::string_view text, WorkRecord& out) {
    std::vector<std::string_view> lines;
    for (size_t i = 0; i < text.size();) {
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos) return false;  // every line ends
        lines.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    const bool v1 = !lines.empty() && lines[0] == kRecordHeadV1;
    const size_t count = v1 ? 8 : 9;
    if (lines.size() != count || (!v1 && lines[0] != kRecordHead) || lines[count - 1] != "end")
        return false;
    WorkRecord r;
    auto w = words(lines[1]);
    if (w.size() != 2 || w[0] != "state") return false;
    if (w[1] == "clean")
        r.state = WorkState::clean;
    else if (w[1] == "unsaved")
        r.state = WorkState::unsaved;
    else if (w[1] == "declined")
        r.state = WorkState::declined;
    else if (w[1] == "publishing" && !v1)
        r.state = WorkState::publishing;
    else
        return false;
    w = words(lines[2]);
    if (w.size() != 2 || w[0] != "made" || !number(w[1], r.made_at)) return false;
    w = words(lines[3]);
    if (w.size() != (v1 ? 3u : 4u) || w[0] != "work" || !number(w[1], r.work.dev) ||
        !number(w[2], r.work.ino) || (!v1 && !number(w[3], r.work.born)))
        return false;
    w = words(lines[4]);
    if (w.size() != 5 || w[0] != "source-stamp" || !number(w[1], r.source.dev) ||
        !number(w[2], r.source.ino) || !number(w[3], r.source.size) ||
        !number(w[4], r.source.mtime_ns))
        return false;
    w = words(lines[5]);
    if (w.size() != 2 || w[0] != "source-path" || !unescape(w[1], r.source_path)) return false;
    w = words(lines[6]);
    if (w.size() != 2 || w[0] != "source-name" || !unescape(w[1], r.source_name)) return false;
    if (!v1) {
        w = words(lines[7]);
        if (w.size() != 2 || w[0] != "target") return false;
        if (w[1] != "-" && !unescape(w[1], r.target)) return false;
        if (r.state == WorkState::publishing && r.target.empty()) return false;
    }
    if (r.source_path.empty()) return false;
    out = std::move(r);
    return true;
}

std::string record_path(const std::string& work_name) {
    return beside(work_name, "record");
}
std::string journal_path(const std::string& work_name) {
    return beside(work_name, "journal");
}

Found inspect_name(const std::string& path) {
    Found f;
    FileStatus st;
    if (int err = status_of_name(path, st)) {
        // A name that cannot be looked at is nothing to take up.
        f.trust = err == ENOENT || err == ENOTDIR ? Trust::absent : Trust::untrusted;
        return f;
    }
    f.owner = st.uid;
    f.regular = st.regular();
    f.size = st.size;
    if (st.uid != effective_uid())
        f.trust = Trust::foreign;
    else
        f.trust = trusted_stat(st) ? Trust::trusted : Trust::untrusted;
    return f;
}

void write_record(const std::string& work_name, const WorkRecord& r) {
    const std::string path = record_path(work_name);
    const std::string text = record_text(r);
    TempFile temp = create_temp_beside(path);
    pwrite_all(temp.fd, text.data(), text.size(), 0, path);
    if (int err = sync_fd(temp.fd)) throw_errno(err, path);
    publish_temp(temp, path);
    sync_dir(dir_of(path));
}

RecordRead read_record_checked(const std::string& work_name, WorkRecord& out) {
    const std::string path = record_path(work_name);
    switch (inspect_name(path).trust) {
        case Trust::absent:
            return RecordRead::absent;
        case Trust::foreign:
            return RecordRead::foreign;
        case Trust::untrusted:
            return RecordRead::untrusted;
        case Trust::trusted:
            break;
    }
    const int fd = open_trusted(path, false);
    if (fd < 0) return RecordRead::untrusted;
    FileHandle file;
    file.adopt(fd, path);
    std::string text(4096 + 8 * 4096, '\0');
    size_t got = 0;
    try {
        got = file.read_into(0, text.data(), text.size());
    } catch (const Failure&) {
        return RecordRead::damaged;  // what cannot be read is no record
    }
    if (got == text.size()) return RecordRead::damaged;  // no record is that long
    text.resize(got);
    return parse_record(text, out) ? RecordRead::ok : RecordRead::damaged;
}

bool read_record(const std::string& work_name, WorkRecord& out) {
    return read_record_checked(work_name, out) == RecordRead::ok;
}

void remove_work_files(const std::string& work_name) {
    // The journal first: a kill in between leaves a record, which the next
    // write open finds without its copy and removes.
    (void)remove_file(journal_path(work_name));
    (void)remove_file(record_path(work_name));
}

void start_log(WorkLog& log, const std::string& work_name, const WorkRecord& r) {
    end_log(log);
    log.work_name = work_name;
    log.home = work_name;
    log.record = r;
}

void resume_log(WorkLog& log, const std::string& work_name, const WorkRecord& r,
                const FileHandle& work) {
    start_log(log, work_name, r);
    note_own_write(log, work);
    int fd = open_trusted(journal_path(work_name), true);
    if (fd < 0) return;  // none, or none to trust: a new one comes with the next edit
    log.journal.adopt(fd, journal_path(work_name));
    std::array<char, kHeaderSize> h{};
    try {
        if (log.journal.read_into(0, h.data(), h.size()) != h.size() ||
            !header_names(h, id_of_fd(work.fd()))) {
            log.journal.close();  // another copy's journal: a new one comes with the next edit
            return;
        }
        scan_journal(log, work.length());
        // Slots whose bytes never reached the copy (killed in between, or
        // an undo killed after the byte went back) are no edits to take
        // back. The slots of a replacement are all written before its
        // bytes, so there may be many such slots at the top.
        Slot s;
        while (log.top >= log.oldest && log.top > 0 && read_slot(log, log.top, s)) {
            std::string now = work.read_at(static_cast<int64_t>(s.offset), 1);
            if (now.size() != 1 || static_cast<uint8_t>(now[0]) == s.new_byte) break;
            s.live = false;
            write_slot(log, s);
            --log.top;
        }
        if (log.top < log.oldest) log.oldest = log.top + 1;
    } catch (const Failure&) {
        log.journal.close();
        log.top = 0;
        log.oldest = 1;
    }
}

void end_log(WorkLog& log) {
    log.journal.close();
    log.work_name.clear();
    log.home.clear();
    log.record = WorkRecord{};
    log.top = 0;
    log.oldest = 1;
    log.known_ctime = -1;
    log.touched = false;
    log.unsynced = false;
}

void set_work_state(WorkLog& log, WorkState s, const std::string& target) {
    if (log.work_name.empty() || (log.record.state == s && log.record.target == target)) return;
    WorkRecord r = log.record;
    r.state = s;
    r.target = s == WorkState::publishing ? target : "";
    write_record(log.work_name, r);
    log.record = r;
}

void write_edit(WorkLog& log, FileHandle& work, int64_t offset, uint8_t byte) {
    const ByteRun run{offset, std::string(1, static_cast<char>(byte))};
    size_t written = 0;
    write_runs(log, work, std::span<const ByteRun>(&run, 1), written);
}

namespace {

// Writes the slots of consecutive sequence numbers in as few writes as the
// ring allows (one, or one more where it wraps).
void write_slots(WorkLog& log, const std::vector<Slot>& slots) {
    std::vector<unsigned char> buf;
    size_t i = 0;
    while (i < slots.size()) {
        const uint64_t first = slots[i].seq;
        const size_t n = std::min<size_t>(
            slots.size() - i, static_cast<size_t>(kJournalSlots - first % kJournalSlots));
        buf.resize(n * kSlotSize);
        for (size_t k = 0; k < n; ++k) {
            auto b = encode_slot(slots[i + k]);
            std::memcpy(buf.data() + k * kSlotSize, b.data(), kSlotSize);
        }
        pwrite_all(log.journal.fd(), buf.data(), buf.size(), slot_offset(first),
                   "the undo journal");
        i += n;
    }
}

}  // namespace

void write_runs(WorkLog& log, FileHandle& work, std::span<const ByteRun> runs, size_t& written) {
    written = 0;
    if (log.work_name.empty()) {
        for (const ByteRun& r : runs) {
            work.write_at(r.offset, r.bytes);
            ++written;
        }
        return;
    }
    // Every old byte is read before anything is written: a run that reaches
    // past the end of the copy changes nothing.
    std::vector<Slot> slots;
    uint64_t seq = log.top;
    int64_t length = -1;  // the copy's, looked up once when old bytes are given
    for (const ByteRun& r : runs) {
        std::string read;
        const std::string* given = &r.old;
        if (r.old.size() != r.bytes.size() || r.bytes.empty()) {
            read = work.read_at(r.offset, r.bytes.size());
            given = &read;
        } else {
            if (length < 0) length = work.length();
            if (r.offset < 0 || r.offset + static_cast<int64_t>(r.bytes.size()) > length)
                given = &read;  // none: past the end
        }
        const std::string& old = *given;
        if (old.size() != r.bytes.size())
            throw Failure(code::past_end, "the position is past the end of the work copy");
        for (size_t k = 0; k < old.size(); ++k) {
            slots.push_back(Slot{++seq, static_cast<uint64_t>(r.offset) + k,
                                 static_cast<uint8_t>(old[k]), static_cast<uint8_t>(r.bytes[k]),
                                 true, k > 0});
        }
    }
    if (slots.empty()) return;
    // First the record (a kill after it leaves a copy that is offered back,
    // at worst unchanged), then the slots, then the bytes: an edit whose
    // slot is on disk may be missing from the copy, never the other way.
    try {
        if (!log.journal.is_open()) make_journal(log);
        if (log.record.state != WorkState::unsaved) {
            // A record on disk that says "unsaved" must describe bytes on
            // disk: the copy as made and the journal are synced first.
            work.sync_data();
            log.journal.sync_data();
            set_work_state(log, WorkState::unsaved);
        }
        write_slots(log, slots);
    } catch (const Failure& f) {
        throw Failure(f.code,
                      std::string("cannot keep the edit for undo and recovery: ") + f.what());
    }
    log.unsynced = true;
    size_t done = 0;  // slots whose bytes are in the copy
    try {
        for (const ByteRun& r : runs) {
            work.write_at(r.offset, r.bytes);
            done += r.bytes.size();
            ++written;
        }
    } catch (const Failure&) {
        // The slots of the runs not written are no edits.
        std::vector<Slot> dead(slots.begin() + static_cast<std::ptrdiff_t>(done), slots.end());
        for (Slot& d : dead) d.live = false;
        try {
            write_slots(log, dead);
        } catch (const Failure&) {
            // Left live: taking them back writes the bytes that are there anyway.
        }
        if (done > 0) {
            note_own_write(log, work);
            log.top = slots[done - 1].seq;
            if (log.top - log.oldest + 1 > kJournalSlots) log.oldest = log.top - kJournalSlots + 1;
        }
        throw;
    }
    note_own_write(log, work);
    log.top = slots.back().seq;
    if (log.top - log.oldest + 1 > kJournalSlots) log.oldest = log.top - kJournalSlots + 1;
}

bool undo_edit(WorkLog& log, FileHandle& work, int64_t& offset) {
    // The bytes of one replacement go back together, its last first, as
    // far as the ring still holds them.
    bool any = false;
    for (;;) {
        if (!log.journal.is_open() || log.top == 0 || log.top < log.oldest) return any;
        Slot s;
        if (!read_slot(log, log.top, s) || !s.live) {
            log.oldest = log.top + 1;  // the ring lost it: nothing further back is sure
            return any;
        }
        if (s.offset >= static_cast<uint64_t>(work.length())) {
            log.oldest = log.top + 1;  // nothing further back is sure either
            throw Failure(code::past_end, "the undo journal names byte " +
                                              std::to_string(s.offset + 1) + ", outside " +
                                              work.name() + ": not taken back");
        }
        log.unsynced = true;
        work.write_at(static_cast<int64_t>(s.offset),
                      std::string(1, static_cast<char>(s.old_byte)));
        note_own_write(log, work);
        s.live = false;
        write_slot(log, s);
        --log.top;
        offset = static_cast<int64_t>(s.offset);
        any = true;
        if (!s.joined) return true;
    }
}

bool sync_work_files(WorkLog& log, FileHandle& work) {
    if (!log.unsynced) return true;
    bool ok = !work.is_open() || sync_fd_data(work.fd()) == 0;
    if (log.journal.is_open() && sync_fd_data(log.journal.fd()) != 0) ok = false;
    if (ok) log.unsynced = false;
    return ok;
}

void note_own_write(WorkLog& log, const FileHandle& work) {
    FileStatus st;
    if (work.is_open() && status_of_fd(work.fd(), st) == 0) log.known_ctime = st.ctime_ns;
}

CopyCheck check_copy(const WorkLog& log, const FileHandle& work) {
    CopyCheck c;
    FileStatus held, now;
    if (!work.is_open() || status_of_fd(work.fd(), held) != 0) return c;
    c.length = held.size;
    // The change time moves with every write and chmod, and no program can
    // set it back.
    c.touched = log.known_ctime >= 0 && held.ctime_ns != log.known_ctime;
    if (!log.work_name.empty()) {
        if (int err = status_of_name(log.work_name, now))
            c.at_name = err != ENOENT && err != ENOTDIR;  // cannot tell otherwise
        else
            c.at_name = same_file(held, now);
    }
    return c;
}

std::string free_aside_name(const std::string& work_name) {
    FileStatus st;
    for (int n = 1;; ++n) {
        std::string name = work_name + "." + std::to_string(n);
        if (status_of_name(name, st) == ENOENT) return name;
        if (n >= 1000) throw Failure(code::file_exists, "no free name beside " + work_name);
    }
}

std::string restore_work_copy(WorkLog& log, FileHandle& work) {
    const std::string was = log.work_name;
    FileStatus st;
    if (int err = status_of_fd(work.fd(), st)) throw_errno(err, was);
    TempFile copy = create_temp_beside(was);
    lock_work_copy(copy.fd);
    copy_file_data(work.fd(), copy.fd, st.size);
    int err = set_mode(copy.fd, (st.perms & 0755) | 0600);
    if (err == 0) err = sync_fd_data(copy.fd);
    if (err != 0) throw_errno(err, was);
    std::string at = was;
    while (!publish_temp_new(copy, at)) at = free_aside_name(log.home.empty() ? was : log.home);
    WorkRecord r = log.record;
    r.work = id_of_fd(copy.fd);
    if (at != was) {
        // The record and journal by the old name describe a copy that is no
        // longer there; the file now at that name is not this session's.
        WorkRecord old;
        if (read_record(was, old) && same_file_id(old.work, log.record.work)) {
            (void)remove_file(record_path(was));
            if (inspect_name(journal_path(was)).trust == Trust::trusted)
                (void)remove_file(journal_path(was));
        }
    }
    // From here the copy is the work file, whatever becomes of its record.
    work.adopt(copy.release_fd(), at);
    log.work_name = at;
    log.record = r;
    write_record(at, r);
    if (log.journal.is_open()) {
        // The journal goes with it: its slots copied, its header naming the new file.
        const std::string path = journal_path(at);
        TempFile j = create_temp_beside(path);
        copy_file_data(log.journal.fd(), j.fd, log.journal.length());
        auto h = journal_header(r.work);
        pwrite_all(j.fd, h.data(), h.size(), 0, path);
        if (int jerr = sync_fd_data(j.fd)) throw_errno(jerr, path);
        publish_temp(j, path);
        log.journal.adopt(j.release_fd(), path);
        sync_dir(dir_of(path));
    }
    note_own_write(log, work);
    log.touched = false;
    return at;
}

LeftCopy find_left_copy(const std::string& work_name) {
    LeftCopy out;
    const Found copy = inspect_name(work_name);
    // Another user's files are never taken up and never replaced.
    const std::pair<std::string, Found> names[] = {
        {work_name, copy},
        {record_path(work_name), inspect_name(record_path(work_name))},
        {journal_path(work_name), inspect_name(journal_path(work_name))}};
    for (const auto& [name, f] : names) {
        if (f.trust != Trust::foreign) continue;
        out.kind = LeftCopy::Kind::refused;
        out.why = base_of(name) + " belongs to " + user_name(f.owner) +
                  (name == work_name ? " and may hold their edits" : "");
        return out;
    }
    if (copy.trust == Trust::absent || !copy.regular || copy.size == 0) return out;
    int fd = open_plain(work_name, true);
    if (fd < 0) return out;
    FileHandle h;
    h.adopt(fd, work_name);
    if (!lock_work_copy(fd)) return out;  // a running session's, or another program's
    FileStatus st;
    if (status_of_fd(fd, st) != 0 || st.uid != effective_uid() || st.size == 0) return out;

    WorkRecord r;
    const RecordRead read = read_record_checked(work_name, r);
    const bool of_this_copy = read == RecordRead::ok && same_file_id(r.work, id_of_fd(fd));
    if (of_this_copy) {
        // A save killed midway may have left its temporaries beside the file
        // it saves to and beside its backup (the work copy's directory was
        // cleaned already).
        for (const std::string& p :
             {link_end(r.source_path).path, r.target, backup_name(r.source_path)})
            if (!p.empty()) remove_stale_beside(p);
    }
    if (of_this_copy && r.state == WorkState::publishing && same_contents(h, r.target)) {
        // A save cut short after the target received the copy: it is done.
        (void)remove_file(work_name);
        remove_work_files(work_name);
        try {
            sync_dir(dir_of(work_name));
        } catch (const Failure&) {
        }
        out.kind = LeftCopy::Kind::saved;
        out.record = std::move(r);
        return out;
    }
    if (of_this_copy && (r.state == WorkState::clean || r.state == WorkState::declined)) return out;
    if (of_this_copy && (st.perms & 022) == 0) {
        if (r.state == WorkState::publishing)
            r.state = WorkState::unsaved;  // the target has not got it
        out.kind = LeftCopy::Kind::unsaved;
        out.length = st.size;
        out.modified_at = st.mtime_s;
        try {
            FileStamp now;
            out.source_exists = stamp_of_path(r.source_path, now);
            out.source_changed = out.source_exists && !(now == r.source);
        } catch (const Failure&) {
            out.source_exists = false;
        }
        const std::string real = canonical_path(r.source_path);
        out.source_shown = real.empty() ? r.source_path : real;
        out.record = std::move(r);
        out.file = std::move(h);
        return out;
    }
    // A copy that may hold edits but cannot be taken up is kept, never
    // replaced: under a name of its own, its record and journal gone.
    if (of_this_copy)
        out.why = "may be written by others";
    else if (read == RecordRead::ok)
        out.why = "has a record of another copy";
    else if (read == RecordRead::absent)
        out.why = "has no record of what it is a copy of";
    else if (read == RecordRead::untrusted)
        out.why = "has a record qv cannot trust";
    else
        out.why = "has a damaged record";
    try {
        out.aside_name = move_aside(work_name, fd);
        out.kind = LeftCopy::Kind::aside;
        for (const std::string& n : {record_path(work_name), journal_path(work_name)}) {
            if (inspect_name(n).trust != Trust::absent)
                (void)remove_file(n);  // ours: others' are refused
        }
        sync_dir(dir_of(work_name));
    } catch (const Failure& f) {
        if (out.kind != LeftCopy::Kind::aside) {
            out.kind = LeftCopy::Kind::refused;
            out.why =
                base_of(work_name) + " " + out.why + " and cannot be kept aside (" + f.what() + ")";
        }
    }
    return out;
}

int remove_stale_temporaries(const std::string& work_name) {
    const std::string dir = dir_of(work_name);
    const std::string prefix = work_name.find('/') == std::string::npos ? "" : dir + "/";
    int removed = 0;
    for (const std::string& n : names_in_directory(dir))
        if (is_hidden_temporary(n)) removed += remove_if_unheld(prefix + n, false);
    // An empty copy: a session killed before its copy took the name.
    if (remove_if_unheld(work_name, true)) {
        remove_work_files(work_name);
        ++removed;
    }
    // The copy is gone (saved, or removed by hand): its record means
    // nothing, unless a running session holds its journal (that session
    // puts its copy back at its next edit).
    const Found rec = inspect_name(record_path(work_name)),
                jour = inspect_name(journal_path(work_name));
    if (inspect_name(work_name).trust == Trust::absent &&
        (rec.trust != Trust::absent || jour.trust != Trust::absent) &&
        rec.trust != Trust::foreign && jour.trust != Trust::foreign &&
        !held(journal_path(work_name))) {
        remove_work_files(work_name);
        ++removed;
    }
    return removed;
}

void remove_work_copy(FileHandle& work, const std::string& work_name) {
    FileStatus held, now;
    if (work.is_open() && status_of_fd(work.fd(), held) == 0 &&
        status_of_name(work_name, now) == 0 && same_file(held, now)) {
        (void)remove_file(work_name);
        remove_work_files(work_name);
        try {
            sync_dir(dir_of(work_name));
        } catch (const Failure&) {
        }
    }
    work.close();
}

std::string stderr_path(const std::string& path) {
    // The directory's canonical path and the name in it, so that "./" and
    // ".." do not stand in the way of reading it.
    std::string shown = absolute_path(path);
    const std::string real = canonical_path(dir_of(shown));
    if (!real.empty()) {
        const std::string base = base_of(shown);
        if (base != "." && base != "..")
            shown = (real == "/" ? "" : real) + "/" + base;
        else
            shown = real;
    }
    return terminal_safe(shown);
}

std::string recovery_hint(const std::string& work_name) {
    if (base_of(work_name) != kWorkCopyName) {
        return "a write open does not offer " + stderr_path(work_name) +
               " back: copy its bytes where you need them";
    }
    return "to get them back, run qv in " + stderr_path(dir_of(work_name)) +
           ", open a file for writing (w) and answer r";
}

std::string unsaved_note(const std::string& how, const std::string& source_path,
                         const std::string& work_name) {
    return "qv: " + how + "; the unsaved edits of " + stderr_path(source_path) + " are in " +
           stderr_path(work_name) + "\nqv: " + recovery_hint(work_name) + "\n";
}

std::string signal_note(const std::string& source_path, const std::string& work_name) {
    return unsaved_note("ended by a signal", source_path, work_name);
}

}  // namespace qv
