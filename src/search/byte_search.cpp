// The literal search: rare-byte choice, the SSE2 and AVX2 prefilters and
// the exact comparison behind them. See byte_search.h.
#include "search/byte_search.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_X86 1
#endif

namespace qv {

namespace {

constexpr std::array<uint8_t, 256> make_fold_table() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 32);
    constexpr std::pair<int, int> extra[] = {{132, 142}, {148, 153}, {129, 154}, {130, 144},
                                             {164, 165}, {134, 143}, {135, 128}};
    for (auto [lower, upper] : extra) t[lower] = static_cast<uint8_t>(upper);
    return t;
}

// How often bytes turn up: English letter frequencies for text, the blank
// and line ends, digits and punctuation, and 0 and 255 for binary data.
constexpr std::array<int, 256> make_commonness() {
    std::array<int, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = 2;
    constexpr int letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                 67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
    for (int i = 0; i < 26; ++i) {
        t['a' + i] = 10 + letters[i];
        t['A' + i] = 3 + letters[i] / 6;
    }
    for (int c = '0'; c <= '9'; ++c) t[c] = 20;
    for (char c : std::string_view("!\"'()*+-/:;<=>?[]_")) t[static_cast<uint8_t>(c)] = 8;
    t[' '] = 200;
    t['\n'] = 30;
    t['\r'] = 15;
    t['\t'] = 10;
    t['.'] = 18;
    t[','] = 18;
    t[0] = 120;
    t[255] = 40;
    return t;
}

constexpr std::array<int, 256> kCommonness = make_commonness();

// The byte other than c that folds to the same capital (c itself if none).
uint8_t other_form(uint8_t upper) {
    for (int c = 0; c < 256; ++c)
        if (c != upper && kFoldTable[c] == upper) return static_cast<uint8_t>(c);
    return upper;
}

}  // namespace

const std::array<uint8_t, 256> kFoldTable = make_fold_table();

void fold_copy(const char* src, size_t n, char* dst) {
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(kFoldTable[static_cast<uint8_t>(src[i])]);
}

int byte_commonness(uint8_t c, bool fold) {
    if (!fold) return kCommonness[c];
    const uint8_t up = kFoldTable[c];
    const uint8_t other = other_form(up);
    return kCommonness[up] + (other != up ? kCommonness[other] : 0);
}

bool simd_available(SimdLevel level) {
    switch (level) {
        case SimdLevel::scalar:
        case SimdLevel::best:
            return true;
#ifdef QV_X86
        case SimdLevel::sse2:
            return __builtin_cpu_supports("sse2");
        case SimdLevel::avx2:
            return __builtin_cpu_supports("avx2");
#else
        default:
            return false;
#endif
    }
    return false;
}

LiteralSearch::LiteralSearch(std::string text, bool fold, SimdLevel level)
    : text_(std::move(text)), fold_(fold) {
    if (level == SimdLevel::best)
        level = simd_available(SimdLevel::avx2)   ? SimdLevel::avx2
                : simd_available(SimdLevel::sse2) ? SimdLevel::sse2
                                                  : SimdLevel::scalar;
    level_ = simd_available(level) ? level : SimdLevel::scalar;
    const size_t m = text_.size();
    if (m == 0) return;
    // The two rarest bytes, at different offsets.
    auto rarity = [&](size_t i) { return byte_commonness(static_cast<uint8_t>(text_[i]), fold_); };
    size_t best = 0;
    for (size_t i = 1; i < m; ++i)
        if (rarity(i) < rarity(best)) best = i;
    size_t second = best;
    for (size_t i = 0; i < m; ++i) {
        if (i == best) continue;
        if (second == best || rarity(i) < rarity(second)) second = i;
    }
    i1_ = std::min(best, second);
    i2_ = std::max(best, second);
    auto forms = [&](size_t i, uint8_t& a, uint8_t& b) {
        a = static_cast<uint8_t>(text_[i]);
        b = fold_ ? other_form(a) : a;
    };
    forms(i1_, a1_, b1_);
    forms(i2_, a2_, b2_);
    rare_ = best;
    forms(rare_, ar_, br_);
}

