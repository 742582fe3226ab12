#pragma once
// Moving one image level between row-major order and the tiled orders of two device
// families: the Wii's grid of small tiles and the PS3's Z-curve order. Bytes move only; no
// channel, depth or byte-order change (callers swap around these).
//
// The operations work on views of one level so they can be driven from image levels and
// from plain buffers alike. The linear side is always a dense array: rows of pixels (or of
// 4x4 blocks) one after another; 4-bit rows start on a byte.
#include <cstdint>

#include "engine/core/base/kqBase.h"

namespace Vyx::Gfx
{

// One level as the tile operations see it.
struct kqTileLevelView
{
    uint8_t* data = nullptr; // first byte of the level's pixels
    uint32_t width = 1;      // this level's sizes (at least 1)
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t bitsPerPixel = 0;
    // Tiled side only: tile and block sizes in pixels and the bytes of one row of a tile.
    uint32_t tileWidth = 1;
    uint32_t tileHeight = 1;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t tileRowBytes = 0;
};

// Wii: 32-bit pixels (32 to 39 bits) go into 4x4 tiles of 64 bytes, the first two bytes of
// each pixel in the tile's first half and the last two in the second; every other size goes
// through the general block layout. Edge tiles take their full size; positions outside the
// level keep what they held.
Core::kqResult kqTileWii(const kqTileLevelView& dst, const kqTileLevelView& src);
Core::kqResult kqUntileWii(const kqTileLevelView& dst, const kqTileLevelView& src);
// The general layout: blocks in row-major tiles. Refuses (copies nothing) a level whose
// depth is not 1.
Core::kqResult kqTileWiiBlocks(const kqTileLevelView& dst, const kqTileLevelView& src);
Core::kqResult kqUntileWiiBlocks(const kqTileLevelView& dst, const kqTileLevelView& src);

// PS3: pixel index of (x, y, z) in the Z-curve order of a width x height x depth level (bits
// of x, y and z interleaved, x lowest, while each side still has bits).
uint32_t kqPs3SwizzleOffset(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth);
// The order is one-to-one only when every side is a power of two: other levels would have
// several pixels land on one index and the rest never written, so they are refused, as are
// pixels that are not whole bytes.
bool kqCanSwizzlePs3(uint32_t width, uint32_t height, uint32_t depth, uint32_t bitsPerPixel);
Core::kqResult kqSwizzlePs3(const kqTileLevelView& dst, const kqTileLevelView& src);
Core::kqResult kqUnswizzlePs3(const kqTileLevelView& dst, const kqTileLevelView& src);

} // namespace Vyx::Gfx
