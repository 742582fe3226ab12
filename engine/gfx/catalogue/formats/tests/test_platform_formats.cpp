// The device formats: the Zorva API values, the DX, OSX and console tables, the per-platform
// entries they leave in the canonical formats, and every class registered once.
#include "engine/gfx/catalogue/formats/tests/support_formats.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"

using namespace Vyx::Gfx;
using Vyx::Gfx::Testing::PixelFormats;

namespace
{

// Registers twice on purpose. The second call has to find everything in place: a repeated instance
// would raise the instance count above 1, and a repeated entry would raise the registry count
// above 211. The test then matches the class table and the registry in both directions.
TEST_F(PixelFormats, EveryFormatClassRegistersOnceIntoTheRegistry)
{
    registerAllFormats();
    registerAllFormats();
    int32_t count = 0;
    const Vyx::Core::kqCoreClassPlace* places = kqGetPixelFormatPlaces(&count);
    // 42 canonical and 169 platform formats. The test stops on a mismatch because the loop and the
    // later sums rely on these counts.
    ASSERT_EQ(count, 211);
    ASSERT_EQ(kqMetaImage::getMetaImageCount(), 211);
    std::set<std::string> seen;
    int32_t canonical = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(places[i].name);
        // Goes through the function stored in the class table, so the table's name and its
        // function are shown to belong to the same class.
        Vyx::Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->getName(), places[i].name);
        EXPECT_FALSE(meta->isAbstract());
        EXPECT_EQ(meta->getInstanceCount(false), 1);
        // Skips the 12 characters of "kqMetaImage_", so "kqMetaImage_a8" is looked up as "a8".
        kqMetaImage* format = F(places[i].name + 12);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->getMeta(), meta);
        // Adds 1 for a canonical format and 0 for a platform one.
        canonical += format->isCanonical();
        // The class's parent has to agree with what the instance reports about itself, since
        // isCanonical is what the other checks sort formats by.
        EXPECT_EQ(meta->_parent, format->isCanonical() ? kqCanonicalMetaImage::getClassMetaBase()
                                                       : kqPlatformMetaImage::getClassMetaBase());
        // The insertion fails for a name already seen, which catches a class listed twice in the
        // table.
        EXPECT_TRUE(seen.insert(places[i].name).second);
    }
    EXPECT_EQ(canonical, 42);
    EXPECT_EQ(kqMetaImage::getPlatformMetaImageCount(), 169);
    // The other direction: each format in the registry must come from the class table. Together
    // with the equal counts this makes the match one to one.
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
        EXPECT_EQ(seen.count(std::string("kqMetaImage_") + kqMetaImage::getMetaImage(i)->getName()), 1u);
}

TEST_F(PixelFormats, EveryPlatformFormatHasASoundAlignmentAndPadding)
{
    registerAllFormats();
    // The number of formats and the alignment in bytes that each platform's formats share. The
    // counts add up to 19 + 23 + 18 + 58 + 38 + 13 = 169, so no format is left with a platform
    // outside this list.
    struct Expect
    {
        KQ_GFX_PLATFORM platform;
        int32_t count;
        uint32_t alignment;
    } const kPlatforms[] = {{KQ_GFX_PLATFORM_ZORVA, 19, 1}, {KQ_GFX_PLATFORM_DX, 23, 1},
                            {KQ_GFX_PLATFORM_OSX, 18, 1},   {KQ_GFX_PLATFORM_XENON, 58, 4096},
                            {KQ_GFX_PLATFORM_PS3, 38, 128}, {KQ_GFX_PLATFORM_WII, 13, 32}};
    for (const Expect& e : kPlatforms)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kqMetaImage::getPlatformMetaImageCount(); ++i)
        {
            kqPlatformMetaImage* f = kqMetaImage::getPlatformMetaImage(i);
            if (f->_supportedPlatform != e.platform)
                continue;
            SCOPED_TRACE(f->getName());
            ++n;
            EXPECT_EQ(f->getAlignment(), e.alignment);
            // An alignment that is a power of two lets an address be rounded with a mask.
            EXPECT_TRUE(kqMetaImage::isPowerOfTwo16(f->getAlignment()));
            EXPECT_GE(f->_padding, 1);
            // DX and OSX keep the base's 1 and 1: a row of width 3 is its plain bytes.
            if (e.platform == KQ_GFX_PLATFORM_DX || e.platform == KQ_GFX_PLATFORM_OSX ||
                e.platform == KQ_GFX_PLATFORM_ZORVA)
            {
                EXPECT_EQ(f->_padding, 1);
                // Whole blocks across the width times the bits in a block, rounded up to bytes.
                // For dxt1_dx a width of 3 is one block of 4 x 4 x 4 = 64 bits, so 8 bytes. For
                // r8g8b8_zorva it is 3 pixels of 24 bits, so 9 bytes. For p4_r8g8b8a8_zorva it is
                // 12 bits, so 2 bytes.
                EXPECT_EQ(f->getRowSize(3), (uint64_t(f->getBitsPerPixel()) * f->_blockWidth * f->_blockHeight *
                                                 ((3 + f->_blockWidth - 1) / f->_blockWidth) +
                                             7) /
                                                8);
            }
        }
        EXPECT_EQ(n, e.count) << e.platform;
    }
}

// One Zorva format with the values handed to the graphics interface. Formats may share a
// platformEnum: 0x19088033 appears in three rows. The surfaceEnum values other than 0 are all
// different.
struct ZorvaCase
{
    const char* name;
    // Null for the three surface forms that name no canonical format. Their channels match those
    // of a linked form, such as r5g6b5_zorva beside b5g6r5_zorva.
    const char* canonicalName;
    uint32_t platformEnum;
    uint32_t surfaceEnum;
};

