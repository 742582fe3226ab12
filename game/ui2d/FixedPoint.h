#pragma once
// 12-bit fixed point on plain int: 4096 is 1.0. Multiply rounds halves up through a 64-bit
// product; divide and fixed-to-integer truncate toward zero; results keep the low 32 bits.
#include <cmath>
#include <cstdint>

namespace Vyx::Game {

inline constexpr int kFixedShift = 12;
inline constexpr int kFixedOne = 1 << kFixedShift;

constexpr int intToFixed(int value) { return int(uint32_t(value) << kFixedShift); }
constexpr int fixedToInt(int value) { return value / kFixedOne; }

constexpr int fixedMul(int a, int b)
{
    return int(uint32_t(uint64_t((int64_t(a) * b + kFixedOne / 2) >> kFixedShift)));
}

// A zero divisor answers 0 instead of trapping: callers divide by lengths they have tested.
constexpr int fixedDiv(int a, int b)
{
    return b == 0 ? 0 : int(uint32_t(uint64_t(int64_t(a) * kFixedOne / b)));
}

// Square root of a value with 24 fractional bits; the result has 12.
inline int fixedSqrtUnsigned(uint64_t value)
{
    // 4 x value scales exactly in float, so this equals converting the 64-bit 4 x value.
    float root = std::sqrt(4.0f * float(value));
    return int(uint32_t(uint64_t(root) >> 1));
}

// Non-positive values give 0.
inline int fixedSqrt(int64_t value) { return value <= 0 ? 0 : fixedSqrtUnsigned(uint64_t(value)); }

} // namespace Vyx::Game
