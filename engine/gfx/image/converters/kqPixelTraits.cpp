#include "engine/gfx/image/converters/kqPixelTraits.h"

namespace Vyx::Gfx::ImageTraits
{
using namespace ImageLayouts;

// Opaque pixels keep 5 bits a colour; translucent ones 4 bits and a 3-bit alpha made from the
// low seven bits of the alpha byte.
uint16_t Conversion<R4G4B4A3X1, R8G8B8A8, uint16_t, uint32_t>::convert(uint32_t s)
{
    const uint32_t r = s & 0xFF, g = (s >> 8) & 0xFF, b = (s >> 16) & 0xFF, a = s >> 24;
    if (a == 255)
        return uint16_t(0x8000 | scale<8, 5>(r) | scale<8, 5>(g) << 5 | scale<8, 5>(b) << 10);
    return uint16_t(scale<8, 4>(r) | scale<8, 4>(g) << 4 | scale<8, 4>(b) << 8 | scale<7, 3>(a & 0x7F) << 12);
}

uint32_t Conversion<R8G8B8A8, R4G4B4A3X1, uint32_t, uint16_t>::convert(uint16_t s)
{
    if (s & 0x8000)
        return scale<5, 8>(s & 31) | scale<5, 8>((s >> 5) & 31) << 8 | scale<5, 8>((s >> 10) & 31) << 16 |
               0xFF000000u;
    return scale<4, 8>(s & 15) | scale<4, 8>((s >> 4) & 15) << 8 | scale<4, 8>((s >> 8) & 15) << 16 |
           scale<3, 7>((s >> 12) & 7) << 24;
}

} // namespace Vyx::Gfx::ImageTraits
