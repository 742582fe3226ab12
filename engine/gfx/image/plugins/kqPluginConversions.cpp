/*
 * Converts one image level at a time between r8g8b8a8, r16g16, float, depth, palette and device
 * forms, writing into destination memory that is already in place and answering kSuccess or
 * kFailure. Pixel conversions run through walk or expand, which step each level by its own row
 * pitch and hand every pixel to a small lambda. Device conversions first let kqImagePlugin copy,
 * tile or untile the data, then reorder bytes in the destination. Where a palette is written, it
 * sits at _data, ahead of the levels, and is written only with level 0, so a caller converting
 * several levels must include that one. Nothing is remembered between calls.
 */
#include "engine/gfx/image/plugins/kqPluginConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gfx/image/converters/kqHalfFloat.h"
#include "engine/gfx/image/converters/kqPixelTraits.h"
#include "engine/gfx/image/kqMetaImageInfo.h"
#include "engine/gfx/image/plugins/kqImageLevelViews.h"

namespace Vyx::Gfx::PluginConversions
{
using Core::kFailure;
using Core::kSuccess;
using P = kqImagePlugin;

namespace
{

// Calls f(destination pixel, source pixel, x) for every pixel of the level, rows a pitch apart.
template <class F>
void walk(const L& dst, const L& src, uint32_t dstBytes, uint32_t srcBytes, F f)
{
    // The destination alone sets width, height and depth, so the source must hold at least as many
    // pixels in each direction.
    const kqPixelSpan d = kqLevelSpan(dst), s = kqLevelSpan(src);
    // Depth slices are walked as further rows, which relies on each slice following the last at
    // the same row pitch. The product is formed in 64 bits.
    const uint64_t rows = uint64_t(d.height) * d.depth;
    for (uint64_t r = 0; r < rows; ++r)
    {
        // Each row starts afresh from its pitch, so filler at the end of a row is neither read nor
        // written, and the two pitches may differ.
        uint8_t* dp = d.data + r * d.rowPitch;
        const uint8_t* sp = s.data + r * s.rowPitch;
        for (uint32_t x = 0; x < d.width; ++x, dp += dstBytes, sp += srcBytes)
            f(dp, sp, x);
    }
}

// Goes through memcpy because pixel and palette bytes carry no alignment promise. The value comes
// back in host byte order; callers swap it themselves where the format needs it.
uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint64_t blockCount(const L& level)
{
    // Partial blocks count as whole ones, with at least one each way: a 5x3 level has 2 x 1
    // blocks, and a 1x1 level has one.
    const uint64_t w = (level.getLevelWidth() + 3) / 4, h = (level.getLevelHeight() + 3) / 4;
    return (w ? w : 1) * (h ? h : 1);
}

// A dxt1 block in the Wii's order: endpoints big-endian, the four indices of each row reversed.
// Applying it twice gives the block back.
void fixDxt1Blocks(uint8_t* blocks, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, blocks += 8)
    {
        // The two 16-bit endpoints are swapped separately, so their order stays the same;
        // exchanging them could change the block's colour mode.
        std::swap(blocks[0], blocks[1]);
        std::swap(blocks[2], blocks[3]);
        for (int k = 4; k < 8; ++k)
        {
            const uint8_t b = blocks[k];
            // Mirrors the four 2-bit indices within the byte: 0x1B (0, 1, 2, 3 from the top)
            // becomes 0xE4 (3, 2, 1, 0).
            blocks[k] = uint8_t((b << 6) | (b >> 6) | ((b >> 2) & 0x0C) | ((b << 2) & 0x30));
        }
    }
}

// Swaps every E-byte element of the level's pixels.
template <uint32_t E> void swapLevelElements(const L& dst)
{
    // The division gives whole elements per pixel, so the pixel size must be a multiple of E: 32
    // bits with E = 2 is two elements per pixel. A pixel smaller than E would give a count of zero
    // and no swap.
    P::swapElements(dst.getLevelData(), dst._format->getBitsPerPixel() / (8 * E) * kqLevelPixelCount(dst), E);
}

// The swap after a layout step, only when the step succeeded.
template <uint32_t E> kqResult swapAfter(kqResult step, const L& dst)
{
    // A refused layout step leaves the destination as it was; swapping it anyway would scramble
    // bytes the step never wrote.
    if (step == kSuccess)
        swapLevelElements<E>(dst);
    return step;
}

} // namespace

