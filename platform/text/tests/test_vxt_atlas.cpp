// The glyph atlas: glyphs packed apart inside the bitmap with their UV rectangles, made once,
// refused when full, and the area to upload.
#include <gtest/gtest.h>

#include "platform/text/tests/support_vxt.h"

using namespace vxt;
using vxt::test::sans;

namespace
{

std::vector<uint32_t> glyphsOf(Font& font, const char* text)
{
    std::vector<uint32_t> out;
    for (const Glyph& g : layoutText(font, text, {}).glyphs)
        out.push_back(g.index);
    return out;
}

bool overlap(const AtlasGlyph& a, const AtlasGlyph& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

TEST(VxtAtlas, GlyphsArePackedApartWithTheirUvs)
{
    GlyphAtlas atlas(128, 128);
    std::vector<AtlasGlyph> placed;
    for (uint32_t index : glyphsOf(sans(20), "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
    {
        const AtlasGlyph* g = atlas.glyph(sans(20), index);
        ASSERT_NE(g, nullptr);
        ASSERT_GT(g->width, 0);
        EXPECT_GE(g->x, 0);
        EXPECT_GE(g->y, 0);
        EXPECT_LE(g->x + g->width, atlas.width());
        EXPECT_LE(g->y + g->height, atlas.height());
        EXPECT_FLOAT_EQ(g->u0, float(g->x) / 128.0f);
        EXPECT_FLOAT_EQ(g->v1, float(g->y + g->height) / 128.0f);
        for (const AtlasGlyph& other : placed)
            EXPECT_FALSE(overlap(*g, other));
        placed.push_back(*g);
    }
    EXPECT_EQ(atlas.glyphCount(), 26u);
    EXPECT_EQ(atlas.overflows(), 0);
    // Coverage was written: some pixel of every glyph is inked.
    for (const AtlasGlyph& g : placed)
    {
        int ink = 0;
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x)
                ink += atlas.pixels()[y * atlas.width() + x];
        EXPECT_GT(ink, 0);
    }
}

TEST(VxtAtlas, AGlyphIsRasterisedOnceAFont)
{
    GlyphAtlas atlas(256, 256);
    const uint32_t a = glyphsOf(sans(16), "a")[0];
    const AtlasGlyph* first = atlas.glyph(sans(16), a);
    EXPECT_EQ(atlas.glyph(sans(16), a), first);
    EXPECT_EQ(atlas.glyphCount(), 1u);
    // The same glyph of another size is another entry.
    EXPECT_NE(atlas.glyph(sans(24), glyphsOf(sans(24), "a")[0]), first);
    EXPECT_EQ(atlas.glyphCount(), 2u);
    // A blank takes no room but is known.
    const AtlasGlyph* blank = atlas.glyph(sans(16), glyphsOf(sans(16), "a b")[1]);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->width, 0);
    EXPECT_EQ(atlas.glyphCount(), 3u);
}

TEST(VxtAtlas, AFullAtlasRefusesThenStartsOver)
{
    GlyphAtlas atlas(32, 32);
    const std::vector<uint32_t> glyphs = glyphsOf(sans(20), "WMWMWMWMWMQ@#&%");
    size_t taken = 0;
    bool refused = false;
    for (uint32_t index : glyphs)
    {
        const AtlasGlyph* g = atlas.glyph(sans(20), index);
        if (!g)
        {
            refused = true;
            break;
        }
        ++taken;
    }
    ASSERT_TRUE(refused);
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(atlas.overflows(), 1);
    const size_t held = atlas.glyphCount();
    // What is there stays; the refused glyph is not half written.
    EXPECT_EQ(atlas.glyph(sans(20), glyphs[taken]), nullptr);
    EXPECT_EQ(atlas.glyphCount(), held);
    EXPECT_EQ(atlas.overflows(), 2);

    const uint64_t generation = atlas.generation();
    atlas.clear();
    EXPECT_EQ(atlas.generation(), generation + 1);
    EXPECT_EQ(atlas.glyphCount(), 0u);
    EXPECT_NE(atlas.glyph(sans(20), glyphs[taken]), nullptr);
    // A glyph larger than the atlas never fits.
    GlyphAtlas tiny(4, 4);
    EXPECT_EQ(tiny.glyph(sans(40), glyphsOf(sans(40), "W")[0]), nullptr);
}

TEST(VxtAtlas, TheDirtyAreaCoversWhatWasWritten)
{
    GlyphAtlas atlas(64, 64);
    AtlasRect r;
    EXPECT_FALSE(atlas.takeDirty(&r));
    const AtlasGlyph a = *atlas.glyph(sans(16), glyphsOf(sans(16), "A")[0]);
    const AtlasGlyph b = *atlas.glyph(sans(16), glyphsOf(sans(16), "B")[0]);
    ASSERT_TRUE(atlas.takeDirty(&r));
    EXPECT_EQ(r.x, std::min(a.x, b.x));
    EXPECT_EQ(r.y, std::min(a.y, b.y));
    EXPECT_EQ(r.x + r.width, std::max(a.x + a.width, b.x + b.width));
    EXPECT_EQ(r.y + r.height, std::max(a.y + a.height, b.y + b.height));
    EXPECT_FALSE(atlas.takeDirty(&r));
    atlas.glyph(sans(16), glyphsOf(sans(16), "A")[0]); // already there: nothing new
    EXPECT_FALSE(atlas.takeDirty(&r));
    atlas.clear();
    ASSERT_TRUE(atlas.takeDirty(&r));
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 64);
}

TEST(VxtAtlas, QuadsSitOnWholePixels)
{
    GlyphAtlas atlas(256, 256);
    const Layout l = layoutText(sans(16), "Ay", {});
    std::vector<GlyphQuad> quads;
    ASSERT_TRUE(glyphQuads(l, atlas, 10.25f, 20.0f, &quads));
    ASSERT_EQ(quads.size(), 2u);
    for (const GlyphQuad& q : quads)
    {
        EXPECT_EQ(q.x0, float(int(q.x0)));
        EXPECT_EQ(q.y0, float(int(q.y0)));
        EXPECT_GT(q.x1, q.x0);
        EXPECT_GT(q.u1, q.u0);
    }
    // The descender of y reaches below the baseline, the A's top above it.
    const float baseline = 20.0f + sans(16).ascent();
    EXPECT_LT(quads[0].y0, baseline);
    EXPECT_GT(quads[1].y1, baseline);
    // Drawing outside the image cuts, never writes past it.
    std::vector<uint8_t> img(8 * 8 + 8, 0xAB);
    std::fill(img.begin(), img.begin() + 64, 0);
    EXPECT_TRUE(drawLayout(l, atlas, img.data(), 8, 8, 8, -4.0f, -6.0f));
    for (size_t i = 64; i < img.size(); ++i)
        EXPECT_EQ(img[i], 0xAB);
}
