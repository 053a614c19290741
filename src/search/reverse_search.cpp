// The reverse literal search: the forward search's prefilter bytes, its
// SSE2 and AVX2 probes run from the end of the bytes toward their start.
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

template <bool Two>
__attribute__((target("avx2"))) inline __m256i rprobe_avx2(const char* q, __m256i a, __m256i b) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if constexpr (Two) return _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    return _mm256_cmpeq_epi8(v, a);
}

// The starts below *end, 64 at a time from the top, while 64 remain;
// returns the last where both probes agree and the whole literal matches,
// or npos with *end at the starts still to test.
template <bool Two, class Matches>
__attribute__((target("avx2"))) size_t rprobe_loop_avx2(const char* p, size_t i1, size_t i2,
                                                        const uint8_t forms[4], size_t* end,
                                                        const Matches& matches) {
    const __m256i a1 = _mm256_set1_epi8(static_cast<char>(forms[0]));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(forms[1]));
    const __m256i a2 = _mm256_set1_epi8(static_cast<char>(forms[2]));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(forms[3]));
    size_t e = *end;
    while (e >= 64) {
        const size_t i = e - 64;
        const char* q = p + i;
        // A hint 1 KiB behind keeps the lines before coming across page borders.
        if (i >= 1024) _mm_prefetch(q - 1024, _MM_HINT_T0);
        const __m256i e0 =
            _mm256_and_si256(rprobe_avx2<Two>(q + i1, a1, b1), rprobe_avx2<Two>(q + i2, a2, b2));
        const __m256i e1 = _mm256_and_si256(rprobe_avx2<Two>(q + i1 + 32, a1, b1),
                                            rprobe_avx2<Two>(q + i2 + 32, a2, b2));
        const __m256i any = _mm256_or_si256(e0, e1);
        if (!_mm256_testz_si256(any, any)) {
            uint64_t mask =
                static_cast<uint32_t>(_mm256_movemask_epi8(e0)) |
                (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(e1))) << 32);
            while (mask != 0) {
                const int top = 63 - __builtin_clzll(mask);
                const size_t k = i + static_cast<size_t>(top);
                if (matches(p + k)) return k;
                mask &= ~(uint64_t{1} << top);
            }
        }
        e = i;
    }
    *end = e;
    return ReverseLiteralSearch::npos;
}

}  // namespace

// 64 starts at a time; the same bounds as above with 64 for 32.
size_t ReverseLiteralSearch::rfind_avx2(const char* p, size_t n) const {
    size_t end = n - text_.size() + 1;
    auto matches = [this](const char* q) { return matches_at(q); };
    const size_t k = forms_[0] != forms_[1] || forms_[2] != forms_[3]
                         ? rprobe_loop_avx2<true>(p, i1_, i2_, forms_, &end, matches)
                         : rprobe_loop_avx2<false>(p, i1_, i2_, forms_, &end, matches);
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
