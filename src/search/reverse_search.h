// Finding the last occurrence of a literal byte string in memory, as fast
// as the forward literal search finds the first: the same two prefilter
// bytes (the literal's rarest) are tested up to 128 positions at a time,
// walking from the end toward the start, and only where both agree is the
// whole literal compared; the rarer one is tested alone first, as long as
// it stays rare in the bytes searched. Case folding is done in the
// comparisons, as forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "search/byte_search.h"

namespace qv {

class ReverseLiteralSearch {
  public:
    ReverseLiteralSearch() = default;
    // text as LiteralSearch takes it: upper-cased already when case is
    // ignored (fold), each byte then also matching its lower form.
    ReverseLiteralSearch(std::string text, bool fold, SimdLevel level = SimdLevel::best);

    // Offset of the last occurrence wholly inside [p, p + n), or npos.
    size_t rfind(const char* p, size_t n) const;

    const std::string& text() const { return text_; }
    size_t size() const { return text_.size(); }
    // The offsets within the literal of the two prefilter bytes.
    size_t first_probe() const { return i1_; }
    size_t second_probe() const { return i2_; }

    static constexpr size_t npos = static_cast<size_t>(-1);

  private:
    std::string text_;
    bool fold_ = false;
    SimdLevel level_ = SimdLevel::scalar;
    size_t i1_ = 0, i2_ = 0;
    uint8_t forms_[4] = {};       // the two forms of the byte at i1_, then at i2_
    size_t rare_ = 0;             // the rarer of the two, i1_ or i2_
    uint8_t rare_forms_[2] = {};  // and its two forms
    bool matches_at(const char* p) const;
    size_t rfind_scalar(const char* p, size_t end) const;
    size_t rfind_sse2(const char* p, size_t n) const;
    size_t rfind_avx2(const char* p, size_t n) const;
};

}  // namespace qv
