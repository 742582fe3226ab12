#include "engine/gfx/image/converters/kqHalfFloat.h"

#include <bit>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Gfx
{

KQ_IMPLEMENT_CLASS(kqHalfFloatConversion)
KQ_NO_FIELDS(kqHalfFloatConversion)

// Rounds toward zero, as the device formats' writers expect: the bits past a half's ten
// mantissa bits are dropped, so a value past the largest half gives the largest half, not
// infinity.
uint16_t kqHalfFloatConversion::floatToHalf(float f)
{
    const uint32_t u = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (u >> 16) & 0x8000;
    const uint32_t exponent = (u >> 23) & 0xFF, mantissa = u & 0x7FFFFF;
    if (exponent == 0xFF) // infinity, or NaN kept a NaN
        return uint16_t(sign | 0x7C00 | (mantissa ? ((mantissa >> 13) | 0x200) : 0));
    if (exponent > 142)
        return uint16_t(sign | 0x7BFF);
    if (exponent >= 113)
        return uint16_t(sign | (exponent - 112) << 10 | mantissa >> 13);
    if (exponent >= 102) // a half denormal
        return uint16_t(sign | (mantissa | 0x800000) >> (126 - exponent));
    return uint16_t(sign);
}

float kqHalfFloatConversion::halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    if (exponent == 0)
    {
        const float v = float(mantissa) / 16777216.0f;
        return sign ? -v : v;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000 | mantissa << 13);
    return std::bit_cast<float>(sign | (exponent + 112) << 23 | mantissa << 13);
}

} // namespace Vyx::Gfx
