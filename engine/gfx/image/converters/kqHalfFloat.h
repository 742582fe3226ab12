#pragma once
// IEEE half precision: single to half rounds to nearest even, keeps infinities and NaN
// (quiet), and makes subnormals; half to single is exact.
#include <cstdint>

#include "engine/core/object/kqRegistration.h"

namespace Vyx::Gfx
{
// A registered class of the Gfx table (no fields); the conversions are static.
class kqHalfFloatConversion : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqHalfFloatConversion, Core::kqObject)
public:
    static uint16_t floatToHalf(float f);
    static float halfToFloat(uint16_t h);
};
} // namespace Vyx::Gfx
