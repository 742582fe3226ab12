/*
 * Checks matrix products, point and vector transforms, rotations, comparison and translate/scale
 * steps, either bit for bit or within a tolerance. Vectors are rows multiplied from the left, so
 * elements 12 to 14 hold the translation and column 3 yields w. Products are compared between two
 * implementations fed the same random matrices, and point transforms against a scalar formula
 * written out in the test. The remaining tests use small inputs whose results can be worked out by
 * hand. The tests share no state: those that need random input seed their own generator, so a
 * reported index can be reproduced.
 */
#include "engine/math/linear/kqMatrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace Vyx::Math;

namespace
{
// Fills all sixteen elements, column 3 included, so the result is a general matrix and not an
// affine one.
kqMatrix44f randomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    kqMatrix44f m;
    for (float& e : m.m)
        e = d(rng);
    return m;
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, so a path that changes the sign of a
// zero fails.
bool bitEqual(const kqMatrix44f& a, const kqMatrix44f& b) { return std::memcmp(a.m, b.m, sizeof(a.m)) == 0; }
} // namespace

TEST(MatrixProduct, ScalarAndVectorPathsAreBitEqualInAndOutOfPlace)
{
    std::mt19937 rng(20);
    for (int i = 0; i < 1000000; ++i)
    {
        const kqMatrix44f a = randomMatrix(rng), b = randomMatrix(rng);
        kqMatrix44f s, v;
        multiply(s, a, b);
        multiplyNeon(v, a, b);
        ASSERT_TRUE(bitEqual(s, v)) << i;
        // One pair in sixteen also runs with the output aliasing the left operand, then the right.
        // An implementation that stored a row before it had finished reading its inputs would
        // differ from s.
        if (i % 16 == 0)
        {
            kqMatrix44f ia = a, ib = b, na = a, nb = b;
            multiply(ia, ia, b);
            multiplyNeon(na, na, b);
            multiply(ib, a, ib);
            multiplyNeon(nb, a, nb);
            ASSERT_TRUE(bitEqual(ia, s) && bitEqual(na, s) && bitEqual(ib, s) && bitEqual(nb, s)) << i;
        }
    }
}

TEST(MatrixProduct, SummationOrderAndSquareInPlace)
{
    kqMatrix44f a = kqMatrix44fIdentity, b = kqMatrix44fIdentity;
    // ((1e8 + 1) - 1e8) + 0 in float is 0, while a reordered sum would give 1.
    a.m[0] = 1e8f; a.m[1] = 1.0f; a.m[2] = -1e8f; a.m[3] = 0.0f;
    // Column 0 of b is (1, 1, 1, 0), so o.m[0] is the plain sum of row 0 of a. Floats near 1e8 are
    // 8 apart, which is why the added 1 is lost.
    b.m[0] = 1.0f; b.m[4] = 1.0f; b.m[8] = 1.0f; b.m[12] = 0.0f;
    kqMatrix44f o;
    multiply(o, a, b);
    EXPECT_EQ(o.m[0], (1e8f + 1.0f) + -1e8f);
    kqMatrix44f sq = a, ref;
    multiply(ref, a, a);
    multiply(sq, sq, sq);
    EXPECT_TRUE(bitEqual(sq, ref));
    // Pre-multiplying puts the argument on the left: pre becomes a x b, not b x a.
    kqMatrix44f pre = b;
    pre.preMultiply(a);
    multiply(ref, a, b);
    EXPECT_TRUE(bitEqual(pre, ref));
}

TEST(MatrixTransform, PointsDivideOnlyWhenWIsNotOne)
{
    const kqVec3f p{2, 4, 6};
    kqMatrix44f affine;
    affine.makeTranslation(kqVec3f{1, 1, 1});
    kqVec3f o;
    affine.transformPoint(p, o);
    EXPECT_EQ(o.x, 3); EXPECT_EQ(o.y, 5); EXPECT_EQ(o.z, 7);

    kqMatrix44f proj = kqMatrix44fIdentity;
    proj.m[11] = 1; proj.m[15] = 0; // column 3 = (0, 0, 1, 0): divide by z
    // Here w equals z, which is 6, so x becomes 2/6 and z becomes 6/6.
    proj.transformPoint(p, o);
    EXPECT_FLOAT_EQ(o.x, 2.0f / 6); EXPECT_FLOAT_EQ(o.z, 1.0f);

    // w = -1e-9 becomes +5e-7: scaled by 2e6 with the sign kept.
    kqMatrix44f tiny = kqMatrix44fIdentity;
    tiny.m[15] = -1e-9f;
    const kqVec3f q{1, -1, 0};
    tiny.transformPoint(q, o);
    EXPECT_FLOAT_EQ(o.x, 1.0f / 5e-7f);
    EXPECT_FLOAT_EQ(o.y, -1.0f / 5e-7f);

    kqVec3f arr[2] = {{1, 2, 3}, {4, 5, 6}};
    affine.transformPoints(arr, arr, 2); // in place
    EXPECT_EQ(arr[1].x, 5);
    // A count of zero must leave the array alone; another pass would turn 5 into 6.
    affine.transformPoints(arr, arr, 0);
    EXPECT_EQ(arr[1].x, 5);
}

