#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/gfx/image/converters/kqDxtDecode.h"

using namespace Vyx::Gfx;

namespace
{
using Pixel = std::array<uint8_t, 4>;
Pixel at(const uint8_t* pixels, int p) { return {pixels[4 * p], pixels[4 * p + 1], pixels[4 * p + 2], pixels[4 * p + 3]}; }
} // namespace

TEST(DxtDecode, Dxt1FourColourBlock)
{
    // Red over blue; the first row uses indices 0, 1, 2, 3.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint8_t px[64];
    kqDecodeDxtBlock(kqDxtKind::Dxt1, block, px);
    EXPECT_EQ(at(px, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(px, 2), (Pixel{170, 0, 85, 255}));
    EXPECT_EQ(at(px, 3), (Pixel{85, 0, 170, 255}));
    EXPECT_EQ(at(px, 15), (Pixel{255, 0, 0, 255}));
}

TEST(DxtDecode, Dxt1ThreeColourBlockHasTransparentBlack)
{
    const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    uint8_t px[64];
    kqDecodeDxtBlock(kqDxtKind::Dxt1, block, px);
    EXPECT_EQ(at(px, 2), (Pixel{128, 0, 128, 255}));
    EXPECT_EQ(at(px, 3), (Pixel{0, 0, 0, 0}));
}

TEST(DxtDecode, Dxt3ExplicitAndDxt5InterpolatedAlpha)
{
    uint8_t block[16] = {0x10, 0xF2, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    uint8_t px[64];
    kqDecodeDxtBlock(kqDxtKind::Dxt3, block, px);
    EXPECT_EQ(at(px, 0), (Pixel{255, 255, 255, 0}));
    EXPECT_EQ(px[4 * 1 + 3], 17);
    EXPECT_EQ(px[4 * 2 + 3], 34);
    EXPECT_EQ(px[4 * 3 + 3], 255);
    // DXT5, first mode: 200 over 100, pixels 0..3 use indices 0, 1, 2, 7.
    const uint8_t five[16] = {200, 100, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    kqDecodeDxtBlock(kqDxtKind::Dxt5, five, px);
    EXPECT_EQ(px[3], 200);
    EXPECT_EQ(px[7], 100);
    EXPECT_EQ(px[11], (6 * 200 + 100 + 3) / 7);
    EXPECT_EQ(px[15], (200 + 6 * 100 + 3) / 7);
    // Second mode: indices 6 and 7 are 0 and 255.
    const uint8_t second[16] = {100, 200, 0x80, 0x0F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    kqDecodeDxtBlock(kqDxtKind::Dxt5, second, px);
    EXPECT_EQ(px[4 * 2 + 3], 0);
    EXPECT_EQ(px[4 * 3 + 3], 255);
}

// A 5x3 level: two blocks across, one down; pixels outside the level are not written.
TEST(DxtDecode, PartialBlocksFillOnlyTheLevel)
{
    const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::vector<uint8_t> rgba(5 * 4 * 3 + 4, 0xEE); // pitch 20, one spare word at the end
    kqDecodeDxtPixels(kqDxtKind::Dxt1, blocks, 5, 3, rgba.data(), 20);
    for (int y = 0; y < 3; ++y)
    {
        EXPECT_EQ(rgba[y * 20 + 0], 255) << y;      // red block
        EXPECT_EQ(rgba[y * 20 + 16 + 2], 255) << y; // blue block, its first column only
    }
    EXPECT_EQ(rgba[60], 0xEE);
}
