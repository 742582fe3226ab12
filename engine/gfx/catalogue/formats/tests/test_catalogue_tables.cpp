// The catalogue's own tables of formats and pairs against the registered classes and the
// plug-ins' conversion lists: the canonical links of the block-compressed, depth and colour
// platform forms, the formats without a canonical link, the Wii tile sizes, and the pairs
// each plug-in enters (and those that must not exist).
#include "engine/gfx/catalogue/formats/tests/support_formats.h"
#include "engine/gfx/image/kqMetaImageInfo.h"

#include <string>
#include <vector>

using namespace Vyx::Gfx;
using Vyx::Gfx::Testing::PixelFormats;

namespace
{

// One canonical format on one platform, with the device formats that name it as their canonical
// format. The same canonical format has a separate row for each platform it appears on.
struct LinkCase
{
    const char* canonical;
    KQ_GFX_PLATFORM platform;
    // May hold more forms than the canonical format has slots. There is one linear and one tiled
    // slot per platform, yet r16g16 has three Xenon forms, two of them linear. This list is about
    // the link from form to canonical format; which form wins the slot is checked in the tie test.
    std::vector<const char*> forms;
};

using Platform = KQ_GFX_PLATFORM;
constexpr Platform DX = KQ_GFX_PLATFORM_DX, OSX = KQ_GFX_PLATFORM_OSX, ZORVA = KQ_GFX_PLATFORM_ZORVA,
                   XENON = KQ_GFX_PLATFORM_XENON, PS3 = KQ_GFX_PLATFORM_PS3, WII = KQ_GFX_PLATFORM_WII;

// Each canonical format's forms per platform, by name (names with "tile" are the tiled forms).
const LinkCase kLinks[] = {
    {"dxt1", DX, {"dxt1_dx"}},
    {"dxt1", OSX, {"dxt1_osx"}},
    {"dxt1", XENON, {"dxt1_big_xenon", "dxt1_tile_big_xenon"}},
    {"dxt1", PS3, {"dxt1_big_ps3", "dxt1_tile_big_ps3"}},
    {"dxt1", WII, {"dxt1_tile_big_wii"}},
    {"dxt3", DX, {"dxt3_dx"}},
    {"dxt3", OSX, {"dxt3_osx"}},
    {"dxt3", XENON, {"dxt3_big_xenon", "dxt3_tile_big_xenon"}},
    {"dxt3", PS3, {"dxt3_big_ps3", "dxt3_tile_big_ps3"}},
    {"dxt5", DX, {"dxt5_dx"}},
    {"dxt5", OSX, {"dxt5_osx"}},
    {"dxt5", XENON, {"dxt5_big_xenon", "dxt5_tile_big_xenon"}},
    {"dxt5", PS3, {"dxt5_big_ps3", "dxt5_tile_big_ps3"}},
    {"dxn", XENON, {"dxn_big_xenon", "dxn_tile_big_xenon"}},
    {"d32", DX, {"d32_dx"}},
    {"d32", XENON, {"d32_big_xenon", "d32_tile_big_xenon"}},
    {"d16", DX, {"d16_dx"}},
    {"d16", ZORVA, {"d16_zorva"}},
    {"d16", XENON, {"d16_big_xenon", "d16_tile_big_xenon"}},
    {"d16", PS3, {"d16_big_ps3", "d16_tile_big_ps3"}},
    {"d24s8", DX, {"d24s8_dx"}},
    {"d24s8", OSX, {"d24s8_osx"}},
    {"d24s8", ZORVA, {"d24s8_zorva"}},
    {"d24s8", XENON, {"d24s8_big_xenon", "d24s8_tile_big_xenon"}},
    {"d24s8", PS3, {"d24s8_big_ps3", "d24s8_tile_big_ps3"}},
    {"d24fs8", XENON, {"d24fs8_big_xenon", "d24fs8_tile_big_xenon"}},
    {"d24fs8", PS3, {"d24fs8_big_ps3", "d24fs8_tile_big_ps3"}},
    {"d24x8", DX, {"d24x8_dx"}},
    {"d24x8", XENON, {"d24x8_big_xenon", "d24x8_tile_big_xenon"}},
    {"d24x8", WII, {"d24x8_wii"}},
    {"d24s4x4", DX, {"d24s4x4_dx"}},
    {"d15s1", DX, {"d15s1_dx"}},
    {"r8g8b8a8", DX, {"b8g8r8a8_dx"}},
    {"r8g8b8a8", OSX, {"r8g8b8a8_osx"}},
    {"r8g8b8a8", ZORVA, {"r8g8b8a8_zorva"}},
    {"r8g8b8a8", XENON, {"b8g8r8a8_big_xenon", "b8g8r8a8_tile_big_xenon"}},
    {"r8g8b8a8", PS3, {"b8g8r8a8_big_ps3", "b8g8r8a8_tile_big_ps3"}},
    {"r8g8b8a8", WII, {"b8g8r8a8_tile_big_wii"}},
    {"r8g8b8a8_srgb", XENON, {"b8g8r8a8_srgb_big_xenon", "b8g8r8a8_srgb_tile_big_xenon"}},
    {"r8g8b8x8", DX, {"b8g8r8x8_dx"}},
    {"r8g8b8x8", XENON, {"b8g8r8x8_xenon", "b8g8r8x8_big_xenon", "b8g8r8x8_tile_big_xenon"}},
    {"r8g8b8x8_srgb",
     XENON,
     {"b8g8r8x8_srgb_xenon", "b8g8r8x8_srgb_big_xenon", "b8g8r8x8_srgb_tile_big_xenon"}},
    {"r8g8b8", OSX, {"r8g8b8_osx"}},
    {"r8g8b8", ZORVA, {"r8g8b8_zorva"}},
    {"r5g6b5", DX, {"b5g6r5_dx"}},
    {"r5g6b5", OSX, {"b5g6r5_osx"}},
    {"r5g6b5", ZORVA, {"b5g6r5_zorva"}},
    {"r5g6b5", XENON, {"b5g6r5_big_xenon", "b5g6r5_tile_big_xenon"}},
    {"r5g6b5", PS3, {"b5g6r5_big_ps3", "b5g6r5_tile_big_ps3"}},
    {"r5g6b5", WII, {"b5g6r5_tile_big_wii"}},
    {"g8b8", PS3, {"b8g8_big_ps3", "b8g8_tile_big_ps3"}},
    {"r5g5b5a1", DX, {"b5g5r5a1_dx"}},
    {"r5g5b5a1", OSX, {"a1b5g5r5_osx"}},
    {"r5g5b5a1", ZORVA, {"a1b5g5r5_zorva"}},
    {"r5g5b5a1", XENON, {"b5g5r5a1_big_xenon", "b5g5r5a1_tile_big_xenon"}},
    {"r5g5b5a1", PS3, {"b5g5r5a1_big_ps3", "b5g5r5a1_tile_big_ps3"}},
    {"r4g4b4a4", DX, {"b4g4r4a4_dx"}},
    {"r4g4b4a4", OSX, {"a4b4g4r4_osx"}},
    {"r4g4b4a4", ZORVA, {"a4b4g4r4_zorva"}},
    {"r4g4b4a4", XENON, {"b4g4r4a4_big_xenon", "b4g4r4a4_tile_big_xenon"}},
    {"r4g4b4a4", PS3, {"b4g4r4a4_big_ps3", "b4g4r4a4_tile_big_ps3"}},
    {"r4g4b4a3x1", WII, {"b4g4r4a3x1_tile_big_wii"}},
    {"r16g16", DX, {"r16g16_dx"}},
    {"r16g16", XENON, {"r16g16_big_xenon", "r16g16_edram_xenon", "r16g16_tile_big_xenon"}},
    {"r16g16_signed", XENON, {"r16g16_signed_tile_big_xenon"}},
};

// The formats of these tables without a canonical link: platform, channel bits, tile size.
struct UnlinkedCase
{
    const char* name;
    Platform platform;
    // Checked directly because these formats have no canonical format to compare their layout
    // with. The order matches the got array in the test: four channel widths, then tile width and
    // tile height.
    uint16_t r, g, b, a, tileW, tileH;
};
const UnlinkedCase kUnlinked[] = {
    {"r4g4b4a4_zorva", ZORVA, 4, 4, 4, 4, 1, 1},      {"r5g6b5_zorva", ZORVA, 5, 6, 5, 0, 1, 1},
    {"r5g5b5a1_zorva", ZORVA, 5, 5, 5, 1, 1, 1},      {"b8g8r8_tile_big_wii", WII, 8, 8, 8, 0, 4, 4},
    {"b6g6r6a6_tile_big_wii", WII, 6, 6, 6, 6, 4, 4},
};

// Derives the expected tiled flag from the name, so the tables need no column for it.
// "dxt1_tile_big_wii" gives true, while "d24x8_wii" gives false although it is a Wii format. A new
// format's name therefore has to contain "tile" exactly when the format is tiled.
bool tiled(const char* name)
{
    return std::string(name).find("tile") != std::string::npos;
}

TEST_F(PixelFormats, EveryLinkedPlatformFormatNamesItsCanonicalFormatAndPlatform)
{
    registerAllFormats();
    // Counts the rows visited in both tables, so that a row dropped from either one shows up in
    // the total at the end.
    int32_t forms = 0;
    for (const LinkCase& k : kLinks)
        for (const char* name : k.forms)
        {
            SCOPED_TRACE(name);
            ++forms;
            kqPlatformMetaImage* f = P(name);
            ASSERT_NE(f, nullptr);
            // The fields read next belong to a platform format, so the test stops here if the name
            // turns out to be a canonical one.
            ASSERT_FALSE(f->isCanonical());
            EXPECT_STREQ(f->_canonicalName.c_str(), k.canonical);
            // The name and the pointer are checked separately because they are set at different
            // times. The name is the format's own value, while the pointer is filled in by the
            // index build and is cleared by a reset. A format can also keep a name with no link,
            // as r32g32b32a32_float_tile_big_ps3 does.
            EXPECT_EQ(f->_canonical, F(k.canonical));
            EXPECT_EQ(f->_supportedPlatform, k.platform);
            EXPECT_EQ(f->_isTile, tiled(name));
            // A class name is the format name behind the prefix "kqMetaImage_". Lookups by format
            // name use the part after it.
            EXPECT_EQ(f->getMeta()->getName(), std::string("kqMetaImage_") + name);
        }
    for (const UnlinkedCase& u : kUnlinked)
    {
        SCOPED_TRACE(u.name);
        ++forms;
        kqPlatformMetaImage* f = P(u.name);
        ASSERT_NE(f, nullptr);
        // These formats can be found by name, but with no link they fill no slot of a canonical
        // format.
        EXPECT_EQ(f->_canonical, nullptr);
        EXPECT_EQ(f->_supportedPlatform, u.platform);
        const uint16_t got[] = {f->_bitsRed,   f->_bitsGreen, f->_bitsBlue,
                                f->_bitsAlpha, f->_tileWidth, f->_tileHeight};
        const uint16_t want[] = {u.r, u.g, u.b, u.a, u.tileW, u.tileH};
        for (size_t i = 0; i < std::size(got); ++i)
            EXPECT_EQ(got[i], want[i]) << "cell " << i;
        EXPECT_EQ(f->_isTile, tiled(u.name));
    }
    // 96 linked forms and 5 unlinked ones. Adding a platform format to either table changes this
    // number.
    EXPECT_EQ(forms, 101); // with the 42 canonical formats, 143 classes
}

// Where two forms claim one slot, the later in the library's order holds it.
TEST_F(PixelFormats, TheLibrarysOrderBreaksSlotTies)
{
    registerAllFormats();
    // b8g8r8x8_xenon and b8g8r8x8_big_xenon are both linear Xenon forms of r8g8b8x8, so they
    // compete for one slot. The tiled form has a slot of its own and takes no part.
    EXPECT_EQ(C("r8g8b8x8")->getPlatformFormat(XENON), F("b8g8r8x8_xenon"));
    EXPECT_EQ(C("r8g8b8x8_srgb")->getPlatformFormat(XENON), F("b8g8r8x8_srgb_xenon"));
    // The loser here is r16g16_edram_xenon. It still links to r16g16, but it is not reachable
    // through the slot.
    EXPECT_EQ(C("r16g16")->getPlatformFormat(XENON), F("r16g16_big_xenon"));
    EXPECT_EQ(C("r16g16")->getPlatformTileFormat(XENON), F("r16g16_tile_big_xenon"));
    // dxn has one linear and one tiled Xenon form, so there is no tie; the two lines show that the
    // slots do not overwrite each other.
    EXPECT_EQ(C("dxn")->getPlatformFormat(XENON), F("dxn_big_xenon"));
    EXPECT_EQ(C("dxn")->getPlatformTileFormat(XENON), F("dxn_tile_big_xenon"));
    // r4g4b4a4_zorva has the same channels but names no canonical format, so it cannot claim this
    // slot whatever the order.
    EXPECT_EQ(C("r4g4b4a4")->getPlatformFormat(ZORVA), F("a4b4g4r4_zorva"));
}

TEST_F(PixelFormats, WiiTiledFormatsHaveTheirTileSizes)
{
    registerAllFormats();
    // The last two rows are the contrast: a Wii format that is not tiled, and a tiled format of
    // another console. Both keep a tile size of 1 x 1, so neither the platform nor the tiled flag
    // alone gives a format a tile size.
    const struct
    {
        const char* name;
        uint16_t w, h;
    } rows[] = {{"dxt1_tile_big_wii", 8, 8},   {"b8g8r8a8_tile_big_wii", 4, 4},
                {"b5g6r5_tile_big_wii", 4, 4}, {"b4g4r4a3x1_tile_big_wii", 4, 4},
                {"d24x8_wii", 1, 1},           {"dxt1_tile_big_xenon", 1, 1}};
    for (const auto& row : rows)
    {
        kqMetaImage* f = F(row.name);
        ASSERT_NE(f, nullptr) << row.name;
        EXPECT_EQ(f->_tileWidth, row.w) << row.name;
        EXPECT_EQ(f->_tileHeight, row.h) << row.name;
    }
    EXPECT_FALSE(F("d24x8_wii")->_isTile);
}

// ---- the plug-ins' pairs -------------------------------------------------------------

class CataloguePairs : public PixelFormats
{
protected:
    // The base set-up runs first, then the full registration, which brings in the image plug-ins.
    // Without that second step the conversion lists these tests read would not be filled.
    void SetUp() override
    {
        PixelFormats::SetUp();
        kqGfxRegisterMetaObjects();
    }
    // Looks b up in the conversion list of a, so the answer holds for that direction alone. Null
    // means either that there is no such pair or that one of the names is unknown, so a test
    // expecting null has to check the names first.
    static kqImage2ConvertFunction fn(const char* from, const char* to)
    {
        kqMetaImage* a = F(from);
        kqMetaImage* b = F(to);
        return a && b ? a->getConvertFunction(b) : nullptr;
    }
};

struct PairCase
{
    const char* a;
    const char* b;
    // Forward is a to b, backward is b to a. The row for r8g8b8a8 and p8_r8g8b8a8 is false, true:
    // a paletted image can be expanded to full colour, but there is no function for the way back.
    bool forward, backward;
};

// A sample of every plug-in's table, each direction as the table gives it.
const PairCase kPairs[] = {
    {"r8g8b8a8", "b8g8r8a8_dx", true, true},
    {"r8g8b8x8", "b8g8r8x8_tile_big_xenon", true, true},
    {"r5g6b5", "b5g6r5_zorva", true, true},
    {"r5g5b5a1", "a1b5g5r5_zorva", true, true},
    {"r4g4b4a4", "a4b4g4r4_zorva", true, true},
    {"r4g4b4a3x1", "b4g4r4a3x1_tile_big_wii", true, true},
    {"r16g16", "r16g16_big_xenon", true, true},
    {"r16g16_signed", "r16g16_signed_tile_big_xenon", true, true},
    {"b8g8r8", "b8g8r8x8_dx", true, true},
    {"r8g8b8a8", "r8g8b8a8_zorva", true, true},
    {"r16g16", "r16g16_dx", true, true},
    {"dxt1", "dxt1_big_xenon", true, true},
    {"dxt1", "dxt1_tile_big_wii", true, true},
    {"dxn", "dxn_tile_big_xenon", true, true},
    {"dxt5", "dxt5_tile_big_ps3", true, true},
    {"dxt3", "dxt3_osx", true, true},
    {"d24s8", "d24s8_tile_big_ps3", true, true},
    {"d16", "d16_big_ps3", true, true},
    {"d24fs8", "d24fs8_big_xenon", true, true},
    {"d24x8", "d24x8_wii", true, true},
    {"r16g16b16a16_float", "r16g16b16a16_float_tile_big_ps3", true, true},
    {"r32g32_float", "r32g32_float_big_xenon", true, true},
    {"l8a8", "l8a8_tile_big_wii", true, true},
    {"a8", "a8_zorva", true, true},
    {"p4_r8g8b8a8", "p4_r8g8b8a8_zorva", true, true},
    {"p8_r4g4b4a3x1", "p8_b4g4r4a3x1_tile_big_wii", true, true},
    {"r8g8b8a8", "r8g8b8x8", true, true},
    {"r8g8b8x8", "r8g8b8", true, true},
    {"r8g8b8a8", "d15s1", true, true},
    {"r8g8b8a8", "r16g16b16a16_float", true, true},
    {"l8", "a8", true, true},
    {"r8g8b8a8", "l4a4", true, true},
    // Palettes only expand.
    {"r8g8b8a8", "p8_r8g8b8a8", false, true},
    {"r8g8b8a8", "p4_r4g4b4a3x1", false, true},
    {"p8_r8g8b8a8", "p4_r8g8b8a8", false, true},
    {"p8_r8g8b8a8", "p8_r4g4b4a3x1", true, true},
    // No direct pair.
    {"dxt1", "r8g8b8a8", false, false},
    {"b8g8r8a8_dx", "r5g6b5", false, false},
    {"d24fs8", "d24fs8_big_ps3", false, false},
    {"d24fs8", "d24fs8_tile_big_ps3", false, false},
};

TEST_F(CataloguePairs, EachPairExistsInTheDirectionsItsTableGives)
{
    for (const PairCase& k : kPairs)
    {
        SCOPED_TRACE(std::string(k.a) + " / " + k.b);
        // Both names must exist before the directions are compared; otherwise a misspelt name in a
        // false, false row would look just like a missing pair.
        ASSERT_NE(F(k.a), nullptr);
        ASSERT_NE(F(k.b), nullptr);
        EXPECT_EQ(fn(k.a, k.b) != nullptr, k.forward);
        EXPECT_EQ(fn(k.b, k.a) != nullptr, k.backward);
    }
}

TEST_F(CataloguePairs, SharedFunctionsAreOneFunction)
{
    // One reorder pair for every b8g8r8a8 form, and the same one from r8g8b8x8.
    for (const char* d : {"b8g8r8a8_big_xenon", "b8g8r8a8_tile_big_xenon", "b8g8r8a8_tile_big_wii",
                          "b8g8r8a8_big_ps3", "b8g8r8a8_tile_big_ps3"})
        EXPECT_EQ(fn("r8g8b8a8", d), fn("r8g8b8a8", "b8g8r8a8_dx")) << d;
    // The unused byte of r8g8b8x8 sits where r8g8b8a8 keeps alpha, so the same reordering of four
    // bytes fits both layouts.
    EXPECT_EQ(fn("r8g8b8x8", "b8g8r8x8_dx"), fn("r8g8b8a8", "b8g8r8a8_dx"));
    // The two r5g5b5a1 orders differ.
    EXPECT_NE(fn("r5g5b5a1", "a1b5g5r5_zorva"), fn("r5g5b5a1", "b5g5r5a1_dx"));
    // d32 and d24s8 share one conversion serving both ways.
    EXPECT_EQ(fn("r8g8b8a8", "d32"), fn("d32", "r8g8b8a8"));
    // The depth conversion is the same function for both formats and both directions, so a change
    // made to it for d32 also reaches d24s8.
    EXPECT_EQ(fn("r8g8b8a8", "d32"), fn("r8g8b8a8", "d24s8"));
    // One block swap for dxt3, dxt5 and dxn; the float swap serves both consoles.
    EXPECT_EQ(fn("dxt3", "dxt3_big_xenon"), fn("dxn", "dxn_big_xenon"));
    // The function depends on the size of the element to swap, not on the console, so the Xenon
    // and PS3 forms of one float format can share it.
    EXPECT_EQ(fn("r32_float", "r32_float_big_xenon"), fn("r32_float", "r32_float_big_ps3"));
}

TEST_F(CataloguePairs, FormatsWithoutPairsKeepEmptyLists)
{
    // Being linked is not enough to have a conversion. b8g8_big_ps3 and r16g16_edram_xenon name a
    // canonical format and still have empty lists, as do the Zorva forms that name none. A plug-in
    // that starts to handle one of these has to take it off this list.
    for (const char* name :
         {"pvrtc4", "pvrtc2", "pvrtc4rgb_zorva", "pvrtc2rgba_zorva", "r8g8b8a8_srgb", "b8g8r8x8_srgb_xenon",
          "b8g8r8x8_xenon", "r16g16_edram_xenon", "b8g8_big_ps3", "b8g8_tile_big_ps3", "r4g4b4a4_zorva",
          "r5g6b5_zorva", "r5g5b5a1_zorva", "d24fs8_big_ps3", "r16g16b16a16_expand_float_big_xenon"})
    {
        kqMetaImage* f = F(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->getConvertCount(), 0) << name;
    }
}

TEST_F(CataloguePairs, RegisteringEveryPlugInAgainChangesNoList)
{
    // Indexed by position in the registry, so the comparison below relies on the second round
    // adding no formats and moving none.
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
        counts.push_back(kqMetaImage::getMetaImage(i)->getConvertCount());
    kqMetaImageInfo* info = kqMetaImageInfo::get();
    ASSERT_NE(info, nullptr);
    // The number of image plug-ins the registration creates. A new plug-in changes it.
    ASSERT_EQ(info->_imagePlugins->size(), 12);
    // Runs each plug-in's registration a second time. Adding a pair that is already in the list
    // must leave the list as it was, or the counts would grow here.
    for (int32_t p = 0; p < info->_imagePlugins->size(); ++p)
        (*info->_imagePlugins)[p]->registerConversions();
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
        EXPECT_EQ(kqMetaImage::getMetaImage(i)->getConvertCount(), counts[size_t(i)])
            << kqMetaImage::getMetaImage(i)->getName();
}

} // namespace
