#pragma once
// The plug-ins' converters that are not fixed-layout channel converters: copy-and-swap
// device forms, the PS3 swizzled forms, r16g16, the float and depth-stencil conversions, the
// palettes and the DXT device forms. Each is a converter of (destination, source).
#include "engine/gfx/image/kqImage2.h"

namespace Vyx::Gfx::PluginConversions
{
using Core::kqResult;
using L = kqImageLevel;

// Device forms without a tiled layout here (every Xenon tiled form): both levels unchanged.
kqResult unsupported(const L& dst, const L& src);

// Row copy, then every element of the destination byte-swapped (element of E bytes).
template <uint32_t E>
kqResult copySwap(const L& dst, const L& src);
// PS3 swizzle / unswizzle, then the destination swapped.
template <uint32_t E>
kqResult swizzleSwap(const L& dst, const L& src);
template <uint32_t E>
kqResult unswizzleSwap(const L& dst, const L& src);

// r16g16 and r16g16_signed from and to r8g8b8a8.
kqResult rgba8ToR16G16(const L& dst, const L& src);
kqResult r16g16ToRgba8(const L& dst, const L& src);
kqResult rgba8ToR16G16Signed(const L& dst, const L& src);
kqResult r16g16SignedToRgba8(const L& dst, const L& src);

// r8g8b8a8 and the float formats: Channels of 32-bit (Half false) or 16-bit floats.
template <uint32_t Channels, bool Half>
kqResult rgba8ToFloat(const L& dst, const L& src);
template <uint32_t Channels, bool Half>
kqResult floatToRgba8(const L& dst, const L& src);
// A float channel times 255 as a byte: saturated to int32 (NaN 0), then its low 8 bits.
uint8_t floatChannelToByte(float v);

kqResult rgba8ToD15S1(const L& dst, const L& src);
kqResult d15s1ToRgba8(const L& dst, const L& src);

// Palettes (the palette is the overhead block at the start of the pixel block).
kqResult p8ToRgba8(const L& dst, const L& src);
kqResult p4ToRgba8(const L& dst, const L& src);
kqResult p4ToP8(const L& dst, const L& src);
kqResult p8TwoModeToRgba8(const L& dst, const L& src);
kqResult p4TwoModeToRgba8(const L& dst, const L& src);
kqResult paletteEntries(const L& dst, const L& src); // r8g8b8a8 and two-mode palettes, both ways
kqResult p4Zorva(const L& dst, const L& src);         // nibble pairs exchanged, both ways
kqResult tileTwoModePalette(const L& dst, const L& src);
kqResult untileTwoModePalette(const L& dst, const L& src);

// DXT device forms.
kqResult dxtCopySwap(const L& dst, const L& src);
kqResult dxt1ToWii(const L& dst, const L& src);
kqResult dxt1FromWii(const L& dst, const L& src);

} // namespace Vyx::Gfx::PluginConversions
