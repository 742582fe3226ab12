#pragma once
#include <cstdint>

namespace zqBitOperations {
// Index (0 ... 31) of the highest set bit; 0 is reported and gives 0.
uint32_t highBitNumber(uint32_t v);
// The smallest power of two ≥ v; 0 for 0 and for values above 2^31 (no such power on 32
// bits): callers that size tables with it check for 0.
uint32_t nextPowerOf2(uint32_t v);
} // namespace zqBitOperations
