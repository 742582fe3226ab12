#pragma once
// The fixed-layout converter of one level: a function of (destination, source) made from two
// pixel layouts, with the byte-order swaps and tile steps the two formats need. One converter
// serves every platform form of a pair: the formats say whether a side is big-endian or tiled.
#include "engine/gfx/image/converters/kqPixelConverters.h"
#include "engine/gfx/image/kqMetaImageInfo.h"
#include "engine/gfx/image/plugins/kqImageLevelViews.h"

namespace Vyx::Gfx
{

template <class DP, class SP>
Core::kqResult kqConvertLevel(const kqImageLevel& dst, const kqImageLevel& src)
{
    const bool srcBig = kqImagePlugin::isBigEndianFormat(src._format);
    const bool dstBig = kqImagePlugin::isBigEndianFormat(dst._format);
    const kqPixelSpan s = kqLevelSpan(src), d = kqLevelSpan(dst);
    if (dst._format->_isTile || src._format->_isTile)
    {
        // The tiled paths convert in place in one level's cells: one pixel size only.
        if constexpr (DP::bytes != SP::bytes)
            return Core::kFailure;
        else if (dst._format->_isTile)
        {
            // The source is the work area and ends as it began.
            if (srcBig)
                kqImagePlugin::swapLevel(src);
            kqConvertPixelsInPlace<DP, SP>(s);
            if (dstBig)
                kqImagePlugin::swapLevel(src);
            const Core::kqResult result = kqImagePlugin::tileLevel(dst, src);
            if (dstBig)
                kqImagePlugin::swapLevel(src);
            kqConvertPixelsInPlace<SP, DP>(s);
            if (srcBig)
                kqImagePlugin::swapLevel(src);
            return result;
        }
        else
        {
            // The destination is the work area; a layout without an untile step leaves it alone.
            const Core::kqResult result = kqImagePlugin::untileLevel(dst, src);
            if (result != Core::kSuccess)
                return result;
            if (srcBig)
                kqImagePlugin::swapLevel(dst);
            kqConvertPixelsInPlace<DP, SP>(d);
            if (dstBig)
                kqImagePlugin::swapLevel(dst);
            return result;
        }
    }
    if (srcBig)
        kqImagePlugin::swapLevel(src);
    kqConvertPixels<DP, SP>(d, s);
    if (srcBig)
        kqImagePlugin::swapLevel(src);
    if (dstBig)
        kqImagePlugin::swapLevel(dst);
    return Core::kSuccess;
}

} // namespace Vyx::Gfx
