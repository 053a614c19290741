/*
 * Checks which bytes of a block a copy mask lets through, with the block given whole or in pieces.
 * Positions count from 1 and the mask repeats along them, so each call gets the position of its
 * piece's first byte and appends what passes to one output string.
 */
#include "display/copy_mask.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The block's bytes that pass a mask, taken in pieces of the given size.
std::string through_mask(std::string_view mask, std::string_view block, size_t piece) {
    std::string out;
    // The piece size must not be 0, or the loop never ends; substr cuts the last piece short. With
    // mask "01" and pieces of 3, "abc" starts at position 1 and gives "b", "de" at 4 gives "d".
    for (size_t at = 0; at < block.size(); at += piece) {
        apply_copy_mask(mask, at + 1, block.substr(at, piece), out);
    }
    return out;
}

TEST(CopyMask, WhichBytesOfABlockPass) {
    struct {
        const char* mask;
        const char* block;
        const char* written;
    } cases[] = {
        {"", "abcde", "abcde"},
        {"1", "abcde", "abcde"},
        {"111", "abcde", "abcde"},
        {"1x", "abcd", "abcd"},
        {"01", "abcde", "bd"},
        {"10", "0123456789", "02468"},
        {"001", "1234567", "36"},
        {"00110101", "abcdefghij", "cdfh"},
        {"0", "abc", ""},
        {"x0", "abcd", ""},
        {"10", "", ""},
    };
    for (const auto& c : cases) {
        for (size_t piece : {1, 2, 3, 7, 100}) {
            EXPECT_EQ(through_mask(c.mask, c.block, piece), c.written)
                << "mask " << c.mask << ", pieces of " << piece;
        }
    }
}

TEST(CopyMask, PatternRunsOnAcrossPiecesOfA20003ByteBlock) {
    std::string block(20003, '\0');
    // 251 and 8 share no factor, so the byte values do not repeat in step with the mask.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
    const std::string mask = "00110101";
    std::string whole, pieces;
    apply_copy_mask(mask, 1, block, whole);
    apply_copy_mask(mask, 1, std::string_view(block).substr(0, 20000), pieces);
    apply_copy_mask(mask, 20001, std::string_view(block).substr(20000), pieces);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(whole.size(), 20000u / 8 * 4 + 1);  // bytes 20001-20003 meet "001"
    // Position 3 meets the mask's first 1; 20001 is 2500 whole masks further on, at its leading 0.
    EXPECT_TRUE(mask_passes(mask, 3));
    EXPECT_FALSE(mask_passes(mask, 20001));
    EXPECT_TRUE(mask_passes("", 5));
    EXPECT_FALSE(mask_applies("1x"));
}

}  // namespace
}  // namespace qv