const ZorvaCase kZorva[] = {
    {"r8g8b8a8_zorva", "r8g8b8a8", 0x19081401, 0x8058},   {"a4b4g4r4_zorva", "r4g4b4a4", 0x19088033, 0},
    {"r4g4b4a4_zorva", nullptr, 0x19088033, 0x8056},       {"b5g6r5_zorva", "r5g6b5", 0x19078363, 0},
    {"r5g6b5_zorva", nullptr, 0x19078363, 0x8D62},         {"r8g8b8_zorva", "r8g8b8", 0x19071401, 0x8051},
    {"a1b5g5r5_zorva", "r5g5b5a1", 0x19088034, 0},         {"r5g5b5a1_zorva", nullptr, 0x19088034, 0x8057},
    {"l8a8_zorva", "l8a8", 0x190A1401, 0},                 {"a8_zorva", "a8", 0x19061401, 0},
    {"l8_zorva", "l8", 0x19091401, 0},                     {"p8_r8g8b8a8_zorva", "p8_r8g8b8a8", 0x8B96, 0},
    {"p4_r8g8b8a8_zorva", "p4_r8g8b8a8", 0x8B91, 0},       {"pvrtc4rgb_zorva", "pvrtc4", 0x8C00, 0},
    {"pvrtc4rgba_zorva", "pvrtc4", 0x8C02, 0},             {"pvrtc2rgb_zorva", "pvrtc2", 0x8C01, 0},
    {"pvrtc2rgba_zorva", "pvrtc2", 0x8C03, 0},             {"d16_zorva", "d16", 0x19088033, 0x81A5},
    {"d24s8_zorva", "d24s8", 0x84F984FA, 0x88F0},
};

TEST_F(PixelFormats, ZorvaFormatsCarryTheirApiValuesAndCanonicalFormat)
{
    registerAllFormats();
    for (const ZorvaCase& z : kZorva)
    {
        SCOPED_TRACE(z.name);
        kqPlatformMetaImage* f = P(z.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->_supportedPlatform, KQ_GFX_PLATFORM_ZORVA);
        // Compared as unsigned because a value such as 0x84F984FA has its top bit set and would be
        // negative in a signed 32-bit integer.
        EXPECT_EQ(uint32_t(f->_platformEnum), z.platformEnum);
        EXPECT_EQ(uint32_t(f->_surfaceEnum), z.surfaceEnum);
        // For the rows without a canonical name both sides are null. The string comparison accepts
        // two nulls but not a null against an empty string, so an unset name has to give null
        // here.
        EXPECT_STREQ(f->_canonicalName.c_str(), z.canonicalName);
        // Has to be checked before the reset below, which clears the link until the next index
        // build.
        EXPECT_EQ(f->_canonical, z.canonicalName ? F(z.canonicalName) : nullptr);
        EXPECT_EQ(f->getAlignment(), 1u);
        EXPECT_EQ(f->getPadding(7), 1);
        EXPECT_FALSE(f->_isTile);
        // A reset stores them again.
        f->_platformEnum = f->_surfaceEnum = 0;
        f->reset();
        EXPECT_EQ(uint32_t(f->_platformEnum), z.platformEnum);
        EXPECT_EQ(uint32_t(f->_surfaceEnum), z.surfaceEnum);
    }
    // Upload values map back to the texture forms, which register first.
    EXPECT_EQ(kqMetaImage::findByPlatformEnum(0x19088033), F("a4b4g4r4_zorva"));
    // No other format in the table has this surface value, so the lookup can return the surface
    // form although it has no canonical link.
    EXPECT_EQ(kqMetaImage::findBySurfaceEnum(0x8D62), F("r5g6b5_zorva"));
    EXPECT_EQ(kqMetaImage::findBySurfaceEnum(0x88F0), F("d24s8_zorva"));
}

TEST_F(PixelFormats, DescriptorQueriesOfPlatformFormats)
{
    registerAllFormats();
    // Padding 65535 answers the caller's width; a fixed one itself; canonical formats 1.
    EXPECT_EQ(P("b8g8r8a8_big_ps3")->_padding, 65535);
    // The stored 65535 is not a padding but a marker: the answer is the width passed in, so a
    // width of 7 gives 7.
    EXPECT_EQ(F("b8g8r8a8_big_ps3")->getPadding(7), 7);
    EXPECT_EQ(F("b8g8r8a8_tile_big_ps3")->getPadding(7), 1);
    // Even among the Wii formats the padding differs: 64 for this one and 32 for the three-channel
    // form below.
    EXPECT_EQ(F("b8g8r8a8_tile_big_wii")->getPadding(7), 64);
    EXPECT_EQ(F("b8g8r8_tile_big_wii")->getPadding(7), 32);
    EXPECT_EQ(F("r8g8b8a8")->getPadding(7), 1);
    // A platform format is its own best format, asked for any platform.
    kqMetaImage* dx = F("b8g8r8a8_dx");
    // The platform and the size are both ignored for a platform format. The next line asks again
    // with another console and an odd size and gets the same object.
    EXPECT_EQ(dx->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 64, 64), dx);
    EXPECT_EQ(dx->getBestPlatformFormat(KQ_GFX_PLATFORM_XENON, 3, 5), dx);
    EXPECT_STREQ(P("b8g8r8a8_dx")->_canonicalName.c_str(), "r8g8b8a8");
    EXPECT_EQ(P("b8g8r8a8_dx")->_supportedPlatform, KQ_GFX_PLATFORM_DX);
    // No such classes.
    EXPECT_EQ(F("a8_dx"), nullptr);
    EXPECT_EQ(F("d32_osx"), nullptr);
    // PS3 best formats: tiled for power-of-two sizes, linear otherwise; none for Xenon.
    EXPECT_STREQ(nameOf(F("r8g8b8a8")->getBestPlatformFormat(KQ_GFX_PLATFORM_PS3, 128, 64)), "b8g8r8a8_tile_big_ps3");
    // 100 is not a power of two, so the tiled form is passed over and the linear one is returned.
    EXPECT_STREQ(nameOf(F("r8g8b8a8")->getBestPlatformFormat(KQ_GFX_PLATFORM_PS3, 100, 64)), "b8g8r8a8_big_ps3");
    // Not because the slots are empty: r8g8b8a8 has both a linear and a tiled Xenon entry. The
    // best-format query gives none for this platform, so callers who want a Xenon form have to
    // read the slots.
    EXPECT_EQ(F("r8g8b8a8")->getBestPlatformFormat(KQ_GFX_PLATFORM_XENON, 64, 64), nullptr);
    // The DX slot of r8g8b8 is filled with the four-channel form, so the best format can have more
    // channels than the one asked about. The odd size 3 x 3 does not rule it out.
    EXPECT_STREQ(nameOf(F("r8g8b8")->getBestPlatformFormat(KQ_GFX_PLATFORM_DX, 3, 3)), "b8g8r8a8_dx");
}

