#pragma once
// IEEE half precision: single to half rounds to nearest even, keeps infinities and NaN
// (quiet), and makes subnormals; half to single is exact.
#include <cstdint>

namespace Vyx::Gfx
{
struct kqHalfFloatConversion
{
    static uint16_t floatToHalf(float f);
    static float halfToFloat(uint16_t h);
};
} // namespace Vyx::Gfx
