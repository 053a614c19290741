// The reverse literal search: the forward search's prefilter bytes, its
// SSE2 and AVX2 probes (the rarest byte alone while it stays rare, then
// both) run from the end of the bytes toward their start.
#include "search/reverse_search.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_X86 1
#endif

namespace qv {
namespace {

// The byte other than upper that folds to it (upper itself if none).
uint8_t other_form(uint8_t upper) {
    for (int c = 0; c < 256; ++c)
        if (c != upper && kFoldTable[c] == upper) return static_cast<uint8_t>(c);
    return upper;
}

SimdLevel resolved(SimdLevel level) {
    if (level == SimdLevel::best)
        level = simd_available(SimdLevel::avx2)   ? SimdLevel::avx2
                : simd_available(SimdLevel::sse2) ? SimdLevel::sse2
                                                  : SimdLevel::scalar;
    return simd_available(level) ? level : SimdLevel::scalar;
}

}  // namespace

ReverseLiteralSearch::ReverseLiteralSearch(std::string text, bool fold, SimdLevel level)
    : text_(std::move(text)), fold_(fold), level_(resolved(level)) {
    if (text_.empty()) return;
    // The forward search's choice of the two rarest bytes.
    const LiteralSearch forward(text_, fold_, SimdLevel::scalar);
    i1_ = forward.first_probe();
    i2_ = forward.second_probe();
    const auto a1 = static_cast<uint8_t>(text_[i1_]), a2 = static_cast<uint8_t>(text_[i2_]);
    forms_[0] = a1;
    forms_[1] = fold_ ? other_form(a1) : a1;
    forms_[2] = a2;
    forms_[3] = fold_ ? other_form(a2) : a2;
    rare_ = forward.rare_probe();
    rare_forms_[0] = rare_ == i1_ ? forms_[0] : forms_[2];
    rare_forms_[1] = rare_ == i1_ ? forms_[1] : forms_[3];
}

bool ReverseLiteralSearch::matches_at(const char* p) const {
    if (!fold_) return std::memcmp(p, text_.data(), text_.size()) == 0;
    for (size_t i = 0; i < text_.size(); ++i)
        if (kFoldTable[static_cast<uint8_t>(p[i])] != static_cast<uint8_t>(text_[i])) return false;
    return true;
}

// The starts end-1 down to 0 one by one.
size_t ReverseLiteralSearch::rfind_scalar(const char* p, size_t end) const {
    for (size_t k = end; k-- > 0;) {
        const auto c1 = static_cast<uint8_t>(p[k + i1_]);
        if (c1 != forms_[0] && c1 != forms_[1]) continue;
        const auto c2 = static_cast<uint8_t>(p[k + i2_]);
        if (c2 != forms_[2] && c2 != forms_[3]) continue;
        if (matches_at(p + k)) return k;
    }
    return npos;
}

size_t ReverseLiteralSearch::rfind(const char* p, size_t n) const {
    const size_t m = text_.size();
    if (m > n) return npos;
    if (m == 0) return n > 0 ? n - 1 : npos;
    switch (level_) {
        case SimdLevel::avx2:
            return rfind_avx2(p, n);
        case SimdLevel::sse2:
            return rfind_sse2(p, n);
        default:
            break;
    }
    // Without vectors: memrchr for the first probe where it has one form.
    if (forms_[0] != forms_[1]) return rfind_scalar(p, n - m + 1);
    size_t end = n - m + 1;  // starts below end are still to test
    while (end > 0) {
        const void* hit = memrchr(p + i1_, forms_[0], end);
        if (!hit) return npos;
        const size_t k = static_cast<size_t>(static_cast<const char*>(hit) - p) - i1_;
        const auto c2 = static_cast<uint8_t>(p[k + i2_]);
        if ((c2 == forms_[2] || c2 == forms_[3]) && matches_at(p + k)) return k;
        end = k;
    }
    return npos;
}

#ifdef QV_X86

// 32 starts at a time from the end. A step over the starts [i, i + 32)
// reads up to p + i + i2 + 31 <= p + (n - m) + m - 1: inside the bytes,
// since it runs only while i + 32 <= n - m + 1.
size_t ReverseLiteralSearch::rfind_sse2(const char* p, size_t n) const {
    size_t end = n - text_.size() + 1;
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(forms_[0])),
                  b1 = _mm_set1_epi8(static_cast<char>(forms_[1]));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(forms_[2])),
                  b2 = _mm_set1_epi8(static_cast<char>(forms_[3]));
    auto probe = [](const char* q, __m128i a, __m128i b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    };
    while (end >= 32) {
        const size_t i = end - 32;
        const char* q = p + i;
        const __m128i e0 = _mm_and_si128(probe(q + i1_, a1, b1), probe(q + i2_, a2, b2));
        const __m128i e1 = _mm_and_si128(probe(q + i1_ + 16, a1, b1), probe(q + i2_ + 16, a2, b2));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(e0)) |
                        (static_cast<uint32_t>(_mm_movemask_epi8(e1)) << 16);
        while (mask != 0) {
            const int top = 31 - __builtin_clz(mask);
            const size_t k = i + static_cast<size_t>(top);
            if (matches_at(p + k)) return k;
            mask &= ~(uint32_t{1} << top);
        }
        end = i;
    }
    return rfind_scalar(p, end);
}

