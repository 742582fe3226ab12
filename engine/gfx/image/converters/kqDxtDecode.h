#pragma once
// DXT1, DXT3 and DXT5 levels decoded to r8g8b8a8 where an image must be written or shown
// (the PNG and TGA writers, `kq image`). No conversion is registered for it: the texture path
// uploads DXT as stored, and nothing encodes to DXT.
//
// The standard block rules: two 5:6:5 endpoints widened by the channel rule (round to
// nearest), two colours between them at 1/3 and 2/3 (rounded), or with the first endpoint not
// above the second in a DXT1 block, the midpoint and transparent black; DXT3 has explicit
// 4-bit alpha (times 17), DXT5 two alpha endpoints with six or four values between (rounded)
// and, in the second mode, 0 and 255. Block row y covers level rows 4 * block row + y in
// storage order, so the image keeps its row order.
#include <cstdint>

#include "engine/core/base/kqBase.h"

namespace Vyx::Gfx
{
class kqMetaImage;
class kqImage2;
struct kqImageLevel;

enum class kqDxtKind : uint8_t
{
    Dxt1,
    Dxt3,
    Dxt5,
};

// 16 pixels of one block, row-major, 4 bytes each (R, G, B, A).
void kqDecodeDxtBlock(kqDxtKind kind, const uint8_t* block, uint8_t pixels[64]);
// width x height pixels from dense rows of blocks into rows of r8g8b8a8 a pitch apart.
void kqDecodeDxtPixels(kqDxtKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba,
                       uint64_t pitch);
// The kind of dxt1, dxt3, dxt5 and of their little-endian linear device forms; false for any
// other format (dxn, the big-endian and tiled forms).
bool kqDxtKindOf(const kqMetaImage* format, kqDxtKind* kind);
// One level into an r8g8b8a8 level of the same shape; failure for formats kqDxtKindOf refuses
// or a destination that is not r8g8b8a8.
Core::kqResult kqDecodeDxtLevel(const kqImageLevel& dst, const kqImageLevel& src);
// A whole image: dst (without pixel memory) is configured to src's shape in r8g8b8a8, given
// memory and filled; on failure src is unchanged and dst's pixels carry no meaning.
Core::kqResult kqDecodeDxtImage(kqImage2& dst, kqImage2& src);

} // namespace Vyx::Gfx
