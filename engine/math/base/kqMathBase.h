#pragma once
// What every Math file needs: the result values, the shared tolerances and the namespace.
#include "engine/core/base/kqBase.h"

#include <cstdint>

namespace Vyx::Math
{

using Core::kqResult;
inline constexpr kqResult kqResultSuccess = Core::kSuccess;
inline constexpr kqResult kqResultFailure = Core::kFailure;

// The single-precision tolerance; the double forms use it widened (4.999999987376214e-7),
// so both precisions agree on what counts as nearly zero.
inline constexpr float kqTolerancef = 5e-7f;
template <typename T> inline constexpr T kqTolerance = T(kqTolerancef);

// The smallest normal float: the single-precision inverse refuses determinants below it.
inline constexpr float kqSmallestNormalf = 1.1754944e-38f;

} // namespace Vyx::Math
