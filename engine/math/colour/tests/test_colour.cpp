/*
 * Checks packing, unpacking and conversion of the float, double and byte vectors against byte
 * values written out by hand. Expected packed values are built from single bytes, lowest first, so
 * a wrong layout shows up as a wrong byte. Unsupported formats and out-of-range hues are covered
 * by filling a vector with known values and checking that they survive. Many comparisons are
 * exact, so they also pin the rounding and the form of the arithmetic.
 */
#include "engine/math/linear/kqVector.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vyx::Math;

namespace
{
// b0 is the lowest byte: bytes(68, 51, 34, 17) is 0x11223344.
uint32_t bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}
} // namespace

// 0.5 quantises to 128, so one expected value serves the float, double and byte vectors alike.
// Formats 7 and -1 lie just outside the layout table and must pack to 0, as HSV does.
TEST(ColourPack, EveryFormat)
{
    struct Case { int32_t format; uint32_t packed; };
    const kqVec3f c{1, 0.5f, 0};
    const Case cases[] = {
        {KQ_MATH_COLORSPACE_FORMAT_ABGR, bytes(255, 0, 128, 255)}, {KQ_MATH_COLORSPACE_FORMAT_RGBA, bytes(255, 128, 0, 255)},
        {KQ_MATH_COLORSPACE_FORMAT_ARGB, bytes(255, 255, 128, 0)}, {KQ_MATH_COLORSPACE_FORMAT_BGR, bytes(0, 128, 255, 0)},
        {KQ_MATH_COLORSPACE_FORMAT_RGB, bytes(255, 128, 0, 0)},    {KQ_MATH_COLORSPACE_FORMAT_HSV, 0},
        {KQ_MATH_COLORSPACE_FORMAT_BGRA, bytes(0, 128, 255, 255)}, {7, 0},
        {-1, 0},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(c.packColor(k.format, 1.0f), k.packed) << k.format;
        EXPECT_EQ((kqVec3d{1, 0.5, 0}).packColor(k.format, 1.0), k.packed) << k.format;
        EXPECT_EQ((kqVec4f{1, 0.5f, 0, 1}).packColor(k.format), k.packed) << k.format;
        EXPECT_EQ((kqVec4uc{255, 128, 0, 255}).packColor(k.format), k.packed) << k.format;
        EXPECT_EQ((kqVec3uc{255, 128, 0}).packColor(k.format, 255), k.packed) << k.format;
    }
}

// 0.998 tells rounding from rounding up: 254.49 + 0.5 truncates to 254. RGBA keeps red in the
// lowest byte and alpha in the highest, hence the mask and the shifts.
TEST(ColourPack, Quantisation)
{
    struct Case { float c; uint32_t byte; };
    const Case cases[] = {{1.2f, 255}, {-0.3f, 0}, {0.5f, 128}, {0.998f, 254}, {NAN, 255}};
    for (const Case& k : cases)
        EXPECT_EQ((kqVec3f{k.c, 0, 0}).packColor(KQ_MATH_COLORSPACE_FORMAT_RGBA, 0.0f) & 0xFF, k.byte) << k.c;
    // The same NaN that gives 255 as a colour must give 0 as alpha.
    EXPECT_EQ((kqVec3f{0, 0, 0}).packColor(KQ_MATH_COLORSPACE_FORMAT_RGBA, NAN) >> 24, 0u);
    EXPECT_EQ((kqVec3f{0, 0, 0}).packColor(KQ_MATH_COLORSPACE_FORMAT_RGBA, 0.5f) >> 24, 128u);
}

// Read as ARGB, v holds A 68, R 51, G 34, B 17.
TEST(ColourUnpack, FormsAndFormats)
{
    const uint32_t v = bytes(68, 51, 34, 17);
    kqVec3uc c3{0, 0, 0};
    c3.unpackColor(KQ_MATH_COLORSPACE_FORMAT_ARGB, v);
    EXPECT_EQ(c3.x, 51); EXPECT_EQ(c3.y, 34); EXPECT_EQ(c3.z, 17);
    kqVec4uc c4{0, 0, 0, 0};
    c4.unpackColor(KQ_MATH_COLORSPACE_FORMAT_ARGB, v);
    EXPECT_EQ(c4.x, 51); EXPECT_EQ(c4.w, 68);
    // The 9s show whether anything was written: RGB stores no alpha, so the form without an alpha
    // argument must leave them.
    kqVec4f f{9, 9, 9, 9};
    f.unpackColor(KQ_MATH_COLORSPACE_FORMAT_RGB, v);
    EXPECT_EQ(f.x, 9);
    f.unpackColor(KQ_MATH_COLORSPACE_FORMAT_RGB, v, 0.5f);
    EXPECT_EQ(f.w, 0.5f); EXPECT_EQ(f.x, 68 / 255.0f);
    kqVec4d d{9, 9, 9, 9};
    d.unpackColor(KQ_MATH_COLORSPACE_FORMAT_BGRA, bytes(0, 0, 255, 255));
    // Repeats the product the double path uses, since an exact comparison with 1 could fail on its
    // rounding.
    EXPECT_EQ(d.x, 255 * 0.00392156862745098); EXPECT_EQ(d.z, 0);
    kqVec3f h{1, 1, 1};
    h.unpackColor(KQ_MATH_COLORSPACE_FORMAT_HSV, v);
    EXPECT_EQ(h.x, 1);
}

