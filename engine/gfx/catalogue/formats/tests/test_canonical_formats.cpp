// The canonical formats: every class's channel, block and palette values, its Zorva entry
// (the best Zorva format), and the size cases those values give.
#include "engine/gfx/catalogue/formats/tests/support_formats.h"

#include <string>

using namespace Vyx::Gfx;
using Vyx::Gfx::Testing::PixelFormats;

namespace
{

// Rows are filled by position, so a field added or moved here has to be added or moved in each row
// of the table as well. A row describes one canonical format completely enough to check its
// layout, its size per pixel and its Zorva choice.
struct CanonicalCase
{
    const char* name;
    // Bits per channel, in the order the test lists the format's fields: red, green, blue, alpha,
    // luminance, index, depth, stencil, other, compressed. The unused bits of r4g4b4a3x1 go in x,
    // and a block format's stored bits per pixel go in c.
    uint16_t r, g, b, a, l, i, d, s, x, c;
    uint16_t blockW, blockH;
    // Bytes of palette: the number of entries times the size of a colour. p4_r8g8b8a8 has 16
    // entries of 4 bytes, so 64; p8_r4g4b4a3x1 has 256 entries of 2 bytes, so 512. Formats without
    // a palette have 0.
    uint32_t overhead;
    bool fp;
    // Not simply the sum of the channels. Block formats count their compressed bits, so dxt1 is 4
    // although its colour channels add up to 17, and palette formats count the index, so
    // p8_r8g8b8a8 is 8. The other rows do add up: d24s4x4 is 24 + 4 + 4 = 32.
    uint32_t bitsPerPixel;
    const char* zorva; // ZORVA entry and best Zorva format; null: none
};

// name, r g b a l i d s x c, block, palette bytes, float, bits per pixel, Zorva entry
const CanonicalCase kCanonical[] = {
    {"a8", 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 8, "a8_zorva"},
    {"d15s1", 0, 0, 0, 0, 0, 0, 15, 1, 0, 0, 1, 1, 0, false, 16, nullptr},
    {"d16", 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 1, 0, false, 16, "d16_zorva"},
    {"d24", 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 1, 1, 0, false, 24, nullptr},
    {"d24s4x4", 0, 0, 0, 0, 0, 0, 24, 4, 4, 0, 1, 1, 0, false, 32, nullptr},
    {"d24s8", 0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 1, 1, 0, false, 32, "d24s8_zorva"},
    {"d24x8", 0, 0, 0, 0, 0, 0, 24, 0, 8, 0, 1, 1, 0, false, 32, nullptr},
    {"d24fs8", 0, 0, 0, 0, 0, 0, 24, 8, 0, 0, 1, 1, 0, true, 32, nullptr},
    {"d32", 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 1, 1, 0, false, 32, nullptr},
    {"d8", 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 1, 0, false, 8, nullptr},
    {"dxt1", 5, 6, 5, 1, 0, 0, 0, 0, 0, 4, 4, 4, 0, false, 4, nullptr},
    {"dxt3", 5, 6, 5, 4, 0, 0, 0, 0, 0, 8, 4, 4, 0, false, 8, nullptr},
    {"dxt5", 5, 6, 5, 4, 0, 0, 0, 0, 0, 8, 4, 4, 0, false, 8, nullptr},
    {"dxn", 8, 8, 0, 0, 0, 0, 0, 0, 0, 8, 4, 4, 0, false, 8, nullptr},
    {"l4a4", 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 1, 1, 0, false, 8, "l8a8_zorva"},
    {"l8", 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 1, 1, 0, false, 8, "l8_zorva"},
    {"l8a8", 0, 0, 0, 8, 8, 0, 0, 0, 0, 0, 1, 1, 0, false, 16, "l8a8_zorva"},
    {"p4_r4g4b4a3x1", 4, 4, 4, 3, 0, 4, 0, 0, 1, 0, 1, 1, 32, false, 4, nullptr},
    {"p4_r8g8b8a8", 8, 8, 8, 8, 0, 4, 0, 0, 0, 0, 1, 1, 64, false, 4, "p4_r8g8b8a8_zorva"},
    {"p8_r4g4b4a3x1", 4, 4, 4, 3, 0, 8, 0, 0, 1, 0, 1, 1, 512, false, 8, nullptr},
    {"p8_r8g8b8a8", 8, 8, 8, 8, 0, 8, 0, 0, 0, 0, 1, 1, 1024, false, 8, "p8_r8g8b8a8_zorva"},
    {"r16_float", 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 16, nullptr},
    {"r16g16", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 32, nullptr},
    {"r16g16_float", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 32, nullptr},
    {"r16g16_signed", 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 32, nullptr},
    {"r16g16b16a16_float", 16, 16, 16, 16, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 64, nullptr},
    {"r32_float", 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 32, nullptr},
    {"r32g32_float", 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 64, nullptr},
    {"r32g32b32a32_float", 32, 32, 32, 32, 0, 0, 0, 0, 0, 0, 1, 1, 0, true, 128, nullptr},
    {"r4g4b4a3x1", 4, 4, 4, 3, 0, 0, 0, 0, 1, 0, 1, 1, 0, false, 16, nullptr},
    {"r4g4b4a4", 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 16, "a4b4g4r4_zorva"},
    {"r5g5b5a1", 5, 5, 5, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 16, "a1b5g5r5_zorva"},
    {"r5g6b5", 5, 6, 5, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 16, "b5g6r5_zorva"},
    {"g8b8", 0, 8, 8, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 16, nullptr},
    {"r8g8b8", 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 24, "r8g8b8_zorva"},
    {"r8g8b8a8", 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 32, "r8g8b8a8_zorva"},
    {"r8g8b8x8", 8, 8, 8, 0, 0, 0, 0, 0, 8, 0, 1, 1, 0, false, 32, "r8g8b8_zorva"},
    {"r8g8b8a8_srgb", 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 32, nullptr},
    {"r8g8b8x8_srgb", 8, 8, 8, 0, 0, 0, 0, 0, 8, 0, 1, 1, 0, false, 32, nullptr},
    {"pvrtc4", 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 8, 0, false, 4, "pvrtc4rgba_zorva"},
    {"pvrtc2", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 16, 8, 0, false, 2, "pvrtc2rgba_zorva"},
    {"b8g8r8", 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, false, 24, nullptr},
};

TEST_F(PixelFormats, EveryCanonicalFormatHasItsValuesAndItsZorvaEntry)
{
    registerAllFormats();
    for (const CanonicalCase& k : kCanonical)
    {
        SCOPED_TRACE(k.name);
        kqMetaImage* f = F(k.name);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isCanonical());
        // A canonical format is its own canonical format, so code that follows the link needs no
        // special case for it.
        EXPECT_EQ(f->_canonical, f);
        const uint16_t got[] = {f->_bitsRed,   f->_bitsGreen,   f->_bitsBlue,      f->_bitsAlpha,
                                f->_bitsLuminance, f->_bitsIndex, f->_bitsDepth,   f->_bitsStencil,
                                f->_bitsOther, f->_bitsCompressed};
        // Must stay in the same order as got above, since the two arrays are compared cell by cell
        // and a failure reports just the index.
        const uint16_t want[] = {k.r, k.g, k.b, k.a, k.l, k.i, k.d, k.s, k.x, k.c};
        for (size_t n = 0; n < std::size(want); ++n)
            EXPECT_EQ(got[n], want[n]) << "channel " << n;
        EXPECT_EQ(f->_blockWidth, k.blockW);
        EXPECT_EQ(f->_blockHeight, k.blockH);
        EXPECT_EQ(f->_tileWidth, 1);
        EXPECT_EQ(f->_tileHeight, 1);
        EXPECT_EQ(f->_overheadSize, k.overhead);
        EXPECT_EQ(f->_isFloatingPoint, k.fp);
        EXPECT_FALSE(f->_isTile);
        EXPECT_EQ(f->getBitsPerPixel(), k.bitsPerPixel);
        EXPECT_EQ(f->getAlignment(), 1u);
        // The argument is a width. Asking with 7 tells a fixed padding of 1 apart from the kind
        // that answers with the caller's width.
        EXPECT_EQ(f->getPadding(7), 1);
        // An empty slot is compared as the text "(none)", which is what nameOf gives for null. The
        // entry need not be a twin of the format: l4a4 gets l8a8_zorva, and r8g8b8x8 gets
        // r8g8b8_zorva.
        EXPECT_STREQ(nameOf(f->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA)), k.zorva ? k.zorva : "(none)");
        EXPECT_EQ(f->getPlatformTileFormat(KQ_GFX_PLATFORM_ZORVA), nullptr);
        // With no tiled Zorva form to prefer, the best format has to be the linear entry itself,
        // even for the power-of-two size 64 x 64.
        EXPECT_STREQ(nameOf(f->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 64, 64)), k.zorva ? k.zorva : "(none)");
    }
}

