// The pixel-format registry: lookups, the size and pitch rules, platform tables and the
// conversion lists, on the tests' own formats.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/image/tests/support_formats.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

using MetaImageRegistry = ImageRegistryTest;

TEST_F(MetaImageRegistry, FindsFormatsByExactName)
{
    // The pointer is checked before it is used because the lines below dereference it; a missing
    // format would otherwise end the whole test program rather than this one test.
    kqMetaImage* rgbaFormat = kqMetaImage::findByName("test_rgba");
    ASSERT_NE(rgbaFormat, nullptr);
    EXPECT_EQ(rgbaFormat->getMeta(), kqMetaImage_test_rgba::getClassMetaBase());
    EXPECT_EQ(kqMetaImage::findByName("test_rgba_zorva")->getMeta(), kqMetaImage_test_rgba_zorva::getClassMetaBase());
    // The near misses differ by case, by the class prefix and by one trailing underscore, so the
    // lookup has to compare the whole format name exactly. An empty name is an ordinary miss.
    for (const char* missing : {"TEST_RGBA", "kqMetaImage_test_rgba", "", "test_rgba_", "nothing"})
        EXPECT_EQ(kqMetaImage::findByName(missing), nullptr) << missing;
    EXPECT_EQ(kqMetaImage::findByName(nullptr), nullptr);
    EXPECT_STREQ(rgbaFormat->getName(), "test_rgba");
}

TEST_F(MetaImageRegistry, RegistersEachFormatOnceInOrderWithAHandle)
{
    // The ASSERT ends the test before index 7 is read from a list that is too short.
    ASSERT_GE(kqMetaImage::getMetaImageCount(), 14);
    EXPECT_STREQ(kqMetaImage::getMetaImage(0)->getName(), "test_rgba");
    // Positions follow registration order, so registering another format ahead of this one shifts
    // it and fails here.
    EXPECT_STREQ(kqMetaImage::getMetaImage(7)->getName(), "test_rgba_zorva");
    // Registering a class again makes no second instance.
    const int32_t count = kqMetaImage::getMetaImageCount();
    // This calls the registration hook directly for a class that the registry already holds. The
    // count was read just before, so a duplicate entry would show as count + 1.
    kqMetaImage::onClassRegistered(kqMetaImage_test_rgba::getClassMetaSafe());
    EXPECT_EQ(kqMetaImage::getMetaImageCount(), count);
    // Platform formats are listed apart, canonical ones are not.
    EXPECT_EQ(kqMetaImage::getPlatformMetaImageCount(), 7);
    // Abstract bases are not formats.
    EXPECT_EQ(kqMetaImage::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqCanonicalMetaImage::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqPlatformMetaImage::instantiateFromPool(nullptr), nullptr);
}

// The index is there as soon as registration ends: lookups never build it, so threads
// that read images while others look formats up only read.
TEST_F(MetaImageRegistry, IndexIsBuiltByRegistrationNotByTheFirstLookup)
{
    EXPECT_TRUE(kqMetaImage::hasIndex());
    // Asking for the class meta is what registers the format; the returned value is not needed.
    kqMetaImage_test_late::getClassMetaSafe();
    EXPECT_TRUE(kqMetaImage::hasIndex()) << "the registration step that added a format rebuilt the index";
    // The set-up pass has already run: the tables are filled before any lookup.
    auto* canonical = static_cast<kqCanonicalMetaImage*>(kqMetaImageInfo::get()->_metaImages->data()[0]);
    // The canonical format is taken straight from the raw list, not through findByName, so that no
    // lookup can have filled its table first.
    EXPECT_EQ(canonical->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA)->getMeta(),
              kqMetaImage_test_rgba_zorva::getClassMetaBase());
    // The address of the table serves as its identity: a rebuild that replaced the table during
    // the lookups would show up in the comparison after the join.
    const auto* table = kqMetaImageInfo::get()->_metaImagesTable;
    std::vector<std::thread> readers;
    // Four threads make 2000 lookups each, odd rounds for a canonical name and even rounds for a
    // platform one. A failed ASSERT returns from the lambda, so it ends that thread's loop only,
    // and the join still runs.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            []
            {
                for (int i = 0; i < 2000; ++i)
                    ASSERT_NE(kqMetaImage::findByName(i % 2 ? "test_rgb" : "test_rgba_ps3"), nullptr);
            });
    // All readers must finish before the table pointer is compared, and a std::thread that is
    // destroyed while still joinable terminates the program.
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(kqMetaImageInfo::get()->_metaImagesTable, table);
}

