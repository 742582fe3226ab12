/*
 * Expands DXT blocks to four-byte pixels in nested steps: an image is walked level by level, a
 * level slice by slice, a slice block by block. Each block is decoded whole into a 64-byte scratch
 * array, colour first and alpha over it, and only the part inside the level is copied out. Format
 * checks come before any pixel is written, and the image step holds both locks for the whole walk.
 */
#include "engine/gfx/image/converters/kqDxtDecode.h"

#include <cstring>

#include "engine/gfx/image/converters/kqPixelTraits.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{
using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{
using ImageTraits::scale;

// A block endpoint holds red in its top five bits and blue in its low five.
void endpoint(uint16_t c, uint32_t rgb[3])
{
    rgb[0] = scale<5, 8>(c >> 11);
    rgb[1] = scale<6, 8>((c >> 5) & 63);
    rgb[2] = scale<5, 8>(c & 31);
}

// The colour half of a block; punchThrough only for DXT1.
void colours(const uint8_t* b, bool punchThrough, uint8_t pixels[64])
{
    const uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
    uint32_t palette[4][4];
    endpoint(c0, palette[0]);
    endpoint(c1, palette[1]);
    // The packed 16-bit words are compared, not the widened colours. Equal endpoints in a DXT1
    // block therefore select the three-colour mode.
    const bool four = !punchThrough || c0 > c1;
    for (int k = 0; k < 3; ++k)
    {
        const uint32_t a = palette[0][k], z = palette[1][k];
        // The added 1 rounds to nearest: 255 and 0 give (510 + 0 + 1) / 3 = 170 in four-colour
        // mode and (255 + 0 + 1) / 2 = 128 as the midpoint.
        palette[2][k] = four ? (2 * a + z + 1) / 3 : (a + z + 1) / 2;
        palette[3][k] = four ? (a + 2 * z + 1) / 3 : 0;
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    for (int p = 0; p < 16; ++p)
    {
        // One byte holds a row of four indices, leftmost pixel in the low bits: 0xE4 reads as 0,
        // 1, 2, 3.
        const uint32_t i = (b[4 + p / 4] >> (2 * (p % 4))) & 3;
        for (int k = 0; k < 4; ++k)
            pixels[4 * p + k] = uint8_t(palette[i][k]);
    }
}

// Low nibble first: byte 0x10 gives alpha 0, then 1 * 17 = 17. Only the fourth byte of a pixel is
// written, so the colours stay.
void explicitAlpha(const uint8_t* b, uint8_t pixels[64])
{
    for (int p = 0; p < 16; ++p)
        pixels[4 * p + 3] = uint8_t(((b[p / 2] >> (4 * (p % 2))) & 15) * 17);
}

void interpolatedAlpha(const uint8_t* b, uint8_t pixels[64])
{
    const uint32_t a0 = b[0], a1 = b[1];
    uint32_t values[8] = {a0, a1};
    // Equal endpoints take the second mode. For 200 over 100, index 2 is (1200 + 100 + 3) / 7 =
    // 186.
    if (a0 > a1)
        for (uint32_t i = 2; i < 8; ++i)
            values[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
    else
    {
        for (uint32_t i = 2; i < 6; ++i)
            values[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
        values[6] = 0, values[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are joined
    // first. Bytes 0x88, 0x0E begin with indices 0, 1, 2, 7.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(b[2 + k]) << (8 * k);
    for (int p = 0; p < 16; ++p)
        pixels[4 * p + 3] = uint8_t(values[(bits >> (3 * p)) & 7]);
}

uint32_t blockBytes(kqDxtKind kind) { return kind == kqDxtKind::Dxt1 ? 8 : 16; }
} // namespace

void kqDecodeDxtBlock(kqDxtKind kind, const uint8_t* block, uint8_t pixels[64])
{
    if (kind == kqDxtKind::Dxt1)
        return colours(block, true, pixels);
    // The colour half follows eight alpha bytes. It must be decoded first, because it writes all
    // four bytes of a pixel and would overwrite the alpha.
    colours(block + 8, false, pixels);
    if (kind == kqDxtKind::Dxt3)
        explicitAlpha(block, pixels);
    else
        interpolatedAlpha(block, pixels);
}

void kqDecodeDxtPixels(kqDxtKind kind, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba,
                       uint64_t pitch)
{
    const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    uint8_t pixels[64];
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx, blocks += blockBytes(kind))
        {
            kqDecodeDxtBlock(kind, blocks, pixels);
            for (uint32_t y = 0; y < 4 && 4 * by + y < height; ++y)
            {
                // The last block of a row may be cut: at width 5, block 1 copies 5 - 4 = 1 pixel.
                // The subtraction can't wrap, since 4 * bx is below width for each block visited.
                const uint32_t n = width - 4 * bx < 4 ? width - 4 * bx : 4;
                std::memcpy(rgba + (4 * uint64_t(by) + y) * pitch + 16 * uint64_t(bx), pixels + 16 * y, 4 * n);
            }
        }
}

bool kqDxtKindOf(const kqMetaImage* format, kqDxtKind* kind)
{
    if (!format || format->_isTile || !format->_canonical)
        return false;
    // The downcast below is made only for formats that are not canonical. The name is then read
    // from the canonical format, so a device form matches the same three strings; on false, *kind
    // is left unset.
    if (!format->isCanonical())
    {
        const KQ_GFX_PLATFORM p = static_cast<const kqPlatformMetaImage*>(format)->_supportedPlatform;
        if (p != KQ_GFX_PLATFORM_DX && p != KQ_GFX_PLATFORM_OSX && p != KQ_GFX_PLATFORM_ZORVA &&
            p != KQ_GFX_PLATFORM_DEFAULT)
            return false;
    }
    const char* name = format->_canonical->getName();
    if (!name)
        return false;
    if (std::strcmp(name, "dxt1") == 0)
        *kind = kqDxtKind::Dxt1;
    else if (std::strcmp(name, "dxt3") == 0)
        *kind = kqDxtKind::Dxt3;
    else if (std::strcmp(name, "dxt5") == 0)
        *kind = kqDxtKind::Dxt5;
    else
        return false;
    return true;
}

kqResult kqDecodeDxtLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    kqDxtKind kind;
    if (!kqDxtKindOf(src._format, &kind) || dst._format != kqMetaImage::findByName("r8g8b8a8"))
        return kFailure;
    const uint64_t slices = src.getLevelDepth();
    // Source slices are counted in rows of blocks, destination slices in rows of pixels: height 5
    // is 2 block rows but 5 pixel rows. Depth comes from src, width and height from dst, so both
    // levels must have one shape.
    const uint64_t srcSlice = src.getRowPitch() * ((src.getLevelHeight() + 3) / 4);
    const uint64_t dstSlice = dst.getRowPitch() * dst.getLevelHeight();
    for (uint64_t z = 0; z < slices; ++z)
        kqDecodeDxtPixels(kind, src.getLevelData() + z * srcSlice, dst.getLevelWidth(), dst.getLevelHeight(),
                          dst.getLevelData() + z * dstSlice, dst.getRowPitch());
    return kSuccess;
}

kqResult kqDecodeDxtImage(kqImage2& dst, kqImage2& src)
{
    kqDxtKind kind;
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
    if (!rgba || !src.isComplete() || !kqDxtKindOf(src._format, &kind))
        return kFailure;
    const uint32_t size = dst.configure(src._width, src._height, src._depth, src._levelCount, src._imageCount, rgba);
    if (size == 0 || dst.allocatePixelData(size) != kSuccess)
        return kFailure;
    kqImageLevel sb, se, db, de;
    if (src.lock(&sb, &se, true) != kSuccess)
        return kFailure;
    if (dst.lock(&db, &de, true) != kSuccess)
    {
        // src is already locked here, so this early exit has to release it.
        src.unlock();
        return kFailure;
    }
    kqResult result = kSuccess;
    for (uint32_t i = sb._index; i < se._index && result == kSuccess; ++i)
    {
        // Both sides get the same index, so each level is decoded into its counterpart. The end
        // index is exclusive, and the first failure stops the loop but still reaches both unlocks.
        sb._index = db._index = i;
        result = kqDecodeDxtLevel(db, sb);
    }
    dst.unlock();
    src.unlock();
    return result;
}

} // namespace Vyx::Gfx
