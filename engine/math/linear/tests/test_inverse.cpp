#include "engine/math/linear/kqMatrix44.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Vyx::Math;

namespace
{
template <typename M> M diag(double a, double b, double c, double d = 1)
{
    M m;
    m.makeIdentity();
    m.m[0] = decltype(m.m[0] + 0)(a); m.m[5] = decltype(m.m[0] + 0)(b);
    m.m[10] = decltype(m.m[0] + 0)(c); m.m[15] = decltype(m.m[0] + 0)(d);
    return m;
}
} // namespace

TEST(MatrixInvert, ThresholdsPerPrecision)
{
    struct Case { double det; bool floatOk, doubleOk; };
    // det = a * 1 * 1 * 1 for diag(a, 1, 1, 1)
    const Case cases[] = {{1e-30, true, false}, {1e-39, false, false}, {1e-6, true, true}, {1.0, true, true}};
    for (const Case& c : cases)
    {
        kqMatrix44f f = diag<kqMatrix44f>(c.det, 1, 1), fo = kqMatrix44fZero;
        kqMatrix44d d = diag<kqMatrix44d>(c.det, 1, 1), dn = kqMatrix44dZero;
        EXPECT_EQ(fo.invert(f) == kqResultSuccess, c.floatOk) << c.det;
        EXPECT_EQ(dn.invert(d) == kqResultSuccess, c.doubleOk) << c.det;
        if (!c.doubleOk)
        {
            EXPECT_EQ(dn.m[0], 0.0); // not written on failure
        }
    }
    kqMatrix44f m;
    m.makeRotation(0.3f, 0.2f, 0.1f);
    m.setTranslation(kqVec3f{1, 2, 3});
    kqMatrix44f inv = m, prod;
    ASSERT_EQ(inv.invert(inv), kqResultSuccess); // in place
    multiply(prod, m, inv);
    EXPECT_TRUE(prod.isEqual(kqMatrix44fIdentity) || prod.getMaxAbsElement() < 1.0001f);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(prod.m[k], kqMatrix44fIdentity.m[k], 1e-5f);
}

TEST(MatrixInvert, AffineFormsAndFallBacks)
{
    // Uniform scale 1e-3: ratio 1, affine path.
    kqMatrix44f s = diag<kqMatrix44f>(1e-3, 1e-3, 1e-3), o;
    ASSERT_EQ(o.invertAffine(s), kqResultSuccess);
    EXPECT_NEAR(o.m[0], 1000.0f, 1e-2f);
    // All-zero block: refused through the general inverse rather than dividing by zero.
    kqMatrix44f z = kqMatrix44fZero;
    z.m[15] = 1;
    o = kqMatrix44fIdentity;
    EXPECT_EQ(o.invertAffine(z), kqResultFailure);
    EXPECT_EQ(o.m[0], 1.0f);

    // Rotation scaled by 2: transpose halved, translation -(t x block).
    kqMatrix44f r;
    r.makeRotation(0.4f, -0.3f, 1.1f);
    r.postScale(kqVec3f{2, 2, 2});
    r.setTranslation(kqVec3f{3, -1, 2});
    kqMatrix44f u, g, prod;
    ASSERT_EQ(u.invertAffineUniformScale(r), kqResultSuccess);
    ASSERT_EQ(g.invertAffine(r), kqResultSuccess);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(u.m[k], g.m[k], 1e-5f) << k;
    multiply(prod, r, u);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(prod.m[k], kqMatrix44fIdentity.m[k], 1e-5f) << k;

    // Row 0 of squared length 4e-7 answers as the general inverse does.
    kqMatrix44f small = diag<kqMatrix44f>(std::sqrt(4e-7), 1, 1), a, b;
    EXPECT_EQ(a.invertAffineUniformScale(small), b.invert(small));
    EXPECT_EQ(a.m[5], b.m[5]);

    kqMatrix44f rot, ro, rp;
    rot.makeRotation(0.1f, 0.2f, 0.3f);
    rot.setTranslation(kqVec3f{5, 6, 7});
    EXPECT_EQ(ro.invertOrthonormal(rot), kqResultSuccess);
    multiply(rp, rot, ro);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(rp.m[k], kqMatrix44fIdentity.m[k], 1e-5f) << k;
}

TEST(MatrixInvert, AdjugateGivesDeterminantTimesIdentity)
{
    kqMatrix44d m{{2, 1, 0, 3, 1, 3, 1, 0, 0, 1, 4, 1, 1, 0, 2, 5}}, adj, p;
    kqMatrix44d::adjugate(m, adj);
    p.multiply(m, adj);
    const double det = m.determinant();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(p.m[k], k % 5 == 0 ? det : 0.0, 1e-9);
}

