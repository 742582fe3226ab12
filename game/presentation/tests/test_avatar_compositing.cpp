// Avatar texture compositing: the overlay and skin arithmetic, index images of a smaller
// power-of-two shape, the index that stops, blend images pasted by alpha, the refusals
// (shape, format, pixel size), alpha kept above the colours, the mip rebuild at one-pixel
// edges and the texture paths built whole.
#include <gtest/gtest.h>

#include <string>

#include "game/data/tests/support_data_folder.h"
#include "game/presentation/AvatarCompositing.h"
#include "game/presentation/AvatarSystem.h"
#include "support_avatar_images.h"

using namespace Vyx;
using Game::compositeImage;
using Game::makeTexturePath;
using Game::Test::colourImage;
using Game::Test::indexImage;
using Game::Test::texelOf;

namespace {

// GoogleTest builds a new fixture for each test, so a slot recoloured in one test is white again
// in the next.
struct Compositing : GameDataFolder
{
    void SetUp() override
    {
        GameDataFolder::SetUp();
        // White is the neutral start: a source byte of 100 under it becomes 200, which lets the
        // later tests tell a tinted texel from an untouched one.
        for (Math::kqVec4f& p : palette)
            p = Math::kqVec4f{1.0f, 1.0f, 1.0f, 1.0f};
    }
    Math::kqVec4f palette[32];
};

// One row of the tint table: a uniform source colour, the palette slot its index image names, that
// slot's colour and the four bytes expected back. The fourth byte is alpha, expected unchanged in
// each row.
struct Texel
{
    const char* what;
    uint8_t source[4];
    uint8_t slot;
    Math::kqVec4f colour;
    uint8_t expect[4];
};

TEST_F(Compositing, OneTexelTintTable)
{
    // Slot 26 follows its own arithmetic: source 255 under black gives 229, 234, 242, while slot 5
    // leaves 255 at 255 for its colour. Both keep 0 at 0.
    const Texel cases[] = {
        {"index 0 leaves the texel", {10, 20, 30, 40}, 0, {0, 0, 0, 1}, {10, 20, 30, 40}},
        {"100 under 255 gives 200", {100, 100, 100, 77}, 5, {1, 1, 1, 1}, {200, 200, 200, 77}},
        {"0 stays 0 for any colour", {0, 0, 0, 255}, 5, {0.3f, 0.6f, 0.9f, 1}, {0, 0, 0, 255}},
        {"255 stays 255", {255, 255, 255, 255}, 5, {0.3f, 0.6f, 0.9f, 1}, {255, 255, 255, 255}},
        {"skin of black at 255", {255, 255, 255, 255}, 26, {0, 0, 0, 1}, {229, 234, 242, 255}},
        {"skin of white at 255", {255, 255, 255, 9}, 26, {1, 1, 1, 1}, {255, 255, 255, 9}},
        {"skin at 0 is 0", {0, 0, 0, 255}, 26, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 255}},
    };
    for (const Texel& c : cases)
    {
        Gfx::kqImage2* d = colourImage(2, 2, c.source[0], c.source[1], c.source[2], c.source[3]);
        Gfx::kqImage2* i = indexImage(2, 2, c.slot);
        // The row for index 0 makes slot 0 black, so the unchanged texel shows that the slot's
        // colour is not applied.
        palette[c.slot] = c.colour;
        const uint32_t used = compositeImage(i, d, palette, 32, nullptr);
        // The result is a mask with one bit for each slot used, so slot 5 gives 32. Index 0 means
        // untinted and sets no bit, not bit 0.
        EXPECT_EQ(used, c.slot ? 1u << c.slot : 0u) << c.what;
        uint8_t t[4] = {};
        texelOf(d, 0, 1, 1, t);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(t[k]), int(c.expect[k])) << c.what << " byte " << k;
        d->release();
        i->release();
    }
}

TEST_F(Compositing, AnIndexImageOfASmallerPowerOfTwoShapeOrNone)
{
    // Each edge of the destination must be the index edge times a power of two, and the two axes
    // may differ: 8 by 2 is a factor of 4 across with 1 down. 384 by 256 is 1.5 and is refused, as
    // is an index image wider than the destination.
    const struct { uint16_t dw, dh, iw, ih; bool composited; } cases[] = {
        {512, 512, 256, 256, true}, // sx = sy = 1
        {512, 384, 256, 256, false},
        {8, 8, 8, 8, true},
        {8, 8, 2, 8, true},
        {8, 8, 3, 8, false},
        {8, 8, 16, 8, false},
    };
    for (const auto& c : cases)
    {
        Gfx::kqImage2* d = colourImage(c.dw, c.dh, 100, 100, 100, 255);
        Gfx::kqImage2* i = indexImage(c.iw, c.ih, 3);
        EXPECT_EQ(compositeImage(i, d, palette, 32, nullptr), c.composited ? 1u << 3 : 0u) << c.dw << "x" << c.dh
                                                                                              << " by " << c.iw << "x" << c.ih;
        uint8_t t[4] = {};
        // The far corner is read because it depends on the scaled lookup reaching the last index
        // texel.
        texelOf(d, 0, c.dw - 1, c.dh - 1, t);
        EXPECT_EQ(int(t[0]), c.composited ? 200 : 100);
        d->release();
        i->release();
    }
}