TEST_F(PixelFormats, TheHookRegistersTheCanonicalAndZorvaFormatsInItsOrder)
{
    kqMetaImage::getClassMetaSafe();
    // The order is part of the contract, because a lookup by a shared platform value returns the
    // format registered first. That is why a4b4g4r4_zorva has to come before r4g4b4a4_zorva and
    // d16_zorva. The list holds 41 canonical formats, then 19 Zorva ones.
    const char* const order[] = {
        "a8", "d15s1", "d16", "d24", "d24s4x4", "d24s8", "d24x8", "d24fs8", "d32", "d8", "dxt1", "dxt3",
        "dxt5", "dxn", "l4a4", "l8", "l8a8", "p4_r4g4b4a3x1", "p4_r8g8b8a8", "p8_r4g4b4a3x1", "p8_r8g8b8a8",
        "r16_float", "r16g16", "r16g16_float", "r16g16_signed", "r16g16b16a16_float", "r32_float",
        "r32g32_float", "r32g32b32a32_float", "r4g4b4a3x1", "r4g4b4a4", "r5g5b5a1", "r5g6b5", "g8b8", "r8g8b8",
        "r8g8b8a8", "r8g8b8x8", "r8g8b8a8_srgb", "r8g8b8x8_srgb", "pvrtc4", "pvrtc2", "r8g8b8a8_zorva",
        "a4b4g4r4_zorva", "r4g4b4a4_zorva", "b5g6r5_zorva", "r5g6b5_zorva", "r8g8b8_zorva", "a1b5g5r5_zorva",
        "r5g5b5a1_zorva", "l8a8_zorva", "a8_zorva", "l8_zorva", "p8_r8g8b8a8_zorva", "p4_r8g8b8a8_zorva",
        "pvrtc4rgb_zorva", "pvrtc4rgba_zorva", "pvrtc2rgb_zorva", "pvrtc2rgba_zorva", "d16_zorva", "d24s8_zorva"};
    // Stops the test on a mismatch, because the loop runs to the registry's count and would
    // otherwise index past the end of order.
    ASSERT_EQ(kqMetaImage::getMetaImageCount(), int32_t(std::size(order)));
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
        EXPECT_STREQ(kqMetaImage::getMetaImage(i)->getName(), order[i]) << i;
    // Only the register-all reaches b8g8r8 and the other platforms.
    EXPECT_EQ(F("b8g8r8"), nullptr);
    EXPECT_EQ(F("b8g8r8a8_dx"), nullptr);
}

