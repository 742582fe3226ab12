// The plug-in base: how conversions are declared, and the level operations the plug-ins'
// converters share (row copy, byte-order swap, the generic platform conversion and the
// hand-over to the Wii and PS3 tile layouts).
#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImageInfo.h"
#include "engine/gfx/image/plugins/kqImageLevelViews.h"
#include "engine/gfx/image/tiling/kqImageTiling.h"

namespace Vyx::Gfx
{
using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

// ---- declaring conversions --------------------------------------------------------------

void kqImagePlugin::registerConversionTable(const Conversion* rows, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Resolved afresh on each run, against the table that buildIndex set just before it called
        // the plug-ins.
        kqMetaImage* source = kqMetaImage::findByName(rows[i].source);
        kqMetaImage* destination = kqMetaImage::findByName(rows[i].destination);
        if (!source || !destination)
            continue;
        // A null converter or a pair already present adds nothing: the first one stays.
        source->addConvertFunction(destination, rows[i].forward);
        destination->addConvertFunction(source, rows[i].backward);
    }
}

kqResult kqImagePlugin::registerConversion(kqMetaImage* from, kqMetaImage* to, kqImage2ConvertFunction function)
{
    return from ? from->addConvertFunction(to, function) : kFailure;
}

void kqImagePlugin::registerPlatformConversions(kqMetaImage* format)
{
    if (!format || format->isCanonical() || !format->_canonical)
        return;
    // One function serves both directions because convertPlatformLevel works out tiling and byte
    // order from the formats of the two levels it is given.
    format->addConvertFunction(format->_canonical, &kqImagePlugin::convertPlatformLevel);
    format->_canonical->addConvertFunction(format, &kqImagePlugin::convertPlatformLevel);
}

// ---- level operations -------------------------------------------------------------------

bool kqImagePlugin::isBigEndianFormat(const kqMetaImage* format)
{
    // Canonical formats and null count as not big-endian, which makes them the little-endian side
    // when convertPlatformLevel compares two formats.
    return format && !format->isCanonical() &&
           !Core::kqPlatformIsLittleEndian(unsigned(static_cast<const kqPlatformMetaImage*>(format)->_supportedPlatform));
}

kqResult kqImagePlugin::copyLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    const uint64_t srcPitch = src.getRowPitch(), dstPitch = dst.getRowPitch();
    // Copies the shorter pitch but steps each side by its own: with pitches of 256 and 260, each
    // row copies 256 bytes and the padding is left alone.
    const uint64_t pitch = srcPitch < dstPitch ? srcPitch : dstPitch;
    // Every depth slice: the swaps that follow a copy count all of them too.
    uint64_t rows = dst.getLevelHeight();
    // A compressed row covers four pixel rows, rounded up: height 10 gives (10 + 3) / 4 = 3 block
    // rows, and two slices make 6.
    if (dst._format->isCompressed())
        rows = (rows + 3) / 4;
    rows *= dst.getLevelDepth();
    const uint8_t* s = src.getLevelData();
    uint8_t* d = dst.getLevelData();
    for (uint64_t r = 0; r < rows; ++r, s += srcPitch, d += dstPitch)
        std::memcpy(d, s, pitch);
    return kSuccess;
}

kqResult kqImagePlugin::swapElements(void* data, uint64_t count, uint32_t elementSize)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    // The values go through memcpy, so the data needn't be aligned. Sizes other than 4 and 2 leave
    // the bytes untouched and still report success.
    if (elementSize == 4)
        for (uint64_t i = 0; i < count; ++i, p += 4)
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p, &v, 4);
        }
    else if (elementSize == 2)
        for (uint64_t i = 0; i < count; ++i, p += 2)
        {
            uint16_t v;
            std::memcpy(&v, p, 2);
            v = __builtin_bswap16(v);
            std::memcpy(p, &v, 2);
        }
    return kSuccess;
}

kqResult kqImagePlugin::swapLevel(const kqImageLevel& level)
{
    // Whole bytes per pixel: 32 bits give 4, 24 give 3, 4 give 0. Only 4 and 2 go on, which also
    // keeps the division below from seeing zero.
    const uint32_t bytes = level._format->getBitsPerPixel() >> 3;
    if (bytes == 4 || bytes == 2)
        swapElements(level.getLevelData(), level.getLevelSize() / bytes, bytes);
    return kSuccess;
}

kqResult kqImagePlugin::tileLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    // The tiled side picks the layout, so this looks at the destination while untileLevel looks at
    // the source.
    switch (kqLevelPlatform(dst))
    {
    case KQ_GFX_PLATFORM_WII:
        return kqTileWii(kqTiledView(dst), kqLinearView(src));
    case KQ_GFX_PLATFORM_PS3:
        return kqSwizzlePs3(kqTiledView(dst), kqLinearView(src));
    default:
        return kFailure; // Xenon and the rest have no tiled layout here
    }
}

kqResult kqImagePlugin::untileLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    switch (kqLevelPlatform(src))
    {
    case KQ_GFX_PLATFORM_WII:
        return kqUntileWii(kqLinearView(dst), kqTiledView(src));
    case KQ_GFX_PLATFORM_PS3:
        return kqUnswizzlePs3(kqLinearView(dst), kqTiledView(src));
    default:
        return kFailure;
    }
}

kqResult kqImagePlugin::convertPlatformLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    // The overhead (a palette) once, with the first level.
    if (dst._index == 0 && dst._format->_overheadSize != 0)
        std::memcpy(dst._data, src._data, dst._format->_overheadSize);
    // Compressed levels leave here as a plain row copy, with neither tiling nor byte swap,
    // whatever platforms the two formats belong to.
    if (dst._format->isCompressed())
        return copyLevel(dst, src);
    // Two big-endian formats need no swap, just like two little-endian ones; only a difference
    // does.
    const bool swap = isBigEndianFormat(src._format) != isBigEndianFormat(dst._format);
    kqResult result;
    if (dst._format->_isTile)
    {
        // The linear side is swapped, in place, before tiling reads it. The second swap undoes the
        // first, even when tileLevel fails, so the source ends up as it was. Its bytes must be
        // writable and not read by others meanwhile.
        if (swap)
            swapLevel(src);
        result = tileLevel(dst, src);
        if (swap)
            swapLevel(src);
    }
    else if (src._format->_isTile)
    {
        result = untileLevel(dst, src);
        // A failed untile leaves no valid pixels in the destination, so the swap is skipped.
        if (swap && result == kSuccess)
            swapLevel(dst);
    }
    else
    {
        result = copyLevel(dst, src);
        if (swap)
            swapLevel(dst);
    }
    return result;
}

} // namespace Vyx::Gfx