TEST_F(Compositing, AnIndexAtOrPastThePaletteStopsThePass)
{
    // Index 32 in the last row: the rows before are written, the rest keep their content.
    Gfx::kqImage2* d = colourImage(4, 4, 100, 100, 100, 255, 3);
    // Valid indices for this palette are 0 to 31. Rows 0 to 2 use slot 1, and only row 3 holds the
    // index past the end.
    Gfx::kqImage2* i = Game::Test::makeImage("l8_zorva", 4, 4, 1, [](uint32_t, uint32_t y, uint8_t* t) { *t = y == 3 ? 32 : 1; });
    // The mask is 0 although slot 1 has already tinted some rows, so a result of 0 does not mean
    // that the destination is unchanged.
    EXPECT_EQ(compositeImage(i, d, palette, 32, nullptr), 0u);
    uint8_t t[4] = {};
    texelOf(d, 0, 0, 0, t);
    EXPECT_EQ(int(t[0]), 200);
    texelOf(d, 0, 0, 3, t);
    EXPECT_EQ(int(t[0]), 100);
    d->release();
    i->release();
}

TEST_F(Compositing, ABlendImageIsPastedByItsAlphaOrRefused)
{
    // No index: pasted over every level without tinting, no slot used.
    Gfx::kqImage2* d = colourImage(4, 4, 0, 0, 0, 200, 3);
    Gfx::kqImage2* s = colourImage(4, 4, 255, 255, 255, 255, 3);
    EXPECT_EQ(compositeImage(nullptr, d, palette, 32, s), 0u);
    uint8_t t[4] = {};
    // Level 2 of a 4 x 4 image is its single-texel level, so this shows the paste reaching the
    // smallest mip.
    texelOf(d, 2, 0, 0, t);
    EXPECT_EQ(int(t[0]), 255);
    EXPECT_EQ(int(t[3]), 200) << "the destination keeps its alpha";
    // A blend image smaller than its base, or of another pixel format, is refused.
    Gfx::kqImage2* base = colourImage(8, 8, 0, 0, 0, 255);
    Gfx::kqImage2* small = colourImage(4, 4, 255, 255, 255, 255);
    // This image has the same 8 x 8 shape as the base, so only its format can cause the refusal.
    Gfx::kqImage2* other = Game::Test::makeImage("b5g6r5_zorva", 8, 8, 1, [](uint32_t, uint32_t, uint8_t* p) { p[0] = p[1] = 0xff; });
    Gfx::kqImage2* index = indexImage(8, 8, 2);
    for (Gfx::kqImage2* bad : {small, other})
    {
        // With an index the refusal must come before the tint too: using slot 2 would return 4.
        // The black base would stay black under a tint, so here the mask is the evidence, and the
        // texel below shows that nothing was pasted.
        EXPECT_EQ(compositeImage(index, base, palette, 32, bad), 0u);
        EXPECT_EQ(compositeImage(nullptr, base, palette, 32, bad), 0u);
        texelOf(base, 0, 7, 7, t);
        EXPECT_EQ(int(t[0]), 0);
    }
    // A 16-bit colour image is no destination either.
    EXPECT_EQ(compositeImage(index, other, palette, 32, nullptr), 0u);
    // The test owns a reference to each image and drops it only here, since the index and the
    // 16-bit image are used again after the loop.
    for (Gfx::kqImage2* img : {d, s, base, small, other, index})
        img->release();
}

TEST_F(Compositing, MipLevelsAreRebuiltDownToOnePixelEdges)
{
    // 4 x 2 with three levels: 2 x 1, then 1 x 1 from a level one pixel high.
    Gfx::kqImage2* d = Game::Test::makeImage("r8g8b8a8_zorva", 4, 2, 3, [](uint32_t x, uint32_t, uint8_t* t) {
        t[0] = uint8_t(x * 60), t[1] = 100, t[2] = 0, t[3] = 255;
    });
    // Index 0 everywhere leaves level 0 as it was and the mask at 0, yet the smaller levels are
    // still rebuilt.
    Gfx::kqImage2* i = indexImage(4, 2, 0);
    EXPECT_EQ(compositeImage(i, d, palette, 32, nullptr), 0u);
    uint8_t t[4] = {};
    texelOf(d, 1, 0, 0, t);
    // Each texel is the rounded mean of a 2 x 2 block, the added 2 rounding to nearest: 122 >> 2
    // is 30, and the next block gives 602 >> 2, or 150.
    EXPECT_EQ(int(t[0]), (0 + 60 + 0 + 60 + 2) >> 2);
    texelOf(d, 1, 1, 0, t);
    EXPECT_EQ(int(t[0]), (120 + 180 + 120 + 180 + 2) >> 2);
    texelOf(d, 2, 0, 0, t);
    // Level 1 has only one row, so that row is counted twice in place of the missing second: 362
    // >> 2 is 90.
    EXPECT_EQ(int(t[0]), (30 + 150 + 30 + 150 + 2) >> 2);
    EXPECT_EQ(int(t[3]), 255);
    d->release();
    i->release();
}

TEST_F(Compositing, TexturePathsAreBuiltWhole)
{
    // The name is 208 characters long, so a path cut to a short fixed length would fail the
    // comparisons.
    const std::string longName = std::string(200, 'a') + "_texture";
    EXPECT_EQ(makeTexturePath(longName, 0), "Textures/" + longName + ".kqz");
    EXPECT_EQ(makeTexturePath(longName, 1), "Textures/" + std::string(200, 'a') + "_index_texture.kqz");
    EXPECT_EQ(makeTexturePath("Shirt_texture", 1), "Textures/Shirt_index_texture.kqz");
    // Unlike the path builder, this returns the bare layer name, without folder or extension.
    EXPECT_EQ(Game::blendLayerName("Shirt_texture"), "Shirt_blend_texture");
    // The index name is made by putting "_index" before the "_texture" ending; a name without that
    // ending gives an empty path.
    EXPECT_EQ(makeTexturePath("short", 1), "");
}

} // namespace