// Lets a format pair be registered and listed although its conversion reports failure. Neither
// level is read or written.
kqResult unsupported(const L&, const L&) { return kFailure; }

template <uint32_t E>
kqResult copySwap(const L& dst, const L& src)
{
    P::copyLevel(dst, src);
    // The swap runs on the copy, so the source keeps its own byte order.
    swapLevelElements<E>(dst);
    return kSuccess;
}

template <uint32_t E>
kqResult swizzleSwap(const L& dst, const L& src)
{
    // tileLevel runs first, as the argument, and its result decides whether the swap happens. The
    // same holds for unswizzleSwap with untileLevel.
    return swapAfter<E>(P::tileLevel(dst, src), dst);
}

template <uint32_t E>
kqResult unswizzleSwap(const L& dst, const L& src)
{
    return swapAfter<E>(P::untileLevel(dst, src), dst);
}

// The template bodies are visible only here, so another element size needs its own line in this
// list or its users will not link.
template kqResult copySwap<2>(const L&, const L&);
template kqResult copySwap<4>(const L&, const L&);
template kqResult swizzleSwap<2>(const L&, const L&);
template kqResult swizzleSwap<4>(const L&, const L&);
template kqResult unswizzleSwap<2>(const L&, const L&);
template kqResult unswizzleSwap<4>(const L&, const L&);

// ---- r16g16 -----------------------------------------------------------------------------

kqResult rgba8ToR16G16(const L& dst, const L& src)
{
    walk(dst, src, 4, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        // Only red and green are kept. The product is truncated: 200 / 255 x 65535 stores 51400.
        for (int c = 0; c < 2; ++c)
            store16(d + 2 * c, uint16_t(float(s[c]) / 255.0f * 65535.0f));
    });
    return kSuccess;
}

kqResult r16g16ToRgba8(const L& dst, const L& src)
{
    walk(dst, src, 4, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        for (int c = 0; c < 2; ++c)
            d[c] = uint8_t(float(load16(s + 2 * c)) / 65535.0f * 255.0f);
        // The source has no blue or alpha, so these are filled with 0 and opaque.
        d[2] = 0, d[3] = 255;
    });
    return kSuccess;
}

kqResult rgba8ToR16G16Signed(const L& dst, const L& src)
{
    walk(dst, src, 4, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        for (int c = 0; c < 2; ++c)
        {
            // Maps 0 to -32767 and 255 to 32768. The latter is one past int16_t, hence the clamp
            // to 32767 before the cast.
            const float w = float(s[c]) / 255.0f * 65535.0f - 32767.0f;
            store16(d + 2 * c, uint16_t(w > 32767.0f ? int16_t(32767) : int16_t(w)));
        }
    });
    return kSuccess;
}

kqResult r16g16SignedToRgba8(const L& dst, const L& src)
{
    walk(dst, src, 4, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        for (int c = 0; c < 2; ++c)
            d[c] = uint8_t(int32_t((float(int16_t(load16(s + 2 * c))) + 32767.0f) / 65535.0f * 255.0f));
        d[2] = 0, d[3] = 255;
    });
    return kSuccess;
}

// ---- floats -----------------------------------------------------------------------------

uint8_t floatChannelToByte(float v)
{
    // Truncating NaN, infinities or values past int32 is undefined: saturate first.
    const float x = v * 255.0f;
    // The upper test uses 2^31, which a float holds exactly, whereas INT32_MAX is not
    // representable. What passes both tests fits int32_t.
    int32_t i;
    if (std::isnan(x))
        i = 0;
    else if (x >= 2147483648.0f)
        i = INT32_MAX;
    else if (x < -2147483648.0f)
        i = INT32_MIN;
    else
        i = int32_t(x);
    // Keeping the low 8 bits wraps rather than clamps: 1.5 gives 382, stored as 126. Positive
    // infinity becomes INT32_MAX and stores 255; negative infinity becomes INT32_MIN and stores 0.
    return uint8_t(uint32_t(i));
}

