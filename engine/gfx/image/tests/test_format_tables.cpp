// The real pixel formats through the registry: what registering kqImage2 alone brings, the
// Zorva entry and best Zorva format of every canonical format, and the size cases.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqImageFamily.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/gfx/image/kqMetaImageInfo.h"

using namespace Vyx::Gfx;

namespace
{

// Checks the pixel formats that come with the image class itself; no test formats are added. SetUp
// registers the core and then asks for kqImage2's class meta, and that second call is what fills
// the format registry. The tests look formats up by name or index and compare their links and
// sizes with literal tables. TearDown unregisters the core, so each test releases the objects it
// made before it ends.
class FormatTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        kqImage2::getClassMetaSafe();
    }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
    static kqMetaImage* format(const char* name)
    {
        kqMetaImage* f = kqMetaImage::findByName(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    static const char* nameOf(const kqMetaImage* f) { return f ? f->getName() : "(none)"; }
};

TEST_F(FormatTables, RegisteringTheImageBringsTheCanonicalAndZorvaFormats)
{
    // Asserted rather than expected, because the fixed indices up to 59 below need 60 entries. The
    // 41 canonical formats and 19 platform formats counted further down add up to exactly this
    // number.
    ASSERT_EQ(kqMetaImage::getMetaImageCount(), 60);
    EXPECT_STREQ(kqMetaImage::getMetaImage(0)->getName(), "a8");
    EXPECT_STREQ(kqMetaImage::getMetaImage(40)->getName(), "pvrtc2");
    EXPECT_STREQ(kqMetaImage::getMetaImage(41)->getName(), "r8g8b8a8_zorva");
    EXPECT_STREQ(kqMetaImage::getMetaImage(59)->getName(), "d24s8_zorva");
    int32_t canonical = 0;
    for (int32_t i = 0; i < 60; ++i)
        canonical += kqMetaImage::getMetaImage(i)->isCanonical() ? 1 : 0;
    EXPECT_EQ(canonical, 41);
    EXPECT_EQ(kqMetaImage::getPlatformMetaImageCount(), 19);
}

// Every canonical format's Zorva entry; the ones not named have none. No Zorva format is
// tiled, so the best Zorva format is the entry itself, for any size.
TEST_F(FormatTables, EveryCanonicalFormatsZorvaEntryAndBestFormat)
{
    // Two Zorva formats serve two canonical ones each: r8g8b8_zorva and l8a8_zorva. A canonical
    // format missing from this map must answer "(none)", so a new Zorva entry in the registry has
    // to be added here too.
    const std::map<std::string, std::string> entries = {
        {"r8g8b8a8", "r8g8b8a8_zorva"}, {"r4g4b4a4", "a4b4g4r4_zorva"},       {"r5g6b5", "b5g6r5_zorva"},
        {"r8g8b8", "r8g8b8_zorva"},     {"r8g8b8x8", "r8g8b8_zorva"},         {"r5g5b5a1", "a1b5g5r5_zorva"},
        {"l8a8", "l8a8_zorva"},         {"l4a4", "l8a8_zorva"},               {"a8", "a8_zorva"},
        {"l8", "l8_zorva"},             {"p8_r8g8b8a8", "p8_r8g8b8a8_zorva"}, {"p4_r8g8b8a8", "p4_r8g8b8a8_zorva"},
        {"pvrtc4", "pvrtc4rgba_zorva"}, {"pvrtc2", "pvrtc2rgba_zorva"},       {"d16", "d16_zorva"},
        {"d24s8", "d24s8_zorva"},
    };
    int32_t walked = 0, withEntry = 0;
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
    {
        kqMetaImage* f = kqMetaImage::getMetaImage(i);
        if (!f->isCanonical())
            continue;
        ++walked;
        auto it = entries.find(f->getName());
        const char* expected = it == entries.end() ? "(none)" : it->second.c_str();
        withEntry += it == entries.end() ? 0 : 1;
        EXPECT_STREQ(nameOf(f->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA)), expected) << f->getName();
        EXPECT_EQ(f->getPlatformTileFormat(KQ_GFX_PLATFORM_ZORVA), nullptr) << f->getName();
        for (auto [w, h] : {std::pair{64, 64}, std::pair{100, 37}, std::pair{0, 0}})
            EXPECT_STREQ(nameOf(f->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, w, h)), expected)
                << f->getName() << " " << w << "x" << h;
    }
    // These counts guard the loop itself: a misspelt key would match no canonical format and leave
    // withEntry below the map's 16 entries.
    EXPECT_EQ(walked, 41);
    EXPECT_EQ(withEntry, int32_t(entries.size()));
}

TEST_F(FormatTables, ZorvaFormatsCanonicalLinks)
{
    EXPECT_EQ(format("pvrtc4rgb_zorva")->_canonical, format("pvrtc4"));
    // The names do not decide the links. r5g6b5 maps to b5g6r5_zorva, while r5g6b5_zorva has no
    // canonical format and gives null even when asked for a Zorva entry.
    EXPECT_EQ(format("r5g6b5_zorva")->_canonical, nullptr);
    EXPECT_EQ(format("r5g6b5_zorva")->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA), nullptr);
    EXPECT_EQ(format("r8g8b8_zorva")->getBitsPerPixel(), 24u);
    for (const char* name : {"r8g8b8a8_zorva", "d24s8_zorva", "p4_r8g8b8a8_zorva"})
    {
        auto* f = static_cast<kqPlatformMetaImage*>(format(name));
        EXPECT_EQ(f->_alignment, 1) << name;
        EXPECT_EQ(f->_padding, 1) << name;
        // Asked for its best PS3 form, a Zorva format answers with itself, so the answer need not
        // belong to the platform requested.
        EXPECT_EQ(f->getBestPlatformFormat(KQ_GFX_PLATFORM_PS3, 8, 8), f) << name;
    }
}

