/*
 * Copies one image level between row-major order and the Wii or PS3 tiled order. Each pair of
 * public functions shares one template whose bool parameter picks the copy direction, so both
 * directions use the same address arithmetic and undo each other. The Wii entry points send 32-bit
 * pixels to a split-tile loop and everything else to the general block loop. The PS3 pair computes
 * a Z-order index per pixel. No state is kept, and the block and PS3 routines check their input
 * before the first byte moves.
 */
#include "engine/gfx/image/tiling/kqImageTiling.h"

#include <cstring>

namespace Vyx::Gfx
{
using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{

// Rounds up: ceilDiv(6, 4) = 9 / 4 = 2. The divisor must not be zero.
uint32_t ceilDiv(uint32_t v, uint32_t d) { return (v + d - 1) / d; }
// v & (v - 1) clears the lowest set bit: 8 gives 0, 12 gives 8. Zero would pass that test too, so
// it is excluded first.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The 32-bit Wii layout: half of each pixel in each half of its 64-byte tile.
template <bool Tile>
void wii32(uint8_t* tiled, uint8_t* linear, uint32_t w, uint32_t h)
{
    const uint32_t tilesAcross = ceilDiv(w, 4);
    for (uint32_t y = 0; y < h; ++y)
    {
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* pixel = linear + 4 * (uint64_t(y) * w + x);
            // The tile index uses the rounded-up tile count, so a 6-pixel-wide level has 2 tiles
            // per row. Pixel (5, 1) is in tile 1 at n = 5, its halves at bytes 10 and 42.
            uint8_t* tile = tiled + 64 * (uint64_t(y / 4) * tilesAcross + x / 4);
            const uint32_t n = 4 * (y % 4) + x % 4;
            if (Tile)
            {
                std::memcpy(tile + 2 * n, pixel, 2);
                std::memcpy(tile + 32 + 2 * n, pixel + 2, 2);
            }
            else
            {
                std::memcpy(pixel, tile + 2 * n, 2);
                std::memcpy(pixel + 2, tile + 32 + 2 * n, 2);
            }
        }
    }
}

// Masking off the low three bits accepts 32 to 39.
bool isWii32(uint32_t bitsPerPixel) { return (bitsPerPixel & ~7u) == 32; }

// The general layout. tiledView gives the tile geometry, linearView the level and its blocks.
template <bool Tile>
kqResult wiiBlocks(const kqTileLevelView& tiledView, const kqTileLevelView& linearView, const kqTileLevelView& src)
{
    if (src.depth != 1)
        return kFailure;
    const uint32_t bw = linearView.blockWidth, bh = linearView.blockHeight;
    if (bw == 0 || bh == 0 || tiledView.blockWidth == 0 || tiledView.blockHeight == 0)
        return kFailure;
    const uint32_t tw = tiledView.tileWidth / tiledView.blockWidth;
    const uint32_t th = tiledView.tileHeight / tiledView.blockHeight;
    // A 4x4 block at 4 bits a pixel is 64 bits, or 8 bytes. Exactly 4 bits means single 4-bit
    // pixels, two to a byte.
    const uint32_t blockBits = bh * linearView.bitsPerPixel * bw;
    const bool nibbles = blockBits == 4;
    // With 4-bit pixels an odd tile width would start every second tile in the middle of a byte,
    // which memcpy cannot address.
    if (tw == 0 || th == 0 || blockBits == 0 || (!nibbles && blockBits % 8 != 0) || (nibbles && tw % 2 != 0))
        return kFailure;

    const uint32_t bx = ceilDiv(linearView.width, bw), by = ceilDiv(linearView.height, bh);
    const uint64_t blockBytes = blockBits / 8;
    // 4-bit rows start on a byte (the image rows do), so odd widths keep their pixels too.
    const uint64_t linearRow = nibbles ? ceilDiv(bx, 2) : bx * blockBytes;
    const uint64_t g = tiledView.tileRowBytes;
    const uint32_t tilesAcross = ceilDiv(bx, tw), tilesDown = ceilDiv(by, th);

    uint8_t* tiled = tiledView.data;
    for (uint32_t i = 0; i < tilesDown; ++i)
    {
        // The last tile row or column may be partial: 9 block rows in tiles of 8 leave 1 for the
        // second tile.
        const uint32_t rows = by - th * i < th ? by - th * i : th;
        // The tiled pointer advances by a whole tile even after a partial one, so later tiles keep
        // their places.
        for (uint32_t j = 0; j < tilesAcross; ++j, tiled += g * th)
        {
            const uint32_t cols = bx - tw * j < tw ? bx - tw * j : tw;
            const uint64_t bytes = nibbles ? ceilDiv(cols, 2) : cols * blockBytes;
            const uint64_t column = nibbles ? (tw * j) / 2 : tw * j * blockBytes;
            for (uint32_t k = 0; k < rows; ++k)
            {
                uint8_t* line = linearView.data + (uint64_t(th) * i + k) * linearRow + column;
                uint8_t* cell = tiled + g * k;
                if (Tile)
                    std::memcpy(cell, line, bytes);
                else
                    std::memcpy(line, cell, bytes);
            }
        }
    }
    return kSuccess;
}

template <bool Swizzle>
kqResult ps3(const kqTileLevelView& dst, const kqTileLevelView& src)
{
    // Bits per pixel are read from the swizzled side, whichever argument that is.
    const kqTileLevelView& swizzled = Swizzle ? dst : src;
    const uint32_t w = dst.width, h = dst.height, d = dst.depth;
    if (!kqCanSwizzlePs3(w, h, d, swizzled.bitsPerPixel))
        return kFailure;
    const uint32_t bytes = swizzled.bitsPerPixel / 8;
    uint8_t* linear = Swizzle ? src.data : dst.data;
    // The linear pointer only steps forward, so the loops must run x fastest, then y, then z.
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x, linear += bytes)
            {
                uint8_t* cell = swizzled.data + uint64_t(kqPs3SwizzleOffset(x, y, z, w, h, d)) * bytes;
                if (Swizzle)
                    std::memcpy(cell, linear, bytes);
                else
                    std::memcpy(linear, cell, bytes);
            }
    return kSuccess;
}

} // namespace