TEST(ColourConvert, HsvAndOrders)
{
    kqVec3f c{0, 1, 1};
    c.convertColor(KQ_MATH_COLORSPACE_FORMAT_HSV, KQ_MATH_COLORSPACE_FORMAT_RGB);
    EXPECT_EQ(c.x, 1); EXPECT_EQ(c.y, 0); EXPECT_EQ(c.z, 0);
    c.set(0, 1, 1);
    // The same red as above, but BGR puts it in the third component.
    c.convertColor(KQ_MATH_COLORSPACE_FORMAT_HSV, KQ_MATH_COLORSPACE_FORMAT_BGR);
    EXPECT_EQ(c.x, 0); EXPECT_EQ(c.y, 0); EXPECT_EQ(c.z, 1);
    // The input is rounded to bytes first, so the hue is 219.8953 and not the 220 that exact
    // arithmetic gives.
    c.set(0.25f, 0.5f, 1);
    c.convertColor(KQ_MATH_COLORSPACE_FORMAT_RGB, KQ_MATH_COLORSPACE_FORMAT_HSV);
    EXPECT_NEAR(c.x, 219.8953f, 1e-3f); EXPECT_NEAR(c.y, 0.7490196f, 1e-6f); EXPECT_EQ(c.z, 1);
    kqVec3d black{0, 0, 0};
    black.convertColor(KQ_MATH_COLORSPACE_FORMAT_RGB, KQ_MATH_COLORSPACE_FORMAT_HSV);
    EXPECT_EQ(black.x, -1); EXPECT_EQ(black.y, 0); EXPECT_EQ(black.z, 0);
    // A hue outside [0, 360) leaves the components until the pack step.
    for (float hue : {360.0f, -10.0f})
    {
        // 360 falls in sector 6 and -10 in sector -1, both refused. The float kqVec4 path to RGBA
        // returns without packing, so the raw hue can still be read back.
        kqVec4f h{hue, 1, 1, 1};
        h.convertColor(KQ_MATH_COLORSPACE_FORMAT_HSV, KQ_MATH_COLORSPACE_FORMAT_RGBA);
        EXPECT_EQ(h.x, hue);
    }
    // 0.5 comes back as 128/255, which shows that this pair goes through bytes.
    kqVec4f rgba{1, 0.5f, 0, 1};
    rgba.convertColor(KQ_MATH_COLORSPACE_FORMAT_RGBA, KQ_MATH_COLORSPACE_FORMAT_BGRA);
    EXPECT_EQ(rgba.x, 0); EXPECT_EQ(rgba.y, 128 / 255.0f); EXPECT_EQ(rgba.z, 1); EXPECT_EQ(rgba.w, 1);
    kqVec4uc b{1, 2, 3, 4};
    b.convertColor(KQ_MATH_COLORSPACE_FORMAT_ARGB, KQ_MATH_COLORSPACE_FORMAT_RGBA);
    EXPECT_EQ(b.x, 2); EXPECT_EQ(b.y, 3); EXPECT_EQ(b.z, 4); EXPECT_EQ(b.w, 1);
    kqVec3uc b3{1, 2, 3};
    b3.convertColor(KQ_MATH_COLORSPACE_FORMAT_RGB, KQ_MATH_COLORSPACE_FORMAT_BGR);
    EXPECT_EQ(b3.x, 3); EXPECT_EQ(b3.z, 1);
}

// A hue from outside (a file, a data binding) may be any float: one that is not finite or too
// large for an int took the sector through an out-of-range conversion. It now leaves the
// components as every other hue outside [0, 360) does.
TEST(ColourConvert, NonFiniteAndHugeHuesLeaveTheComponents)
{
    // 1e30 / 60 does not fit an int, while 3e9 / 60 = 50,000,000 does and must be refused by the
    // sector range instead.
    const double hues[] = {NAN, INFINITY, -INFINITY, 1e30, -1e30, 3e9, -3e9};
    for (double hue : hues)
    {
        // Saturation 1 matters: with 0 the grey path would return before looking at the hue.
        kqVec4f f{float(hue), 1, 0.5f, 0.25f};
        f.convertColor(KQ_MATH_COLORSPACE_FORMAT_HSV, KQ_MATH_COLORSPACE_FORMAT_RGBA);
        // NaN is unequal to itself, so it needs isnan; the other hues are compared directly below.
        EXPECT_EQ(std::isnan(f.x), std::isnan(hue)) << hue;
        if (!std::isnan(hue))
        {
            EXPECT_EQ(f.x, float(hue));
        }
        EXPECT_EQ(f.y, 1.0f); EXPECT_EQ(f.z, 0.5f); EXPECT_EQ(f.w, 0.25f);
        kqVec4d d{hue, 1, 0.5, 0.25};
        d.convertColor(KQ_MATH_COLORSPACE_FORMAT_HSV, KQ_MATH_COLORSPACE_FORMAT_ABGR);
        EXPECT_EQ(d.y, 1.0); EXPECT_EQ(d.z, 0.5); EXPECT_EQ(d.w, 0.25);
    }
}