namespace {

// How a probe tests a byte against its two forms a and b, as forward: one
// form (a == b); forms one bit apart, such as the two cases of a letter (a
// byte ORed with that bit, b, equals a, the forms ORed with it); any two
// forms (two comparisons).
enum ProbeKind { kOneForm, kOneBit, kTwoForms };

template <ProbeKind Kind>
__attribute__((target("avx2"))) inline __m256i rprobe_avx2(const char* q, __m256i a, __m256i b) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if constexpr (Kind == kTwoForms)
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    if constexpr (Kind == kOneBit) return _mm256_cmpeq_epi8(_mm256_or_si256(v, b), a);
    return _mm256_cmpeq_epi8(v, a);
}

// The candidates of one 32-start block at i, the highest first: the first
// whose whole literal matches, or npos; *misses counts the others.
template <class Matches>
inline size_t rblock(const char* p, size_t i, uint32_t mask, size_t* misses,
                     const Matches& matches) {
    while (mask != 0) {
        const int top = 31 - __builtin_clz(mask);
        const size_t k = i + static_cast<size_t>(top);
        if (matches(p + k)) return k;
        ++*misses;
        mask &= ~(uint32_t{1} << top);
    }
    return ReverseLiteralSearch::npos;
}

// The four 32-start blocks of a 128-start step at i, the top one first.
template <class Matches>
__attribute__((target("avx2"))) inline size_t rstep(const char* p, size_t i, const __m256i e[4],
                                                    size_t* misses, const Matches& matches) {
    for (int b = 3; b >= 0; --b) {
        const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(e[b]));
        const size_t k = rblock(p, i + 32 * static_cast<size_t>(b), mask, misses, matches);
        if (k != ReverseLiteralSearch::npos) return k;
    }
    return ReverseLiteralSearch::npos;
}

// The starts below *end, 128 at a time from the top while 128 remain, then
// 64 while 64 remain; returns the last where both probes agree and the
// whole literal matches, or npos with *end at the starts still to test.
template <ProbeKind Kind, class Matches>
__attribute__((target("avx2"))) size_t rprobe_loop_avx2(const char* p, size_t i1, size_t i2,
                                                        const uint8_t forms[4], size_t* end,
                                                        const Matches& matches) {
    const __m256i a1 = _mm256_set1_epi8(static_cast<char>(forms[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(forms[1]));
    const __m256i a2 = _mm256_set1_epi8(static_cast<char>(forms[2]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(forms[3]));
    size_t e = *end;
    size_t misses = 0;
    // 128 starts a step: one test of the four results keeps the loop at
    // the speed of the loads.
    while (e >= 128) {
        const size_t i = e - 128;
        const char* q = p + i;
        // A hint 1 KiB behind keeps the lines before coming across page borders.
        if (i >= 1024) {
            _mm_prefetch(q - 1024, _MM_HINT_T0);
            _mm_prefetch(q - 1024 + 64, _MM_HINT_T0);
        }
        const __m256i r[4] = {
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1, a1, b1), rprobe_avx2<Kind>(q + i2, a2, b2)),
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1 + 32, a1, b1),
                             rprobe_avx2<Kind>(q + i2 + 32, a2, b2)),
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1 + 64, a1, b1),
                             rprobe_avx2<Kind>(q + i2 + 64, a2, b2)),
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1 + 96, a1, b1),
                             rprobe_avx2<Kind>(q + i2 + 96, a2, b2)),
        };
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(r[0], r[1]), _mm256_or_si256(r[2], r[3]));
        if (!_mm256_testz_si256(any, any)) {
            const size_t k = rstep(p, i, r, &misses, matches);
            if (k != ReverseLiteralSearch::npos) return k;
        }
        e = i;
    }
    while (e >= 64) {
        const size_t i = e - 64;
        const char* q = p + i;
        const __m256i r[2] = {
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1, a1, b1), rprobe_avx2<Kind>(q + i2, a2, b2)),
            _mm256_and_si256(rprobe_avx2<Kind>(q + i1 + 32, a1, b1),
                             rprobe_avx2<Kind>(q + i2 + 32, a2, b2)),
        };
        for (int b = 1; b >= 0; --b) {
            const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(r[b]));
            const size_t k = rblock(p, i + 32 * static_cast<size_t>(b), mask, &misses, matches);
            if (k != ReverseLiteralSearch::npos) return k;
        }
        e = i;
    }
    *end = e;
    return ReverseLiteralSearch::npos;
}