template <typename T> void decomposeRoundTrip(double tolerance)
{
    std::mt19937 rng(130);
    std::uniform_real_distribution<double> trans(-100, 100), ang(-3.1, 3.1), angY(-1.5, 1.5), sc(0.2, 5),
        sh(-0.5, 0.5);
    for (int i = 0; i < 10000; ++i)
    {
        const T v[12] = {T(trans(rng)), T(trans(rng)), T(trans(rng)), T(ang(rng)), T(angY(rng)), T(ang(rng)),
                         T(sc(rng)),    T(sc(rng)),    T(sc(rng)),    T(sh(rng)),  T(sh(rng)),  T(sh(rng))};
        kqMatrix44<T> m;
        m.compose(v);
        T out[12];
        ASSERT_EQ(m.decompose(out), kqResultSuccess);
        for (int k = 0; k < 12; ++k)
            ASSERT_NEAR(double(out[k]), double(v[k]), tolerance * (k < 3 ? 100 : 1)) << i << " " << k;
    }
}

// Within the promise (positive scales, |ROTATE_Y| < pi/2): float to 2e-3 (the angles near
// +-pi/2 lose digits in asin), double to 1e-8.
TEST(MatrixDecompose, RoundTripOfComposedValues)
{
    decomposeRoundTrip<float>(2e-3);
    decomposeRoundTrip<double>(1e-8);
}

