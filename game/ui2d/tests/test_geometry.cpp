/*
 * Pins the rounding, saturation and edge rules of the 2D integer types with exact expected values.
 * Fixed-point numbers count 4096 as one, so 6144 is 1.5, while the rectangles and shapes are
 * tested in whole units. Each test builds its own values and shares no state, so a failure points
 * at one rule.
 */
#include <gtest/gtest.h>

#include "game/ui2d/Geometry.h"

using namespace Vyx::Game;

TEST(FixedPoint, ScalarRules)
{
    // Conversion to int drops the fraction towards zero (-1.5 gives -1, not -2), while a product
    // adds half before the shift: 1 * 2048 + 2048 is 4096, giving 1, and -1 * 2048 + 2048 gives 0.
    // Dividing by zero and the root of a negative both give 0.
    struct Case { int got, want; } cases[] = {
        {fixedToInt(-6144), -1}, {fixedToInt(6144), 1}, {intToFixed(3), 12288}, {intToFixed(-1), -4096},
        {fixedMul(6144, 2048), 3072}, {fixedMul(-6144, 2048), -3072}, {fixedMul(1, 2048), 1},  // half rounds up
        {fixedMul(-1, 2048), 0}, {fixedDiv(4096, 8192), 2048}, {fixedDiv(-6144, 4096), -6144},
        {fixedDiv(-1, 8192), 0}, {fixedDiv(5, 0), 0}, {fixedSqrt(int64_t(4096) * 4096 * 4), 8192},
        {fixedSqrt(-5), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(Position, LengthsAndSaturation)
{
    // 0x200000 is 512.0, so the sum of squares is 524288.0, or 2^31 in raw units: one past the
    // largest int32, hence the clamp.
    EXPECT_EQ(Position(0x200000, 0x200000).lengthSquared(), 0x7fffffff);
    EXPECT_EQ(Position(0x100000, 0x100000).lengthSquared(), 0x20000000);
    EXPECT_EQ(Position(INT32_MIN, INT32_MIN).lengthSquared(), 0x7fffffff);
    EXPECT_EQ(Position(3 * 4096, 4 * 4096).length(), 5 * 4096);
    EXPECT_EQ(Position(3 * 4096, 4 * 4096).dot(Position(4096, 2048)), 3 * 4096 + 2 * 4096);
}

TEST(Position, Normalize)
{
    // A returned length of 0 does not mean a zero vector: one already of length 4096 returns 0 too
    // and stays unchanged. Parts are cut, not rounded: 12288 * 4096 / 20480 is 2457.6 and gives
    // 2457.
    struct Case { Position in; int len; Position out; } cases[] = {
        {{4096, 0}, 0, {4096, 0}}, {{8192, 0}, 8192, {4096, 0}}, {{0, 0}, 0, {0, 0}},
        {{0, -3 * 4096}, 3 * 4096, {0, -4096}}, {{3 * 4096, 4 * 4096}, 5 * 4096, {2457, 3276}},
    };
    for (const Case& c : cases)
    {
        Position p = c.in;
        EXPECT_EQ(p.normalize(), c.len);
        EXPECT_EQ(p, c.out);
        Position q{7, 7};
        EXPECT_EQ(c.in.getNormalized(q), c.len);
        // For a zero vector only getNormalized substitutes a direction, one raw unit down y;
        // normalize leaves it zero.
        EXPECT_EQ(q, (c.in == Position(0, 0) ? Position(0, 1) : c.out));
    }
}

TEST(Position, AngleReflectClamp)
{
    EXPECT_EQ(Position(4096, 0).cosAngle(Position(0, 8192)), 0);
    EXPECT_EQ(Position(4096, 0).cosAngle(Position(8192, 0)), 4096);
    EXPECT_EQ(Position(0, 0).cosAngle(Position(1, 0)), 0);
    Position v(4096, -4096);
    // The normal has length 2, so it need not be normalized first.
    v.reflect(Position(0, 2 * 4096)); // a floor: the vertical part flips
    EXPECT_EQ(v, Position(4096, 4096));
    Position c(-5, 50);
    EXPECT_EQ(c.clamp({0, 0}, {10, 10}), Position(0, 10));
    EXPECT_EQ(Position(2, 3).toFixed().toInt(), Position(2, 3));
}

TEST(ScreenRect, ContainsAndOverlaps)
{
    ScreenRect r{10, 20, 30, 40};
    // Both far edges belong to the rectangle for contains: 10 + 30 = 40 is inside. Overlap is
    // stricter, and rectangles that only share an edge do not intersect.
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_TRUE(r.contains({40, 60}));
    EXPECT_FALSE(r.contains({41, 60}));
    EXPECT_FALSE(r.contains({40, 61}));
    EXPECT_TRUE(r.containsRect({10, 20, 30, 40}));
    EXPECT_FALSE(r.containsRect({10, 20, 31, 40}));

    ScreenRect a{0, 0, 10, 10}, b{10, 0, 10, 10};
    EXPECT_FALSE(a.intersects(b));
    ScreenRect out{1, 2, 3, 4};
    // A failed intersection leaves the output untouched.
    EXPECT_FALSE(a.intersection(b, out));
    EXPECT_EQ(out, (ScreenRect{1, 2, 3, 4}));
    EXPECT_TRUE(a.intersection({5, 5, 10, 10}, out));
    EXPECT_EQ(out, (ScreenRect{5, 5, 5, 5}));

    ScreenRect apart{0, 0, 10, 10};
    // The in-place form reports a miss only through sizes of zero or less.
    apart.intersect({20, 20, 5, 5});
    EXPECT_LE(apart.width, 0);
    EXPECT_LE(apart.height, 0);

    ScreenRect g{0, 0, 10, 10};
    // Growing by 5 moves the corner by 5 / 2 = 2 and adds the full 5 to the size.
    EXPECT_EQ(g.grow({5, 5}), (ScreenRect{-2, -2, 15, 15}));
    EXPECT_EQ((ScreenRect{0, 0, 10, 10}).overlapCenter({5, -5, 10, 10}), Position(7, 2));
    EXPECT_EQ((ScreenRect{-3, -3, -3, -3}).center(), Position(-4, -4));
}

TEST(ScreenShapes, TriangleAndQuad)
{
    ScreenTriangle t{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(t.contains({0, 0}));
    EXPECT_TRUE(t.contains({5, 5})); // on the long edge
    EXPECT_FALSE(t.contains({6, 5}));
    EXPECT_FALSE(t.contains({-1, 0}));
    // Three points on one line contain nothing, not even a point between them.
    EXPECT_FALSE((ScreenTriangle{{0, 0}, {5, 5}, {10, 10}}).contains({5, 5}));
    ScreenQuad q{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The two points lie on opposite sides of the diagonal from (0, 0) to (10, 10), so both halves
    // of the quad are tried.
    EXPECT_TRUE(q.contains({9, 1}));
    EXPECT_TRUE(q.contains({1, 9}));
    EXPECT_FALSE(q.contains({11, 5}));
    EXPECT_EQ(ScreenTriangle{}.p2, Position(0, 0));
}
