#include "engine/math/quaternion/kqQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vyx::Math;

namespace
{
// Two unit quaternions with the given dot product (rotations about z).
void pairWithDot(float d, kqQuaternionf& q0, kqQuaternionf& q1)
{
    q0.set(0, 0, 0, 1);
    q1.set(0, 0, std::sqrt(1 - d * d), d);
}

struct ThresholdGuard
{
    float saved = kqQuaternionf::getSlerpThreshold();
    ~ThresholdGuard() { kqQuaternionf::setSlerpThreshold(saved); }
};
} // namespace

TEST(QuaternionSlerp, WeightsAtSamplePoints)
{
    struct Case { float d, t, w0, w1; };
    // The true weights sin((1 - t) theta) / sin theta and sin(t theta) / sin theta.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.5f, 0.70710678f, 0.70710678f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.5f, 0.25f, 0.81649658f, 0.29885849f},
    };
    for (const Case& c : cases)
    {
        kqQuaternionf q0{1, 0, 0, 0}, q1{0, 1, 0, 0}; // orthogonal axes read the weights directly
        q1.set(c.d, std::sqrt(1 - c.d * c.d), 0, 0);
        kqQuaternionf r;
        r.slerp(c.t, q0, q1);
        // r = w0 q0 + w1 q1: y carries w1 alone.
        const float w1 = r.y / q1.y;
        const float w0 = r.x - w1 * q1.x;
        EXPECT_NEAR(w0, c.w0, 1e-4f) << c.d << " " << c.t;
        EXPECT_NEAR(w1, c.w1, 1e-4f) << c.d << " " << c.t;
    }
}

TEST(QuaternionSlerp, LinearCutOverAndSetting)
{
    ThresholdGuard guard;
    kqQuaternionf q0, q1, r, lin;
    pairWithDot(0.93f, q0, q1); // 1 - d = 0.07: linear
    r.slerp(0.3f, q0, q1);
    lin.lerp(0.3f, q0, q1);
    EXPECT_EQ(r.z, lin.z);
    EXPECT_EQ(r.w, lin.w);
    pairWithDot(0.9f, q0, q1); // polynomial
    r.slerp(0.3f, q0, q1);
    lin.lerp(0.3f, q0, q1);
    EXPECT_NE(r.z, lin.z);
    kqQuaternionf::setSlerpThreshold(0.0f);
    pairWithDot(0.93f, q0, q1);
    r.slerp(0.3f, q0, q1);
    lin.lerp(0.3f, q0, q1);
    EXPECT_NE(r.z, lin.z);
    // Opposite signs: q1 = -q0 flips to q0, linear branch, any t.
    const kqQuaternionf a{0.5f, 0.5f, 0.5f, 0.5f}, b{-0.5f, -0.5f, -0.5f, -0.5f};
    kqQuaternionf::setSlerpThreshold(0.08f);
    r.slerp(0.7f, a, b);
    EXPECT_EQ(r.x, 0.5f); EXPECT_EQ(r.w, 0.5f);
    // In place on either operand.
    kqQuaternionf c0, c1, ref;
    pairWithDot(0.2f, c0, c1);
    ref.slerp(0.4f, c0, c1);
    c0.slerp(0.4f, c0, c1);
    EXPECT_EQ(c0.z, ref.z); EXPECT_EQ(c0.w, ref.w);
}

