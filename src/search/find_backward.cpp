// The find scan toward the start of the file: candidate windows from the
// reverse literal search over pieces viewed in place, the last-match
// window matcher on candidates only. See find_backward.h.
#include "search/find_backward.h"

#include <algorithm>
#include <limits>
#include <new>

#include "core/line_end.h"
#include "core/text.h"
#include "platform/aligned_buffer.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/read_ahead.h"
#include "search/byte_search.h"
#include "search/pattern_literals.h"

namespace qv {
namespace {

// Candidates evaluated between two ticks.
constexpr int64_t kEvalsPerTick = 256;
// Bytes searched between two ticks at most: a fraction of a millisecond.
constexpr size_t kTickBytes = size_t{4} << 20;
// What passing over a hole counts for towards the next tick, in bytes
// searched (the run of data before it may wait for the disk).
constexpr int64_t kHoleCost = int64_t{1} << 20;
// The runs of data are asked for this far below the scan at a time, and
// twice as far again while only holes are found.
constexpr int64_t kRunSpan = int64_t{64} << 20;
constexpr int64_t kRunRound = int64_t{1} << 20;

// Bytes read at a time while reading: a piece that stays in the
// processor's second-level cache between the copy and the search.
constexpr size_t kReadPiece = size_t{512} << 10;
// The first bytes of a mapped piece whose page faults tell the size of the
// cached folios, and the faults above which the cache is taken to hold
// 4 KiB pages (the kernel maps 64 KiB of small pages per fault, a whole
// large folio per fault).
constexpr size_t kProbeBytes = size_t{1} << 20;
constexpr int64_t kSmallPageFaults = 8;
// While reading, the mapping is tried again this far below.
constexpr int64_t kProbeAgain = int64_t{32} << 20;
// While reading, the kernel is asked to read this much below the piece
// ahead of the scan, a half of it at a time: its own read-ahead follows
// rising reads only.
constexpr int64_t kReadAhead = int64_t{16} << 20;
// The blocks of the file that a mapping covers whole.
constexpr int64_t kMapBlock = int64_t{2} << 20;

// Pieces of an open file toward its start: mapped in place while the
// cache holds the file in large folios, read into a buffer while it holds
// 4 KiB pages (mapping them costs a fault per few pages), where mapping
// fails or faults, and where a piece reaches a hole (a fault there would
// fill the cache with the hole's zeros).
class BackwardFileSource : public BackwardSource {
  public:
    explicit BackwardFileSource(const FileHandle& file)
        : file_(file), mapped_(file.fd()), size_(file.length()) {}

    const char* view(int64_t offset, size_t len, size_t* got) override {
        mapped_.unmap();
        return read_piece(offset, len, got);
    }

    const char* view_back(int64_t end, size_t need, size_t want, bool edge, int64_t* start,
                          size_t* got) override {
        mapped_.unmap();
        if (!edge && !broken_ && (mapping_ || end <= probe_at_)) {
            // Whole 2 MiB blocks of the file where it has them: a cached
            // folio of 2 MiB is mapped in one fault only where the mapping
            // holds all of it.
            const int64_t e = std::max(end, std::min(size_, round_up(end, kMapBlock)));
            const int64_t s = (end - static_cast<int64_t>(want)) / kMapBlock * kMapBlock;
            const int64_t asked = end - static_cast<int64_t>(want);
            if (const char* p = map_probed(s, static_cast<size_t>(e - s), asked - s)) {
                // A page below the piece that is not cached yet tells that
                // the disk is being read: the kernel gets the bytes below.
                char page[4096];
                if (s >= static_cast<int64_t>(sizeof page) && ahead_ > s - kReadAhead / 2 &&
                    read_cached(file_.fd(), s - static_cast<int64_t>(sizeof page), page,
                                sizeof page) < sizeof page)
                    read_ahead_below(s);
                *start = s;
                *got = static_cast<size_t>(e - s);
                return p;
            }
        }
        const size_t n = std::min(want, std::max(need, kReadPiece));
        *start = end - static_cast<int64_t>(n);
        return read_piece(*start, n, got);
    }