// Per-platform entries of canonical formats after the set-up pass: canonical format,
// platform, tiled, expected format (null: empty).
struct EntryCase
{
    const char* canonical;
    KQ_GFX_PLATFORM platform;
    // Chooses which of the two slots the row is about. A platform may fill one and leave the other
    // empty, as Xenon does for l4a4.
    bool tiled;
    const char* entry;
};

// Shows two kinds of entry. Some are direct forms, such as r16g16_dx for r16g16. Others are
// substitutes for a canonical format with no form of its own on that platform, such as b8g8r8a8_dx
// for a8. A substitute does not link back: b8g8r8a8_dx still names r8g8b8a8 as its canonical
// format.
const EntryCase kEntries[] = {
    {"r8g8b8", KQ_GFX_PLATFORM_DX, false, "b8g8r8a8_dx"},
    {"a8", KQ_GFX_PLATFORM_DX, false, "b8g8r8a8_dx"},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_DX, false, "b8g8r8a8_dx"},
    {"p4_r8g8b8a8", KQ_GFX_PLATFORM_DX, false, "b8g8r8a8_dx"},
    {"l4a4", KQ_GFX_PLATFORM_DX, false, "b4g4r4a4_dx"},
    {"r4g4b4a4", KQ_GFX_PLATFORM_DX, false, "b4g4r4a4_dx"},
    {"r16g16", KQ_GFX_PLATFORM_DX, false, "r16g16_dx"},
    {"r16g16", KQ_GFX_PLATFORM_OSX, false, nullptr},
    {"r8g8b8x8", KQ_GFX_PLATFORM_OSX, false, "r8g8b8_osx"},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_OSX, false, "r8g8b8a8_osx"},
    {"l4a4", KQ_GFX_PLATFORM_OSX, false, "l8a8_osx"},
    {"l4a4", KQ_GFX_PLATFORM_ZORVA, false, "l8a8_zorva"},
    {"r8g8b8x8", KQ_GFX_PLATFORM_ZORVA, false, "r8g8b8_zorva"},
    {"pvrtc4", KQ_GFX_PLATFORM_ZORVA, false, "pvrtc4rgba_zorva"},
    {"r5g6b5", KQ_GFX_PLATFORM_ZORVA, false, "b5g6r5_zorva"},
    {"r32g32b32a32_float", KQ_GFX_PLATFORM_PS3, true, nullptr},
    {"r32g32b32a32_float", KQ_GFX_PLATFORM_PS3, false, "r32g32b32a32_float_big_ps3"},
    {"l8a8", KQ_GFX_PLATFORM_WII, true, "l8a8_tile_big_wii"},
    {"a8", KQ_GFX_PLATFORM_WII, true, "l8a8_tile_big_wii"},
    {"r8g8b8", KQ_GFX_PLATFORM_WII, true, "b8g8r8a8_tile_big_wii"},
    {"r8g8b8x8", KQ_GFX_PLATFORM_WII, true, "b8g8r8a8_tile_big_wii"},
    {"r5g5b5a1", KQ_GFX_PLATFORM_WII, true, "b4g4r4a3x1_tile_big_wii"},
    {"r4g4b4a4", KQ_GFX_PLATFORM_WII, true, "b4g4r4a3x1_tile_big_wii"},
    {"l4a4", KQ_GFX_PLATFORM_XENON, false, nullptr},
    {"l4a4", KQ_GFX_PLATFORM_XENON, true, "l8a8_tile_big_xenon"},
    {"l4a4", KQ_GFX_PLATFORM_PS3, false, "l8a8_big_ps3"},
    {"l4a4", KQ_GFX_PLATFORM_PS3, true, "l8a8_tile_big_ps3"},
    {"l4a4", KQ_GFX_PLATFORM_WII, true, "a4l4_tile_big_wii"},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_XENON, false, nullptr},
    {"p4_r8g8b8a8", KQ_GFX_PLATFORM_XENON, false, nullptr},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_XENON, true, "b8g8r8a8_tile_big_xenon"},
    {"p4_r8g8b8a8", KQ_GFX_PLATFORM_XENON, true, "b8g8r8a8_tile_big_xenon"},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_PS3, false, "b8g8r8a8_big_ps3"},
    {"p4_r8g8b8a8", KQ_GFX_PLATFORM_PS3, true, "b8g8r8a8_tile_big_ps3"},
    {"p8_r8g8b8a8", KQ_GFX_PLATFORM_WII, true, "p8_b4g4r4a3x1_tile_big_wii"},
    {"p4_r8g8b8a8", KQ_GFX_PLATFORM_WII, true, "p4_b4g4r4a3x1_tile_big_wii"},
    {"r8g8b8", KQ_GFX_PLATFORM_XENON, false, "b8g8r8a8_big_xenon"},
    // Shared entries: the class later in the library's class order holds it.
    {"r8g8b8x8", KQ_GFX_PLATFORM_XENON, false, "b8g8r8x8_xenon"},
    {"r16g16b16a16_float", KQ_GFX_PLATFORM_XENON, false, "r16g16b16a16_float_big_xenon"},
    {"r16g16b16a16_float", KQ_GFX_PLATFORM_XENON, true, "r16g16b16a16_float_tile_big_xenon"},
    {"r16g16", KQ_GFX_PLATFORM_XENON, false, "r16g16_big_xenon"},
    {"r8g8b8x8_srgb", KQ_GFX_PLATFORM_XENON, true, "b8g8r8x8_srgb_tile_big_xenon"},
    {"dxt1", KQ_GFX_PLATFORM_WII, true, "dxt1_tile_big_wii"},
    {"d24x8", KQ_GFX_PLATFORM_WII, false, "d24x8_wii"},
};