// Ends exact (the start at t = 0, the end at t = 1, within float rounding) and the blend
// close to the true slerp in between, over a table of turns; below the linear cut-over only
// the ends are asked for.
TEST(QuaternionSlerp, EndsExactAndTrueInBetween)
{
    const kqQuaterniond axis{0.36, 0.48, 0.8, 0.0};
    const double start = 0.3;
    const double turns[] = {10, 40, 60, 90, 120, 150, 179}; // degrees between the two rotations
    const float ts[] = {0.0f, 1e-6f, 0.5f, 1.0f - 1e-6f, 1.0f};
    for (double deg : turns)
    {
        const double a0 = start, a1 = start + deg * 3.14159265358979323846 / 180.0;
        const kqQuaterniond d0{axis.x * std::sin(a0 / 2), axis.y * std::sin(a0 / 2), axis.z * std::sin(a0 / 2),
                               std::cos(a0 / 2)};
        const kqQuaterniond d1{axis.x * std::sin(a1 / 2), axis.y * std::sin(a1 / 2), axis.z * std::sin(a1 / 2),
                               std::cos(a1 / 2)};
        const kqQuaternionf q0{float(d0.x), float(d0.y), float(d0.z), float(d0.w)};
        const kqQuaternionf q1{float(d1.x), float(d1.y), float(d1.z), float(d1.w)};
        const bool linear = 1.0f - q0.dot(q1) <= kqDefaultSlerpThreshold;
        for (float t : ts)
        {
            kqQuaternionf r;
            r.slerp(t, q0, q1);
            const kqQuaterniond f0{q0.x, q0.y, q0.z, q0.w}, f1{q1.x, q1.y, q1.z, q1.w};
            kqQuaterniond truth;
            truth.slerp(double(t), f0, f1);
            const float got[4] = {r.x, r.y, r.z, r.w};
            const double want[4] = {truth.x, truth.y, truth.z, truth.w};
            const float at0[4] = {q0.x, q0.y, q0.z, q0.w}, at1[4] = {q1.x, q1.y, q1.z, q1.w};
            for (int k = 0; k < 4; ++k)
            {
                if (t == 0.0f)
                {
                    EXPECT_NEAR(got[k], at0[k], 2e-7f) << deg << " degrees, t 0, component " << k;
                }
                else if (t == 1.0f)
                {
                    EXPECT_NEAR(got[k], at1[k], 2e-7f) << deg << " degrees, t 1, component " << k;
                }
                else if (!linear || t != 0.5f)
                {
                    EXPECT_NEAR(got[k], want[k], linear ? 1e-6 : 3e-5)
                        << deg << " degrees, t " << t << ", component " << k;
                }
            }
        }
    }
}

// Every angle between the two quaternions from 0 to 180 degrees, with q1 and with -q1: the
// same result either way, close to the true slerp at many t on the series' side, moving
// monotonically from q0 to q1, and never leaving the plane of the two.
TEST(QuaternionSlerp, AnglesBothSignsAndMonotonicT)
{
    for (int deg = 0; deg <= 180; deg += 3)
    {
        const double half = deg * 3.14159265358979323846 / 180.0;
        const kqQuaternionf q0{0.0f, 0.6f, 0.0f, 0.8f};
        // q1 at the given angle from q0 in the plane of q0 and (0.8, 0, 0.6, 0).
        const kqQuaternionf q1{float(0.8 * std::sin(half)), float(0.6 * std::cos(half)), float(0.6 * std::sin(half)),
                               float(0.8 * std::cos(half))};
        const kqQuaternionf n1{-q1.x, -q1.y, -q1.z, -q1.w};
        const float d = std::fabs(q0.dot(q1));
        const bool linear = !(1.0f - d > kqQuaternionf::getSlerpThreshold());
        double previous = -1.0;
        for (int i = 0; i <= 64; ++i)
        {
            const float t = float(i) / 64.0f;
            kqQuaternionf r, s;
            r.slerp(t, q0, q1);
            s.slerp(t, q0, n1);
            ASSERT_EQ(r.x, s.x) << deg;
            ASSERT_EQ(r.y, s.y) << deg;
            ASSERT_EQ(r.z, s.z) << deg;
            ASSERT_EQ(r.w, s.w) << deg;
            // The angle reached from q0, along the short way.
            const kqQuaternionf& to = q0.dot(q1) < 0.0f ? n1 : q1;
            // The angle of r from q0 towards the end, in the plane of the two.
            const double c = q0.dot(to);
            const double p[4] = {to.x - c * q0.x, to.y - c * q0.y, to.z - c * q0.z, to.w - c * q0.w};
            const double along = std::atan2(p[0] * r.x + p[1] * r.y + p[2] * r.z + p[3] * r.w, double(q0.dot(r)));
            EXPECT_GE(along, previous - 1e-7) << deg << " degrees, t " << t;
            previous = along;
            EXPECT_NEAR(0.6 * r.x - 0.8 * r.z, 0.0, 1e-6) << deg;
            if (!linear)
            {
                const kqQuaterniond f0{q0.x, q0.y, q0.z, q0.w}, f1{to.x, to.y, to.z, to.w};
                kqQuaterniond truth;
                truth.slerp(double(t), f0, f1);
                EXPECT_NEAR(r.x, truth.x, 3e-5) << deg << " degrees, t " << t;
                EXPECT_NEAR(r.y, truth.y, 3e-5) << deg << " degrees, t " << t;
                EXPECT_NEAR(r.w, truth.w, 3e-5) << deg << " degrees, t " << t;
            }
        }
    }
}