// The first formats come in one registration step: one set-up call per format. A class
// registered alone later still rebuilds at once; inside a deferring step lookups answer
// from the index as it was, and the outermost step rebuilds it once.
TEST_F(MetaImageRegistry, IndexBuildsOncePerDeferringStep)
{
    // The fixture's registration of the first formats made exactly one pass.
    Vyx::Core::kqCoreUnregister();
    // The counter is read after unregistering and before registering again, so the difference
    // covers exactly the second registration. Only differences are compared, because the counter's
    // absolute value depends on what ran earlier.
    const uint64_t start = kqMetaImage::getSetupCallCount();
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    kqImage2::getClassMetaSafe();
    const int32_t formats = kqMetaImage::getMetaImageCount();
    ASSERT_EQ(formats, 14);
    // One pass over 14 formats makes 14 calls. Rebuilding after every single registration would
    // make 1 + 2 + ... + 14 = 105, which is the cost that deferring avoids.
    EXPECT_EQ(kqMetaImage::getSetupCallCount() - start, uint64_t(formats));

    const uint64_t before = kqMetaImage::getSetupCallCount();
    const auto* table = kqMetaImageInfo::get()->_metaImagesTable;
    {
        // The scopes matter here: inner is destroyed at the first closing brace and outer at the
        // second, and only the second may trigger the build. The checks between the two braces see
        // the state in which the format is registered but not yet indexed.
        kqMetaImage::DeferIndexBuild outer;
        {
            kqMetaImage::DeferIndexBuild inner;
            kqMetaImage_test_late::getClassMetaSafe();
        }
        EXPECT_EQ(kqMetaImage::getSetupCallCount(), before) << "the inner step leaves the build to the outer";
        EXPECT_EQ(kqMetaImageInfo::get()->_metaImagesTable, table);
        // The new format exists but cannot be found yet, so code inside a deferring step must not
        // look up what it has just registered.
        EXPECT_EQ(kqMetaImage::findByName("test_late"), nullptr) << "the index as it was";
        EXPECT_NE(kqMetaImage::findByName("test_rgba"), nullptr);
    }
    // A single pass over the 14 earlier formats and the new one makes 15 calls. If both scopes had
    // built, the difference would be 30.
    EXPECT_EQ(kqMetaImage::getSetupCallCount() - before, uint64_t(formats + 1));
    EXPECT_NE(kqMetaImage::findByName("test_late"), nullptr);
    // The pass sets up every format again, so the platform tables and conversions of the earlier
    // formats have to come out filled as before.
    EXPECT_NE(format("test_rgba")->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA), nullptr);
    EXPECT_TRUE(format("test_rgba")->canConvertTo(format("test_rgb")));

    // A deferring step that adds nothing builds nothing.
    const uint64_t idle = kqMetaImage::getSetupCallCount();
    {
        kqMetaImage::DeferIndexBuild nothing;
        // test_late was registered in the step above, so this call adds no format and the end of
        // the scope has nothing to index.
        kqMetaImage_test_late::getClassMetaSafe();
    }
    EXPECT_EQ(kqMetaImage::getSetupCallCount(), idle);
}

TEST_F(MetaImageRegistry, ALateFormatAloneRebuildsAtOnce)
{
    const uint64_t before = kqMetaImage::getSetupCallCount();
    kqMetaImage_test_late::getClassMetaSafe();
    // The count is read after the registration and so includes the new format: with no deferring
    // scope open, adding one format costs a full pass over all of them.
    EXPECT_EQ(kqMetaImage::getSetupCallCount() - before, uint64_t(kqMetaImage::getMetaImageCount()));
    EXPECT_NE(kqMetaImage::findByName("test_late"), nullptr);
}

TEST_F(MetaImageRegistry, AFormatRegisteredLaterIsFoundNext)
{
    // Other tests here register test_late too, so this line also needs the fixture to start each
    // test without it.
    EXPECT_EQ(kqMetaImage::findByName("test_late"), nullptr);
    kqMetaImage_test_late::getClassMetaSafe();
    ASSERT_NE(kqMetaImage::findByName("test_late"), nullptr);
    EXPECT_NE(kqMetaImage::findByName("test_rgba"), nullptr);
    // The rebuilt index kept the tables and the conversions.
    EXPECT_NE(format("test_rgba")->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA), nullptr);
    EXPECT_TRUE(format("test_rgba")->canConvertTo(format("test_rgb")));
}

