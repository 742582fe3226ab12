/*
 * Checks the tiling functions on small byte buffers. Sources are filled with counting values so
 * that a misplaced byte is visible, and the view helpers wrap buffers with the sizes and tile
 * geometry that the functions read. The Wii tests compare single bytes, edge tiles and round
 * trips; the PS3 tests check the index order, round trips and refusals, where the destination must
 * stay untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/gfx/image/tiling/kqImageTiling.h"

using namespace Vyx::Gfx;
using Vyx::Core::kFailure;
using Vyx::Core::kSuccess;

namespace
{
std::vector<uint8_t> counting(size_t n)
{
    std::vector<uint8_t> v(n);
    // Starting at 1 keeps the first 255 bytes non-zero and distinct; after 255 the values wrap to
    // 0.
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

// The view borrows the vector's storage, so the vector must outlive it and must not be resized.
// Note the argument order: bits come before depth.
kqTileLevelView view(std::vector<uint8_t>& bytes, uint32_t w, uint32_t h, uint32_t bits, uint32_t d = 1)
{
    kqTileLevelView v;
    v.data = bytes.data();
    v.width = w, v.height = h, v.depth = d, v.bitsPerPixel = bits;
    return v;
}

// A Wii tiled view: tile and block sizes as the Wii formats have them.
kqTileLevelView wiiView(std::vector<uint8_t>& bytes, uint32_t w, uint32_t h, uint32_t bits, uint32_t tileW,
                        uint32_t tileH, uint32_t rowBytes, uint32_t block = 1)
{
    kqTileLevelView v = view(bytes, w, h, bits);
    v.tileWidth = tileW, v.tileHeight = tileH, v.blockWidth = block, v.blockHeight = block;
    v.tileRowBytes = rowBytes;
    return v;
}
} // namespace

TEST(WiiTiling, ThirtyTwoBitPixelsSplitAcrossTheTileHalves)
{
    std::vector<uint8_t> src = counting(8 * 8 * 4), dst(4 * 64, 0);
    ASSERT_EQ(kqTileWii(wiiView(dst, 8, 8, 32, 4, 4, 16), view(src, 8, 8, 32)), kSuccess);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[1], src[1]);
    EXPECT_EQ(dst[32], src[2]);
    EXPECT_EQ(dst[33], src[3]);
    // Pixel (4, 0) opens the second tile; pixel (1, 1) is position 5 of the first.
    EXPECT_EQ(dst[64], src[16]);
    // Position 5 puts the first two bytes at 2 * 5 = 10 and the last two at 32 + 10.
    EXPECT_EQ(dst[10], src[(8 + 1) * 4]);
    EXPECT_EQ(dst[32 + 10 + 1], src[(8 + 1) * 4 + 3]);
}

TEST(WiiTiling, EdgeTilesKeepTheirFullSizeAndUnwrittenBytes)
{
    // The source has 144 bytes with values 1 to 144, so the filler 0xEE (238) cannot come from a
    // pixel.
    std::vector<uint8_t> src = counting(6 * 6 * 4), dst(4 * 64, 0xEE);
    ASSERT_EQ(kqTileWii(wiiView(dst, 6, 6, 32, 4, 4, 16), view(src, 6, 6, 32)), kSuccess);
    for (uint32_t tile = 0; tile < 4; ++tile)
        for (uint32_t n = 0; n < 16; ++n)
        {
            // Turns tile and position back into pixel coordinates: tile 1, position 2 is (6, 0),
            // which lies outside the 6 x 6 level.
            const uint32_t x = (tile % 2) * 4 + n % 4, y = (tile / 2) * 4 + n / 4;
            const bool inside = x < 6 && y < 6;
            const uint8_t* t = &dst[tile * 64];
            EXPECT_EQ(t[2 * n] != 0xEE || t[32 + 2 * n] != 0xEE, inside) << tile << " " << n;
        }
}

// Tiling then untiling gives the level back for every layout the Wii formats use.
TEST(WiiTiling, RoundTripsEveryLayout)
{
    struct Case
    {
        const char* name;
        uint32_t w, h, bits, tileW, tileH, rowBytes, block;
    };
    const Case cases[] = {
        {"32-bit", 6, 5, 32, 4, 4, 16, 1},   {"16-bit", 5, 3, 16, 4, 4, 8, 1},   {"8-bit", 9, 7, 8, 8, 4, 8, 1},
        {"4-bit even", 10, 9, 4, 8, 8, 4, 1}, {"4-bit odd", 5, 3, 4, 8, 8, 4, 1}, {"dxt1", 12, 20, 4, 8, 8, 16, 4},
    };
    for (const Case& c : cases)
    {
        const uint32_t blocksX = (c.w + c.block - 1) / c.block, blocksY = (c.h + c.block - 1) / c.block;
        const uint32_t blockBytes = c.bits * c.block * c.block / 8;
        // 4-bit rows are rounded up to whole bytes one by one: 5 pixels take 3 bytes, so 3 rows
        // take 9. blockBytes is 0 for them and is not used.
        const size_t linearBytes = c.bits == 4 && c.block == 1 ? size_t(blocksX + 1) / 2 * blocksY
                                                               : size_t(blocksX) * blocksY * blockBytes;
        const uint32_t tbw = c.tileW / c.block, tbh = c.tileH / c.block;
        // The tiled buffer must hold full edge tiles. For dxt1, 3 x 5 blocks in tiles of 2 x 2
        // blocks need 2 x 3 = 6 tiles of 32 bytes.
        const size_t tiles = size_t((blocksX + tbw - 1) / tbw) * ((blocksY + tbh - 1) / tbh);
        const size_t tileBytes = c.bits >= 32 ? 64 : size_t(c.rowBytes) * tbh;
        std::vector<uint8_t> src = counting(linearBytes), tiled(tiles * tileBytes, 0), back(linearBytes, 0);
        ASSERT_EQ(kqTileWii(wiiView(tiled, c.w, c.h, c.bits, c.tileW, c.tileH, c.rowBytes, c.block),
                            view(src, c.w, c.h, c.bits)),
                  kSuccess)
            << c.name;
        kqTileLevelView linear = view(back, c.w, c.h, c.bits);
        // Untiling reads the block size from the linear destination too; left at 1, the dxt1 case
        // would be measured in pixels instead of blocks.
        linear.blockWidth = linear.blockHeight = c.block;
        ASSERT_EQ(kqUntileWii(linear, wiiView(tiled, c.w, c.h, c.bits, c.tileW, c.tileH, c.rowBytes, c.block)),
                  kSuccess)
            << c.name;
        // Odd 4-bit rows match as well, because their last byte is copied whole, with its unused
        // half.
        EXPECT_EQ(back, src) << c.name;
    }
}

TEST(WiiTiling, BlockLayoutRefusesVolumes)
{
    std::vector<uint8_t> src(4 * 4 * 2 * 2, 1), dst(src.size(), 0);
    kqTileLevelView s = view(src, 4, 4, 16, 2);
    // Width, height, bits and tile geometry are all acceptable, so the depth of 2 is the only
    // ground for refusal.
    EXPECT_EQ(kqTileWiiBlocks(wiiView(dst, 4, 4, 16, 4, 4, 8), s), kFailure);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0));
}

TEST(Ps3Swizzle, InterleavesCoordinateBits)
{
    EXPECT_EQ(kqPs3SwizzleOffset(1, 0, 0, 4, 4, 1), 1u);
    EXPECT_EQ(kqPs3SwizzleOffset(0, 1, 0, 4, 4, 1), 2u);
    EXPECT_EQ(kqPs3SwizzleOffset(1, 1, 0, 4, 4, 1), 3u);
    EXPECT_EQ(kqPs3SwizzleOffset(2, 0, 0, 4, 4, 1), 4u);
    for (uint32_t x = 0; x < 4; ++x) // a row keeps its order
        EXPECT_EQ(kqPs3SwizzleOffset(x, 0, 0, 4, 1, 1), x);
    // In a 2 x 2 x 2 level x, y and z weigh 1, 2 and 4.
    EXPECT_EQ(kqPs3SwizzleOffset(0, 0, 1, 2, 2, 2), 4u);
}

TEST(Ps3Swizzle, PowerOfTwoLevelsRoundTrip)
{
    // Each shape is width, height, depth, bits.
    const uint32_t shapes[][4] = {{4, 4, 1, 32}, {8, 2, 1, 16}, {1, 8, 1, 8}, {4, 2, 2, 32}, {1, 1, 1, 64}};
    for (const auto& s : shapes)
    {
        const size_t bytes = size_t(s[0]) * s[1] * s[2] * s[3] / 8;
        std::vector<uint8_t> src = counting(bytes), swz(bytes, 0), back(bytes, 0);
        ASSERT_EQ(kqSwizzlePs3(view(swz, s[0], s[1], s[3], s[2]), view(src, s[0], s[1], s[3], s[2])), kSuccess);
        // No shape exceeds 64 bytes, so all source values differ, and a permutation proves that no
        // pixel was lost or written twice.
        EXPECT_TRUE(std::is_permutation(swz.begin(), swz.end(), src.begin()));
        ASSERT_EQ(kqUnswizzlePs3(view(back, s[0], s[1], s[3], s[2]), view(swz, s[0], s[1], s[3], s[2])), kSuccess);
        EXPECT_EQ(back, src);
    }
}

// Regression: on a 5x3 level several pixels shared an index, the rest of the destination was
// never written and success was reported.
TEST(Ps3Swizzle, RefusesLevelsThatAreNotPowersOfTwo)
{
    // Every shape has one side or more that is not a power of two. At 5 x 3, x = 4 has its only
    // bit in the third pass, where the width is already 1, so (4, 0) would get index 0 like (0,
    // 0).
    const uint32_t shapes[][3] = {{5, 3, 1}, {4, 3, 1}, {3, 4, 1}, {4, 4, 3}};
    for (const auto& s : shapes)
    {
        const size_t bytes = size_t(s[0]) * s[1] * s[2] * 4;
        std::vector<uint8_t> src = counting(bytes), dst(bytes, 0);
        EXPECT_EQ(kqSwizzlePs3(view(dst, s[0], s[1], 32, s[2]), view(src, s[0], s[1], 32, s[2])), kFailure);
        EXPECT_EQ(kqUnswizzlePs3(view(dst, s[0], s[1], 32, s[2]), view(src, s[0], s[1], 32, s[2])), kFailure);
        // The source starts with non-zero bytes, so even a copy that stopped early would show.
        EXPECT_EQ(dst, std::vector<uint8_t>(bytes, 0));
    }
}
