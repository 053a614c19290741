// The copy mask: a pattern of "0" and "1" that decides which bytes of a
// block reach the destination of a block write. Byte k of the block (k = 1
// for its first byte) passes when character ((k - 1) mod L) + 1 of the mask
// is "1"; any other character drops it. A mask without a "0" (empty, "1",
// "1x") lets every byte pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// True when the mask can drop bytes: it holds at least one "0".
bool mask_applies(std::string_view mask);

// True when byte k (1-based) of a block passes the mask.
bool mask_passes(std::string_view mask, uint64_t k);

// Appends to out the bytes of piece that pass, where the piece's first byte
// is byte first_k (1-based) of the block; returns how many were appended.
// Pieces taken one after another keep the pattern running across them.
size_t apply_copy_mask(std::string_view mask, uint64_t first_k, std::string_view piece,
                       std::string& out);

}  // namespace qv