TEST_F(PixelFormats, SetUpFillsThePerPlatformEntries)
{
    registerAllFormats();
    for (const EntryCase& e : kEntries)
    {
        SCOPED_TRACE(std::string(e.canonical) + " on " + std::to_string(e.platform) + (e.tiled ? " tiled" : ""));
        kqMetaImage* c = F(e.canonical);
        ASSERT_NE(c, nullptr);
        // The two getters read separate slots, so an empty linear slot does not fall back to the
        // tiled form or the other way round.
        kqMetaImage* got = e.tiled ? c->getPlatformTileFormat(e.platform) : c->getPlatformFormat(e.platform);
        EXPECT_STREQ(nameOf(got), e.entry ? e.entry : "(none)");
    }
    // Classes without a canonical format are found by name and in no table.
    for (const char* name : {"b8g8r8_tile_big_wii", "b6g6r6a6_tile_big_wii", "l4_tile_big_wii",
                             "r32g32b32a32_float_tile_big_ps3", "r4g4b4a4_zorva", "r5g6b5_zorva", "r5g5b5a1_zorva"})
    {
        SCOPED_TRACE(name);
        ASSERT_NE(F(name), nullptr);
        EXPECT_EQ(F(name)->_canonical, nullptr);
    }
    // r32g32b32a32_float_tile_big_ps3 keeps its canonical name but links nothing.
    EXPECT_STREQ(P("r32g32b32a32_float_tile_big_ps3")->_canonicalName.c_str(), "r32g32b32a32_float");
}

TEST_F(PixelFormats, ResettingACanonicalFormatEmptiesItsTablesUntilTheNextSetUp)
{
    registerAllFormats();
    kqMetaImage* c = F("r8g8b8");
    // Makes sure the slot was filled before the reset, so that finding it empty afterwards shows
    // the reset's effect.
    ASSERT_NE(c->getPlatformFormat(KQ_GFX_PLATFORM_DX), nullptr);
    c->reset();
    EXPECT_EQ(c->getPlatformFormat(KQ_GFX_PLATFORM_DX), nullptr);
    EXPECT_EQ(c->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA), nullptr);
    // The link to itself survives, so the format still counts as canonical between the reset and
    // the next build.
    EXPECT_EQ(c->_canonical, c);
    // Refills the slots from the registry. Both a substitute, b8g8r8a8_dx, and a direct form,
    // r8g8b8_zorva, come back, so the build repeats the substitutions as well as the direct links.
    kqMetaImage::rebuildIndex();
    EXPECT_STREQ(nameOf(c->getPlatformFormat(KQ_GFX_PLATFORM_DX)), "b8g8r8a8_dx");
    EXPECT_STREQ(nameOf(c->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA)), "r8g8b8_zorva");
}

struct ConsoleCase
{
    const char* name;
    KQ_GFX_PLATFORM platform;
    const char* canonicalName;
    // The last two are x, the unused bits, and then i, the index bits, which is not the order of
    // the canonical table. In the row for p8_b4g4r4a3x1_tile_big_wii they are 1 and 8; swapping
    // them would describe a 1-bit index.
    uint16_t r, g, b, a, l, x, i;
    bool fp, tile;
    uint16_t tileW, tileH;
    // Palette bytes, the same as in the canonical format the row names: 512 for 256 entries of 2
    // bytes, 32 for 16 entries.
    uint32_t overhead;
    // The stored value, not the answer to a query. The 65535 of b8g8_big_ps3 stands for the width
    // of the image.
    uint16_t padding;
};