TEST_F(MetaImageRegistry, PlatformIndexOutsideTheTablesAnswersNull)
{
    kqMetaImage* rgbaFormat = format("test_rgba");
    kqMetaImage* zorva = format("test_rgba_zorva");
    auto* canonical = static_cast<kqCanonicalMetaImage*>(rgbaFormat);
    // The value is written through the setter at an index outside the table. The setter has to
    // drop it, since there is no slot to hold it and no result to report the refusal.
    canonical->setPlatformFormat(KQ_GFX_PLATFORM(8), zorva);
    // In the tile table, an unchecked write at -1 would land in whatever sits just before the
    // array.
    canonical->setPlatformTileFormat(KQ_GFX_PLATFORM(-1), zorva);
    for (int32_t p : {-1, 8, 9, 1000})
    {
        const auto platform = KQ_GFX_PLATFORM(p);
        EXPECT_EQ(rgbaFormat->getPlatformFormat(platform), nullptr) << p;
        EXPECT_EQ(rgbaFormat->getPlatformTileFormat(platform), nullptr) << p;
        EXPECT_EQ(rgbaFormat->getBestPlatformFormat(platform, 64, 64), nullptr) << p;
        // A platform format passes the question on to its canonical format, so the same range rule
        // must hold on that route. Its getBestPlatformFormat is left out because it answers itself
        // for any platform.
        EXPECT_EQ(zorva->getPlatformFormat(platform), nullptr) << p;
    }
    // The neighbouring fields were not written.
    for (int32_t p = 0; p < kqGfxPlatformCount; ++p)
        EXPECT_EQ(canonical->_platformTileFormats[p], p == KQ_GFX_PLATFORM_PS3 ? format("test_rgba_tile_ps3") : nullptr);
}

TEST_F(MetaImageRegistry, PlatformTablesAndBestFormat)
{
    kqMetaImage* rgbaFormat = format("test_rgba");
    EXPECT_EQ(rgbaFormat->getPlatformFormat(KQ_GFX_PLATFORM_DX), format("test_rgba_dx"));
    // The size picks between the two PS3 formats: 100 x 64 gets the linear one and 128 x 64 the
    // tiled one. That agrees with kqCanSwizzlePs3, which accepts only power-of-two sides, and 100
    // is not one.
    EXPECT_EQ(rgbaFormat->getBestPlatformFormat(KQ_GFX_PLATFORM_PS3, 100, 64), format("test_rgba_ps3"));
    EXPECT_EQ(rgbaFormat->getBestPlatformFormat(KQ_GFX_PLATFORM_PS3, 128, 64), format("test_rgba_tile_ps3"));
    // No fallback to another platform's format: where the table has no entry, the answer is null
    // and the caller has to handle it.
    EXPECT_EQ(rgbaFormat->getBestPlatformFormat(KQ_GFX_PLATFORM_XENON, 128, 64), nullptr);
    EXPECT_EQ(rgbaFormat->getBestPlatformFormat(KQ_GFX_PLATFORM_OSX, 128, 64), nullptr);
    // A platform format answers itself for any platform, and asks its canonical format
    // for the tables.
    kqMetaImage* dx = format("test_rgba_dx");
    EXPECT_EQ(dx->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 7, 3), dx);
    EXPECT_EQ(dx->getPlatformFormat(KQ_GFX_PLATFORM_ZORVA), format("test_rgba_zorva"));
    EXPECT_EQ(dx->_canonical, rgbaFormat);
    // A canonical format is its own canonical, so code can follow _canonical from either kind of
    // format without a test.
    EXPECT_EQ(rgbaFormat->_canonical, rgbaFormat);
    // Resetting a canonical format empties its tables until the next build.
    rgbaFormat->reset();
    // Only the tables are emptied. The format object stays registered, which is why the same
    // pointer is used again after the rebuild.
    EXPECT_EQ(rgbaFormat->getPlatformFormat(KQ_GFX_PLATFORM_DX), nullptr);
    kqMetaImage::rebuildIndex();
    EXPECT_EQ(rgbaFormat->getPlatformFormat(KQ_GFX_PLATFORM_DX), format("test_rgba_dx"));
}

