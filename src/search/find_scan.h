// The fast find scan over a file. Its hits are exactly those of the window
// definition: windows of min(11 R, bytes left at scan start) bytes, starting
// every 10 R bytes from the scan start, each tested with the window matcher,
// the first window with a match reporting it. Instead of reading window by
// window, the scanner reads large page-aligned blocks (upper-cased once when
// case is ignored), finds the literal parts of the pattern with memmem, and
// runs the window matcher only on windows that contain every literal part.
// Memory is one block plus a window, whatever the file's size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/find_pattern.h"

namespace qv {

// Reads up to n bytes at a 0-based offset; fewer at the end of the source.
using ReadBytes = std::function<size_t(int64_t offset, char* buf, size_t n)>;

struct ScanOptions {
    size_t block_size = size_t{4} << 20;  // bytes per read
    size_t align = 4096;                  // buffer and read-offset alignment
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
    FindScanner(ReadBytes read, int64_t length, FindPattern pattern, FindRules rules,
                ScanOptions options = {});

    // Scans from the 1-based position start with the window grid fixed there.
    ScanOutcome scan(int64_t start, const ScanTick& tick);

  private:
    // A literal part of the pattern with the last search remembered.
    struct Literal {
        std::string text;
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
    bool pulse(const Grid& g, int64_t k, bool force);

    ReadBytes read_;
    int64_t length_;
    FindPattern pattern_;
    FindRules rules_;
    ScanOptions options_;
    std::vector<Literal> literals_;
    bool impossible_ = false;
    std::unique_ptr<char, void (*)(void*)> buf_;
    size_t cap_ = 0;
    int64_t buf_start_ = 0, buf_end_ = 0;
    const ScanTick* tick_ = nullptr;
    bool stopped_ = false;
    int64_t since_tick_ = 0;
    int64_t last_passed_ = 0;
    bool first_pulse_ = true;
};

// A scanner over an open file.
FindScanner file_scanner(const FileHandle& file, int64_t length, const FindPattern& pattern,
                         const FindRules& rules);

}  // namespace qv