template <uint32_t Channels, bool Half>
kqResult rgba8ToFloat(const L& dst, const L& src)
{
    constexpr uint32_t size = Half ? 2 : 4;
    // The destination step follows the channel count and size, for example 2 x 2 = 4 bytes for two
    // half floats. Source channels past Channels are dropped.
    walk(dst, src, Channels * size, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        for (uint32_t c = 0; c < Channels; ++c)
        {
            const float v = float(s[c]) / 255.0f;
            if constexpr (Half)
                store16(d + 2 * c, kqHalfFloatConversion::floatToHalf(v));
            else
                std::memcpy(d + 4 * c, &v, 4);
        }
    });
    return kSuccess;
}

template <uint32_t Channels, bool Half>
kqResult floatToRgba8(const L& dst, const L& src)
{
    constexpr uint32_t size = Half ? 2 : 4;
    walk(dst, src, 4, Channels * size, [](uint8_t* d, const uint8_t* s, uint32_t) {
        // Defaults go in before the loop, so channels the format has overwrite them and a
        // one-channel source ends as (value, 0, 0, 255).
        d[1] = 0, d[2] = 0, d[3] = 255;
        for (uint32_t c = 0; c < Channels; ++c)
        {
            float v;
            if constexpr (Half)
                v = kqHalfFloatConversion::halfToFloat(load16(s + 2 * c));
            else
                std::memcpy(&v, s + 4 * c, 4);
            d[c] = floatChannelToByte(v);
        }
    });
    return kSuccess;
}

#define KQ_FLOAT_PAIR(n, h)                                                                                        \
    template kqResult rgba8ToFloat<n, h>(const L&, const L&);                                                      \
    template kqResult floatToRgba8<n, h>(const L&, const L&);
// Channel counts 1, 2 and 4 are instantiated here in both precisions; any other combination would
// fail to link.
KQ_FLOAT_PAIR(1, false)
KQ_FLOAT_PAIR(2, false)
KQ_FLOAT_PAIR(4, false)
KQ_FLOAT_PAIR(1, true)
KQ_FLOAT_PAIR(2, true)
KQ_FLOAT_PAIR(4, true)
#undef KQ_FLOAT_PAIR

// ---- d15s1 ------------------------------------------------------------------------------

kqResult rgba8ToD15S1(const L& dst, const L& src)
{
    walk(dst, src, 2, 4, [](uint8_t* d, const uint8_t* s, uint32_t) {
        d[0] = s[0];
        // The low bit of the second byte gives way to the stencil, which is the top bit of alpha:
        // alpha 128 and above stores 1, below that 0.
        d[1] = uint8_t((s[1] & 0xFE) | (s[3] >> 7));
    });
    return kSuccess;
}

kqResult d15s1ToRgba8(const L& dst, const L& src)
{
    walk(dst, src, 4, 2, [](uint8_t* d, const uint8_t* s, uint32_t) {
        d[0] = s[0];
        d[1] = uint8_t(s[1] & 0xFE);
        d[2] = 255;
        // The shift pushes the depth bits out of the byte and leaves the stencil as 0 or 128,
        // which rgba8ToD15S1 turns back into the same bit.
        d[3] = uint8_t(s[1] << 7);
    });
    return kSuccess;
}

// ---- palettes ---------------------------------------------------------------------------