// A sample of each console table's shapes (the classes' values are rows of the same table).
const ConsoleCase kConsole[] = {
    {"l8a8_tile_big_wii", KQ_GFX_PLATFORM_WII, "l8a8", 0, 0, 0, 8, 8, 0, 0, false, true, 4, 4, 0, 32},
    {"a4l4_tile_big_wii", KQ_GFX_PLATFORM_WII, "l4a4", 0, 0, 0, 4, 4, 0, 0, false, true, 8, 4, 0, 32},
    {"p8_b4g4r4a3x1_tile_big_wii", KQ_GFX_PLATFORM_WII, "p8_r4g4b4a3x1", 4, 4, 4, 3, 0, 1, 8, false, true, 8, 4, 512, 32},
    {"p4_b4g4r4a3x1_tile_big_wii", KQ_GFX_PLATFORM_WII, "p4_r4g4b4a3x1", 4, 4, 4, 3, 0, 1, 4, false, true, 8, 8, 32, 32},
    {"b8g8r8a8_tile_big_wii", KQ_GFX_PLATFORM_WII, "r8g8b8a8", 8, 8, 8, 8, 0, 0, 0, false, true, 4, 4, 0, 64},
    {"r16g16b16a16_expand_float_big_xenon", KQ_GFX_PLATFORM_XENON, "r16g16b16a16_float", 16, 16, 16, 16, 0, 0, 0, true, false, 1, 1, 0, 1},
    {"b8g8r8x8_xenon", KQ_GFX_PLATFORM_XENON, "r8g8b8x8", 8, 8, 8, 0, 0, 8, 0, false, false, 1, 1, 0, 1},
    {"r16g16_signed_tile_big_xenon", KQ_GFX_PLATFORM_XENON, "r16g16_signed", 16, 16, 0, 0, 0, 0, 0, false, true, 1, 1, 0, 1},
    {"b8g8_big_ps3", KQ_GFX_PLATFORM_PS3, "g8b8", 0, 8, 8, 0, 0, 0, 0, false, false, 1, 1, 0, 65535},
    {"r32_float_tile_big_ps3", KQ_GFX_PLATFORM_PS3, "r32_float", 32, 0, 0, 0, 0, 0, 0, true, true, 1, 1, 0, 1},
};

TEST_F(PixelFormats, ConsoleFormatsCarryTheirTableValues)
{
    registerAllFormats();
    for (const ConsoleCase& k : kConsole)
    {
        SCOPED_TRACE(k.name);
        kqPlatformMetaImage* f = P(k.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->_supportedPlatform, k.platform);
        EXPECT_STREQ(f->_canonicalName.c_str(), k.canonicalName);
        EXPECT_EQ(f->_bitsRed, k.r);
        EXPECT_EQ(f->_bitsGreen, k.g);
        EXPECT_EQ(f->_bitsBlue, k.b);
        EXPECT_EQ(f->_bitsAlpha, k.a);
        EXPECT_EQ(f->_bitsLuminance, k.l);
        EXPECT_EQ(f->_bitsOther, k.x);
        EXPECT_EQ(f->_bitsIndex, k.i);
        EXPECT_EQ(f->_isFloatingPoint, k.fp);
        EXPECT_EQ(f->_isTile, k.tile);
        EXPECT_EQ(f->_tileWidth, k.tileW);
        EXPECT_EQ(f->_tileHeight, k.tileH);
        EXPECT_EQ(f->_overheadSize, k.overhead);
        EXPECT_EQ(f->_padding, k.padding);
    }
    // _isTile follows the name in every class.
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
    {
        // Goes through the whole registry, canonical formats included. Their names do not contain
        // "_tile", so the flag has to be false for them.
        kqMetaImage* f = kqMetaImage::getMetaImage(i);
        EXPECT_EQ(f->_isTile, std::string(f->getName()).find("_tile") != std::string::npos) << f->getName();
    }
    // The Wii row rule: bits per texel over the width rounded up to the tile width.
    EXPECT_EQ(F("l8_tile_big_wii")->getRowSize(10), 16u);
    EXPECT_EQ(F("l4_tile_big_wii")->getRowSize(10), 6u);
    // The width of 10 rounds up to 12 for tiles 4 wide, and 12 texels of 4 bytes are 48 bytes.
    EXPECT_EQ(F("b8g8r8a8_tile_big_wii")->getRowSize(10), 48u);
    EXPECT_EQ(F("p8_b4g4r4a3x1_tile_big_wii")->getRowSize(10), 16u);
    // Tiles 8 wide turn 10 into 16 texels; at half a byte each that is 8 bytes. The 8-bit palette
    // form above has the same tile width and so takes 16. The palette itself is not part of a row.
    EXPECT_EQ(F("p4_b4g4r4a3x1_tile_big_wii")->getRowSize(10), 8u);
    // PS3 linear rows round to the block-aligned width as a byte count.
    EXPECT_EQ(F("b8g8r8a8_big_ps3")->getRowSize(100), 400u);
}

// A platform format that names a canonical format carries that format's channel counts,
// compressed bits, block and floating-point flag; only the order in its name differs. Tile
// sizes are the Wii formats' alone.
TEST_F(PixelFormats, EveryPlatformFormatCarriesItsCanonicalFormatsLayout)
{
    registerAllFormats();
    // Counts the formats whose canonical name leads to a registered format.
    // r32g32b32a32_float_tile_big_ps3 is included, because this goes by the name and not by the
    // link, which that format lacks.
    int32_t named = 0;
    for (int32_t i = 0; i < kqMetaImage::getPlatformMetaImageCount(); ++i)
    {
        kqPlatformMetaImage* f = kqMetaImage::getPlatformMetaImage(i);
        SCOPED_TRACE(f->getName());
        if (f->_supportedPlatform != KQ_GFX_PLATFORM_WII)
        {
            EXPECT_EQ(f->_tileWidth, 1);
            EXPECT_EQ(f->_tileHeight, 1);
        }
        // An unset name gives null, which must not be passed on to the lookup. Those formats have
        // nothing to compare with and are skipped.
        kqMetaImage* c = f->_canonicalName.c_str() ? F(f->_canonicalName.c_str()) : nullptr;
        if (!c)
            continue;
        ++named;
        ASSERT_TRUE(c->isCanonical());
        const uint16_t mine[] = {f->_bitsRed,   f->_bitsGreen,   f->_bitsBlue,       f->_bitsAlpha,
                                 f->_bitsLuminance, f->_bitsIndex, f->_bitsDepth,   f->_bitsStencil,
                                 f->_bitsOther, f->_bitsCompressed, f->_blockWidth, f->_blockHeight};
        const uint16_t theirs[] = {c->_bitsRed,   c->_bitsGreen,   c->_bitsBlue,       c->_bitsAlpha,
                                   c->_bitsLuminance, c->_bitsIndex, c->_bitsDepth,   c->_bitsStencil,
                                   c->_bitsOther, c->_bitsCompressed, c->_blockWidth, c->_blockHeight};
        // Cells 0 to 9 are the channel widths in the canonical table's order; 10 and 11 are the
        // block width and height. Tile sizes are left out on purpose, since the Wii forms differ
        // from their canonical formats there.
        for (size_t k = 0; k < std::size(mine); ++k)
            EXPECT_EQ(mine[k], theirs[k]) << "cell " << k << " against " << c->getName();
        EXPECT_EQ(f->_isFloatingPoint, c->_isFloatingPoint);
        // The palette has to be the same size on both sides: p4_b4g4r4a3x1_tile_big_wii and
        // p4_r4g4b4a3x1 both have 32 bytes.
        EXPECT_EQ(f->_overheadSize, c->_overheadSize);
    }
    // All but the three Zorva surface forms and the three Wii layouts without a twin.
    EXPECT_EQ(named, 169 - 6);
}