    bool guarded(const std::function<void()>& f) override {
        if (mapped_.guarded(f)) return true;
        broken_ = true;
        return false;
    }

    DataExtent data_from(int64_t offset, int64_t length) override {
        const DataExtent e = data_extent_from(file_.fd(), offset, length);
        return e.end <= offset ? DataExtent{length, length} : e;
    }

  private:
    // Maps the piece and, when the bytes asked for from skip on are long
    // enough to tell, counts the faults of their first bytes (only those:
    // the rest may be a hole, whose pages would be filled in for it).
    const char* map_probed(int64_t offset, size_t len, int64_t skip) {
        const char* p = mapped_.map(offset, len);
        if (!p) {
            broken_ = true;
            return nullptr;
        }
        if (len < static_cast<size_t>(skip) + kProbeBytes) return p;
        int64_t faults = 0;
        if (!mapped_.guarded([&] { faults = mapped_.faults_touching(p + skip, kProbeBytes); })) {
            broken_ = true;
            return nullptr;
        }
        mapping_ = faults <= kSmallPageFaults;
        if (mapping_) return p;
        mapped_.unmap();
        probe_at_ = offset + static_cast<int64_t>(len) - kProbeAgain;
        return nullptr;
    }

    void read_ahead_below(int64_t s) {
        if (ahead_ <= s - kReadAhead / 2 || s <= 0) return;
        const int64_t lo = std::max<int64_t>(0, s - kReadAhead);
        const int64_t hi = std::min(ahead_, s);
        if (hi > lo) advise_will_need(file_.fd(), lo, hi - lo);
        ahead_ = lo;
    }

    const char* read_piece(int64_t offset, size_t len, size_t* got) {
        if (!buf_ || len > buf_size_) {
            buf_.reset();  // the old buffer first: at most one in memory
            buf_size_ = std::max(len, kReadPiece);
            buf_ = std::make_unique<AlignedBuffer>(buf_size_);
            if (!buf_->ok()) {
                buf_.reset();
                throw std::bad_alloc();
            }
        }
        // What the cache holds is read without waiting; where it lacks
        // bytes the disk is read, and the kernel is asked for the bytes
        // below meanwhile.
        size_t n = read_cached(file_.fd(), offset, buf_->data(), len);
        if (n < len) {
            read_ahead_below(offset);
            n += file_.read_into(offset + static_cast<int64_t>(n), buf_->data() + n, len - n);
        }
        *got = n;
        return buf_->data();
    }

    static int64_t round_up(int64_t x, int64_t a) { return (x + a - 1) / a * a; }

