/*
 * Drives texture fonts through their atlas, glyph quads, use counts and flushes, with recording
 * hooks in place of a renderer. Printing fills one half of a font's glyph record; flushAll hands a
 * filled half to the hooks and switches to the other. With a device up, the first use makes a
 * font's scene and the last end of use releases it, and the hooks count both. The hooks have to
 * outlive a font in use, so such fonts sit in an inner block. A digest test pins the printer's
 * output exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ui2d/FontHud.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/TextureFont.h"
#include "game/ui2d/tests/support_font.h"

using namespace Vyx::Game;
using Vyx::Game::Test::FontBlock;
using Vyx::Game::Test::asciiAdvances;

namespace {

// Texture coordinates are kept as 32-bit words holding float bits; memcpy reads them back without
// converting the number.
float asFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct RecordingHooks : FontRenderHooks
{
    int made = 0, released = 0;
    std::vector<std::pair<int, uint32_t>> submitted; // half, its vertex count
    int atlasSide = 0;
    bool paletted = false;
    void* createScene(TextureFont&, const FontAtlas& atlas) override
    {
        ++made;
        atlasSide = atlas.side, paletted = atlas.paletted;
        return this;
    }
    void releaseScene(TextureFont&, void*) override { ++released; }
    void submit(TextureFont& font, void*, int half) override
    {
        submitted.push_back({half, font.glyphRecord()._positionCount[half]});
    }
};

// Puts recording hooks in for one scope. Declared before the font's block, it restores the old
// hooks after the font is gone, so the release made by the font's destructor is still counted.
struct HooksInstalled
{
    RecordingHooks hooks;
    FontRenderHooks* old;
    HooksInstalled() : old(setFontRenderHooks(&hooks)) {}
    ~HooksInstalled() { setFontRenderHooks(old); }
};

// Hooks over a device that comes, goes and is restarted: a scene only while one is up.
struct DeviceHooks : RecordingHooks
{
    uint64_t key = 0;
    void* createScene(TextureFont& font, const FontAtlas& atlas) override
    {
        // Key 0 means no device: the null scene leaves the font with nothing to draw with, and no
        // creation is counted.
        return key ? RecordingHooks::createScene(font, atlas) : nullptr;
    }
    uint64_t deviceKey() override { return key; }
};

} // namespace

// A font in use whose device is restarted or replaced (the hooks' key changes) lets its scene
// go and makes it again on the flush; one used before any device makes its scene once one is
// up; while none is, it has none. The scene made on the first device was kept for good.
TEST(TextureFont, TheSceneFollowsTheDevice)
{
    DeviceHooks hooks;
    FontRenderHooks* old = setFontRenderHooks(&hooks);
    FontBlock b(asciiAdvances(8));
    {
        TextureFont f(b.data.data(), b.data.size(), b.palette.data());
        // One frame prints two glyphs and flushes; a change of key takes effect in that flush, not
        // when the key is set.
        auto frame = [&f] {
            Position c{0, 0};
            f.printString("AB", c, 0);
            TextureFont::flushAll();
        };
        f.startUse();
        frame();
        EXPECT_EQ(hooks.made, 0);
        EXPECT_TRUE(hooks.submitted.empty()) << "no device: nothing to draw with";
        struct Step
        {
            // The expected numbers are running totals. Going from 5 to 6 releases one scene and
            // makes another, while going to 0 releases without making, so submissions stay at 4.
            uint64_t key;
            int made, released;
            size_t submitted;
        };
        const Step steps[] = {
            {5, 1, 0, 1}, // the device comes up
            {5, 1, 0, 2}, // and stays
            {6, 2, 1, 3}, // restarted
            {7, 3, 2, 4}, // restarted again, or replaced
            {0, 3, 3, 4}, // shut down
            {8, 4, 3, 5}, // up again
        };
        for (const Step& s : steps)
        {
            SCOPED_TRACE(s.key);
            hooks.key = s.key;
            frame();
            EXPECT_EQ(hooks.made, s.made);
            EXPECT_EQ(hooks.released, s.released);
            EXPECT_EQ(hooks.submitted.size(), s.submitted);
        }
        f.endUse();
        EXPECT_EQ(hooks.released, 4);
        EXPECT_TRUE(TextureFont::activeFonts().empty());
    }
    setFontRenderHooks(old);
}

TEST(FontAtlas, SideLayoutAndPixels)
{
    // The side doubles from 64 until the cells fit: 96 cells of 8 by 8 exceed the 64 that a side
    // of 64 holds, so it is 128. No glyphs at all still give 64.
    EXPECT_EQ(FontAtlas::sideFor(8, 8, 96), 128);
    EXPECT_EQ(FontAtlas::sideFor(16, 16, 169), 256);
    EXPECT_EQ(FontAtlas::sideFor(16, 16, 22), 128);
    EXPECT_EQ(FontAtlas::sideFor(8, 8, 1), 64);
    EXPECT_EQ(FontAtlas::sideFor(8, 8, 0), 64);
    // Two 8 by 8 glyphs: glyph 0 index 1 everywhere, glyph 1 with its left pixel of each byte 2
    // and the right one 3.
    FontBlock b({{'-', 8}, {'A', 8}});
    // A glyph of 8 by 8 at four bits a pixel takes 32 bytes, so this offset begins glyph 1.
    std::memset(&b.data[FontDataLayout::kTilesOffset + 32], 0x32, 32);
    Font f(b.data.data(), b.data.size(), b.palette.data());
    for (bool paletted : {false, true})
    {
        const FontAtlas a = FontAtlas::build(f, paletted);
        ASSERT_EQ(a.side, 64);
        // Paletted pixels take four bits each and the others four bytes: 2048 against 16384 bytes
        // for a side of 64.
        EXPECT_EQ(a.pixels.size(), paletted ? 64u * 64 / 2 : 64u * 64 * 4);
        EXPECT_FLOAT_EQ(a.u[1], 8.5f / 64);
        EXPECT_FLOAT_EQ(a.v[1], 0.5f / 64);
        EXPECT_EQ(a.rgba(0, 0), fontPaletteRgba(f.paletteEntry(1), 1));
        EXPECT_EQ(a.rgba(8, 3), fontPaletteRgba(f.paletteEntry(2), 2)) << "the low nibble is the left pixel";
        EXPECT_EQ(a.rgba(9, 3), fontPaletteRgba(f.paletteEntry(3), 3));
        EXPECT_EQ(a.rgba(20, 20), 0u) << "outside the cells: index 0, transparent";
        if (paletted)
        {
            // Two pixels share a byte, so byte 4 holds pixels 8 and 9 of the first row.
            EXPECT_EQ(a.pixels[4], 0x32) << "the left pixel stays in the low nibble";
        }
    }
    // Each five-bit channel is shifted left by three, so 31 becomes 0xf8, with red in the low
    // byte. Index 0 gets alpha 0 whatever its colour.
    EXPECT_EQ(fontPaletteRgba(0x7fff, 5), 0xfff8f8f8u);
    EXPECT_EQ(fontPaletteRgba(0x001f, 0), 0x000000f8u);
}

// A quad spans texel centre to texel centre, so an 8 by 16 cell is drawn 7 by 15, starting half a
// pixel in. Its vertices go left top, right bottom, right top, left top, left bottom, right
// bottom. A space moves the cursor by its advance but adds no quad, and a character the font lacks
// takes both the glyph and the advance of '-'.
TEST(TextureFont, GlyphQuadsTheirCornersAndCoordinates)
{
    FontBlock b({{' ', 4}, {'-', 6}, {'A', 9}}, 8, 2u << 14, 64); // 8 by 16 cells
    TextureFont f(b.data.data(), b.data.size(), b.palette.data());
    Position cursor{10, 20};
    f.printRange("A Z", nullptr, cursor, 0); // an empty range
    f.printString("A Z", cursor, 0);
    EXPECT_EQ(cursor, Position(10 + 9 + 4 + 6, 20));
    ASSERT_EQ(f.fillCount(), 12) << "the space draws nothing, the missing Z draws '-'";
    const float* p = f.positions(0);
    const uint32_t* t = f.texcoords(0);
    const float x0 = 10.5f, y0 = 20.5f, x1 = x0 + 7, y1 = y0 + 15;
    const float xs[6] = {x0, x1, x1, x0, x0, x1}, ys[6] = {y0, y1, y0, y0, y1, y1};
    const float side = 64, u0 = (16 + 0.5f) / side, v0 = 0.5f / side; // 'A' is glyph 2
    const float us[6] = {u0, u0 + 7 / side, u0 + 7 / side, u0, u0, u0 + 7 / side};
    const float vs[6] = {v0, v0 + 15 / side, v0, v0, v0 + 15 / side, v0 + 15 / side};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(p[2 * k], xs[k]) << k;
        EXPECT_FLOAT_EQ(p[2 * k + 1], ys[k]) << k;
        EXPECT_FLOAT_EQ(asFloat(t[2 * k]), us[k]) << k;
        EXPECT_FLOAT_EQ(asFloat(t[2 * k + 1]), vs[k]) << k;
    }
    // Float 12 is the x of the seventh vertex, where the second quad begins: 9 for 'A' plus 4 for
    // the space.
    EXPECT_FLOAT_EQ(p[12], 10.5f + 13) << "the '-' after the space";
    Position down{0, 0};
    f.printString("A", down, Printer::kVertical);
    EXPECT_EQ(down, Position(0, 9));
}

// Uses are counted: two starts make one scene, and it takes two ends to release it. A half holds
// 255 quads of six vertices, 1530 in all. The side goes 0, 1, 0 over the two filled flushes; the
// empty one neither submits nor switches.
TEST(TextureFont, AFrameTakes255QuadsAndTheGameThreadSwitchesHalves)
{
    HooksInstalled installed;
    FontBlock b(asciiAdvances(8));
    {
        TextureFont f(b.data.data(), b.data.size(), b.palette.data());
        f.startUse();
        f.startUse();
        EXPECT_EQ(installed.hooks.made, 1);
        EXPECT_EQ(installed.hooks.atlasSide, 128);
        std::string text(300, 'A');
        Position c{0, 0};
        f.printString(text.c_str(), c, 0);
        EXPECT_EQ(f.fillCount(), 1530) << "the 256th glyph is not drawn";
        TextureFont::flushAll();
        Position d{0, 0};
        f.printString("AB", d, 0);
        EXPECT_EQ(f.side(), 1);
        TextureFont::flushAll();
        TextureFont::flushAll(); // nothing filled: nothing handed over
        ASSERT_EQ(installed.hooks.submitted.size(), 2u);
        EXPECT_EQ(installed.hooks.submitted[0], (std::pair<int, uint32_t>{0, 1530}));
        EXPECT_EQ(installed.hooks.submitted[1], (std::pair<int, uint32_t>{1, 12}));
        EXPECT_EQ(f.glyphRecord()._positionCount[0], 1530u) << "a half handed over keeps its count until it is handed again";
        EXPECT_EQ(f.side(), 0);
        f.endUse();
        EXPECT_EQ(installed.hooks.released, 0);
        EXPECT_EQ(TextureFont::activeFonts().size(), 1u);
        f.endUse();
        EXPECT_EQ(installed.hooks.released, 1);
        EXPECT_TRUE(TextureFont::activeFonts().empty());
        f.endUse(); // more ends than starts are ignored
        EXPECT_EQ(f.useCount(), 0);
        Printer printer;
        printer.setFont(&f);
        printer.print("A");
        EXPECT_EQ(f.useCount(), 1) << "the printer's lasting use";
        f.releasePrintedUse();
        EXPECT_EQ(f.useCount(), 0);
        // This use is left open for the destructor, which makes the third release after those of
        // the last endUse and of releasePrintedUse.
        f.startUse();
    }
    EXPECT_EQ(installed.hooks.released, 3) << "a font destroyed in use lets its scene go";
    EXPECT_TRUE(TextureFont::activeFonts().empty());
}

TEST(TextureFont, GlyphsPastTheBudgetStillMoveTheCursor)
{
    FontBlock b(asciiAdvances(8));
    TextureFont f(b.data.data(), b.data.size(), b.palette.data());
    std::string text(300, 'A');
    Position c{0, 0};
    f.printString(text.c_str(), c, 0);
    EXPECT_EQ(f.fillCount(), 1530);
    EXPECT_EQ(c, Position(2400, 0)) << "the layout does not depend on what the budget drops";
    Position d{0, 0};
    f.printString("AB", d, Printer::kVertical);
    EXPECT_EQ(d, Position(0, 16));
    // A second font on the same line after a full one starts where the line says.
    FontBlock other(asciiAdvances(5));
    TextureFont g(other.data.data(), other.data.size(), other.palette.data(), 0, 0, 61);
    Printer p;
    p.setNoWrap(true);
    p.setFont(&f);
    // Code 1 picks the font by the number after it, 0x3d = 61, the last argument of g. The literal
    // is split because 'B' is a hex digit and would join the escape. Two glyphs of f take 16, so g
    // begins at 16.5 although f has no budget left.
    p.print("AA\x01\x3d" "B");
    EXPECT_EQ(g.fillCount(), 6);
    EXPECT_FLOAT_EQ(g.positions(0)[0], 16.5f);
    g.releasePrintedUse();
    f.releasePrintedUse();
}

// The printer's quads for a table of texts, summed into one digest each (positions, texture
// coordinates, the fill and the cursor), taken from the two-pass wrap: the one-pass wrap
// (decision 784) writes the same quads bit for bit.
TEST(TextureFont, PrintedQuadsStayBitForBit)
{
    const std::vector<uint8_t> data = buildHudFontData(), palette = buildHudFontPalette();
    std::string many;
    for (int k = 0; k < 60; ++k)
        many += "WORDS AND ";
    struct Case
    {
        const char* name;
        std::string text;
        ScreenRect rect;
        uint64_t digest;
        bool noSpaceGlyph = false; // its spaces draw the missing glyph's stand-in
    };
    // A digest covers the whole output of one text, so a failure tells that something moved but
    // not which quad. Width 0 shares its digest with width 10: both put one character on a line.
    const Case cases[] = {
        {"empty", "", {10, 10, 200, 400}, 0xa92fdb4f3a80f559ull},
        {"one line", "HELLO", {10, 10, 200, 400}, 0x9f8296ca4ae35d3bull},
        {"wrapped", "THE CROWD ROARS AS THE LAST CHORD RINGS OUT! YOUR STREAK CLIMBS PAST FIFTY NOTES", {10, 10, 120, 400}, 0x79a2887728d7bc61ull},
        {"centred", "\x04THE CROWD ROARS AS THE LAST CHORD RINGS OUT", {10, 10, 100, 400}, 0xf991e15651118967ull},
        {"right", "\x05THE CROWD ROARS\nAS THE LAST\nCHORD", {10, 10, 100, 400}, 0x7bce4881078af747ull},
        {"line breaks", "A\n\nB C\n", {5, 5, 300, 400}, 0x5a1207ec32409b65ull},
        {"long word", "MULTIPLIERMULTIPLIERMULTIPLIER GO", {0, 0, 60, 400}, 0x91ee632c8e1c7b79ull},
        {"bang after space", "READY ? GO ! NOW AND THEN", {0, 0, 70, 400}, 0xfb5aa9c250813b0bull},
        {"indent", "GO:\x06 ONE TWO THREE FOUR FIVE", {0, 0, 90, 400}, 0x7daea08e81245b09ull},
        {"new page", "PAGE ONE\x0cPAGE TWO", {0, 0, 200, 400}, 0xf4dfc883899d1661ull},
        {"vertical", "\x0bUP AND DOWN WE GO", {100, 0, 200, 80}, 0x1cb3c6390386b87full},
        {"past the budget", many, {0, 0, 320, 4000}, 0x117ebd7478e9f5bfull},
        {"vertical wrapped", "\x09THE CROWD ROARS AS THE LAST CHORD RINGS OUT", {200, 0, 100, 90}, 0x33b402ca74a6e62full},
        {"one character a line", "AB CD", {0, 0, 10, 400}, 0xe2e24669efba86b5ull},
        {"double spaces", "GO  NOW  AND  THEN  AGAIN  ", {0, 0, 50, 400}, 0xf3618a375ce749fbull},
        {"codes after wraps", "THE CROWD ROARS AS THE \x05LAST CHORD\x06 RINGS \x04OUT AND ON", {10, 10, 100, 400}, 0xd22318db3a145717ull},
        {"break at the end", "ONE TWO THREE FOUR ", {0, 0, 60, 400}, 0x84edb4f6d6f6a01bull},
        {"right wrapped", "\x05THE CROWD ROARS AS THE LAST CHORD RINGS OUT", {10, 10, 100, 400}, 0x734102773b24a847ull},
        {"centred lines", "\x04THE CROWD\nROARS AS THE LAST CHORD RINGS\n\nOUT ! NOW", {0, 0, 130, 400}, 0x18a9383410acc468ull},
        {"zero width", "AB CD", {0, 0, 0, 400}, 0xe2e24669efba86b5ull},
        {"one glyph wide", "ABC D E", {3, 0, 12, 400}, 0x24f4f32d33dd1bc8ull},
        {"codes mid-word", "MULTI\x05PLIER AND\x04MORE\x03 WORDS\tUP", {0, 0, 60, 400}, 0x1a6939b176156cd9ull},
        {"empty lines", "\n\n\nA\n\n", {0, 0, 60, 400}, 0x5bdd65977343d8a7ull},
        {"drawn spaces, wrapped", "THE CROWD ROARS AS THE LAST CHORD RINGS OUT", {10, 10, 120, 400}, 0x46ec839783e4a337ull, true},
        {"drawn space, one word", " B", {0, 0, 24, 400}, 0x445e84ab7da79f7bull, true},
        {"drawn spaces, vertical", "\x09THE CROWD ROARS AS THE LAST CHORD", {200, 0, 100, 90}, 0xfcaf1c1ff795da45ull, true},
    };
    std::vector<uint8_t> noSpace = data;
    noSpace[FontDataLayout::kAdvanceOffset + ' '] = 0;
    for (const Case& c : cases)
    {
        const std::vector<uint8_t>& d = c.noSpaceGlyph ? noSpace : data;
        // A new font for each case starts with an empty half and its full budget, so the cases do
        // not affect each other.
        TextureFont font(d.data(), d.size(), palette.data());
        Printer p;
        p.setRect(c.rect);
        p.setFont(&font);
        p.print(c.text.c_str());
        uint64_t h = 1469598103934665603ull;
        // Exclusive or, then multiply, in the manner of FNV: the result depends on the order of
        // the words as well as on their values.
        auto mix = [&](uint32_t w) { h = (h ^ w) * 1099511628211ull; };
        const int words = font.fillCount() * 2;
        for (int k = 0; k < words; ++k)
        {
            uint32_t w;
            // Positions go in as float bits, so a difference in the last bit is enough to change
            // the digest.
            std::memcpy(&w, font.positions(font.side()) + k, 4);
            mix(w);
            mix(font.texcoords(font.side())[k]);
        }
        // The count and the cursor go in last; for the empty text they are all there is.
        mix(uint32_t(font.fillCount()));
        mix(uint32_t(p.cursor().x)), mix(uint32_t(p.cursor().y));
        EXPECT_EQ(h, c.digest) << c.name << std::hex << " 0x" << h;
        font.releasePrintedUse();
    }
}
