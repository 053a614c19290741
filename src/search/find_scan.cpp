// The fast find scan: candidate windows from the literal search over pieces
// viewed in place, the window matcher on candidates only. See find_scan.h.
#include "search/find_scan.h"

#include <algorithm>
#include <new>

#include "platform/aligned_buffer.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "search/pattern_literals.h"

namespace qv {
namespace {

int64_t ceil_div(int64_t a, int64_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// Candidates evaluated between two ticks.
constexpr int64_t kEvalsPerTick = 256;
// Bytes searched between two ticks at most: a fraction of a millisecond.
constexpr size_t kTickBytes = size_t{4} << 20;
// What looking past a hole counts for towards the next tick, in bytes
// searched: each run of data after a hole may wait for the disk (a fault
// or a read of its own), so a file of many small runs still ticks every
// few of them.
constexpr int64_t kHoleCost = int64_t{1} << 20;

// Reads each piece into a page-aligned buffer kept from piece to piece.
class ReadingSource : public ScanSource {
  public:
    explicit ReadingSource(ReadBytes read) : read_(std::move(read)) {}
    const char* view(int64_t offset, size_t len, size_t* got) override {
        if (!buf_ || len > size_) {
            buf_.reset();  // the old buffer first: at most one in memory
            buf_ = std::make_unique<AlignedBuffer>(std::max<size_t>(len, 1));
            if (!buf_->ok()) {
                buf_.reset();
                throw std::bad_alloc();
            }
            size_ = std::max<size_t>(len, 1);
        }
        *got = read_(offset, buf_->data(), len);
        return buf_->data();
    }

  private:
    ReadBytes read_;
    std::unique_ptr<AlignedBuffer> buf_;
    size_t size_ = 0;
};

// Bytes read at a time while reading: a piece that stays in the
// processor's second-level cache between the copy and the search.
constexpr size_t kReadPiece = size_t{512} << 10;
// The bytes at the start of a mapped piece whose page faults tell the
// size of the cached folios, and the faults in them above which the cache
// is taken to hold 4 KiB pages (the kernel maps 64 KiB of small pages per
// fault, a whole large folio per fault).
constexpr size_t kProbeBytes = size_t{1} << 20;
constexpr int64_t kSmallPageFaults = 8;
// While reading, the mapping is tried again after this many bytes: the
// cache may hold later parts of the file otherwise (a file read back in
// large reads is mostly large folios with runs of small pages between).
// Bytes read past the end of a run of data before a hole: the end of a
// match that starts in the run.
constexpr size_t kHoleSlack = size_t{4} << 10;
constexpr int64_t kProbeAgain = int64_t{32} << 20;

// Pieces of a file mapped in place while its cached pages are large
// folios; read into a buffer while they are small pages, where mapping
// them costs a fault per few pages and their unmapping as much again.
class MappedSource : public ScanSource {
  public:
    explicit MappedSource(const FileHandle& file)
        : fd_(file.fd()), mapped_(file.fd()), reader_([&file](int64_t off, char* buf, size_t n) {
              return file.read_into(off, buf, n);
          }) {
        advise_sequential(fd_, true);
    }
    ~MappedSource() override { advise_sequential(fd_, false); }

    const char* view(int64_t offset, size_t len, size_t* got) override {
        return view_some(offset, len, len, got);
    }

    const char* view_some(int64_t offset, size_t need, size_t want, size_t* got) override {
        mapped_.unmap();
        // A piece that reaches past a run of data into a hole is read, up
        // to a little past the run: a fault in a mapping would make the
        // kernel read around it, filling the cache with the hole's zeros.
        if (length_ >= 0 && offset < extent_.end &&
            extent_.end < offset + static_cast<int64_t>(want)) {
            const size_t run = static_cast<size_t>(extent_.end - offset) + kHoleSlack;
            return reader_.view(offset, std::min(want, std::max(need, std::min(run, kReadPiece))),
                                got);
        }
        if (!broken_ && want > 0 && (mapping_ || offset >= probe_at_)) {
            if (const char* p = map_probed(offset, want)) {
                *got = want;
                return p;
            }
        }
        return reader_.view(offset, std::min(want, std::max(need, kReadPiece)), got);
    }

    bool guarded(const std::function<void()>& f) override {
        if (mapped_.guarded(f)) return true;
        broken_ = true;
        return false;
    }

    // The answer for one offset holds for every later one up to its end.
    DataExtent data_from(int64_t offset, int64_t length) override {
        if (offset < asked_ || offset >= extent_.end || length != length_) {
            extent_ = data_extent_from(fd_, offset, length);
            if (extent_.end <= offset) extent_ = {length, length};
            asked_ = offset;
            length_ = length;
        }
        return extent_;
    }

  private:
    // Maps the piece and, when it is long enough to tell, counts the
    // faults of its first bytes: many faults switch to reading.
    const char* map_probed(int64_t offset, size_t len) {
        const char* p = mapped_.map(offset, len);
        if (!p) {
            broken_ = true;
            return nullptr;
        }
        // Only data is touched: pages of a hole would be filled in for it.
        int64_t from = offset, to = offset + static_cast<int64_t>(len);
        if (length_ >= 0 && offset >= asked_ && offset < extent_.end) {
            from = std::max(from, extent_.start);
            to = std::min(to, extent_.end);
        }
        if (to - from < static_cast<int64_t>(kProbeBytes)) return p;
        const char* probe = p + (from - offset);
        int64_t faults = 0;
        if (!mapped_.guarded([&] { faults = mapped_.faults_touching(probe, kProbeBytes); })) {
            broken_ = true;
            return nullptr;
        }
        mapping_ = faults <= kSmallPageFaults;
        if (mapping_) return p;
        mapped_.unmap();
        probe_at_ = offset + kProbeAgain;
        return nullptr;
    }

    int fd_;
    MappedFile mapped_;
    ReadingSource reader_;
    bool broken_ = false;      // mapping failed or faulted: read from now on
    bool mapping_ = true;      // large folios seen last: map
    int64_t probe_at_ = 0;     // while reading, where mapping is tried again
    DataExtent extent_{0, 0};  // the data run found from asked_ on
    int64_t asked_ = 0, length_ = -1;
};

}  // namespace

std::unique_ptr<ScanSource> reading_source(ReadBytes read) {
    return std::make_unique<ReadingSource>(std::move(read));
}

std::unique_ptr<ScanSource> mapped_source(const FileHandle& file) {
    return std::make_unique<MappedSource>(file);
}

FindScanner::FindScanner(ReadBytes read, int64_t length, FindPattern pattern, FindRules rules,
                         ScanOptions options)
    : FindScanner(reading_source(std::move(read)), length, std::move(pattern), rules, options) {}

FindScanner::FindScanner(std::unique_ptr<ScanSource> source, int64_t length, FindPattern pattern,
                         FindRules rules, ScanOptions options)
    : source_(std::move(source)),
      length_(length),
      pattern_(std::move(pattern)),
      rules_(rules),
      options_(options) {
    if (rules_.rec_len < 1) rules_.rec_len = 1;
    if (options_.align == 0) options_.align = 1;
    if (options_.block_size == 0) options_.block_size = 1;
    if (pattern_.kind == FindPattern::Kind::never) impossible_ = true;
    literals_ =
        pattern_literals<Literal, LiteralSearch>(pattern_, rules_.ascii_mode, options_.simd);
    // One piece and one whole window (plus the alignment slack) are viewed at once.
    const size_t window = static_cast<size_t>(std::min<int64_t>(11 * rules_.rec_len, length_));
    size_t piece = std::max(options_.block_size, 2 * window) + options_.align;
    piece_ = (piece + options_.align - 1) / options_.align * options_.align;
}

// Makes bytes [offset, offset + len) available, viewing a whole piece from
// the aligned offset at or before it; *avail gets the bytes present from
// offset on (fewer than len only at the end of the source).
const char* FindScanner::ensure(int64_t offset, size_t len, size_t* avail) {
    if (!view_ || offset < view_start_ || offset + static_cast<int64_t>(len) > view_end_) {
        view_start_ = offset - offset % static_cast<int64_t>(options_.align);
        size_t want = static_cast<size_t>(std::min<int64_t>(piece_, length_ - view_start_));
        const size_t need = static_cast<size_t>(offset - view_start_) + len;
        size_t got = 0;
        view_ = source_->view_some(view_start_, std::min(need, want), want, &got);
        view_end_ = view_start_ + static_cast<int64_t>(got);
    }
    *avail = offset < view_end_ ? static_cast<size_t>(view_end_ - offset) : 0;
    return view_ + (offset - view_start_);
}

// Calls the tick when due (or forced); remembers a stop.
bool FindScanner::pulse(const Grid& g, int64_t k, bool force) {
    if (stopped_) return false;
    if (k < 1 || !tick_ || !*tick_) return true;
    const size_t due = std::min(options_.block_size, kTickBytes);
    if (!force && since_tick_ < static_cast<int64_t>(due)) return true;
    since_tick_ = 0;
    // The first check stands for the one after the first window; later ones
    // show how far the scan has come.
    last_passed_ = first_pulse_ ? g.origin + 1 : g.start(std::min(k, g.last + 1) - 1) + 1;
    first_pulse_ = false;
    if (!(*tick_)(last_passed_)) stopped_ = true;
    return !stopped_;
}

// 0-based offset of the first occurrence of the literal at or after from, or -1.
int64_t FindScanner::next_occurrence(Literal& lit, int64_t from, const Grid& g) {
    if (lit.searched_from >= 0 && lit.searched_from <= from && (lit.found < 0 || from <= lit.found))
        return lit.found;
    const int64_t m = static_cast<int64_t>(lit.search.size());
    const size_t step = std::min(options_.block_size, kTickBytes);
    int64_t at = from;
    int64_t found = -1;
    while (at + m <= length_) {
        // Holes read as zero bytes. A literal with another byte stands only
        // where it reaches data: from m - 1 bytes before a run of data on,
        // starting before the run's end. One of zero bytes alone stands at
        // any place of a hole that it fits in.
        const DataExtent data = source_->data_from(at, length_);
        if (data.start > at) {
            since_tick_ += kHoleCost;
            if (lit.all_zero && at + m <= data.start) {
                found = at;
                break;
            }
            if (!lit.all_zero) {
                at = std::max(at, data.start - (m - 1));
                if (at + m > length_) break;
            }
        }
        // Search what is viewed already, a tick's worth at a time; a new
        // view brings a whole piece.
        size_t avail = 0;
        const char* p = ensure(at, static_cast<size_t>(m), &avail);
        if (avail < static_cast<size_t>(m)) break;
        size_t span = std::min(avail, step + static_cast<size_t>(m) - 1);
        // Starts up to the end of the run of data (holes known beyond it).
        if (data.end < length_)
            span = std::min<size_t>(span, static_cast<size_t>(data.end - at + m - 1));
        size_t r = LiteralSearch::npos;
        if (!source_->guarded([&] { r = lit.search.find(p, span); })) {
            invalidate();
            continue;
        }
        since_tick_ += static_cast<int64_t>(span);
        if (r != LiteralSearch::npos) {
            found = at + static_cast<int64_t>(r);
            break;
        }
        at += static_cast<int64_t>(span) - m + 1;
        // Every window that ends before here lacks this literal.
        if (at >= g.origin + g.length && !pulse(g, (at - g.origin) / g.step, false)) return -1;
    }
    lit.searched_from = from;
    lit.found = found;
    return found;
}

// The window matcher on the window at offset: the 1-based match or 0.
int64_t FindScanner::match_window(int64_t offset, size_t len) {
    for (;;) {
        size_t avail = 0;
        const char* p = ensure(offset, len, &avail);
        const size_t n = std::min(len, avail);
        int64_t r = 0;
        bool read;
        if (pattern_.case_flag) {
            read = source_->guarded([&] { r = match_folded(pattern_, {p, n}, rules_); });
        } else {
            folded_.resize(n);
            read = source_->guarded([&] { fold_copy(p, n, folded_.data()); });
            if (read) r = match_folded(pattern_, folded_, rules_);
        }
        if (read) return r;
        invalidate();
    }
}

// The first window from k on that holds the literal in full, or -1.
int64_t FindScanner::next_window_with(Literal& lit, int64_t k, const Grid& g) {
    const int64_t m = static_cast<int64_t>(lit.search.size());
    if (m > g.length) return -1;
    int64_t from = g.start(k);
    for (;;) {
        int64_t i = next_occurrence(lit, from, g);
        if (i < 0 || stopped_) return -1;
        // The first window that reaches the occurrence's end; it holds the
        // occurrence when it starts at or before it.
        int64_t kk = std::max(k, ceil_div(i + m - g.length - g.origin, g.step));
        if (kk > g.last) return -1;
        if (g.start(kk) <= i) return kk;
        k = kk;
        from = g.start(kk);
    }
}

// The first window from k on that holds every literal part, or -1.
int64_t FindScanner::next_candidate(int64_t k, const Grid& g) {
    for (;;) {
        bool moved = false;
        for (Literal& lit : literals_) {
            int64_t kk = next_window_with(lit, k, g);
            if (kk < 0) return -1;
            if (kk != k) k = kk, moved = true;
        }
        if (!moved) return k;
    }
}

ScanOutcome FindScanner::scan(int64_t start, const ScanTick& tick) {
    ScanOutcome out;
    if (start < 1 || start > length_) return out;
    tick_ = &tick;
    stopped_ = false;
    first_pulse_ = true;
    since_tick_ = 0;
    const int64_t rec = rules_.rec_len;
    Grid g{start - 1, 10 * rec, std::min(11 * rec, length_ - (start - 1)), 0};
    g.last = (length_ - 1 - g.origin) / g.step;
    int64_t k = 0, evals = 0;
    bool first_tick = true;
    while (k <= g.last && !impossible_) {
        int64_t kc = next_candidate(k, g);
        if (kc < 0) break;
        if (kc > 0 && (first_tick || ++evals % kEvalsPerTick == 0)) {
            first_tick = false;
            if (!pulse(g, kc, true)) break;
        }
        const int64_t o = g.start(kc);
        const int64_t r = match_window(o, static_cast<size_t>(std::min(g.length, length_ - o)));
        if (r > 0) {
            out.kind = ScanOutcome::Kind::hit;
            out.hit = o + r;
            out.window = o + 1;
            return out;
        }
        k = kc + 1;
    }
    if (!stopped_) pulse(g, g.last + 1, true);
    out.kind = stopped_ ? ScanOutcome::Kind::stopped : ScanOutcome::Kind::none;
    out.window = stopped_ ? last_passed_ : g.start(g.last) + 1;
    return out;
}

FindScanner file_scanner(const FileHandle& file, int64_t length, const FindPattern& pattern,
                         const FindRules& rules, ScanOptions options) {
    return FindScanner(mapped_source(file), length, pattern, rules, options);
}

}  // namespace qv