bool LiteralSearch::matches_at(const char* p) const {
    if (!fold_) return std::memcmp(p, text_.data(), text_.size()) == 0;
    for (size_t i = 0; i < text_.size(); ++i)
        if (kFoldTable[static_cast<uint8_t>(p[i])] != static_cast<uint8_t>(text_[i])) return false;
    return true;
}

// Positions from..n-m one by one.
size_t LiteralSearch::find_scalar(const char* p, size_t from, size_t n) const {
    const size_t m = text_.size();
    for (size_t k = from; k + m <= n; ++k) {
        const uint8_t c1 = static_cast<uint8_t>(p[k + i1_]);
        if (c1 != a1_ && c1 != b1_) continue;
        const uint8_t c2 = static_cast<uint8_t>(p[k + i2_]);
        if (c2 != a2_ && c2 != b2_) continue;
        if (matches_at(p + k)) return k;
    }
    return npos;
}

size_t LiteralSearch::find(const char* p, size_t n) const {
    const size_t m = text_.size();
    if (m > n) return npos;
    if (m == 0) return n > 0 ? 0 : npos;
    switch (level_) {
        case SimdLevel::avx2:
            return find_avx2(p, n);
        case SimdLevel::sse2:
            return find_sse2(p, n);
        default:
            break;
    }
    // Without vectors: memchr for the first probe where it has one form.
    if (a1_ != b1_) return find_scalar(p, 0, n);
    size_t k = 0;
    while (k + m <= n) {
        const void* hit = std::memchr(p + k + i1_, a1_, n - m + 1 - k);
        if (!hit) return npos;
        k = static_cast<size_t>(static_cast<const char*>(hit) - p) - i1_;
        const uint8_t c2 = static_cast<uint8_t>(p[k + i2_]);
        if ((c2 == a2_ || c2 == b2_) && matches_at(p + k)) return k;
        ++k;
    }
    return npos;
}

#ifdef QV_X86

// 32 positions at a time, two vectors of each probe per step. Every load
// stays inside [p, p + n): a step starting at i reads up to
// i + i2 + 31 <= i + m + 30, and runs only while i + 31 <= n - m.
size_t LiteralSearch::find_sse2(const char* p, size_t n) const {
    const size_t m = text_.size();
    const size_t last = n - m;  // the last start
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(a1_)),
                  b1 = _mm_set1_epi8(static_cast<char>(b1_));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(a2_)),
                  b2 = _mm_set1_epi8(static_cast<char>(b2_));
    auto probe = [](const char* q, __m128i a, __m128i b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    };
    size_t i = 0;
    for (; i + 31 <= last; i += 32) {
        const char* q = p + i;
        const __m128i e0 = _mm_and_si128(probe(q + i1_, a1, b1), probe(q + i2_, a2, b2));
        const __m128i e1 = _mm_and_si128(probe(q + i1_ + 16, a1, b1), probe(q + i2_ + 16, a2, b2));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(e0)) |
                        (static_cast<uint32_t>(_mm_movemask_epi8(e1)) << 16);
        while (mask != 0) {
            const size_t k = i + static_cast<size_t>(__builtin_ctz(mask));
            if (matches_at(p + k)) return k;
            mask &= mask - 1;
        }
    }
    return find_scalar(p, i, n);
}

