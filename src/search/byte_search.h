// Finding a literal byte string in memory, fast: a vectorised prefilter
// tests two of the literal's bytes (the two rarest, by a table of how
// common each byte is in text and binary files) at every position, up to
// 128 positions at a time, and only where both agree is the whole literal
// compared. The rarest byte is tested alone first, as long as it stays
// rare in the bytes searched. Case folding is done in the comparisons (each prefilter byte
// is tested against its upper and lower form, in one comparison where the
// two differ in one bit), so the bytes searched are never copied or changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The upper-casing rule (a-z and the seven code page 437 letters) as a table.
extern const std::array<uint8_t, 256> kFoldTable;

// Upper-cases n bytes from src into dst.
void fold_copy(const char* src, size_t n, char* dst);

// The instruction set a search uses: the best the processor has, or a
// lesser one (tests run each).
enum class SimdLevel { best, avx2, sse2, scalar };

// The levels this processor can run, best first (scalar always).
bool simd_available(SimdLevel level);

class LiteralSearch {
  public:
    LiteralSearch() = default;
    // text is the literal as matched: already upper-cased when case is
    // ignored (fold), in which case each byte also matches its lower form.
    LiteralSearch(std::string text, bool fold, SimdLevel level = SimdLevel::best);

    // Offset of the first occurrence wholly inside [p, p + n), or npos.
    size_t find(const char* p, size_t n) const;

    const std::string& text() const { return text_; }
    size_t size() const { return text_.size(); }
    // The offsets within the literal of the two prefilter bytes.
    size_t first_probe() const { return i1_; }
    size_t second_probe() const { return i2_; }
    // The rarer of the two, tested alone first.
    size_t rare_probe() const { return rare_; }

    static constexpr size_t npos = static_cast<size_t>(-1);

  private:
    std::string text_;
    bool fold_ = false;
    SimdLevel level_ = SimdLevel::scalar;
    size_t i1_ = 0, i2_ = 0;   // prefilter offsets, i1_ < i2_ unless size 1
    uint8_t a1_ = 0, b1_ = 0;  // the two forms of the byte at i1_
    uint8_t a2_ = 0, b2_ = 0;  // and at i2_
    size_t rare_ = 0;          // the rarer of the two, i1_ or i2_
    uint8_t ar_ = 0, br_ = 0;  // and its two forms
    bool matches_at(const char* p) const;
    size_t find_scalar(const char* p, size_t from, size_t n) const;
    size_t find_sse2(const char* p, size_t n) const;
    size_t find_avx2(const char* p, size_t n) const;
};

// How common a byte is in typical files (higher: more common); a letter
// counted with its other case when case is ignored.
int byte_commonness(uint8_t c, bool fold);

}  // namespace qv