TEST_F(PixelFormats, CanonicalSizes)
{
    registerAllFormats();
    EXPECT_NE(F("p4_r8g8b8a8"), nullptr);
    EXPECT_NE(F("r16g16b16a16_float"), nullptr);
    // One block at least: 8 x 8 pvrtc2 is one 16 x 8 block of 32 bytes, as is 1 x 1 pvrtc4.
    EXPECT_EQ(F("pvrtc2")->computeImageSize(8, 8, 1, 1, 1), 32u);
    EXPECT_EQ(F("pvrtc4")->computeImageSize(1, 1, 1, 1, 1), 32u);
    // Two 8 x 8 blocks side by side, 32 bytes each.
    EXPECT_EQ(F("pvrtc4")->computeImageSize(16, 8, 1, 1, 1), 64u);
    // The palette rides in front of the levels.
    EXPECT_EQ(F("p8_r8g8b8a8")->computeImageSize(16, 16, 1, 1, 1), 256u);
    EXPECT_EQ(F("p8_r8g8b8a8")->computeImageSizeWithOverhead(16, 16, 1, 1, 1), 256u + 1024u);
    // At 4 bits a pixel the 256 pixels take 128 bytes, and the 16 palette entries add 64.
    EXPECT_EQ(F("p4_r8g8b8a8")->computeImageSizeWithOverhead(16, 16, 1, 1, 1), 128u + 64u);
    EXPECT_EQ(F("p8_r4g4b4a3x1")->_overheadSize, 512u);
    // Blocks: a dxt1 row of width 3 is one 8-byte block, dxt5 width 10 three 16-byte ones.
    EXPECT_EQ(F("dxt1")->getRowSize(3), 8u);
    EXPECT_EQ(F("dxt5")->getRowSize(10), 48u);
    EXPECT_EQ(F("dxn")->getRowSize(4), 16u);
    // Five levels, with the small ones still taking a whole 8-byte block: 128 + 32 + 8 + 8 + 8 =
    // 184.
    EXPECT_EQ(F("dxt1")->computeImageSize(16, 16, 1, 5, 1), 184u);
    // Three 4-bit indices are 12 bits, which round up to 2 bytes.
    EXPECT_EQ(F("p4_r8g8b8a8")->getRowSize(3), 2u);
    EXPECT_EQ(F("r8g8b8a8")->getRowSize(3), 12u);
    EXPECT_EQ(F("pvrtc2rgba_zorva")->computeImageSize(4, 4, 1, 1, 1), 32u);
}

TEST_F(PixelFormats, PvrtcFormatsRegisterWithNoConversion)
{
    // Every Gfx class in the code base, the image plug-ins among them.
    kqGfxRegisterMetaObjects();
    // Both calls are needed for the zero counts to mean something: the plug-ins have had their
    // chance to add pairs, and the formats looked up below are registered.
    registerAllFormats();
    for (const char* name : {"pvrtc4", "pvrtc2", "pvrtc4rgb_zorva", "pvrtc4rgba_zorva", "pvrtc2rgb_zorva",
                             "pvrtc2rgba_zorva"})
    {
        SCOPED_TRACE(name);
        ASSERT_NE(F(name), nullptr);
        EXPECT_EQ(F(name)->getConvertCount(), 0);
    }
    // The link goes one way. pvrtc4rgb_zorva names pvrtc4, while the Zorva slot of pvrtc4 holds
    // pvrtc4rgba_zorva.
    EXPECT_EQ(F("pvrtc4rgb_zorva")->_canonical, F("pvrtc4"));
}

} // namespace