    const FileHandle& file_;
    MappedFile mapped_;
    int64_t size_;  // the file's length when the scan began
    std::unique_ptr<AlignedBuffer> buf_;
    size_t buf_size_ = 0;
    bool broken_ = false;   // mapping failed or faulted: read from now on
    bool mapping_ = true;   // large folios seen last: map
    int64_t probe_at_ = 0;  // while reading, where mapping is tried again
    int64_t ahead_ = std::numeric_limits<int64_t>::max();  // read ahead down to here
};

// The first 1-based place at or after s where what stands in the window,
// asked for places s that only move toward the start: each question
// searches only the bytes before the last answer.
struct FirstFrom {
    std::string_view text, what;
    int64_t asked = 0, at = 0;  // the last question and its answer (0: none)
    int64_t at_or_after(int64_t s) {
        const int64_t w = static_cast<int64_t>(text.size());
        if (s < 1 || s > w) return 0;
        if (what.empty()) return s;
        const int64_t m = static_cast<int64_t>(what.size());
        if (asked == 0 || s > asked) {
            const size_t i = text.find(what, static_cast<size_t>(s - 1));
            at = i == std::string_view::npos ? 0 : static_cast<int64_t>(i) + 1;
        } else {
            // Only an occurrence starting in [s, asked) is new.
            const int64_t span = std::min(w - (s - 1), asked - s + m - 1);
            const size_t i =
                text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(span)).find(what);
            if (i != std::string_view::npos) at = s + static_cast<int64_t>(i);
        }
        asked = s;
        return at;
    }
};

// The same for line ends (an LF, or a CR LF from its CR): the first that
// begins at or after s.
struct FirstLineEndFrom {
    std::string_view text;
    int64_t asked = 0, at = 0;
    int64_t at_or_after(int64_t s) {
        const int64_t w = static_cast<int64_t>(text.size());
        if (s < 1 || s > w) return 0;
        // Only a line end beginning in [s, asked) is new; its LF lies
        // before index asked.
        const std::string_view seen =
            asked == 0 || s > asked ? text : text.substr(0, static_cast<size_t>(asked));
        const LineEnd e = next_line_end(seen, static_cast<size_t>(s - 1));
        if (e.found())
            at = static_cast<int64_t>(e.at) + 1;
        else if (asked == 0 || s > asked)
            at = 0;
        asked = s;
        return at;
    }
};

int64_t ceil_div(int64_t a, int64_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

}  // namespace

int64_t match_folded_last(const FindPattern& p, std::string_view window, const FindRules& rules) {
    const int64_t w = static_cast<int64_t>(window.size());
    if (w == 0) return 0;
    switch (p.kind) {
        case FindPattern::Kind::never:
            return 0;
        case FindPattern::Kind::plain: {
            if (p.whole.empty()) return w;
            const size_t i = window.rfind(p.whole);
            return i == std::string_view::npos ? 0 : static_cast<int64_t>(i) + 1;
        }
        case FindPattern::Kind::wildcard:
            break;
    }
    // The occurrences of left from the last toward the first, the first
    // that completes a match (as the forward matcher judges one) giving the
    // result. Where right must begin moves toward the start with each, so
    // the searches for right and for the line end look only at bytes they
    // have not seen.
    const int64_t l = static_cast<int64_t>(p.left.size());
    if (!rules.ascii_mode && p.gap > 0 && l + p.gap > rules.rec_len) return 0;
    FirstFrom right{window, p.right};
    FirstLineEndFrom line_end{window};
    size_t from = std::string_view::npos;
    for (;;) {
        const size_t i = window.rfind(p.left, from);
        if (i == std::string_view::npos) return 0;
        const int64_t a = static_cast<int64_t>(i) + 1;
        const int64_t s = a + l + p.gap;
        if (s <= w) {
            int64_t b;
            if (p.gap > 0) {
                b = s - 1 + static_cast<int64_t>(p.right.size()) <= w &&
                            window.compare(static_cast<size_t>(s - 1), p.right.size(), p.right) == 0
                        ? s
                        : 0;
            } else {
                b = right.at_or_after(s);
            }
            if (b > 0 && rules.ascii_mode) {
                const int64_t e = line_end.at_or_after(s);
                if (e == 0 || b > e) b = 0;
            } else if (b - a > rules.rec_len) {
                b = 0;
            }
            if (b > 0) return a;
        }
        if (i == 0) return 0;
        from = i - 1;
    }
}

int64_t find_last_in_window(bool case_flag, std::string_view window, std::string_view find_string,
                            const FindRules& rules) {
    FindPattern p = parse_find_string(case_flag, find_string, rules.wild_open, rules.wild_close);
    if (case_flag) return match_folded_last(p, window, rules);
    return match_folded_last(p, upper_case(window), rules);
}

BackwardScanner::BackwardScanner(std::unique_ptr<ScanSource> source, int64_t length,
                                 FindPattern pattern, FindRules rules, ScanOptions options)
    : source_(std::move(source)),
      length_(length),
      pattern_(std::move(pattern)),
      rules_(rules),
      options_(options) {
    back_ = dynamic_cast<BackwardSource*>(source_.get());
    if (rules_.rec_len < 1) rules_.rec_len = 1;
    if (options_.align == 0) options_.align = 1;
    if (options_.block_size == 0) options_.block_size = 1;
    if (pattern_.kind == FindPattern::Kind::never) impossible_ = true;
    literals_ =
        pattern_literals<Literal, ReverseLiteralSearch>(pattern_, rules_.ascii_mode, options_.simd);
    // A piece holds a tick's search span or a whole window, with the
    // alignment slack on both sides.
    const size_t window = static_cast<size_t>(std::min<int64_t>(11 * rules_.rec_len, length_));
    const size_t piece = std::max(options_.block_size, 2 * window) + window + 2 * options_.align;
    piece_ = (piece + options_.align - 1) / options_.align * options_.align;
}

// The last run of data that starts before hi ({0, 0}: only holes below
// hi), from the runs known near hi, asked for anew when hi leaves them.
DataExtent BackwardScanner::data_before(int64_t hi) {
    auto fill = [this](int64_t lo, int64_t up) {
        runs_.clear();
        for (int64_t at = lo; at < up;) {
            const DataExtent e = source_->data_from(at, length_);
            if (e.start >= up || e.end <= e.start) break;
            runs_.push_back(e);
            at = e.end;
        }
        runs_lo_ = lo, runs_hi_ = up;
    };
    if (!(runs_lo_ < hi && hi <= runs_hi_))
        fill(std::max<int64_t>(0, hi - kRunSpan),
             std::min(length_, (hi + kRunRound - 1) / kRunRound * kRunRound));
    for (;;) {
        auto it = std::partition_point(runs_.begin(), runs_.end(),
                                       [hi](const DataExtent& e) { return e.start < hi; });
        if (it != runs_.begin()) return *(it - 1);
        if (runs_lo_ == 0) return {0, 0};
        // Only holes in [runs_lo_, hi): look twice as far below.
        fill(std::max<int64_t>(0, hi - 2 * std::max(kRunSpan, hi - runs_lo_)), runs_hi_);
    }
}

// Views a new piece that ends at end and holds need_lo: as much below as
// suits the source, but not into a hole below the run of data it is in.
const char* BackwardScanner::fetch(int64_t end, int64_t need_lo) {
    const int64_t a = static_cast<int64_t>(options_.align);
    const DataExtent r = data_before(end);
    const bool none = r.end <= r.start;
    // A run that starts where the known runs do may begin sooner.
    const bool known_start = !none && (r.start > runs_lo_ || runs_lo_ == 0);
    int64_t floor = known_start ? std::min(r.start, need_lo) : 0;
    floor -= floor % a;
    const int64_t need = end - (need_lo - need_lo % a);
    const int64_t want =
        std::max(need, std::min<int64_t>(static_cast<int64_t>(piece_), end - floor));
    const bool edge = none || r.end < end || (known_start && end - want < r.start);
    size_t got = 0;
    int64_t start = end - want;
    if (back_) {
        view_ = back_->view_back(end, static_cast<size_t>(need), static_cast<size_t>(want), edge,
                                 &start, &got);
    } else {
        view_ = source_->view(start, static_cast<size_t>(want), &got);
    }
    view_start_ = start;
    view_end_ = start + static_cast<int64_t>(got);
    return view_;
}

// Makes the bytes [lo, hi) available and returns a pointer to lo. A new
// view is a piece that ends at the aligned offset at or after hi.
// *avail gets the bytes present from lo on, at most hi - lo (fewer only
// where the source ends sooner than its length said: a file that shrank).
const char* BackwardScanner::ensure(int64_t lo, int64_t hi, int64_t* avail) {
    if (!view_ || lo < view_start_ || hi > view_end_) {
        const int64_t a = static_cast<int64_t>(options_.align);
        fetch(std::min(length_, (hi + a - 1) / a * a), lo);
    }
    *avail = std::clamp<int64_t>(view_end_ - lo, 0, hi - lo);
    return view_ + (lo - view_start_);
}

// Makes at least the bytes [need_lo, hi) available and returns a pointer
// to *lo, the lowest byte down to want_lo that the view holds; *avail gets
// the bytes present from *lo on, at most hi - *lo.
const char* BackwardScanner::ensure_below(int64_t want_lo, int64_t need_lo, int64_t hi, int64_t* lo,
                                          int64_t* avail) {
    if (!view_ || need_lo < view_start_ || hi > view_end_) {
        const int64_t a = static_cast<int64_t>(options_.align);
        fetch(std::min(length_, (hi + a - 1) / a * a), need_lo);
    }
    *lo = std::max(want_lo, view_start_);
    *avail = std::clamp<int64_t>(view_end_ - *lo, 0, hi - *lo);
    return view_ + (*lo - view_start_);
}

bool BackwardScanner::pulse(const Grid& g, int64_t k, bool force) {
    if (stopped_) return false;
    if (k < 1 || !tick_ || !*tick_) return true;
    const size_t due = std::min(options_.block_size, kTickBytes);
    if (!force && since_tick_ < static_cast<int64_t>(due)) return true;
    since_tick_ = 0;
    // The first check stands for the one after the first window; later ones
    // show how far the scan has come.
    last_passed_ = g.window_start(first_pulse_ ? 0 : std::min(k, g.last + 1) - 1) + 1;
    first_pulse_ = false;
    if (!(*tick_)(last_passed_)) stopped_ = true;
    return !stopped_;
}

// 0-based start of the last occurrence of the literal that ends at or
// before bound, or -1.
int64_t BackwardScanner::prev_occurrence(Literal& lit, int64_t bound, const Grid& g) {
    const int64_t m = static_cast<int64_t>(lit.search.size());
    if (lit.searched_to >= 0 && bound <= lit.searched_to &&
        (lit.found < 0 || lit.found + m - 1 <= bound))
        return lit.found;
    const int64_t step = static_cast<int64_t>(std::min(options_.block_size, kTickBytes));
    int64_t hi = std::min(bound + 1, length_);  // bytes below hi are still to search
    int64_t found = -1;
    while (hi >= m) {
        // Holes read as zero bytes. A literal with another byte stands only
        // where it reaches data: it starts before a run's end and ends
        // after its start. One of zero bytes alone stands at any place of a
        // hole that it fits in.
        const DataExtent run = data_before(hi);
        if (run.end <= run.start) {  // only holes below hi
            since_tick_ += kHoleCost;
            if (lit.all_zero) found = hi - m;
            break;
        }
        if (run.end < hi) {
            since_tick_ += kHoleCost;
            if (lit.all_zero && hi - m >= run.end) {
                found = hi - m;
                break;
            }
            if (!lit.all_zero) hi = run.end + m - 1;
        }
        int64_t floor = 0;
        if (!lit.all_zero && (run.start > runs_lo_ || runs_lo_ == 0))
            floor = std::max<int64_t>(0, run.start - (m - 1));
        // Search what is viewed already, a tick's worth at a time; a new
        // view brings a whole piece.
        int64_t lo = 0, avail = 0;
        const char* p = ensure_below(std::max(floor, hi - step - m + 1), hi - m, hi, &lo, &avail);
        // Where the source ends sooner, only what is there is searched.
        hi = lo + avail;
        size_t r = ReverseLiteralSearch::npos;
        if (!source_->guarded([&] { r = lit.search.rfind(p, static_cast<size_t>(hi - lo)); })) {
            invalidate();
            continue;
        }
        since_tick_ += hi - lo;
        if (r != ReverseLiteralSearch::npos) {
            found = lo + static_cast<int64_t>(r);
            break;
        }
        if (lo == 0) break;
        hi = lo + m - 1;
        // Every window that starts at or after hi lacks this literal.
        const int64_t passed = (g.end - g.length + 1 - hi) / g.step + 1;
        if (hi <= g.end - g.length + 1 && !pulse(g, passed, false)) return -1;
    }
    lit.searched_to = bound;
    lit.found = found;
    return found;
}

int64_t BackwardScanner::match_window(int64_t offset, size_t len) {
    for (;;) {
        int64_t avail = 0;
        const char* p = ensure(offset, offset + static_cast<int64_t>(len), &avail);
        len = static_cast<size_t>(avail);
        int64_t r = 0;
        bool read;
        if (pattern_.case_flag) {
            read = source_->guarded([&] { r = match_folded_last(pattern_, {p, len}, rules_); });
        } else {
            folded_.resize(len);
            read = source_->guarded([&] { fold_copy(p, len, folded_.data()); });
            if (read) r = match_folded_last(pattern_, folded_, rules_);
        }
        if (read) return r;
        invalidate();
    }
}

// The first window from k on (toward the start) that holds the literal in
// full, or -1.
int64_t BackwardScanner::next_window_with(Literal& lit, int64_t k, const Grid& g) {
    const int64_t m = static_cast<int64_t>(lit.search.size());
    if (m > g.length) return -1;
    for (;;) {
        if (k > g.last) return -1;
        const int64_t i = prev_occurrence(lit, g.window_end(k), g);
        if (i < 0 || stopped_) return -1;
        // The first window from k on that starts at or before the
        // occurrence; it holds the occurrence when it reaches its end.
        const int64_t kk =
            std::min(g.last, std::max(k, ceil_div(g.end - g.length + 1 - i, g.step)));
        if (g.window_end(kk) >= i + m - 1) return kk;
        k = kk;
    }
}

int64_t BackwardScanner::next_candidate(int64_t k, const Grid& g) {
    for (;;) {
        bool moved = false;
        for (Literal& lit : literals_) {
            const int64_t kk = next_window_with(lit, k, g);
            if (kk < 0) return -1;
            if (kk != k) k = kk, moved = true;
        }
        if (!moved) return k;
    }
}

ScanOutcome BackwardScanner::scan(int64_t end, const ScanTick& tick) {
    ScanOutcome out;
    if (end < 1 || end > length_) return out;
    tick_ = &tick;
    stopped_ = false;
    first_pulse_ = true;
    since_tick_ = 0;
    for (Literal& lit : literals_) lit.searched_to = -1, lit.found = -1;
    const int64_t rec = rules_.rec_len;
    Grid g{end - 1, 10 * rec, std::min(11 * rec, end), 0};
    // The last window is the first that reaches the file's start; the ones
    // after it would only be parts of it.
    g.last = ceil_div(g.end - g.length + 1, g.step);
    int64_t k = 0, evals = 0;
    bool first_tick = true;
    while (k <= g.last && !impossible_) {
        const int64_t kc = next_candidate(k, g);
        if (kc < 0) break;
        if (kc > 0 && (first_tick || ++evals % kEvalsPerTick == 0)) {
            first_tick = false;
            if (!pulse(g, kc, true)) break;
        }
        const int64_t o = g.window_start(kc);
        const int64_t r = match_window(o, static_cast<size_t>(g.window_end(kc) - o + 1));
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
    out.window = stopped_ ? last_passed_ : g.window_start(g.last) + 1;
    return out;
}

BackwardScanner file_backward_scanner(const FileHandle& file, int64_t length,
                                      const FindPattern& pattern, const FindRules& rules,
                                      ScanOptions options) {
    return BackwardScanner(std::make_unique<BackwardFileSource>(file), length, pattern, rules,
                           options);
}

}  // namespace qv