kqResult kqTileWii(const kqTileLevelView& dst, const kqTileLevelView& src)
{
    // The tiled side decides the layout, while the size comes from the linear side.
    if (!isWii32(dst.bitsPerPixel))
        return kqTileWiiBlocks(dst, src);
    wii32<true>(dst.data, src.data, src.width, src.height);
    return kSuccess;
}

kqResult kqUntileWii(const kqTileLevelView& dst, const kqTileLevelView& src)
{
    if (!isWii32(src.bitsPerPixel))
        return kqUntileWiiBlocks(dst, src);
    wii32<false>(src.data, dst.data, dst.width, dst.height);
    return kSuccess;
}

kqResult kqTileWiiBlocks(const kqTileLevelView& dst, const kqTileLevelView& src)
{
    // Block sizes of the tiled format; the level and its bits from the linear source.
    kqTileLevelView linear = src;
    linear.blockWidth = dst.blockWidth;
    linear.blockHeight = dst.blockHeight;
    return wiiBlocks<true>(dst, linear, src);
}

kqResult kqUntileWiiBlocks(const kqTileLevelView& dst, const kqTileLevelView& src)
{
    // The linear side's block sizes are read from dst here, so the caller has to set them.
    return wiiBlocks<false>(src, dst, src);
}

uint32_t kqPs3SwizzleOffset(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t offset = 0;
    uint32_t m = 1;
    do
    {
        // A side that has shrunk to 1 takes no bit, and the weights close up. In an 8 x 2 level y
        // uses only weight 2, so (3, 1) gives 1 + 2 + 4 = 7 and (4, 0) gives 8.
        const uint32_t yWeight = width > 1 ? 2 * m : m;
        const uint32_t zWeight = height > 1 ? 2 * yWeight : yWeight;
        if (width > 1 && (x & 1))
            offset += m;
        if (height > 1 && (y & 1))
            offset += yWeight;
        if (depth > 1 && (z & 1))
            offset += zWeight;
        m = depth > 1 ? 2 * zWeight : zWeight;
        width >>= 1, height >>= 1, depth >>= 1;
        x >>= 1, y >>= 1, z >>= 1;
    } while (x | y | z);
    return offset;
}

bool kqCanSwizzlePs3(uint32_t width, uint32_t height, uint32_t depth, uint32_t bitsPerPixel)
{
    return isPowerOfTwo(width) && isPowerOfTwo(height) && isPowerOfTwo(depth) && bitsPerPixel >= 8 &&
           bitsPerPixel % 8 == 0;
}

kqResult kqSwizzlePs3(const kqTileLevelView& dst, const kqTileLevelView& src) { return ps3<true>(dst, src); }
kqResult kqUnswizzlePs3(const kqTileLevelView& dst, const kqTileLevelView& src) { return ps3<false>(dst, src); }

} // namespace Vyx::Gfx