struct RowCase
{
    const char* format;
    int32_t width;
    uint64_t bytes;
};

// A mip and image of -1 ask for the whole size. Otherwise the result is the bytes before that
// level: at 64x64 and 4 bytes a pixel, mip 2 gives (4096 + 1024) * 4 = 20480.
struct SizeCase
{
    const char* format;
    int32_t width, height, depth, levels, images, mip, image;
    uint64_t bytes;
};

TEST_F(FormatTables, RowAndImageSizes)
{
    // One face of a 32768² chain at 16 bytes a pixel, summed level by level.
    uint64_t cubeFace = 0;
    // Each side is widened before multiplying, as the top level alone takes 2^34 bytes. The last
    // step, m = 15, is the 1x1 level.
    for (int m = 0; m < 16; ++m)
        cubeFace += uint64_t(32768 >> m) * uint64_t(32768 >> m) * 16;
    // Rows round up to whole blocks or bytes: dxt5 at width 10 takes three 16-byte blocks, and
    // three 4-bit pixels take 2 bytes.
    const RowCase rows[] = {{"r8g8b8a8", 3, 12}, {"dxt1", 3, 8}, {"dxt5", 10, 48}, {"p4_r8g8b8a8", 3, 2},
                            {"r8g8b8", 5, 15},   {"l8", 7, 7}};
    for (const RowCase& c : rows)
        EXPECT_EQ(format(c.format)->getRowSize(c.width), c.bytes) << c.format << " " << c.width;
    // The 64x32 chain has 2048 + 512 + 128 + 32 + 8 + 2 + 1 = 2731 pixels, so 10924 bytes. Small
    // dxt1 mips still take a whole 8-byte block: 128 + 32 + 8 + 8 + 8 = 184.
    const SizeCase sizes[] = {
        {"r8g8b8a8", 64, 32, 1, 7, 1, -1, -1, 10924},
        {"r8g8b8a8", 60, 33, 1, 1, 1, -1, -1, 7920},
        {"dxt1", 16, 16, 1, 5, 1, -1, -1, 184},
        {"r8g8b8a8", 64, 64, 1, 3, 1, 2, 0, 20480},
        {"r8g8b8a8", 64, 64, 1, 1, 2, 0, 1, 16384},
        {"pvrtc2rgba_zorva", 4, 4, 1, 1, 1, -1, -1, 32},
        {"r32g32b32a32_float", 65535, 65535, 1, 1, 1, -1, -1, 65535ull * 65535ull * 16ull},
        {"r32g32b32a32_float", 32768, 32768, 1, 16, 6, -1, -1, 6 * cubeFace},
    };
    for (const SizeCase& c : sizes)
        EXPECT_EQ(format(c.format)->getImageSize(c.width, c.height, c.depth, c.levels, c.images, c.mip, c.image),
                  c.bytes)
            << c.format << " " << c.width << "x" << c.height;
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    // configure is stricter than getImageSize: the two large float shapes have exact 64-bit sizes
    // above but are refused here with 0.
    EXPECT_EQ(image->configure(64, 32, 1, 7, 1, format("r8g8b8a8")), 10924u);
    EXPECT_EQ(image->configure(60, 32, 1, 7, 1, format("r8g8b8a8")), 0u);
    EXPECT_EQ(image->configure(16, 16, 1, 1, 1, format("p8_r8g8b8a8")), 256u + 1024u);
    EXPECT_EQ(image->configure(65535, 65535, 1, 1, 1, format("r32g32b32a32_float")), 0u);
    EXPECT_EQ(image->configure(32768, 32768, 1, 16, 6, format("r32g32b32a32_float")), 0u);
    image->release();
}

TEST_F(FormatTables, OlderImageRecordDefaults)
{
    kqClut* clut = kqClut::instantiateFromPool(nullptr);
    ASSERT_NE(clut, nullptr);
    EXPECT_EQ(clut->_stride, -1);
    EXPECT_EQ(clut->_clutSize, -1);
    EXPECT_EQ(int32_t(clut->_fmt), -1);
    EXPECT_TRUE(clut->_clutDirty);
    EXPECT_FALSE(clut->getMeta()->getField("_clutDirty")->isPersistent());
    EXPECT_FALSE(clut->getMeta()->getField("_isAlphaScaled")->isPersistent());
    clut->release();
    kqImage* image = kqImage::instantiateFromPool(nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(int32_t(image->_pfmt), 7);
    EXPECT_EQ(int32_t(image->_order), 100);
    EXPECT_EQ(image->_orderPreservation, kImageOrderDefault);
    // Not the -1 that _bytesPerRow starts at, so a test for -1 does not recognise a new record's
    // _imageSize.
    EXPECT_EQ(image->_imageSize, -2);
    EXPECT_EQ(image->_bytesPerRow, -1);
    EXPECT_TRUE(image->_localImage);
    image->release();
    kqImageTools* tools = kqImageTools::instantiateFromPool(nullptr);
    EXPECT_NE(tools, nullptr);
    Vyx::Core::kqReleaseObject(tools);
}

// The older record's in-memory form is abstract: a kqImage with no fields of its own.
TEST_F(FormatTables, MemoryImageIsAnAbstractOlderImage)
{
    Vyx::Core::kqMetaObject* meta = kqMemoryImage::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isAbstract());
    EXPECT_EQ(meta->_parent, kqImage::getClassMetaBase());
    EXPECT_EQ(kqMemoryImage::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(meta->getMetaFieldCount(), kqImage::getClassMetaBase()->getMetaFieldCount());
}

} // namespace