namespace {

// How a probe tests a byte against its two forms a and b: one form
// (a == b); forms that differ in one bit only, such as the two cases of a
// letter (a byte ORed with that bit, b, equals a, the forms ORed with it);
// any two forms (two comparisons).
enum ProbeKind { kOneForm, kOneBit, kTwoForms };

// One probe: the 32 bytes at q equal to either form.
template <ProbeKind Kind>
__attribute__((target("avx2"))) inline __m256i probe_avx2(const char* q, __m256i a, __m256i b) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if constexpr (Kind == kTwoForms)
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    if constexpr (Kind == kOneBit) return _mm256_cmpeq_epi8(_mm256_or_si256(v, b), a);
    return _mm256_cmpeq_epi8(v, a);
}

// The positions from i on, 128 at a time while i + 127 <= last, then 64
// while i + 63 <= last; returns the first where both probes agree and the
// whole literal matches, or npos with *i at the first position not tested.
template <ProbeKind Kind, class Matches>
__attribute__((target("avx2"))) size_t probe_loop_avx2(const char* p, size_t last, size_t i1,
                                                       size_t i2, const uint8_t forms[4],
                                                       size_t* at, const Matches& matches) {
    const __m256i a1 = _mm256_set1_epi8(static_cast<char>(forms[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(forms[1]));
    const __m256i a2 = _mm256_set1_epi8(static_cast<char>(forms[2]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(forms[3]));
    size_t i = *at;
    // 128 positions a step: one test of the four results keeps the loop
    // at the speed of the loads.
    for (; i + 127 <= last; i += 128) {
        const char* q = p + i;
        const __m256i e0 =
            _mm256_and_si256(probe_avx2<Kind>(q + i1, a1, b1), probe_avx2<Kind>(q + i2, a2, b2));
        const __m256i e1 = _mm256_and_si256(probe_avx2<Kind>(q + i1 + 32, a1, b1),
                                            probe_avx2<Kind>(q + i2 + 32, a2, b2));
        const __m256i e2 = _mm256_and_si256(probe_avx2<Kind>(q + i1 + 64, a1, b1),
                                            probe_avx2<Kind>(q + i2 + 64, a2, b2));
        const __m256i e3 = _mm256_and_si256(probe_avx2<Kind>(q + i1 + 96, a1, b1),
                                            probe_avx2<Kind>(q + i2 + 96, a2, b2));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
        if (_mm256_testz_si256(any, any)) continue;
        for (const __m256i* e : {&e0, &e1, &e2, &e3}) {
            uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(*e));
            while (mask != 0) {
                const size_t k = i + static_cast<size_t>(__builtin_ctz(mask));
                if (matches(p + k)) return k;
                mask &= mask - 1;
            }
            i += 32;
        }
        i -= 128;
    }
    for (; i + 63 <= last; i += 64) {
        const char* q = p + i;
        const __m256i e0 =
            _mm256_and_si256(probe_avx2<Kind>(q + i1, a1, b1), probe_avx2<Kind>(q + i2, a2, b2));
        const __m256i e1 = _mm256_and_si256(probe_avx2<Kind>(q + i1 + 32, a1, b1),
                                            probe_avx2<Kind>(q + i2 + 32, a2, b2));
        const __m256i any = _mm256_or_si256(e0, e1);
        if (_mm256_testz_si256(any, any)) continue;
        uint64_t mask =
            static_cast<uint32_t>(_mm256_movemask_epi8(e0)) |
            (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(e1))) << 32);
        while (mask != 0) {
            const size_t k = i + static_cast<size_t>(__builtin_ctzll(mask));
            if (matches(p + k)) return k;
            mask &= mask - 1;
        }
    }
    *at = i;
    return LiteralSearch::npos;
}

// Near misses allowed to the one-probe loop: a few at first, then one per
// 4 KiB searched; beyond that the probe byte is too common for the loop to
// gain on the two-probe one.
constexpr size_t kFirstMisses = 8;
constexpr int kBytesPerMiss = 12;  // log2 of 4 KiB

