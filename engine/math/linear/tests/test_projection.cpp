/*
 * Checks the projection, view and shadow matrices of kqMatrix44 with inputs whose results can be
 * worked out by hand. The first two tests build perspective, frustum and orthographic matrices and
 * read elements, limits or clip planes back. The last runs on the kqMathCoreTest fixture, compares
 * two view builders on one camera, and pushes points through shadow matrices built from a pooled
 * kqPlane.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx::Math;

TEST(Projection, PerspectiveAnglesAndFrustumReadBack)
{
    kqMatrix44d p;
    // A positive first angle decides and the second is ignored, even 123. m[0] = 1 / tan(45
    // degrees) = 1, and m[5] = m[0] * aspect = 2.
    p.makePerspective(M_PI / 2, 123.0, 2.0, 1.0, 10.0);
    EXPECT_NEAR(p.m[0], 1.0, 1e-15);
    EXPECT_NEAR(p.m[5], 2.0, 1e-15);
    // A negative first angle hands over to the second: m[5] = 1 / tan(45 degrees) = 1, and m[0] =
    // 1 / aspect = 0.5.
    p.makePerspective(-1.0, M_PI / 2, 2.0, 1.0, 10.0);
    EXPECT_NEAR(p.m[5], 1.0, 1e-15);
    EXPECT_NEAR(p.m[0], 0.5, 1e-15);
    EXPECT_EQ(p.m[8], 0.0);

    kqMatrix44d f;
    f.makeFrustum(-1, 1, -2, 2, 1, 10);
    double l = 0, r = 0, b = 0, t = 0, n = 0, fa = 0;
    f.getFrustum(l, r, b, t, n, fa);
    EXPECT_NEAR(l, -1, 1e-12); EXPECT_NEAR(r, 1, 1e-12);
    EXPECT_NEAR(b, -2, 1e-12); EXPECT_NEAR(t, 2, 1e-12);
    EXPECT_NEAR(n, 1, 1e-12); EXPECT_NEAR(fa, 10, 1e-12);
    float fl = 7, fr = 7, fb = 7, ft = 7, fn = 7, ff = 7;
    // The identity is not a perspective matrix, so the outputs keep the 7 they came in with.
    kqMatrix44fIdentity.getFrustum(fl, fr, fb, ft, fn, ff);
    EXPECT_EQ(fl, 7.0f); EXPECT_EQ(ff, 7.0f);
}

TEST(Projection, OrthographicDepthAndClipPlanes)
{
    kqMatrix44f o;
    o.makeOrthographic(-1, 1, -1, 1, 1, 3);
    // The view looks down -z, so distances 1 and 3 are z = -1 and z = -3, mapped to depths -1 and
    // 1.
    kqVec4f near{0, 0, -1, 1}, far{0, 0, -3, 1}, out;
    o.transformVec4(near, out);
    EXPECT_FLOAT_EQ(out.z / out.w, -1.0f);
    o.transformVec4(far, out);
    EXPECT_FLOAT_EQ(out.z / out.w, 1.0f);
    o.makeOrthographic(-1, 1, -1, 1, -1, 1);
    kqVec4f l, r, b, t, n, f;
    o.getFrustumPlanes(l, r, b, t, n, f);
    // Plane normals point inwards: x + 1 >= 0 holds right of the left plane x = -1, and -z + 1 >=
    // 0 holds behind the near plane z = 1.
    EXPECT_EQ(l.x, 1.0f); EXPECT_EQ(l.w, 1.0f);
    EXPECT_EQ(n.z, -1.0f); EXPECT_EQ(n.w, 1.0f);
    kqMatrix44f zeroM = kqMatrix44fZero;
    zeroM.getFrustumPlanes(l, r, b, t, n, f); // zero normals stay unscaled
    EXPECT_EQ(l.x, 0.0f);
    EXPECT_FALSE(std::isnan(l.w));
}

using ProjectionWithCore = Vyx::Math::Test::kqMathCoreTest;

TEST_F(ProjectionWithCore, LookDirectionAndShadows)
{
    kqMatrix44f v;
    v.makeLookDirection(kqVec3f{0, 0, 5}, kqVec3f{0, 0, -1}, kqVec3f{0, 1, 0});
    // Looking along -z with +y up needs no rotation, so only the translation, minus the eye
    // position, differs from the identity.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(v.m[k], kqMatrix44fIdentity.m[k]) << k;
    EXPECT_EQ(v.m[14], -5.0f);
    kqMatrix44d la;
    la.makeLookAt(kqVec3d{0, 0, 5}, kqVec3d{0, 0, 0}, kqVec3d{0, 1, 0});
    EXPECT_EQ(la.m[14], -5.0);

    // The plane y = 1 (normal +y, offset 1): a point shadow keeps the plane's points.
    kqPlane* made = kqPlane::instantiateFromPool(nullptr);
    ASSERT_NE(made, nullptr);
    kqPlane& plane = *made;
    plane._norm = {0, 1, 0};
    plane._offset = 1;
    kqMatrix44f s;
    s.makePointShadow(plane, kqVec3f{0, 5, 0});
    kqVec3f p;
    s.transformPoint(kqVec3f{3, 1, 2}, p);
    EXPECT_NEAR(p.x, 3, 1e-5f); EXPECT_NEAR(p.y, 1, 1e-5f); EXPECT_NEAR(p.z, 2, 1e-5f);
    s.transformPoint(kqVec3f{1, 3, 0}, p); // halfway from the light: twice as far out
    EXPECT_NEAR(p.x, 2, 1e-5f); EXPECT_NEAR(p.y, 1, 1e-5f);
    // Through the origin both forms project along the light onto the plane.
    plane._offset = 0;
    kqMatrix44f dir;
    dir.makeDirectionalShadow(plane, kqVec3f{0, -1, 0});
    dir.transformPoint(kqVec3f{2, 4, 6}, p);
    EXPECT_NEAR(p.x, 2, 1e-5f); EXPECT_NEAR(p.y, 0, 1e-5f); EXPECT_NEAR(p.z, 6, 1e-5f);
    made->release();
}
