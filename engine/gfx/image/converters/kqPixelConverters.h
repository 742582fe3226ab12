#pragma once
// The pixel loops of the fixed-layout converters, over plain spans of one level: rows of
// pixels a pitch apart (the pitch may end in filler bytes, which are never touched), the
// rows of each depth slice after each other.
#include <cstdint>

#include "engine/gfx/image/converters/kqPixelTraits.h"

namespace Vyx::Gfx
{

struct kqPixelSpan
{
    uint8_t* data = nullptr;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint64_t rowPitch = 0;
};

// Every pixel of dst from the pixel at the same place of src.
template <class DP, class SP>
void kqConvertPixels(const kqPixelSpan& dst, const kqPixelSpan& src)
{
    const uint64_t rows = uint64_t(dst.height) * dst.depth;
    for (uint64_t r = 0; r < rows; ++r)
    {
        const uint8_t* s = src.data + r * src.rowPitch;
        uint8_t* d = dst.data + r * dst.rowPitch;
        for (uint32_t x = 0; x < dst.width; ++x, s += SP::bytes, d += DP::bytes)
            DP::store(d, ImageTraits::convertPixel<DP, SP>(SP::load(s)));
    }
}

// Each cell of a span from its SP encoding to its DP encoding, in place (same pixel size).
template <class DP, class SP>
void kqConvertPixelsInPlace(const kqPixelSpan& cells)
{
    static_assert(DP::bytes == SP::bytes, "in place needs one pixel size");
    kqConvertPixels<DP, SP>(cells, cells);
}

} // namespace Vyx::Gfx