TEST(MatrixDecompose, MirrorWAndFailures)
{
    kqMatrix44f mirror = diag<kqMatrix44f>(-1, 1, 1);
    float v[12];
    ASSERT_EQ(mirror.decompose(v), kqResultSuccess);
    EXPECT_FLOAT_EQ(v[6], -1); EXPECT_FLOAT_EQ(v[7], -1); EXPECT_FLOAT_EQ(v[8], -1);
    EXPECT_NEAR(std::fabs(v[3]), float(M_PI), 1e-6f);
    kqMatrix44f back;
    back.compose(v);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(back.m[k], mirror.m[k], 1e-6f);

    kqMatrix44f w2 = diag<kqMatrix44f>(4, 4, 4, 2);
    w2.setTranslation(kqVec3f{2, 4, 6});
    ASSERT_EQ(w2.decompose(v), kqResultSuccess);
    EXPECT_FLOAT_EQ(v[0], 1); EXPECT_FLOAT_EQ(v[6], 2);

    float keep[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    kqMatrix44f w0 = kqMatrix44fIdentity;
    w0.m[15] = 0;
    EXPECT_EQ(w0.decompose(keep), kqResultFailure);
    kqMatrix44f flat = diag<kqMatrix44f>(1, 0, 1);
    EXPECT_EQ(flat.decompose(keep), kqResultFailure);
    EXPECT_EQ(keep[0], 7);
}

TEST(MatrixDecompose, PartMatrices)
{
    kqMatrix44f m;
    const float v[12] = {1, 2, 3, 0.1f, 0.2f, 0.3f, 2, 3, 4, 0.1f, 0.2f, 0.3f};
    m.compose(v);
    kqMatrix44f out = kqMatrix44fZero;
    m.getTranslationMatrix(out, 2); // only the translation
    EXPECT_EQ(out.m[0], 0); EXPECT_EQ(out.m[13], 2);
    out = kqMatrix44fZero;
    m.getScaleShearMatrix(out, 2); // any non-zero clears first
    EXPECT_EQ(out.m[15], 1);
    EXPECT_NEAR(out.m[0], 2, 1e-5f);
    EXPECT_NEAR(out.m[4] / out.m[5], 0.1f, 1e-5f);
    kqMatrix44f rot, ref;
    m.getRotationMatrix(rot, 1);
    ref.makeRotation(0.1f, 0.2f, 0.3f);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(rot.m[k], ref.m[k], 1e-5f);
    float x, y, z;
    m.getRotation(x, y, z);
    EXPECT_NEAR(x, 0.1f, 1e-5f); EXPECT_NEAR(y, 0.2f, 1e-5f); EXPECT_NEAR(z, 0.3f, 1e-5f);

    // Single precision ignores w = 0 here; double divides by it.
    kqMatrix44f f0 = kqMatrix44fIdentity;
    f0.m[15] = 0;
    f0.getScaleShearMatrix(out, 1);
    EXPECT_EQ(out.m[0], 1);
    kqMatrix44d d0 = kqMatrix44dIdentity, dout;
    d0.m[15] = 0;
    d0.getScaleShearMatrix(dout, 1);
    EXPECT_FALSE(std::isfinite(dout.m[0]));

    const float deg[12] = {0, 0, 0, 90, 0, 0, 1, 1, 1, 0, 0, 0};
    kqMatrix44f dm, rm;
    dm.composeDegrees(deg);
    rm.makeRotation(90 * 0.017453292f, 0, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(dm.m[k], rm.m[k]);
}

// The affine inverse as the scalar formula states it, with its fall-back; out keeps its
// bits when nothing is written.
kqResult scalarInvertAffine(kqMatrix44f& out, const kqMatrix44f& src)
{
    const float* s = src.m;
    const float t[6] = {s[0] * s[5] * s[10], s[1] * s[6] * s[8], s[2] * s[4] * s[9],
                        -(s[2] * s[5]) * s[8], -(s[1] * s[4]) * s[10], -(s[0] * s[6]) * s[9]};
    float pos = 0, neg = 0;
    for (float v : t)
        (v >= 0 ? pos : neg) += v;
    const float det = pos + neg;
    if (!(std::fabs(det / (pos - neg)) >= 5e-7f))
        return out.invert(src);
    const float k = 1.0f / det;
    float* o = out.m;
    o[0] = (s[5] * s[10] - s[6] * s[9]) * k, o[1] = (s[2] * s[9] - s[1] * s[10]) * k;
    o[2] = (s[1] * s[6] - s[2] * s[5]) * k, o[4] = (s[6] * s[8] - s[4] * s[10]) * k;
    o[5] = (s[0] * s[10] - s[2] * s[8]) * k, o[6] = (s[2] * s[4] - s[0] * s[6]) * k;
    o[8] = (s[4] * s[9] - s[5] * s[8]) * k, o[9] = (s[1] * s[8] - s[0] * s[9]) * k;
    o[10] = (s[0] * s[5] - s[1] * s[4]) * k;
    for (int j = 0; j < 3; ++j)
        o[12 + j] = -(s[12] * o[j] + s[13] * o[4 + j] + s[14] * o[8 + j]);
    o[3] = o[7] = o[11] = 0.0f;
    o[15] = 1.0f;
    return kqResultSuccess;
}

// Bits, except that any NaN matches any NaN: which operand's NaN a product passes on is the
// compiler's choice of operand order.
::testing::AssertionResult sameBits(const kqMatrix44f& a, const kqMatrix44f& b)
{
    for (int k = 0; k < 16; ++k)
    {
        const bool bothNaN = std::isnan(a.m[k]) && std::isnan(b.m[k]);
        if (!bothNaN && std::memcmp(&a.m[k], &b.m[k], 4) != 0)
            return ::testing::AssertionFailure() << "element " << k << ": " << a.m[k] << " against " << b.m[k];
    }
    return ::testing::AssertionSuccess();
}

void expectSameInverse(const kqMatrix44f& src, const char* what, int i)
{
    kqMatrix44f a, b;
    std::memset(a.m, 0x5A, sizeof a.m);
    std::memset(b.m, 0x5A, sizeof b.m);
    const kqResult ra = a.invertAffine(src), rb = scalarInvertAffine(b, src);
    ASSERT_EQ(ra, rb) << what << " " << i;
    ASSERT_TRUE(sameBits(a, b)) << what << " " << i;
}

// The blocks of the bit-equality tests: uniform random ones, and ones whose elements are
// zeros of either sign, infinite, NaN or subnormal, most of which fail the affine test.
kqMatrix44f randomBlock(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-4.0f, 4.0f);
    kqMatrix44f src;
    for (float& e : src.m)
        e = d(rng);
    src.m[3] = src.m[7] = src.m[11] = 0;
    src.m[15] = 1;
    return src;
}

kqMatrix44f specialBlock(std::mt19937& rng)
{
    static const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -0.5f, 1e-20f, -1e-20f, 1e-40f, 3e38f,
                                    INFINITY, -INFINITY, NAN};
    std::uniform_int_distribution<int> pick(0, int(std::size(special)) - 1);
    kqMatrix44f src = kqMatrix44fIdentity;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
        src.m[k] = special[pick(rng)];
    return src;
}