// Near misses allowed to the one-probe loop, as forward: a few at first,
// then one per 4 KiB searched; beyond that the probe byte is too common
// for the loop to gain on the two-probe one.
constexpr size_t kFirstMisses = 8;
constexpr int kBytesPerMiss = 12;  // log2 of 4 KiB

// The rarest byte alone, 128 starts a step from the top while 128 remain:
// one load per 32 starts instead of two. Returns the last start where the
// whole literal matches, or npos with *end at the starts still to test;
// *gave_up when its byte turned up too often for it.
template <ProbeKind Kind, class Matches>
__attribute__((target("avx2"))) size_t rrare_loop_avx2(const char* p, size_t ir, uint8_t a,
                                                       uint8_t b, size_t* end, bool* gave_up,
                                                       const Matches& matches) {
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a));
    const __m256i vb = _mm256_set1_epi8(static_cast<char>(b));
    const size_t from = *end;
    size_t misses = 0;
    size_t e = from;
    while (e >= 128) {
        const size_t i = e - 128;
        const char* q = p + i + ir;
        if (i >= 1024) {
            _mm_prefetch(q - 1024, _MM_HINT_T0);
            _mm_prefetch(q - 1024 + 64, _MM_HINT_T0);
        }
        const __m256i r[4] = {
            rprobe_avx2<Kind>(q, va, vb),
            rprobe_avx2<Kind>(q + 32, va, vb),
            rprobe_avx2<Kind>(q + 64, va, vb),
            rprobe_avx2<Kind>(q + 96, va, vb),
        };
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(r[0], r[1]), _mm256_or_si256(r[2], r[3]));
        if (!_mm256_testz_si256(any, any)) {
            const size_t k = rstep(p, i, r, &misses, matches);
            if (k != ReverseLiteralSearch::npos) return k;
            if (misses > kFirstMisses + ((from - i) >> kBytesPerMiss)) {
                *end = i;
                *gave_up = true;
                return ReverseLiteralSearch::npos;
            }
        }
        e = i;
    }
    *end = e;
    return ReverseLiteralSearch::npos;
}

}  // namespace

// The rarest byte alone while it stays rare, then both probes, 128 starts
// at a time, then 64; the same bounds as above with 128 and 64 for 32.
size_t ReverseLiteralSearch::rfind_avx2(const char* p, size_t n) const {
    size_t end = n - text_.size() + 1;
    auto matches = [this](const char* q) { return matches_at(q); };
    size_t k;
    bool gave_up = false;
    const uint8_t ar = rare_forms_[0], br = rare_forms_[1];
    const uint8_t dr = ar ^ br;
    if (dr == 0)
        k = rrare_loop_avx2<kOneForm>(p, rare_, ar, ar, &end, &gave_up, matches);
    else if ((dr & (dr - 1)) == 0)
        k = rrare_loop_avx2<kOneBit>(p, rare_, ar | dr, dr, &end, &gave_up, matches);
    else
        k = rrare_loop_avx2<kTwoForms>(p, rare_, ar, br, &end, &gave_up, matches);
    if (k != npos) return k;
    const uint8_t d1 = forms_[0] ^ forms_[1], d2 = forms_[2] ^ forms_[3];
    if (d1 == 0 && d2 == 0) {
        k = rprobe_loop_avx2<kOneForm>(p, i1_, i2_, forms_, &end, matches);
    } else if ((d1 & (d1 - 1)) == 0 && (d2 & (d2 - 1)) == 0) {
        const uint8_t forms[4] = {static_cast<uint8_t>(forms_[0] | d1), d1,
                                  static_cast<uint8_t>(forms_[2] | d2), d2};
        k = rprobe_loop_avx2<kOneBit>(p, i1_, i2_, forms, &end, matches);
    } else {
        k = rprobe_loop_avx2<kTwoForms>(p, i1_, i2_, forms_, &end, matches);
    }
    return k != npos ? k : rfind_scalar(p, end);
}

#else

size_t ReverseLiteralSearch::rfind_sse2(const char* p, size_t n) const {
    return rfind_scalar(p, n - text_.size() + 1);
}
size_t ReverseLiteralSearch::rfind_avx2(const char* p, size_t n) const {
    return rfind_scalar(p, n - text_.size() + 1);
}

#endif

}  // namespace qv
