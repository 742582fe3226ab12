#pragma once
// Whole-image operations on kqImage2: copying a box, nearest-neighbour scaling, growing or
// cropping the canvas, quarter-turn rotation, mirroring, building an image from raw pixels,
// texture-format codes to pixel formats, and two comparisons. They copy whole pixels of
// uncompressed formats of at least 8 bits a pixel; smaller and tiled formats are worked on
// as r8g8b8a8 and converted back. Block-compressed formats of 8 bits a pixel (dxt3, dxt5,
// dxn) have no whole pixels and are refused.
#include <cstdint>

#include "engine/core/base/kqBase.h"

namespace Vyx::Gfx
{

class kqImage;
class kqImage2;
class kqMetaImage;

// The difference record: eight 32-bit values, sums saturated.
struct kqImageDifference
{
    int32_t colourSum, colourMin, colourMax, colourCount;
    int32_t alphaSum, alphaMin, alphaMax, alphaCount;
};

struct kqImageEdit
{
    static Core::kqResult copyRegion(kqImage2* dst, kqImage2* src, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                                     uint32_t srcX, uint32_t srcY, uint32_t srcZ, uint32_t width, uint32_t height,
                                     uint32_t depth);
    static Core::kqResult scale(kqImage2* dst, kqImage2* src, uint32_t width, uint32_t height, uint32_t depth);
    static Core::kqResult resizeCanvas(kqImage2* dst, kqImage2* src, uint32_t width, uint32_t height,
                                       uint32_t depth);
    static Core::kqResult rotate(kqImage2* dst, kqImage2* src, uint32_t degrees);
    static Core::kqResult flipHorizontal(kqImage2* dst, kqImage2* src);
    static Core::kqResult flipVertical(kqImage2* dst, kqImage2* src);

    // KQ_GFX_TEXTURE_FORMAT value to its pixel format, or null.
    static kqMetaImage* findByTextureFormat(int32_t textureFormat);
    static Core::kqResult configureWithTextureFormat(kqImage2* image, int32_t textureFormat, uint16_t width,
                                                     uint16_t height, uint16_t mipCount);
    // One (level, image) of the image from an older image's pixels (and, at index 0, its
    // palette), then optionally converted to the running platform's format. The older
    // image's format must be the image's; its pixels and palette must hold what is copied.
    static Core::kqResult copyFromLegacyImage(kqImage2* image, const kqImage* legacy, uint32_t levelAndImage,
                                              bool convert);
    static Core::kqResult createFromPixels(kqImage2* image, const void* pixels, const void* overhead,
                                           kqMetaImage* format, uint16_t width, uint16_t height);

    // Fills the record and answers the colour maximum; -1 (record[0] -1 too) when A, B and
    // the marked output do not match (bits a pixel, sizes, width, depth, output format).
    static int32_t compareImages(kqImageDifference* record, kqImage2* output, kqImage2* a, kqImage2* b,
                                 int32_t threshold);
    // 0 for images alike; INT32_MAX when they cannot be compared.
    static int32_t differenceScore(kqImage2* a, kqImage2* b, int32_t threshold, uint32_t channelMask);

    // A working source for an operation: a converted or private copy, or the source itself
    // (with a reference); null when refused. *format is the format to build the result in.
    static kqImage2* prepareSource(kqImage2* dst, kqImage2* src, kqMetaImage** format);
};

// Adds to a 64-bit sum; the stored form saturates to int32.
inline int32_t kqSaturateToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

} // namespace Vyx::Gfx
