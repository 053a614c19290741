// The fast find scan over a file. Its hits are exactly those of the window
// definition: windows of min(11 R, bytes left at scan start) bytes, starting
// every 10 R bytes from the scan start, each tested with the window matcher,
// the first window with a match reporting it. Instead of reading window by
// window, the scanner looks at large pieces of the source in place (a file
// is mapped into memory, not copied), finds the literal parts of the
// pattern with a vectorised search (the rarest part first, the others
// only from where it stands), and runs the window matcher only on windows
// that hold every literal part. The matcher stays the judge of every hit.
// Memory: one mapped piece at a time (pages of the file, not memory the
// program holds) and one window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "search/byte_search.h"
#include "search/find_pattern.h"

namespace qv {

class FileHandle;

// Reads up to n bytes at a 0-based offset; fewer at the end of the source.
using ReadBytes = std::function<size_t(int64_t offset, char* buf, size_t n)>;

// Where the scanned bytes come from.
class ScanSource {
  public:
    virtual ~ScanSource() = default;
    // Makes the bytes [offset, offset + len) readable in place and returns
    // them, valid until the next call; *got is len, or less where the
    // source ends sooner.
    virtual const char* view(int64_t offset, size_t len, size_t* got) = 0;
    // Runs f, which reads viewed bytes; false when a read faulted (a mapped
    // file that shrank, a device error): the source then reads instead of
    // mapping, and the bytes must be viewed again.
    virtual bool guarded(const std::function<void()>& f) {
        f();
        return true;
    }
};

// A source that reads each piece with read into a buffer of its own.
std::unique_ptr<ScanSource> reading_source(ReadBytes read);

// A source that maps pieces of an open file (read only, shared with the
// page cache), reading them instead where mapping fails or faults.
std::unique_ptr<ScanSource> mapped_source(const FileHandle& file);

struct ScanOptions {
    size_t block_size = size_t{16} << 20;  // bytes per piece viewed
    size_t align = 4096;                   // piece start alignment
    SimdLevel simd = SimdLevel::best;      // the literal search's instruction set
};

struct ScanOutcome {
    enum class Kind { hit, none, stopped };
    Kind kind = Kind::none;
    int64_t hit = 0;  // 1-based position of the hit
    // Start of the window that reported the hit, or of the last window passed;
    // 0 when the start lay beyond the end and no window was read.
    int64_t window = 0;
};

// Called now and then with the start of a window known to hold no hit,
// always at least once when the first window holds none. False stops.
using ScanTick = std::function<bool(int64_t window_pos)>;

class FindScanner {
  public:
    FindScanner(std::unique_ptr<ScanSource> source, int64_t length, FindPattern pattern,
                FindRules rules, ScanOptions options = {});
    FindScanner(ReadBytes read, int64_t length, FindPattern pattern, FindRules rules,
                ScanOptions options = {});

    // Scans from the 1-based position start with the window grid fixed there.
    ScanOutcome scan(int64_t start, const ScanTick& tick);

  private:
    // A literal part of the pattern with the last search remembered.
    struct Literal {
        LiteralSearch search;
        int64_t searched_from = -1;  // no occurrence in [searched_from, found)
        int64_t found = -1;          // -1: none up to the end
    };
    struct Grid {
        int64_t origin, step, length, last;  // 0-based origin, window length, last index
        int64_t start(int64_t k) const { return origin + k * step; }
    };

    const char* ensure(int64_t offset, size_t len, size_t* avail);
    int64_t next_occurrence(Literal& lit, int64_t from, const Grid& g);
    int64_t next_window_with(Literal& lit, int64_t k, const Grid& g);
    int64_t next_candidate(int64_t k, const Grid& g);
    int64_t match_window(int64_t offset, size_t len);
    bool pulse(const Grid& g, int64_t k, bool force);
    void invalidate() { view_ = nullptr, view_start_ = view_end_ = 0; }

    std::unique_ptr<ScanSource> source_;
    int64_t length_;
    FindPattern pattern_;
    FindRules rules_;
    ScanOptions options_;
    std::vector<Literal> literals_;  // rarest first
    bool impossible_ = false;
    size_t piece_ = 0;            // bytes viewed at a time
    const char* view_ = nullptr;  // bytes [view_start_, view_end_) of the source
    int64_t view_start_ = 0, view_end_ = 0;
    std::string folded_;  // a window upper-cased for the matcher
    const ScanTick* tick_ = nullptr;
    bool stopped_ = false;
    int64_t since_tick_ = 0;
    int64_t last_passed_ = 0;
    bool first_pulse_ = true;
};

// A scanner over an open file (mapped).
FindScanner file_scanner(const FileHandle& file, int64_t length, const FindPattern& pattern,
                         const FindRules& rules, ScanOptions options = {});

}  // namespace qv
