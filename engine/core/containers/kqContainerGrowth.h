#pragma once
// The one growth rule of every engine container: start from the larger of the current
// capacity and 4, double while below 1024, then add 1024 per step. Growth never shrinks;
// only an explicit set-capacity lowers a capacity.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

inline constexpr int32_t kqGrowthMinimum = 4;
inline constexpr int32_t kqGrowthDoublingLimit = 1024;

// The capacity that holds `needed` elements, grown from `current`; -1 when it would not
// fit a signed 32-bit capacity.
constexpr int64_t kqGrowCapacity(int64_t current, int64_t needed)
{
    int64_t v = current > kqGrowthMinimum ? current : kqGrowthMinimum;
    while (v < needed)
        v = v < kqGrowthDoublingLimit ? v * 2 : v + kqGrowthDoublingLimit;
    return v > INT32_MAX ? -1 : v;
}

} // namespace Vyx::Core