namespace
{
using TwoModeWiden = ImageTraits::Conversion<ImageLayouts::R8G8B8A8, ImageLayouts::R4G4B4A3X1>;
using TwoModeNarrow = ImageTraits::Conversion<ImageLayouts::R4G4B4A3X1, ImageLayouts::R8G8B8A8>;

// Every destination pixel from its palette entry; 4-bit indices take the low nibble first and
// each row starts on a byte.
template <uint32_t IndexBits, class Entry>
void expand(const L& dst, const L& src, Entry entry)
{
    const kqPixelSpan d = kqLevelSpan(dst), s = kqLevelSpan(src);
    const uint64_t rows = uint64_t(d.height) * d.depth;
    for (uint64_t r = 0; r < rows; ++r)
    {
        uint8_t* dp = d.data + r * d.rowPitch;
        const uint8_t* sp = s.data + r * s.rowPitch;
        for (uint32_t x = 0; x < d.width; ++x, dp += 4)
        {
            // With 4-bit indices a byte of 0x3A gives 10 for the even pixel and 3 for the odd one.
            const uint32_t index = IndexBits == 8 ? sp[x] : (sp[x / 2] >> (4 * (x & 1))) & 15;
            entry(dp, index);
        }
    }
}

// Serves for both reading and storing, since a second swap undoes the first. It treats the host as
// little-endian.
uint16_t entryToHost(uint16_t e, bool big) { return big ? __builtin_bswap16(e) : e; }

// Red and blue of every two-mode entry exchanged, each side in its own byte order.
void exchangePalette(const L& dst, const L& src)
{
    // One entry per possible index: 16 for 4-bit indices, 256 for 8-bit ones.
    const uint32_t count = 1u << src._format->_bitsIndex;
    const bool srcBig = P::isBigEndianFormat(src._format), dstBig = P::isBigEndianFormat(dst._format);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The fields can only be exchanged on a host-order value, so the source's swap comes
        // before the exchange and the destination's after it.
        const uint16_t e = ImageTraits::exchangeTwoMode(entryToHost(load16(src._data + 2 * i), srcBig));
        store16(dst._data + 2 * i, entryToHost(e, dstBig));
    }
}
} // namespace

kqResult p8ToRgba8(const L& dst, const L& src)
{
    // The palette is read from _data, the start of the block, whichever level is being converted;
    // only the indices come from the level itself.
    expand<8>(dst, src, [&](uint8_t* d, uint32_t i) { std::memcpy(d, src._data + 4 * i, 4); });
    return kSuccess;
}

kqResult p4ToRgba8(const L& dst, const L& src)
{
    expand<4>(dst, src, [&](uint8_t* d, uint32_t i) { std::memcpy(d, src._data + 4 * i, 4); });
    return kSuccess;
}

kqResult p8TwoModeToRgba8(const L& dst, const L& src)
{
    expand<8>(dst, src, [&](uint8_t* d, uint32_t i) {
        // Entries are taken as host-order words, without the byte-order handling that
        // paletteEntries applies.
        const uint32_t v = TwoModeWiden::convert(load16(src._data + 2 * i));
        std::memcpy(d, &v, 4);
    });
    return kSuccess;
}

kqResult p4TwoModeToRgba8(const L& dst, const L& src)
{
    expand<4>(dst, src, [&](uint8_t* d, uint32_t i) {
        const uint32_t v = TwoModeWiden::convert(load16(src._data + 2 * i));
        std::memcpy(d, &v, 4);
    });
    return kSuccess;
}

kqResult p4ToP8(const L& dst, const L& src)
{
    if (dst._index == 0)
    {
        // Clearing the whole palette first leaves entries 16 to 255 zero; otherwise they would
        // keep whatever the block held before.
        std::memset(dst._data, 0, dst._format->_overheadSize);
        std::memcpy(dst._data, src._data, 16 * 4);
    }
    const kqPixelSpan d = kqLevelSpan(dst), s = kqLevelSpan(src);
    const uint64_t rows = uint64_t(d.height) * d.depth;
    for (uint64_t r = 0; r < rows; ++r)
        for (uint32_t x = 0; x < d.width; ++x)
            d.data[r * d.rowPitch + x] = (s.data[r * s.rowPitch + x / 2] >> (4 * (x & 1))) & 15;
    return kSuccess;
}

