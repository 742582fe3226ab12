/*
 * Finds the highest set bit by counting leading zeros, and rounds up to powers of two with it.
 */
#include "online/zqCore/zqUtilities/zqBitOperations.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace zqBitOperations {
uint32_t highBitNumber(uint32_t v)
{
    // __builtin_clz is undefined for 0.
    if (!ZQ_ASSERT_TEXT(v != 0, "v != 0", "zqBitOperations::highBitNumber, no bits set, so cannot find highest."))
        return 0;
    return 31u - uint32_t(__builtin_clz(v));
}

uint32_t nextPowerOf2(uint32_t v)
{
    if (v == 0 || v > 0x80000000u)
        return 0;
    // Using v - 1 keeps exact powers: 4 looks at 3 (bit 1) and gives 4, 5 looks at 4 (bit 2) and
    // gives 8. 1 is handled apart because highBitNumber(0) would be reported.
    return v == 1 ? 1 : 1u << (highBitNumber(v - 1) + 1);
}
} // namespace zqBitOperations
