/*
 * Filters a block through a repeating pattern, with first_k keeping successive pieces in step.
 */
#include "display/copy_mask.h"

namespace qv {

bool mask_applies(std::string_view mask) {
    return mask.find('0') != std::string_view::npos;
}

bool mask_passes(std::string_view mask, uint64_t k) {
    // This return also keeps an empty mask away from the modulo below.
    if (!mask_applies(mask) || k == 0) return true;
    return mask[(k - 1) % mask.size()] == '1';
}

size_t apply_copy_mask(std::string_view mask, uint64_t first_k, std::string_view piece,
                       std::string& out) {
    const size_t before = out.size();
    if (!mask_applies(mask)) {
        out.append(piece);
        return piece.size();
    }
    const size_t len = mask.size();
    // A mask of length 3 and first_k 5 start at index 1.
    size_t m = static_cast<size_t>((first_k == 0 ? 0 : first_k - 1) % len);
    for (char c : piece) {
        if (mask[m] == '1') out.push_back(c);
        if (++m == len) m = 0;
    }
    return out.size() - before;
}

}  // namespace qv
