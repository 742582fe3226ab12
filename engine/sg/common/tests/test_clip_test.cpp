// The box-in-clip-space test: behind the eye, outside, straddling, inside, guard band.
#include <gtest/gtest.h>

#include "engine/sg/common/kqClipTest.h"

using namespace Vyx::Sg;
using Vyx::Math::kqMatrix44f;
using Vyx::Math::kqVec3f;

namespace
{
// Looking down -z, 90 degrees, near 1, far 100 (row vectors).
kqMatrix44f perspective()
{
    kqMatrix44f m{};
    const float n = 1.0f, f = 100.0f;
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    return m;
}
} // namespace

TEST(ClipTest, ClassifiesBoxes)
{
    struct Case
    {
        kqVec3f min, max;
        kqClipResult want;
    };
    const Case cases[] = {
        {{-1, -1, -11}, {1, 1, -9}, kClipInside},
        {{-1, -1, 9}, {1, 1, 11}, kClipOutside},     // behind the eye: every w negative
        {{-30, -1, -11}, {-20, 1, -9}, kClipOutside}, // left of the frustum
        {{-1, -1, -11}, {30, 1, -9}, kClipIntersects}, // straddles the right plane
        {{-1, -1, -200}, {1, 1, -50}, kClipIntersects}, // straddles the far plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(kqClassifyBox(c.min, c.max, perspective()), c.want) << c.min.x << " " << c.min.z;
}

TEST(ClipTest, GuardBand)
{
    // Straddling, but inside a plane 1.5 times wider.
    const kqVec3f min{-1, -1, -11}, max{12, 1, -9};
    EXPECT_EQ(kqClassifyBox(min, max, perspective()), kClipIntersects); // factor 1: never 5
    kqSetGuardBand(1.5f);
    EXPECT_EQ(kqClassifyBox(min, max, perspective()), kClipInsideGuard);
    EXPECT_EQ(kqClassifyBox(kqVec3f{-1, -1, -11}, kqVec3f{30, 1, -9}, perspective()), kClipIntersects);
    kqSetGuardBand(3.0f); // outside 1 to 2: unchanged
    EXPECT_FLOAT_EQ(kqGetGuardBand(), 1.0f / 1.5f);
    kqSetGuardBand(1.0f);
    EXPECT_EQ(kqClassifyBox(min, max, perspective()), kClipIntersects);
}
