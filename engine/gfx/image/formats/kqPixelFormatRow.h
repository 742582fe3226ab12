#pragma once
// One pixel-format class as data: the defaults its field callback gives the inherited fields
// of kqMetaImage and kqPlatformMetaImage, and what its own reset and set-up do. The class
// tables (engine/gfx/catalogue/formats) hold one row per class; the helpers below are the
// per-format behaviour every row shares.
#include <cstdint>

#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

// Cells left out keep the base classes' defaults. Rows name the cells in this order.
struct kqPixelFormatRow
{
    KQ_GFX_PLATFORM platform = KQ_GFX_PLATFORM_DEFAULT; // platform formats: _supportedPlatform
    const char* canonical = nullptr;                    // _canonicalName; null: none
    // Channel bits: red, green, blue, alpha, luminance, palette index, depth, stencil,
    // bits carrying nothing (x), bits per pixel of a compressed block (c).
    uint16_t r = 0, g = 0, b = 0, a = 0, l = 0, i = 0, d = 0, s = 0, x = 0, c = 0;
    uint16_t tileW = 1, tileH = 1, blockW = 1, blockH = 1;
    uint32_t overhead = 0; // bytes of the palette in front of the first level
    bool fp = false;       // floating-point channels
    // Platform alignment and row granule before the platform's own rule; a row that gives
    // an alignment that is not a power of two, or a padding of 0, is refused with a report.
    uint16_t alignment = 1, padding = 1;
    // Graphics-API values the reset stores (0: none).
    uint32_t platformEnum = 0, surfaceEnum = 0;
    // Further canonical formats the set-up also enters the format for, in order.
    const char* also[4] = {};
    // The set-up does nothing at all: no canonical format, no table entry.
    bool noSetup = false;
};

// The field callback of a format class: specialises the inherited fields the row gives
// (and _isTile for a class whose name has "_tile"); platform rows also give
// _supportedPlatform, _canonicalName, _alignment and _padding.
void kqDescribePixelFormat(Core::kqMetaObject* meta, const kqPixelFormatRow& row, bool platform);

// A platform format's reset: the platform alignment set-up, then the row's API values.
void kqResetPixelFormat(kqPlatformMetaImage& format, const kqPixelFormatRow& row, bool full);

// A platform format's set-up: entered for the row's further canonical formats, then the
// default registration; nothing for a row without set-up.
void kqSetUpPixelFormat(kqPlatformMetaImage& format, const kqPixelFormatRow& row);

} // namespace Vyx::Gfx
