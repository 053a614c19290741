// The fast find scan: candidate windows from memmem over large blocks, the
// window matcher on candidates only. See find_scan.h for the model.
#include "search/find_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qv {
namespace {

// The upper-casing rule as a byte table.
constexpr std::array<uint8_t, 256> make_fold_table() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 32);
    constexpr std::array<std::pair<int, int>, 7> extra{
        {{132, 142}, {148, 153}, {129, 154}, {130, 144}, {164, 165}, {134, 143}, {135, 128}}};
    for (auto [lower, upper] : extra) t[lower] = static_cast<uint8_t>(upper);
    return t;
}
constexpr std::array<uint8_t, 256> kFold = make_fold_table();

// Upper-cases bytes in place: a-z sixteen at a time, the rarer high letters by table.
void fold_bytes(char* p, size_t n) {
    size_t i = 0;
#ifdef __SSE2__
    const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'a'));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i diff = _mm_set1_epi8(32);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                         _mm_sub_epi8(v, _mm_and_si128(lower, diff)));
        if (_mm_movemask_epi8(v) != 0) {
            for (size_t j = i; j < i + 16; ++j) p[j] = static_cast<char>(kFold[uint8_t(p[j])]);
        }
    }
#endif
    for (; i < n; ++i) p[i] = static_cast<char>(kFold[static_cast<uint8_t>(p[i])]);
}

int64_t ceil_div(int64_t a, int64_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// Candidates evaluated between two ticks.
constexpr int64_t kEvalsPerTick = 256;

}  // namespace

FindScanner::FindScanner(ReadBytes read, int64_t length, FindPattern pattern, FindRules rules,
                         ScanOptions options)
    : read_(std::move(read)),
      length_(length),
      pattern_(std::move(pattern)),
      rules_(rules),
      options_(options),
      buf_(nullptr, std::free) {
    if (rules_.rec_len < 1) rules_.rec_len = 1;
    if (options_.align == 0) options_.align = 1;
    // The literal parts every matching window must hold in full.
    if (pattern_.kind == FindPattern::Kind::never) impossible_ = true;
    for (const std::string* s : {&pattern_.whole, &pattern_.left, &pattern_.right}) {
        if (!s->empty()) literals_.push_back(Literal{*s});
    }
    // In file mode A a gap match needs a line end in the window as well.
    if (pattern_.kind == FindPattern::Kind::wildcard && rules_.ascii_mode)
        literals_.push_back(Literal{"\r\n"});
    // One block and one whole window (plus the alignment slack) fit in the buffer.
    const size_t window = static_cast<size_t>(std::min<int64_t>(11 * rules_.rec_len, length_));
    size_t cap = std::max(options_.block_size, 2 * window) + options_.align;
    cap = (cap + options_.align - 1) / options_.align * options_.align;
    buf_.reset(static_cast<char*>(
        std::aligned_alloc(std::max<size_t>(options_.align, 16), (cap + 15) / 16 * 16)));
    if (!buf_) throw std::bad_alloc();
    cap_ = cap;
}

// Makes bytes [offset, offset + len) available, reloading a whole block
// from the aligned offset at or before it; *avail gets the bytes present
// from offset on (fewer than len only at the end of the source).
const char* FindScanner::ensure(int64_t offset, size_t len, size_t* avail) {
    if (offset < buf_start_ || offset + static_cast<int64_t>(len) > buf_end_) {
        buf_start_ = offset - offset % static_cast<int64_t>(options_.align);
        size_t want = static_cast<size_t>(std::min<int64_t>(cap_, length_ - buf_start_));
        size_t got = read_(buf_start_, buf_.get(), want);
        if (!pattern_.case_flag) fold_bytes(buf_.get(), got);
        buf_end_ = buf_start_ + static_cast<int64_t>(got);
        since_tick_ += static_cast<int64_t>(got);
    }
    *avail = offset < buf_end_ ? static_cast<size_t>(buf_end_ - offset) : 0;
    return buf_.get() + (offset - buf_start_);
}

// Calls the tick when due (or forced); remembers a stop.
bool FindScanner::pulse(const Grid& g, int64_t k, bool force) {
    if (stopped_) return false;
    if (k < 1 || !tick_ || !*tick_) return true;
    if (!force && since_tick_ < static_cast<int64_t>(options_.block_size)) return true;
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
    const int64_t m = static_cast<int64_t>(lit.text.size());
    int64_t at = from;
    int64_t found = -1;
    while (at + m <= length_) {
        // Search what is buffered already; a reload brings a whole block.
        size_t avail = 0;
        const char* p = ensure(at, static_cast<size_t>(m), &avail);
        if (avail < static_cast<size_t>(m)) break;
        const void* hit = memmem(p, avail, lit.text.data(), lit.text.size());
        if (hit) {
            found = at + (static_cast<const char*>(hit) - p);
            break;
        }
        at += static_cast<int64_t>(avail) - m + 1;
        // Every window that ends before here lacks this literal.
        if (at >= g.origin + g.length && !pulse(g, (at - g.origin) / g.step, false)) return -1;
    }
    lit.searched_from = from;
    lit.found = found;
    return found;
}

// The first window from k on that holds the literal in full, or -1.
int64_t FindScanner::next_window_with(Literal& lit, int64_t k, const Grid& g) {
    const int64_t m = static_cast<int64_t>(lit.text.size());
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
        size_t avail = 0;
        const int64_t o = g.start(kc);
        const size_t len = static_cast<size_t>(std::min(g.length, length_ - o));
        const char* p = ensure(o, len, &avail);
        int64_t r = match_folded(pattern_, std::string_view(p, std::min(len, avail)), rules_);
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
                         const FindRules& rules) {
    const FileHandle* f = &file;
    return FindScanner([f](int64_t off, char* buf, size_t n) { return f->read_into(off, buf, n); },
                       length, pattern, rules);
}

}  // namespace qv
