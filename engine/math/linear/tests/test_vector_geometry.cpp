/*
 * Checks the geometric helpers of the vector types: sign regions, triangle normals, bounces,
 * transforms and cross products. Each test works on small literal vectors, and several pin how the
 * 3- and 4-component or float and double forms treat w.
 */
#include "engine/math/linear/kqMatrix44.h"

#include <gtest/gtest.h>

using namespace Vyx::Math;

TEST(VectorGeometry, Regions)
{
    // Negative zero counts as positive, so only x is on the negative side here.
    EXPECT_EQ((kqVec3f{-1, 2, -0.0f}).getSpatialRegion(), KQ_MATH_SPATIAL_REGION_XN_YP_ZP);
    EXPECT_EQ((kqVec4f{-1, 2, -0.0f, 0}).getSpatialRegion(), 5);
    EXPECT_EQ((kqVec2d{-1, -1}).getPlanarRegion(), KQ_MATH_PLANAR_REGION_XN_YN);
    EXPECT_EQ((kqVec2f{1, -1}).getPlanarRegion(), KQ_MATH_PLANAR_REGION_XP_YN);
    EXPECT_EQ((kqVec4d{-0.0, 1, 1, 1}).getSpatialRegion(), 0);
}

TEST(VectorGeometry, TriangleNormals)
{
    const kqVec3f p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    kqVec3f n;
    // Counter-clockwise order seen from +z gives +z: (1,0,0) x (0,1,0) = (0,0,1).
    n.setTriangleNormal(p0, p1, p2);
    EXPECT_EQ(n.x, 0); EXPECT_EQ(n.y, 0); EXPECT_EQ(n.z, 1);
    kqVec4f n4;
    // Three equal points have no normal: the result is a zero vector with w = 1, not a division by
    // zero.
    n4.setTriangleNormal(p0, p0, p0);
    EXPECT_EQ(n4.x, 0); EXPECT_EQ(n4.w, 1);
    // The float 4-vector scales w by 1/|n| too.
    n4.setTriangleNormal(kqVec3f{0, 0, 0}, kqVec3f{2, 0, 0}, kqVec3f{0, 2, 0});
    // The raw cross product is (0,0,4) with length 4, so w = 1 / 4 = 0.25, while the double
    // version below leaves w at 1.
    EXPECT_EQ(n4.z, 1); EXPECT_EQ(n4.w, 0.25f);
    kqVec4d d4;
    d4.setTriangleNormal(kqVec3d{0, 0, 0}, kqVec3d{2, 0, 0}, kqVec3d{0, 2, 0});
    EXPECT_EQ(d4.z, 1); EXPECT_EQ(d4.w, 1);
}

TEST(VectorGeometry, BounceTable)
{
    struct Case { kqVec3f v; float e; kqVec3f want; };
    // With normal +y the result is v - (1 + e)(v.n)n: e = 1 mirrors (1,-1,0) to (1,1,0), and e = 0
    // keeps only the sliding part. The third velocity already leaves the surface and stays as it
    // is.
    const Case cases[] = {{{1, -1, 0}, 1, {1, 1, 0}}, {{1, -1, 0}, 0, {1, 0, 0}}, {{1, 1, 0}, 1, {1, 1, 0}}};
    for (const Case& c : cases)
    {
        kqVec3f r;
        r.bounce(kqVec3f{0, 1, 0}, c.v, c.e);
        EXPECT_EQ(r.x, c.want.x); EXPECT_EQ(r.y, c.want.y); EXPECT_EQ(r.z, c.want.z);
    }
}

TEST(VectorGeometry, TransformsAndCross)
{
    kqMatrix44f m = kqMatrix44fIdentity;
    m.m[15] = 0; // w' = 0: divided by 5e-7
    kqVec3f p;
    p.transformPoint(kqVec3f{1, 0, 0}, m);
    EXPECT_FLOAT_EQ(p.x, 1.0f / 5e-7f);
    kqMatrix44f t;
    t.makeTranslation(kqVec3f{1, 2, 3});
    kqVec4f h;
    h.setTransformedPoint(kqVec3f{1, 1, 1}, t);
    EXPECT_EQ(h.x, 2); EXPECT_EQ(h.w, 1);
    kqVec4f d{1, 1, 1, 7};
    // Source and destination are the same vector. A direction ignores the translation, and its w
    // of 7 is kept.
    d.transformVector(d, t);
    EXPECT_EQ(d.x, 1); EXPECT_EQ(d.w, 7);
    kqVec4d c;
    c.cross(kqVec4d{1, 0, 0, 0}, kqVec4d{0, 1, 0, 0});
    EXPECT_EQ(c.z, 1); EXPECT_EQ(c.w, 1);
    kqVec3f a{1, 0, 0};
    a.cross(kqVec3f{0, 1, 0});
    EXPECT_EQ(a.z, 1);
}
