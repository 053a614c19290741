// Finding toward the start of the file: the find windows mirrored. A scan
// that ends at a 1-based position E tests windows of min(11 R, E) bytes
// that end at E and every 10 R bytes before it (the last one cut at the
// file's start), nearest first, so that neighbouring windows share R bytes
// as forward; in each window the match that starts last is the one
// reported (a match is what the window matcher takes for one: the same
// pattern language, gap limits and line ends). Like the forward scan, the
// scanner views large pieces of the source in place, finds the literal
// parts of the pattern with the reverse literal search (the rarest first)
// and runs the window matcher only on windows that hold every one of them.
// Holes of the source (all zero bytes) are passed over as forward: a
// literal part with a byte other than zero is looked for only where it
// reaches data.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "search/find_pattern.h"
#include "search/find_scan.h"
#include "search/reverse_search.h"

namespace qv {

// The window matcher from the end: the 1-based position of the last place
// in the window (already upper-cased when the pattern ignores case) where
// a match starts, or 0. An empty find string matches at the window's last
// byte.
int64_t match_folded_last(const FindPattern& p, std::string_view window, const FindRules& rules);

// The same for a find string as typed.
int64_t find_last_in_window(bool case_flag, std::string_view window, std::string_view find_string,
                            const FindRules& rules);

// A source that serves pieces toward the start of the file, each as large
// as suits it: a source that reads gives fewer bytes at a time than one
// that maps them, and reads ahead of the scan itself.
class BackwardSource : public ScanSource {
  public:
    // Makes readable up to want bytes that end at end (at least need, fewer
    // only at the file's start) and returns them; edge says that they reach
    // a hole, which is read rather than mapped. *start gets the offset of
    // the first byte, *got the bytes present from there (fewer than
    // end - *start only where the file ended sooner than it said).
    virtual const char* view_back(int64_t end, size_t need, size_t want, bool edge, int64_t* start,
                                  size_t* got) = 0;
};

class BackwardScanner {
  public:
    BackwardScanner(std::unique_ptr<ScanSource> source, int64_t length, FindPattern pattern,
                    FindRules rules, ScanOptions options = {});

    // Scans the bytes up to the 1-based position end (itself included)
    // toward position 1, the window grid fixed at end. The outcome's window
    // is the first byte of the window that reported the hit, or of the
    // last window passed; the tick gets first bytes of windows known to
    // hold no hit (always once when the first window holds none).
    ScanOutcome scan(int64_t end, const ScanTick& tick);

  private:
    struct Literal {
        ReverseLiteralSearch search;
        bool all_zero = false;     // every byte is 0: it fits anywhere in a hole
        int64_t searched_to = -1;  // no occurrence ends in (found + size - 1, searched_to]
        int64_t found = -1;        // -1: none down to the start
    };
    struct Grid {
        int64_t end, step, length, last;  // 0-based last byte, step, window length, last index
        int64_t window_end(int64_t k) const { return end - k * step; }
        int64_t window_start(int64_t k) const {
            return window_end(k) - length + 1 > 0 ? window_end(k) - length + 1 : 0;
        }
    };

    const char* ensure(int64_t lo, int64_t hi, int64_t* avail);
    const char* ensure_below(int64_t want_lo, int64_t need_lo, int64_t hi, int64_t* lo,
                             int64_t* avail);
    const char* fetch(int64_t end, int64_t need_lo);
    DataExtent data_before(int64_t hi);
    int64_t prev_occurrence(Literal& lit, int64_t bound, const Grid& g);
    int64_t next_window_with(Literal& lit, int64_t k, const Grid& g);
    int64_t next_candidate(int64_t k, const Grid& g);
    int64_t match_window(int64_t offset, size_t len);
    bool pulse(const Grid& g, int64_t k, bool force);
    void invalidate() { view_ = nullptr, view_start_ = view_end_ = 0; }

    std::unique_ptr<ScanSource> source_;
    BackwardSource* back_ = nullptr;  // source_ when it serves pieces backward
    int64_t length_;
    FindPattern pattern_;
    FindRules rules_;
    ScanOptions options_;
    std::vector<Literal> literals_;  // rarest first
    bool impossible_ = false;
    size_t piece_ = 0;
    const char* view_ = nullptr;  // bytes [view_start_, view_end_) of the source
    int64_t view_start_ = 0, view_end_ = 0;
    // The runs of data known in [runs_lo_, runs_hi_), rising; the first
    // one's start is runs_lo_ where the run may begin sooner.
    std::vector<DataExtent> runs_;
    int64_t runs_lo_ = 0, runs_hi_ = 0;
    std::string folded_;
    const ScanTick* tick_ = nullptr;
    bool stopped_ = false;
    int64_t since_tick_ = 0;
    int64_t last_passed_ = 0;
    bool first_pulse_ = true;
};

// A backward scanner over an open file: mapped while the page cache holds
// it in large folios, read into a buffer otherwise, its holes passed over.
BackwardScanner file_backward_scanner(const FileHandle& file, int64_t length,
                                      const FindPattern& pattern, const FindRules& rules,
                                      ScanOptions options = {});

}  // namespace qv