TEST_F(MetaImageRegistry, PlatformAlignmentAndPadding)
{
    auto* wii32 = static_cast<kqPlatformMetaImage*>(format("test_rgba_wii"));
    auto* wii16 = static_cast<kqPlatformMetaImage*>(format("test_rgb565_wii"));
    auto* ps3 = static_cast<kqPlatformMetaImage*>(format("test_rgba_ps3"));
    auto* ps3Tile = static_cast<kqPlatformMetaImage*>(format("test_rgba_tile_ps3"));
    auto* zorva = static_cast<kqPlatformMetaImage*>(format("test_rgba_zorva"));
    EXPECT_EQ(wii32->_alignment, 32);
    // One Wii tile is 4 x 4 pixels: at 4 bytes a pixel that is 64 bytes, and at 2 bytes a pixel
    // 32, as the next format shows.
    EXPECT_EQ(wii32->_padding, 64);
    EXPECT_EQ(wii16->_padding, 32);
    EXPECT_EQ(ps3->_alignment, 128);
    EXPECT_EQ(ps3->_padding, 65535);
    EXPECT_EQ(ps3Tile->_padding, 1);
    EXPECT_EQ(zorva->_alignment, 1);
    EXPECT_EQ(zorva->_padding, 1);
    // With the stored padding of 65535, getPadding hands back its argument; with an ordinary value
    // such as 64 it ignores the argument.
    EXPECT_EQ(ps3->getPadding(7), 7);
    EXPECT_EQ(wii32->getPadding(7), 64);
    EXPECT_EQ(format("test_rgba")->getPadding(7), 1);
    // PS3 linear rows round to the block-aligned width as a byte count.
    EXPECT_EQ(ps3->getRowSize(100), 400u);
    // Three 4-bit pixels fit in 2 bytes, which is what test_p4 answers for the same width; the PS3
    // linear form answers 3, the width itself.
    EXPECT_EQ(format("test_p4_ps3")->getRowSize(3), 3u);
}

// One row to measure: the width is in pixels and bytes is the expected result.
struct RowCase
{
    const char* format;
    int32_t width;
    uint64_t bytes;
};

TEST_F(MetaImageRegistry, RowSizes)
{
    // Partial units round up. Three bc4 pixels still take one 4-pixel block of 8 bytes, ten bc8
    // pixels take three blocks of 16, and three 4-bit pixels (12 bits) take 2 bytes.
    const RowCase cases[] = {{"test_rgba", 3, 12}, {"test_bc4", 3, 8},  {"test_bc8", 10, 48},
                             {"test_p4", 3, 2},    {"test_rgb", 5, 15}, {"test_float4", 5, 80}};
    for (const RowCase& c : cases)
        EXPECT_EQ(format(c.format)->getRowSize(c.width), c.bytes) << c.format << " " << c.width;
}

// One call of getImageSize. With mip and image both -1, bytes is the size of everything; otherwise
// it is the offset at which that level of that image starts.
struct SizeCase
{
    const char* format;
    int32_t width, height, depth, levels, images, mip, image;
    uint64_t bytes;
};

// A full chain at 16 bytes a pixel passes 32 bits long before one level does: every sum is
// 64-bit. Expected values are summed here level by level.
uint64_t chainBytes(uint64_t side, int levels, uint64_t pixelBytes)
{
    uint64_t total = 0;
    for (int m = 0; m < levels; ++m)
    {
        // The side halves per level and stops at 1. From 32768 the sixteenth level (m = 15) is
        // exactly 1 pixel wide.
        const uint64_t s = std::max<uint64_t>(1, side >> m);
        total += s * s * pixelBytes;
    }
    return total;
}