// Not-a-number and infinite inputs do not stop the blend: a NaN or infinite dot takes the
// linear blend, and inputs longer than unit length (a dot above 1) do too.
TEST(QuaternionSlerp, NonFiniteAndLongInputsBlendLinearly)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case { kqQuaternionf q0, q1; };
    const Case cases[] = {
        {{nan, 0, 0, 1}, {0, 0, 1, 0}},
        {{0, 0, 0, 1}, {0, 0, inf, 1}},
        {{0, 0, 0, 1}, {0, 0, -inf, -1}},
        {{0, 0, 0, 3}, {0, 0, 2, 2}},
        {{inf, 0, 0, 0}, {-inf, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        kqQuaternionf r, lin;
        r.slerp(0.25f, c.q0, c.q1);
        kqQuaternionf to = c.q1;
        if (c.q0.dot(c.q1) < 0.0f)
            to.set(-to.x, -to.y, -to.z, -to.w);
        lin.lerp(0.25f, c.q0, to);
        const float got[4] = {r.x, r.y, r.z, r.w}, want[4] = {lin.x, lin.y, lin.z, lin.w};
        for (int k = 0; k < 4; ++k)
        {
            if (std::isnan(want[k]))
            {
                EXPECT_TRUE(std::isnan(got[k])) << k;
            }
            else
            {
                EXPECT_EQ(got[k], want[k]) << k;
            }
        }
    }
}

TEST(QuaternionSlerp, DoubleFormIsTrueSlerp)
{
    const kqQuaterniond q0{0, 0, 0, 1}, q1{0, 0, 1, 0};
    kqQuaterniond r;
    r.slerp(0.5, q0, q1);
    EXPECT_NEAR(r.z, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(r.w, std::sqrt(0.5), 1e-12);
    r.nlerp(0.5, q0, q1);
    EXPECT_NEAR(r.z, std::sqrt(0.5), 1e-12);
    r.slerp(0.25, q0, q0);
    EXPECT_EQ(r.w, 1.0);
}

TEST(QuaternionConversions, MatrixEulerAndInverse)
{
    kqQuaternionf q;
    q.setFromMatrix(kqMatrix44fIdentity);
    EXPECT_EQ(q.x, 0); EXPECT_EQ(q.w, 1);
    kqMatrix44f flipX = kqMatrix44fIdentity;
    flipX.m[5] = -1; flipX.m[10] = -1;
    q.setFromMatrix(flipX);
    EXPECT_EQ(q.x, 1);

    kqQuaternionf e;
    e.setFromEuler(0.3f, 0.2f, -0.5f);
    float x, y, z;
    e.getEuler(x, y, z);
    EXPECT_NEAR(x, 0.3f, 1e-5f); EXPECT_NEAR(y, 0.2f, 1e-5f); EXPECT_NEAR(z, -0.5f, 1e-5f);
    // Euler quaternion and Euler matrix agree.
    kqMatrix44f fromQ, fromE;
    fromQ.makeQuaternionRotation(e);
    fromE.makeRotation(0.3f, 0.2f, -0.5f);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(fromQ.m[k], fromE.m[k], 1e-6f);

    kqQuaterniond zero{0, 0, 0, 0};
    kqMatrix44d m;
    zero.getMatrix(m);
    EXPECT_TRUE(m.isEqual(kqMatrix44dIdentity));

    const kqQuaterniond a{0.1, 0.2, 0.3, 0.9};
    kqQuaterniond inv, prod;
    inv.invert(a);
    prod.multiply(a, inv);
    EXPECT_NEAR(prod.w, 1, 1e-12); EXPECT_NEAR(prod.x, 0, 1e-12);
    kqQuaternionf c;
    c.conjugate(kqQuaternionf{1, 2, 3, 4});
    EXPECT_EQ(c.x, -1); EXPECT_EQ(c.w, 4);
}

TEST(QuaternionBezier, DeCasteljau)
{
    kqVec3f r;
    r.interpolateBezier(0.5f, kqVec3f{0, 0, 0}, kqVec3f{0, 1, 0}, kqVec3f{1, 1, 0}, kqVec3f{1, 0, 0});
    EXPECT_FLOAT_EQ(r.x, 0.5f);
    EXPECT_FLOAT_EQ(r.y, 0.75f);
    kqVec4f r4;
    r4.interpolateBezier(1.0f, kqVec4f{0, 0, 0, 0}, kqVec4f{1, 1, 1, 1}, kqVec4f{2, 2, 2, 2}, kqVec4f{3, 3, 3, 9});
    EXPECT_EQ(r4.w, 9);
}
