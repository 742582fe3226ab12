#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/gfx/image/converters/kqHalfFloat.h"
#include "engine/gfx/image/plugins/kqPluginConversions.h"

using namespace Vyx::Gfx;
using PluginConversions::floatChannelToByte;

// Float channels come back as the low 8 bits of the value times 255, truncated.
TEST(FloatToByte, KeepsTheLowBitsOfTheTruncatedValue)
{
    EXPECT_EQ(floatChannelToByte(1.0f), 255);
    EXPECT_EQ(floatChannelToByte(0.5f), 127);
    EXPECT_EQ(floatChannelToByte(1.5f), 126);  // 382
    EXPECT_EQ(floatChannelToByte(-1.5f), 130); // -382 wraps likewise
    EXPECT_EQ(floatChannelToByte(-0.001f), 0);
}

// Regression: NaN, infinities and values past int32 were truncated to int, which is undefined
// (and gave 0 for +inf here). They saturate to int32 first (NaN 0).
TEST(FloatToByte, SaturatesWhatInt32CannotHold)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(floatChannelToByte(inf), 255);
    EXPECT_EQ(floatChannelToByte(1e10f), 255);
    EXPECT_EQ(floatChannelToByte(-inf), 0);
    EXPECT_EQ(floatChannelToByte(-1e10f), 0);
    EXPECT_EQ(floatChannelToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(floatChannelToByte(8421505.0f), 255); // times 255 rounds to 2^31: just past int32
}

TEST(HalfFloat, RoundTripsEveryHalfAndTruncatesTheRest)
{
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        const float f = kqHalfFloatConversion::halfToFloat(uint16_t(h));
        if (std::isnan(f))
            EXPECT_EQ(kqHalfFloatConversion::floatToHalf(f) & 0x7C00, 0x7C00);
        else
            ASSERT_EQ(kqHalfFloatConversion::floatToHalf(f), h) << h;
    }
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f + 1.0f / 2048, 0x3C00},     {1.0f + 3.0f / 2048, 0x3C01},  {-1.0f - 3.0f / 2048, 0xBC01},
        {1.0f + 2047.0f / 2097152, 0x3C00}, {70000.0f, 0x7BFF},        {-1e20f, 0xFBFF},
        {inf, 0x7C00},                    {-inf, 0xFC00},                {200.0f / 255.0f, 0x3A46},
        {std::ldexp(3.0f, -25), 0x0001},  {std::ldexp(1.0f, -25), 0},    {1e-30f, 0},
        {-std::ldexp(1.0f, -15), 0x8200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kqHalfFloatConversion::floatToHalf(c.value), c.half) << c.value;
}