// The rarest byte alone, 128 positions a step, while i + 127 <= last: one
// load per 32 positions instead of two. Returns the first position where
// the whole literal matches, or npos with *at at the first position not
// tested; *gave_up when its byte turned up too often for it.
template <ProbeKind Kind, class Matches>
__attribute__((target("avx2"))) size_t rare_loop_avx2(const char* p, size_t last, size_t ir,
                                                      uint8_t a, uint8_t b, size_t* at,
                                                      bool* gave_up, const Matches& matches) {
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a));
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
    const size_t from = *at;
    size_t misses = 0;
    size_t i = from;
    for (; i + 127 <= last; i += 128) {
        const char* q = p + i + ir;
        _mm_prefetch(q + 1024, _MM_HINT_T0);
        _mm_prefetch(q + 1024 + 64, _MM_HINT_T0);
        const __m256i e0 = probe_avx2<Kind>(q, va, vb);
        const __m256i e1 = probe_avx2<Kind>(q + 32, va, vb);
        const __m256i e2 = probe_avx2<Kind>(q + 64, va, vb);
        const __m256i e3 = probe_avx2<Kind>(q + 96, va, vb);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
        if (_mm256_testz_si256(any, any)) continue;
        size_t j = i;
        for (const __m256i* e : {&e0, &e1, &e2, &e3}) {
            uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(*e));
            while (mask != 0) {
                const size_t k = j + static_cast<size_t>(__builtin_ctz(mask));
                if (matches(p + k)) return k;
                ++misses;
                mask &= mask - 1;
            }
            j += 32;
        }
        if (misses > kFirstMisses + ((i - from) >> kBytesPerMiss)) {
            *at = i + 128;
            *gave_up = true;
            return LiteralSearch::npos;
        }
    }
    *at = i;
    return LiteralSearch::npos;
}

}  // namespace

// The rarest byte alone while it stays rare, then both probes, 128
// positions at a time, then 64; the same bounds as above with 127 and 63
// for 31.
size_t LiteralSearch::find_avx2(const char* p, size_t n) const {
    const size_t last = n - text_.size();
    auto matches = [this](const char* q) { return matches_at(q); };
    size_t i = 0;
    size_t k;
    // The rarest byte alone first, while it stays rare.
    bool gave_up = false;
    const uint8_t dr = ar_ ^ br_;
    if (dr == 0)
        k = rare_loop_avx2<kOneForm>(p, last, rare_, ar_, ar_, &i, &gave_up, matches);
    else if ((dr & (dr - 1)) == 0)
        k = rare_loop_avx2<kOneBit>(p, last, rare_, ar_ | dr, dr, &i, &gave_up, matches);
    else
        k = rare_loop_avx2<kTwoForms>(p, last, rare_, ar_, br_, &i, &gave_up, matches);
    if (k != npos) return k;
    const uint8_t d1 = a1_ ^ b1_, d2 = a2_ ^ b2_;
    if (d1 == 0 && d2 == 0) {
        const uint8_t forms[4] = {a1_, a1_, a2_, a2_};
        k = probe_loop_avx2<kOneForm>(p, last, i1_, i2_, forms, &i, matches);
    } else if ((d1 & (d1 - 1)) == 0 && (d2 & (d2 - 1)) == 0) {
        const uint8_t forms[4] = {static_cast<uint8_t>(a1_ | d1), d1,
                                  static_cast<uint8_t>(a2_ | d2), d2};
        k = probe_loop_avx2<kOneBit>(p, last, i1_, i2_, forms, &i, matches);
    } else {
        const uint8_t forms[4] = {a1_, b1_, a2_, b2_};
        k = probe_loop_avx2<kTwoForms>(p, last, i1_, i2_, forms, &i, matches);
    }
    return k != npos ? k : find_scalar(p, i, n);
}

#else

size_t LiteralSearch::find_sse2(const char* p, size_t n) const {
    return find_scalar(p, 0, n);
}
size_t LiteralSearch::find_avx2(const char* p, size_t n) const {
    return find_scalar(p, 0, n);
}

#endif

}  // namespace qv
