#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/anim/skeleton/kqSkeletonRoutines.h"
#include "engine/core/system/tests/kqReportCapture.h"

using namespace Vyx::Anim;
using namespace Vyx::Math;

namespace
{
kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{x, y, z});
    return m;
}
bool same(const kqMatrix44f& a, const kqMatrix44f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
} // namespace

TEST(ConcatenateBones, ParentsPaletteAndJointOrder)
{
    const kqSkeletonBone bones[] = {{0, -1}, {0, 5}, {1, -1}};
    kqMatrix44f joints[1];
    joints[0].makeUniformScale(2);
    const kqSkeleton2 skeleton{bones, 3, joints, 1};
    kqMatrix44f local[3] = {translation(9, 9, 9), translation(1, 0, 0), translation(0, 2, 0)};
    kqMatrix44f concatenated[3], palette[6];
    for (auto& m : concatenated)
        m = kqMatrix44fZero;
    for (auto& m : palette)
        m = kqMatrix44fZero;
    kqAnimationCombiner2 c{&skeleton, local, concatenated, palette};
    c.concatenateBoneMatrices();
    EXPECT_TRUE(same(concatenated[0], kqMatrix44fZero)); // bone 0 untouched
    EXPECT_TRUE(same(concatenated[1], local[1]));
    kqMatrix44f want;
    multiply(want, local[2], local[1]);
    EXPECT_TRUE(same(concatenated[2], want));
    multiply(want, joints[0], concatenated[1]);
    EXPECT_TRUE(same(palette[5], want));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(same(palette[i], kqMatrix44fZero)) << i;

    // Two skinned bones with palette places 3 and 0: J is taken in bone order.
    const kqSkeletonBone two[] = {{0, -1}, {0, 3}, {1, 0}};
    kqMatrix44f j2[2] = {translation(1, 1, 1), translation(2, 2, 2)};
    const kqSkeleton2 s2{two, 3, j2, 2};
    kqAnimationCombiner2 c2{&s2, local, concatenated, palette};
    c2.concatenateBoneMatrices();
    multiply(want, j2[0], concatenated[1]);
    EXPECT_TRUE(same(palette[3], want));
    multiply(want, j2[1], concatenated[2]);
    EXPECT_TRUE(same(palette[0], want));

    // In place: C[i] = C[i] x C[p].
    kqMatrix44f inPlace[3] = {translation(9, 9, 9), translation(1, 0, 0), translation(0, 2, 0)};
    kqAnimationCombiner2 c3{&s2, nullptr, inPlace, palette};
    c3.concatenateBoneMatrices();
    EXPECT_TRUE(same(inPlace[2], concatenated[2]));

    // One bone: nothing changes.
    const kqSkeleton2 one{bones, 1, joints, 1};
    kqMatrix44f single[1] = {translation(4, 4, 4)};
    kqAnimationCombiner2 c4{&one, nullptr, single, palette};
    c4.concatenateBoneMatrices();
    EXPECT_EQ(single[0].m[12], 4.0f);
}

// Palette and parent indexes come from model files: they used to be trusted, so a bad
// file wrote outside the palette. They are now checked when the skeleton is read.
TEST(ConcatenateBones, IndexesFromFilesAreChecked)
{
    kqMatrix44f joints[2];
    struct Case { kqSkeletonBone bones[3]; int32_t joints; int32_t palette; bool ok; };
    const Case cases[] = {
        {{{0, -1}, {0, 1}, {1, 0}}, 2, 2, true},
        {{{0, -1}, {0, 2}, {1, -1}}, 2, 2, false},  // palette index past the palette
        {{{0, -1}, {0, -7}, {1, -1}}, 2, 2, false}, // negative palette index
        {{{0, -1}, {2, -1}, {1, -1}}, 2, 2, false}, // parent after its child
        {{{0, -1}, {0, 0}, {1, 1}}, 1, 2, false},   // fewer inverse joints than skinned bones
        {{{0, -1}, {-1, -1}, {1, -1}}, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        Vyx::Core::kqReportCapture::start();
        const kqSkeleton2 s{c.bones, 3, joints, c.joints};
        EXPECT_EQ(s.checkIndices(c.palette) == Vyx::Core::kSuccess, c.ok);
        EXPECT_EQ(Vyx::Core::kqReportCapture::texts().empty(), c.ok);
    }
    Vyx::Core::kqReportHandler::setOutputFunction(Vyx::Core::kqReportHandler::getDefaultOutputFunction());
}

TEST(InterpolateTranslation, Modes)
{
    const kqVec3f keys[2] = {{0, 0, 0}, {2, 4, 6}};
    const kqVec3f control[4] = {{0, 1, 0}, {1, 1, 0}, {9, 9, 9}, {9, 9, 9}};
    kqTransformSequence1_5 seq{keys, control, {0, 0, 0, 0}};
    kqVec3f out;
    seq.interpolateTranslation(out, 0, 1, 1.0f);
    EXPECT_EQ(out.x, 0.0f); // none: key i even at t = 1
    seq._interpolationMethod[0] = KQ_MATH_INTERPOLATION_LINEAR;
    seq.interpolateTranslation(out, 0, 1, 0.5f);
    EXPECT_EQ(out.x, 1.0f); EXPECT_EQ(out.y, 2.0f); EXPECT_EQ(out.z, 3.0f);
    seq._interpolationMethod[0] = 3; // any other mode: Bezier with the lower key's controls
    seq.interpolateTranslation(out, 0, 1, 0.5f);
    kqVec3f want;
    want.interpolateBezier(0.5f, keys[0], control[0], control[1], keys[1]);
    EXPECT_EQ(out.x, want.x); EXPECT_EQ(out.y, want.y);
    EXPECT_NE(out.y, 2.0f);
}
