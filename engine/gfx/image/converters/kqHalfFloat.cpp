#include "engine/gfx/image/converters/kqHalfFloat.h"

#include <bit>
#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Gfx
{

KQ_IMPLEMENT_CLASS(kqHalfFloatConversion)
KQ_NO_FIELDS(kqHalfFloatConversion)

uint16_t kqHalfFloatConversion::floatToHalf(float f)
{
    const uint32_t u = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (u >> 16) & 0x8000;
    const uint32_t absBits = u & 0x7FFFFFFF;
    if (absBits >= 0x7F800000) // infinity or NaN
        return uint16_t(sign | 0x7C00 | (absBits > 0x7F800000 ? 0x200 : 0));
    if (absBits >= 0x477FF000) // rounds past the largest half
        return uint16_t(sign | 0x7C00);
    if (absBits < 0x38800000) // subnormal half (or zero): exact scaling, then round to even
    {
        const float scaled = std::bit_cast<float>(absBits) * 16777216.0f; // 2^24
        return uint16_t(sign | uint32_t(std::nearbyint(scaled)));
    }
    const uint32_t mantissa = absBits & 0x7FFFFF;
    uint32_t h = ((absBits >> 23) - 112) << 10 | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1)))
        ++h; // may carry into the exponent, which is right
    return uint16_t(sign | h);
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