// Every canonical format's per-platform entries after the set-up pass, in registry order:
// "PLATFORM linear tiled" for each platform with an entry ("-": none). Shared entries go to
// the class the library's order sets up later; DEFAULT and PS2 have none.
struct AllEntriesCase
{
    const char* canonical;
    // Compared as one string, so spacing, separators and the order of the platforms all count.
    // "XENON - l8a8_tile_big_xenon" means an empty linear slot and a filled tiled one. A platform
    // with both slots empty is left out, and a format with no entries at all, such as d24, has an
    // empty string.
    const char* entries;
};

const AllEntriesCase kAllEntries[] = {
    {"a8", "DX b8g8r8a8_dx -; WII - l8a8_tile_big_wii; ZORVA a8_zorva -; XENON a8_xenon a8_tile_big_xenon; PS3 a8_ps3 a8_tile_big_ps3; OSX a8_osx -"},
    {"d15s1", "DX d15s1_dx -"},
    {"d16", "DX d16_dx -; ZORVA d16_zorva -; XENON d16_big_xenon d16_tile_big_xenon; PS3 d16_big_ps3 d16_tile_big_ps3"},
    {"d24", ""},
    {"d24s4x4", "DX d24s4x4_dx -"},
    {"d24s8", "DX d24s8_dx -; ZORVA d24s8_zorva -; XENON d24s8_big_xenon d24s8_tile_big_xenon; PS3 d24s8_big_ps3 d24s8_tile_big_ps3; OSX d24s8_osx -"},
    {"d24x8", "DX d24x8_dx -; WII d24x8_wii -; XENON d24x8_big_xenon d24x8_tile_big_xenon"},
    {"d24fs8", "XENON d24fs8_big_xenon d24fs8_tile_big_xenon; PS3 d24fs8_big_ps3 d24fs8_tile_big_ps3"},
    {"d32", "DX d32_dx -; XENON d32_big_xenon d32_tile_big_xenon"},
    {"d8", ""},
    {"dxt1", "DX dxt1_dx -; WII - dxt1_tile_big_wii; XENON dxt1_big_xenon dxt1_tile_big_xenon; PS3 dxt1_big_ps3 dxt1_tile_big_ps3; OSX dxt1_osx -"},
    {"dxt3", "DX dxt3_dx -; XENON dxt3_big_xenon dxt3_tile_big_xenon; PS3 dxt3_big_ps3 dxt3_tile_big_ps3; OSX dxt3_osx -"},
    {"dxt5", "DX dxt5_dx -; XENON dxt5_big_xenon dxt5_tile_big_xenon; PS3 dxt5_big_ps3 dxt5_tile_big_ps3; OSX dxt5_osx -"},
    {"dxn", "XENON dxn_big_xenon dxn_tile_big_xenon"},
    {"l4a4", "DX b4g4r4a4_dx -; WII - a4l4_tile_big_wii; ZORVA l8a8_zorva -; XENON - l8a8_tile_big_xenon; PS3 l8a8_big_ps3 l8a8_tile_big_ps3; OSX l8a8_osx -"},
    {"l8", "DX l8_dx -; WII - l8_tile_big_wii; ZORVA l8_zorva -; XENON l8_xenon l8_tile_big_xenon; PS3 l8_ps3 l8_tile_big_ps3; OSX l8_osx -"},
    {"l8a8", "DX l8a8_dx -; WII - l8a8_tile_big_wii; ZORVA l8a8_zorva -; XENON l8a8_big_xenon l8a8_tile_big_xenon; PS3 l8a8_big_ps3 l8a8_tile_big_ps3; OSX l8a8_osx -"},
    {"p4_r4g4b4a3x1", "WII - p4_b4g4r4a3x1_tile_big_wii"},
    {"p4_r8g8b8a8", "DX b8g8r8a8_dx -; WII - p4_b4g4r4a3x1_tile_big_wii; ZORVA p4_r8g8b8a8_zorva -; XENON - b8g8r8a8_tile_big_xenon; PS3 b8g8r8a8_big_ps3 b8g8r8a8_tile_big_ps3; OSX r8g8b8a8_osx -"},
    {"p8_r4g4b4a3x1", "WII - p8_b4g4r4a3x1_tile_big_wii"},
    {"p8_r8g8b8a8", "DX b8g8r8a8_dx -; WII - p8_b4g4r4a3x1_tile_big_wii; ZORVA p8_r8g8b8a8_zorva -; XENON - b8g8r8a8_tile_big_xenon; PS3 b8g8r8a8_big_ps3 b8g8r8a8_tile_big_ps3; OSX r8g8b8a8_osx -"},
    {"r16_float", "DX r16_float_dx -; XENON r16_float_big_xenon r16_float_tile_big_xenon; PS3 r16_float_big_ps3 r16_float_tile_big_ps3; OSX r16_float_osx -"},
    {"r16g16", "DX r16g16_dx -; XENON r16g16_big_xenon r16g16_tile_big_xenon"},
    {"r16g16_float", "DX r16g16_float_dx -; XENON r16g16_float_big_xenon r16g16_float_tile_big_xenon; PS3 r16g16_float_big_ps3 r16g16_float_tile_big_ps3; OSX r16g16_float_osx -"},
    {"r16g16_signed", "XENON - r16g16_signed_tile_big_xenon"},
    {"r16g16b16a16_float", "DX r16g16b16a16_float_dx -; XENON r16g16b16a16_float_big_xenon r16g16b16a16_float_tile_big_xenon; PS3 r16g16b16a16_float_big_ps3 r16g16b16a16_float_tile_big_ps3; OSX r16g16b16a16_float_osx -"},
    {"r32_float", "DX r32_float_dx -; XENON r32_float_big_xenon r32_float_tile_big_xenon; PS3 r32_float_big_ps3 r32_float_tile_big_ps3; OSX r32_float_osx -"},
    {"r32g32_float", "DX r32g32_float_dx -; XENON r32g32_float_big_xenon r32g32_float_tile_big_xenon; OSX r32g32_float_osx -"},
    {"r32g32b32a32_float", "DX r32g32b32a32_float_dx -; XENON r32g32b32a32_float_big_xenon r32g32b32a32_float_tile_big_xenon; PS3 r32g32b32a32_float_big_ps3 -; OSX r32g32b32a32_float_osx -"},
    {"r4g4b4a3x1", "WII - b4g4r4a3x1_tile_big_wii"},
    {"r4g4b4a4", "DX b4g4r4a4_dx -; WII - b4g4r4a3x1_tile_big_wii; ZORVA a4b4g4r4_zorva -; XENON b4g4r4a4_big_xenon b4g4r4a4_tile_big_xenon; PS3 b4g4r4a4_big_ps3 b4g4r4a4_tile_big_ps3; OSX a4b4g4r4_osx -"},
    {"r5g5b5a1", "DX b5g5r5a1_dx -; WII - b4g4r4a3x1_tile_big_wii; ZORVA a1b5g5r5_zorva -; XENON b5g5r5a1_big_xenon b5g5r5a1_tile_big_xenon; PS3 b5g5r5a1_big_ps3 b5g5r5a1_tile_big_ps3; OSX a1b5g5r5_osx -"},
    {"r5g6b5", "DX b5g6r5_dx -; WII - b5g6r5_tile_big_wii; ZORVA b5g6r5_zorva -; XENON b5g6r5_big_xenon b5g6r5_tile_big_xenon; PS3 b5g6r5_big_ps3 b5g6r5_tile_big_ps3; OSX b5g6r5_osx -"},
    {"g8b8", "PS3 b8g8_big_ps3 b8g8_tile_big_ps3"},
    {"r8g8b8", "DX b8g8r8a8_dx -; WII - b8g8r8a8_tile_big_wii; ZORVA r8g8b8_zorva -; XENON b8g8r8a8_big_xenon b8g8r8a8_tile_big_xenon; PS3 b8g8r8a8_big_ps3 b8g8r8a8_tile_big_ps3; OSX r8g8b8_osx -"},
    {"r8g8b8a8", "DX b8g8r8a8_dx -; WII - b8g8r8a8_tile_big_wii; ZORVA r8g8b8a8_zorva -; XENON b8g8r8a8_big_xenon b8g8r8a8_tile_big_xenon; PS3 b8g8r8a8_big_ps3 b8g8r8a8_tile_big_ps3; OSX r8g8b8a8_osx -"},
    {"r8g8b8x8", "DX b8g8r8x8_dx -; WII - b8g8r8a8_tile_big_wii; ZORVA r8g8b8_zorva -; XENON b8g8r8x8_xenon b8g8r8x8_tile_big_xenon; PS3 b8g8r8a8_big_ps3 b8g8r8a8_tile_big_ps3; OSX r8g8b8_osx -"},
    {"r8g8b8a8_srgb", "XENON b8g8r8a8_srgb_big_xenon b8g8r8a8_srgb_tile_big_xenon"},
    {"r8g8b8x8_srgb", "XENON b8g8r8x8_srgb_xenon b8g8r8x8_srgb_tile_big_xenon"},
    {"pvrtc4", "ZORVA pvrtc4rgba_zorva -"},
    {"pvrtc2", "ZORVA pvrtc2rgba_zorva -"},
    {"b8g8r8", ""},
};