TEST_F(MetaImageRegistry, ImageSizesAndOffsets)
{
    // Worked through: 64 x 32 with 7 levels has 2048 + 512 + 128 + 32 + 8 + 2 + 1 = 2731 pixels,
    // at 4 bytes 10924. The bc4 chain is 128 + 32 + 8 + 8 + 8 = 184, as small levels still fill a
    // block. Level 2 of 64 x 64 starts after 16384 + 4096 = 20480 bytes.
    const SizeCase cases[] = {
        {"test_rgba", 64, 32, 1, 7, 1, -1, -1, 10924},
        {"test_rgba", 60, 33, 1, 1, 1, -1, -1, 7920},
        {"test_bc4", 16, 16, 1, 5, 1, -1, -1, 184},
        {"test_rgba", 64, 64, 1, 3, 1, 2, 0, 20480},
        {"test_rgba", 64, 64, 1, 1, 2, 0, 1, 16384},
        {"test_rgba", 64, 64, 1, 1, 2, 0, 0, 0},
        {"test_float4", 65535, 65535, 1, 1, 1, -1, -1, 65535ull * 65535ull * 16ull},
        {"test_float4", 32768, 32768, 1, 16, 6, -1, -1, 6 * chainBytes(32768, 16, 16)},
        {"test_float4", 32768, 32768, 1, 16, 6, 0, 5, 5 * chainBytes(32768, 16, 16)},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(format(c.format)->getImageSize(c.width, c.height, c.depth, c.levels, c.images, c.mip, c.image),
                  c.bytes)
            << c.format << " " << c.width << "x" << c.height << " levels " << c.levels << " images " << c.images
            << " at " << c.mip << "," << c.image;
    // Confirms that the large cases really leave the 32-bit range: the top level alone is 2^30
    // pixels of 16 bytes, or 2^34 bytes.
    EXPECT_GT(6 * chainBytes(32768, 16, 16), uint64_t(1) << 32);
    EXPECT_EQ(format("test_p8")->computeImageSizeWithOverhead(4, 4, 1, 1, 1), 16u + 1024u);
}

TEST_F(MetaImageRegistry, ConversionListsKeepTheFirstPair)
{
    kqMetaImage* rgbaFormat = format("test_rgba");
    kqMetaImage* rgbFormat = format("test_rgb");
    EXPECT_TRUE(rgbaFormat->canConvertTo(rgbFormat));
    EXPECT_EQ(rgbaFormat->getConvertFunction(rgbFormat), &convertRgbaToRgb);
    // A second function for the same pair is refused, not swapped in, so the order in which
    // conversions are added decides which one is used.
    EXPECT_EQ(rgbaFormat->addConvertFunction(rgbFormat, &copyLevelBytes), Vyx::Core::kFailure);
    EXPECT_EQ(rgbaFormat->getConvertFunction(rgbFormat), &convertRgbaToRgb);
    EXPECT_EQ(rgbaFormat->addConvertFunction(nullptr, &copyLevelBytes), Vyx::Core::kFailure);
    EXPECT_EQ(rgbaFormat->addConvertFunction(format("test_p8"), nullptr), Vyx::Core::kFailure);
    EXPECT_FALSE(rgbaFormat->canConvertTo(nullptr));
    // A pair without an entry gives false here and null from getConvertFunction, so the two
    // answers agree.
    EXPECT_FALSE(rgbaFormat->canConvertTo(format("test_bc4")));
    EXPECT_EQ(rgbaFormat->getConvertFunction(format("test_bc4")), nullptr);
    // Two platform formats never convert directly, whatever their lists say.
    kqMetaImage* dx = format("test_rgba_dx");
    kqMetaImage* zorva = format("test_rgba_zorva");
    // Adding the pair succeeds: the rule is applied when canConvertTo is asked, not when the list
    // is filled.
    EXPECT_EQ(dx->addConvertFunction(zorva, &copyLevelBytes), Vyx::Core::kSuccess);
    EXPECT_FALSE(dx->canConvertTo(zorva));
}

TEST_F(MetaImageRegistry, FindsPlatformFormatsByApiValue)
{
    auto* zorva = static_cast<kqPlatformMetaImage*>(format("test_rgba_zorva"));
    auto* ps3Tile = static_cast<kqPlatformMetaImage*>(format("test_rgba_tile_ps3"));
    // Two formats share one platform value on purpose, so the flag of findByPlatformEnum has to
    // tell them apart: the default and true give the first, false gives the tiled one.
    zorva->_platformEnum = 0x19081401;
    zorva->_surfaceEnum = 0x8058;
    ps3Tile->_platformEnum = 0x19081401;
    EXPECT_EQ(kqMetaImage::findByPlatformEnum(0x19081401), zorva);
    EXPECT_EQ(kqMetaImage::findByPlatformEnum(0x19081401, false), ps3Tile);
    // The start value -2 is no valid position, so a call that failed to write the result would be
    // noticed.
    int32_t position = -2;
    EXPECT_EQ(kqMetaImage::findByPlatformEnum(0x19081401, true, &position), zorva);
    // The position counts within the platform list, not within the list of all formats.
    EXPECT_EQ(kqMetaImage::getPlatformMetaImage(position), zorva);
    EXPECT_EQ(kqMetaImage::getSurfaceOrPlatformEnumAt(position), 0x8058);
    EXPECT_EQ(kqMetaImage::findBySurfaceEnum(0x8058), zorva);
    // zorva has the same platform value but is passed over, because its own surface value is set
    // and differs. ps3Tile was given no surface value here, so its platform value stands in.
    EXPECT_EQ(kqMetaImage::findBySurfaceEnum(0x19081401), ps3Tile);
    EXPECT_EQ(kqMetaImage::findByPlatformEnum(12345, &position), nullptr);
    EXPECT_EQ(position, -1);
}

} // namespace