TEST(MatrixTransform, BoundsOfRotatedBox)
{
    kqMatrix44f r;
    r.makeRotation(0, 0, float(M_PI / 4));
    r.setTranslation(kqVec3f{10, 0, 0});
    kqVec3f mn{-1, -1, -1}, mx{1, 1, 1};
    // Both corners are read and overwritten. Turning the square by 45 degrees puts its corners
    // sqrt(2) from the centre, while z is unaffected and can be compared exactly.
    r.transformBounds(mn, mx);
    EXPECT_NEAR(mn.x, 10 - 1.4142135f, 1e-5f);
    EXPECT_NEAR(mx.x, 10 + 1.4142135f, 1e-5f);
    EXPECT_NEAR(mx.y, 1.4142135f, 1e-6f);
    EXPECT_EQ(mn.z, -1); EXPECT_EQ(mx.z, 1);
}

TEST(MatrixRotation, EulerZeroIsExactIdentityAndSetKeepsTranslation)
{
    kqMatrix44f m;
    m.makeRotation(0, 0, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.m[k], kqMatrix44fIdentity.m[k]) << k; // -0.0 from -sin(0) compares equal
    m.setTranslation(kqVec3f{1, 2, 3});
    m.setRotation(0.3f, 0, 0);
    EXPECT_EQ(m.m[12], 1); EXPECT_EQ(m.m[14], 3);
    // Positive z rotation maps x onto (cos, sin, 0).
    m.makeRotation(0, 0, 0.5f);
    EXPECT_FLOAT_EQ(m.m[1], std::sin(0.5f));
}

TEST(MatrixRotation, FromToCases)
{
    // row0 is the expected image of the X axis. In the last case Z turns onto Y about X, so X
    // stays where it is.
    struct Case { kqVec3f from, to; float row0[3]; };
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        kqMatrix44f m;
        m.makeRotationFromTo(c.from, c.to);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m.m[k], c.row0[k], 1e-6f);
        kqVec3f o;
        m.transformVectors(&c.from, &o, 1);
        EXPECT_NEAR(o.x, c.to.x, 1e-6f); EXPECT_NEAR(o.y, c.to.y, 1e-6f); EXPECT_NEAR(o.z, c.to.z, 1e-6f);
    }
    // -X onto X: half a turn about Z (X x X is zero, so Y is used).
    kqMatrix44f m;
    m.makeRotationFromTo(kqVec3f{-1, 0, 0}, kqVec3f{1, 0, 0});
    // These two signs tell a half turn about Z from one about Y, which also takes -X onto X but
    // gives 1 and -1.
    EXPECT_NEAR(m.m[5], -1, 1e-6f);
    EXPECT_NEAR(m.m[10], 1, 1e-6f);
}

TEST(MatrixCompare, ToleranceIsStrict)
{
    kqMatrix44d a = kqMatrix44dIdentity, b = a;
    // The float constant is widened because the double literal 5e-7 is a slightly different
    // number.
    b.m[3] = double(5e-7f);
    EXPECT_FALSE(a.isEqual(b));
    b.m[3] = 4e-7;
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(kqMatrix44fZero.getMaxAbsElement(), 0.0f);
}

TEST(MatrixTranslateScale, PreAndPostForms)
{
    kqMatrix44d m;
    m.makeScale(kqVec3d{2, 3, 4});
    m.preTranslate(kqVec3d{1, 1, 1}); // T x S: translation scaled
    EXPECT_EQ(m.m[12], 2); EXPECT_EQ(m.m[13], 3); EXPECT_EQ(m.m[14], 4);
    kqMatrix44f f;
    f.makeTranslation(kqVec3f{1, 2, 3});
    f.postScale(kqVec3f{2, 2, 2});
    EXPECT_EQ(f.m[12], 2); EXPECT_EQ(f.m[14], 6);
    // Post-translation adds after the scale, so x goes from 2 to 3 and not to 4.
    f.postTranslate(kqVec3f{1, 0, 0});
    EXPECT_EQ(f.m[12], 3);
}

TEST(MatrixTransform, VectorPointPathMatchesTheScalarFormula)
{
    std::mt19937 rng(101);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int round = 0; round < 2000; ++round)
    {
        kqMatrix44f m = randomMatrix(rng);
        // Odd rounds are affine: w comes out as exactly 1 and the division is skipped. Even rounds
        // keep a general column 3.
        if (round % 2)
        {
            m.m[3] = m.m[7] = m.m[11] = 0;
            m.m[15] = 1;
        }
        kqVec3f pts[16], out[16];
        for (kqVec3f& p : pts)
            p.set(d(rng), d(rng), d(rng));
        m.transformPoints(pts, out, 16);
        for (int i = 0; i < 16; ++i)
        {
            const float x = pts[i].x, y = pts[i].y, z = pts[i].z;
            float ox = ((x * m.m[0] + y * m.m[4]) + z * m.m[8]) + m.m[12];
            float oy = ((x * m.m[1] + y * m.m[5]) + z * m.m[9]) + m.m[13];
            float oz = ((x * m.m[2] + y * m.m[6]) + z * m.m[10]) + m.m[14];
            float w = ((x * m.m[3] + y * m.m[7]) + z * m.m[11]) + m.m[15];
            if (w != 1.0f)
            {
                if (std::fabs(w) < 5e-7f)
                    w = 5e-7f;
                // Multiplying by the reciprocal rounds differently from dividing, so the bit
                // comparison below depends on this form as well as on the order of the sums above.
                const float r = 1.0f / w;
                ox *= r; oy *= r; oz *= r;
            }
            ASSERT_EQ(std::memcmp(&out[i].x, &ox, 4), 0);
            ASSERT_EQ(std::memcmp(&out[i].y, &oy, 4), 0);
            ASSERT_EQ(std::memcmp(&out[i].z, &oz, 4), 0);
        }
    }
}