kqResult paletteEntries(const L& dst, const L& src)
{
    // The indices keep their meaning, so they are copied for every level and only the palette's
    // entries are converted.
    P::copyLevel(dst, src);
    if (dst._index != 0)
        return kSuccess;
    const uint32_t count = 1u << src._format->_bitsIndex;
    // The entry size picks the direction: 1024 bytes over 256 entries is 4, so r8g8b8a8 is
    // narrowed, while 2 means two-mode entries to widen.
    const uint32_t entrySize = src._format->_overheadSize / count;
    // Entries are read in the source's byte order and stored in the destination's.
    const bool srcBig = P::isBigEndianFormat(src._format), dstBig = P::isBigEndianFormat(dst._format);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (entrySize == 4)
        {
            uint32_t e;
            std::memcpy(&e, src._data + 4 * i, 4);
            if (srcBig)
                e = __builtin_bswap32(e);
            // The swap follows the narrowing: opaque red becomes 0x801F, stored as 0x80, 0x1F for
            // a big-endian destination.
            store16(dst._data + 2 * i, entryToHost(TwoModeNarrow::convert(e), dstBig));
        }
        else if (entrySize == 2)
        {
            uint32_t e = TwoModeWiden::convert(entryToHost(load16(src._data + 2 * i), srcBig));
            if (dstBig)
                e = __builtin_bswap32(e);
            std::memcpy(dst._data + 4 * i, &e, 4);
        }
    }
    return kSuccess;
}

kqResult p4Zorva(const L& dst, const L& src)
{
    if (dst._index == 0)
        std::memcpy(dst._data, src._data, dst._format->_overheadSize);
    // A 1x1 level is copied without exchanging nibbles, so its single index stays where it was.
    if (dst.getLevelWidth() < 2 && dst.getLevelHeight() < 2)
        return P::copyLevel(dst, src);
    const uint8_t* s = src.getLevelData();
    uint8_t* d = dst.getLevelData();
    // The smaller size bounds the loop, so neither level is overrun when their padding differs.
    // Whole stored bytes are exchanged (0x3A becomes 0xA3), row filler included.
    const uint64_t bytes = std::min(dst.getLevelSize(), src.getLevelSize());
    for (uint64_t i = 0; i < bytes; ++i)
        d[i] = uint8_t((s[i] << 4) | (s[i] >> 4));
    return kSuccess;
}

namespace
{
// The palette travels with the first level, only when its layout step succeeded.
kqResult exchangePaletteAfter(kqResult step, const L& dst, const L& src)
{
    // Testing the step's result keeps a refused conversion from changing the destination's
    // palette.
    if (step == kSuccess && dst._index == 0)
        exchangePalette(dst, src);
    return step;
}
} // namespace

kqResult tileTwoModePalette(const L& dst, const L& src)
{
    return exchangePaletteAfter(P::tileLevel(dst, src), dst, src);
}

kqResult untileTwoModePalette(const L& dst, const L& src)
{
    return exchangePaletteAfter(P::untileLevel(dst, src), dst, src);
}

// ---- DXT device forms -------------------------------------------------------------------

kqResult dxtCopySwap(const L& dst, const L& src)
{
    // The blocks of the smaller level: a Xenon level is padded to its 4096-byte alignment, and
    // copying the destination's size read past the end of the source.
    const uint64_t bytes = std::min(dst.getLevelSize(), src.getLevelSize());
    std::memcpy(dst.getLevelData(), src.getLevelData(), bytes);
    // The count is in 16-bit units, so 16 bytes make 8 swaps. Destination bytes past the copied
    // part stay untouched.
    P::swapElements(dst.getLevelData(), bytes / 2, 2);
    return kSuccess;
}

kqResult dxt1ToWii(const L& dst, const L& src)
{
    // The source is fixed in place for the tiling and given back as it was.
    fixDxt1Blocks(src.getLevelData(), blockCount(src));
    // The result is held rather than returned at once, so the source is restored on failure too.
    // Until then the source memory must be writable, and no one else may read it.
    const kqResult result = P::tileLevel(dst, src);
    fixDxt1Blocks(src.getLevelData(), blockCount(src));
    return result;
}

kqResult dxt1FromWii(const L& dst, const L& src)
{
    const kqResult result = P::untileLevel(dst, src);
    // Here the destination is fixed, after untiling, so the source is never modified. After a
    // failure its blocks are left alone.
    if (result == kSuccess)
        fixDxt1Blocks(dst.getLevelData(), blockCount(dst));
    return result;
}

} // namespace Vyx::Gfx::PluginConversions