TEST_F(PixelFormats, EveryCanonicalFormatHasExactlyItsPerPlatformEntries)
{
    registerAllFormats();
    // The order here fixes the order of the parts in the expected strings: DX, WII, ZORVA, XENON,
    // PS3, OSX. Changing it means rewriting the table.
    const struct
    {
        KQ_GFX_PLATFORM platform;
        const char* name;
    } kNames[] = {{KQ_GFX_PLATFORM_DX, "DX"},       {KQ_GFX_PLATFORM_WII, "WII"}, {KQ_GFX_PLATFORM_ZORVA, "ZORVA"},
                  {KQ_GFX_PLATFORM_XENON, "XENON"}, {KQ_GFX_PLATFORM_PS3, "PS3"}, {KQ_GFX_PLATFORM_OSX, "OSX"}};
    ASSERT_EQ(std::size(kAllEntries), 42u);
    // Position in the registry. It is carried over from row to row, so the rows are checked
    // against one continuous walk rather than looked up afresh.
    int32_t next = 0;
    for (const AllEntriesCase& k : kAllEntries)
    {
        SCOPED_TRACE(k.canonical);
        kqCanonicalMetaImage* c = C(k.canonical);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->isCanonical());
        // The table lists the canonical formats in registry order.
        while (next < kqMetaImage::getMetaImageCount() && !kqMetaImage::getMetaImage(next)->isCanonical())
            ++next;
        // Compares with the canonical format the walk stopped at, then steps past it so that the
        // next row starts behind it. Platform formats lying between two canonical ones, as the
        // Zorva formats do before b8g8r8, are skipped by the loop above.
        EXPECT_EQ(kqMetaImage::getMetaImage(next++), c);
        std::string got;
        for (const auto& p : kNames)
        {
            kqMetaImage* linear = c->getPlatformFormat(p.platform);
            kqMetaImage* tiled = c->getPlatformTileFormat(p.platform);
            if (!linear && !tiled)
                continue;
            // Puts the separator in front of each part but the first, so the result has no
            // trailing "; ". An empty slot beside a filled one is written as "-".
            got += std::string(got.empty() ? "" : "; ") + p.name + " " + (linear ? linear->getName() : "-") + " " +
                   (tiled ? tiled->getName() : "-");
        }
        EXPECT_EQ(got, k.entries);
        // These two platforms are not in the name list, so an entry for them would not show in the
        // string; they need a check of their own.
        for (KQ_GFX_PLATFORM none : {KQ_GFX_PLATFORM_DEFAULT, KQ_GFX_PLATFORM_PS2_DEPRECATED})
        {
            EXPECT_EQ(c->getPlatformFormat(none), nullptr);
            EXPECT_EQ(c->getPlatformTileFormat(none), nullptr);
        }
    }
}