// The vector-unit affine inverse against the scalar formula, bit for bit.
TEST(MatrixInvert, AffineVectorPathMatchesTheScalarFormula)
{
    std::mt19937 rng(41);
    for (int i = 0; i < 1000000; ++i)
        expectSameInverse(randomBlock(rng), "random", i);
    for (int i = 0; i < 200000; ++i)
        expectSameInverse(specialBlock(rng), "special", i);
    kqMatrix44f turn;
    turn.makeRotation(0.0f, 0.0f, 1.5707964f);
    expectSameInverse(turn, "rotation", 0);
    expectSameInverse(kqMatrix44fIdentity, "identity", 0);
}

// The array form against the scalar formula, out of place and in place, over calls of 1 to
// 11 matrices (groups of four and the rest one by one). The third set puts a special block
// at every third place, so that groups of four mix lanes that pass and fail the test.
TEST(MatrixInvert, AffineArrayMatchesTheScalarFormula)
{
    std::mt19937 rng(43);
    const struct
    {
        const char* what;
        int count, specialEvery;
    } sets[] = {{"random", 1000000, 0}, {"special", 200000, 1}, {"mixed", 200000, 3}};
    constexpr int kBlock = 4099;
    for (const auto& set : sets)
    {
        for (int start = 0; start < set.count; start += kBlock)
        {
            const int n = std::min(kBlock, set.count - start);
            std::vector<kqMatrix44f> src(n), outside(n), inside(n), wantOutside(n), wantInside(n);
            std::vector<kqResult> want(n);
            for (int i = 0; i < n; ++i)
            {
                const bool special = set.specialEvery != 0 && (start + i) % set.specialEvery == 0;
                src[i] = special ? specialBlock(rng) : randomBlock(rng);
                std::memset(wantOutside[i].m, 0x5A, sizeof wantOutside[i].m);
                want[i] = scalarInvertAffine(wantOutside[i], src[i]);
                wantInside[i] = src[i]; // a failed matrix keeps its own elements
                scalarInvertAffine(wantInside[i], src[i]);
            }
            std::memset(outside.data(), 0x5A, sizeof(kqMatrix44f) * size_t(n));
            inside = src;
            for (int at = 0, calls = 0; at < n; ++calls)
            {
                const int len = std::min(1 + calls % 11, n - at);
                kqResult expected = kqResultSuccess;
                for (int i = at; i < at + len; ++i)
                    expected = want[i] != kqResultSuccess ? kqResultFailure : expected;
                ASSERT_EQ(invertAffineArray(outside.data() + at, src.data() + at, uint32_t(len)), expected)
                    << set.what << " " << start + at;
                ASSERT_EQ(invertAffineArray(inside.data() + at, inside.data() + at, uint32_t(len)), expected)
                    << set.what << " in place " << start + at;
                at += len;
            }
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE(sameBits(outside[i], wantOutside[i])) << set.what << " " << start + i;
                ASSERT_TRUE(sameBits(inside[i], wantInside[i])) << set.what << " in place " << start + i;
            }
        }
    }
}

// Ranges that overlap other than exactly give what inverting one matrix after the other in
// order gives, whichever way they are shifted (by whole matrices or by single elements).
TEST(MatrixInvert, AffineArrayOverlappingRangesGoInOrder)
{
    std::mt19937 rng(47);
    constexpr int kMargin = 7;
    for (const int shift : {-5 * 16, -4 * 16, -16, -1, 1, 3, 16, 2 * 16, 3 * 16, 4 * 16, 5 * 16})
        for (int n = 0; n <= 13; ++n)
        {
            std::vector<kqMatrix44f> buf(size_t(n + 2 * kMargin));
            for (size_t i = 0; i < buf.size(); ++i)
                buf[i] = i % 3 == 0 ? specialBlock(rng) : randomBlock(rng);
            std::vector<kqMatrix44f> got = buf, want = buf;
            const auto range = [&](std::vector<kqMatrix44f>& v, int offset)
            { return reinterpret_cast<kqMatrix44f*>(reinterpret_cast<float*>(v.data()) + 16 * kMargin + offset); };
            kqResult expected = kqResultSuccess;
            for (int i = 0; i < n; ++i)
                if (range(want, shift)[i].invertAffine(range(want, 0)[i]) != kqResultSuccess)
                    expected = kqResultFailure;
            ASSERT_EQ(invertAffineArray(range(got, shift), range(got, 0), uint32_t(n)), expected)
                << "shift " << shift << " count " << n;
            for (size_t i = 0; i < buf.size(); ++i)
                ASSERT_TRUE(sameBits(got[i], want[i])) << "shift " << shift << " count " << n << " matrix " << i;
        }
}
