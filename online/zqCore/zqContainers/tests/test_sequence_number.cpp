/*
 * Checks how a truncated sequence number is widened against a full reference number, how
 * arithmetic stops at the int32 limits, and how the replay window classifies arriving numbers. The
 * widening and window cases are tables of rows. Window rows share one object, so their order
 * matters, while each widening row stands alone.
 */
#include <gtest/gtest.h>

#include "online/zqCore/zqContainers/zqSequenceNumber.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

TEST(SequenceNumber, WideningRows)
{
    SdkScope sdk(false);
    struct Case
    {
        // Widening picks the full number nearest the reference whose low bits match. With 8 bits,
        // 2 seen near 254 becomes 258, 4 ahead, rather than 2, which is 252 behind. A reference of
        // -1 takes the truncated value as it is.
        int32_t reference;
        uint32_t truncated, bits;
        int32_t widened;
    } cases[] = {
        {254, 2, 8, 258}, {258, 250, 8, 250}, {300, 44, 8, 300}, {-1, 7, 8, 7}, {-1, 7, 3, 7}, {0, 128, 8, 128},
        {300, 40, 8, 296}, {1000, 1000 % 1024, 10, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zqSequenceNumber(zqSequenceNumber(c.reference), c.truncated, c.bits).getValue(), c.widened)
            << c.reference << " " << c.truncated;
    EXPECT_EQ(sdk.log.count("Sequence numbers are too far away and cannot be compared."), 1u);
}

TEST(SequenceNumber, WideningNeverGoesNegativeOrPastInt32)
{
    SdkScope sdk(false);
    // An older number of the cycle before the first used to widen to -6: "none known".
    zqSequenceNumber n(42);
    EXPECT_FALSE(n.set(zqSequenceNumber(10), 250, 8));
    EXPECT_EQ(n.getValue(), 42);
    // The reference ends in 254, so 1 lies 3 ahead, which would be INT32_MAX + 2.
    EXPECT_FALSE(n.set(zqSequenceNumber(INT32_MAX - 1), 1, 8)); // newer, next cycle: past INT32_MAX
    EXPECT_FALSE(n.set(zqSequenceNumber(10), 1, 32));
    EXPECT_FALSE(n.set(zqSequenceNumber(10), 1, 0));
    // None of the four refused calls may disturb the number already held.
    EXPECT_EQ(n.getValue(), 42);
    EXPECT_EQ(sdk.log.count("cannot be widened"), 2u);
}

TEST(SequenceNumber, ArithmeticStopsAtTheLimits)
{
    zqSequenceNumber top(INT32_MAX);
    ++top;
    EXPECT_EQ(top.getValue(), INT32_MAX);
    zqSequenceNumber before = top++;
    EXPECT_EQ(before.getValue(), INT32_MAX);
    EXPECT_EQ(top.getValue(), INT32_MAX);
    EXPECT_EQ((zqSequenceNumber(INT32_MAX - 1) + zqSequenceNumber(5)).getValue(), INT32_MAX);
    zqSequenceNumber n(3);
    n += zqSequenceNumber(4);
    EXPECT_EQ(n.getValue(), 7);
    // Subtracting these operands would overflow, so only the sign of the comparison is checked.
    EXPECT_LT(zqCompareInt32(zqSequenceNumber(INT32_MIN), zqSequenceNumber(INT32_MAX)), 0);
    EXPECT_GT(zqCompareInt32(zqSequenceNumber(INT32_MAX), zqSequenceNumber(-1)), 0);
    EXPECT_TRUE(zqSequenceNumber(2) < zqSequenceNumber(3));
}

TEST(SequenceNumberWindow, ReplayRows)
{
    zqSequenceNumberWindow w(zqSequenceNumber(10));
    struct Step
    {
        // The first 10 gives -1 and the second 0, so the starting number does not count as seen.
        // Next in line gives 1 and a jump ahead 2. After 50, number 19 is 31 behind and still
        // tracked, while 18 is 32 behind and gives -2.
        int32_t n;
        int result;
    } steps[] = {{10, -1}, {10, 0}, {11, 1}, {10, 0}, {50, 2}, {19, -1}, {19, 0}, {18, -2}, {10, -2}};
    for (const Step& s : steps)
        EXPECT_EQ(w.check(zqSequenceNumber(s.n)), s.result) << s.n;
    // Late numbers must not pull the newest one back.
    EXPECT_EQ(w.getLast().getValue(), 50);

    // Differences past the int32 range used to overflow.
    zqSequenceNumberWindow far(zqSequenceNumber(-5));
    EXPECT_EQ(far.check(zqSequenceNumber(INT32_MAX)), 2);
    EXPECT_EQ(far.check(zqSequenceNumber(INT32_MIN)), -2);
}
