// The fast find scan over a file. Its hits are exactly those of the window
// definition: windows of min(11 R, bytes left at scan start) bytes, starting
// every 10 R bytes from the scan start, each tested with the window matcher,
// the first window with a match reporting it. Instead of reading window by
// window, the scanner looks at large pieces of the source in place (a file
// is mapped into memory, not copied), finds the literal parts of the
// pattern with a vectorised search (the rarest part first, the others
// only from where it stands), and runs the window matcher only on windows
// that hold every literal part. The matcher stays the judge of every hit.
// A hole of the source is all zero bytes, so a literal part that holds a
// byte other than zero is looked for only where its bytes reach data; one
// of zero bytes alone stands at every place of a hole it fits in.
// Memory: one piece at a time (mapped pages of the file, not memory the
// program holds, or a buffer of a few hundred KiB) and one window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/mapped_file.h"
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
    // The same for at least need bytes (fewer only where the source ends)
    // and up to want, as many as suit the source: a source that copies
    // bytes gives fewer than one that maps them. *got says how many.
    virtual const char* view_some(int64_t offset, size_t need, size_t want, size_t* got) {
        (void)need;
        return view(offset, want, got);
    }
    // The first run of data that ends after offset, of a source of length
    // bytes; bytes outside every run are holes, which read as zero bytes.
    // A source that knows of no holes is data throughout.
    virtual DataExtent data_from(int64_t offset, int64_t length) { return {offset, length}; }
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

// A source over an open file. It maps pieces (read only, shared with the
// page cache) while the cache holds the file in large folios, and reads
// them into a buffer of its own where mapping would fault on every few
// small pages, where mapping fails or where a mapped read faults. It knows
// the file's holes and tells the kernel that the file is read in order.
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
        bool all_zero = false;       // every byte is 0: it fits anywhere in a hole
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