// A reset platform format loses its canonical link and its conversions until the next index
// build, which gives it back the same ones; its platform values stay those of its reset.
TEST_F(PixelFormats, ResettingFormatsThenRebuildingGivesTheSameTablesAndConversions)
{
    // The full registration is needed here, because the test compares conversions and those come
    // from the image plug-ins.
    kqGfxRegisterMetaObjects();
    // A mix of canonical and platform formats. r8g8b8a8 and b8g8r8a8_dx are two ends of the same
    // conversions, so the rebuild has to restore pairs whose formats were both reset.
    const char* kNamesToReset[] = {"r8g8b8a8", "r8g8b8", "b8g8r8a8_dx", "l8a8_zorva", "b8g8r8a8_tile_big_wii",
                                   "b8g8r8a8_big_ps3"};
    // Takes a snapshot of a format's conversions as target and function. Both are turned into
    // integers because sorting needs an order, and the language does not define a useful one for
    // function pointers or for unrelated objects. The values are meaningful within a single run,
    // which is enough for a comparison of before and after.
    auto pairs = [](kqMetaImage* f)
    {
        std::vector<std::pair<uintptr_t, uintptr_t>> v;
        for (int32_t k = 0; k < f->getConvertCount(); ++k)
            v.emplace_back(reinterpret_cast<uintptr_t>(f->getConvertFormat(k)),
                           reinterpret_cast<uintptr_t>(f->getConvertFunction(f->getConvertFormat(k))));
        // The list's order follows the order pairs arrived in; each pair is what counts.
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::vector<std::pair<uintptr_t, uintptr_t>>> before;
    std::vector<kqMetaImage*> canonicalBefore;
    for (const char* n : kNamesToReset)
    {
        before.push_back(pairs(F(n)));
        canonicalBefore.push_back(F(n)->_canonical);
        // An empty list would compare equal after a rebuild that restored nothing, so each chosen
        // format must have at least one conversion.
        ASSERT_FALSE(before.back().empty()) << n;
    }
    // Kept as a pointer, so that the check after the rebuild asks for the same object and not just
    // one with the same name.
    kqMetaImage* dx = F("r8g8b8")->getPlatformFormat(KQ_GFX_PLATFORM_DX);
    for (const char* n : kNamesToReset)
        F(n)->reset();
    EXPECT_EQ(F("b8g8r8a8_dx")->_canonical, nullptr);
    // The slot was emptied by the reset of r8g8b8 itself. The next check shows that the
    // conversions of r8g8b8a8 went too.
    EXPECT_EQ(F("r8g8b8")->getPlatformFormat(KQ_GFX_PLATFORM_DX), nullptr);
    EXPECT_EQ(F("r8g8b8a8")->getConvertCount(), 0);
    // Padding, alignment and platform value are a format's own data, so they are already right
    // after the reset and do not wait for the index build.
    EXPECT_EQ(P("b8g8r8a8_tile_big_wii")->_padding, 64);
    EXPECT_EQ(P("b8g8r8a8_big_ps3")->getAlignment(), 128u);
    EXPECT_EQ(uint32_t(P("l8a8_zorva")->_platformEnum), 0x190A1401u);
    // One build after the whole group of resets is enough. It restores the slots, the canonical
    // links and the conversions together.
    kqMetaImage::rebuildIndex();
    EXPECT_EQ(F("r8g8b8")->getPlatformFormat(KQ_GFX_PLATFORM_DX), dx);
    for (size_t i = 0; i < std::size(kNamesToReset); ++i)
    {
        SCOPED_TRACE(kNamesToReset[i]);
        // The saved pointer is the format itself for the canonical names and the linked format for
        // the platform ones, so one comparison serves both.
        EXPECT_EQ(F(kNamesToReset[i])->_canonical, canonicalBefore[i]);
        EXPECT_EQ(pairs(F(kNamesToReset[i])), before[i]);
    }
}

} // namespace
