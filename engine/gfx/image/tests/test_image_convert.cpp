// Converting images between formats: the paths, in place or into a new block, and what a
// failed conversion leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/image/tests/support_formats.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;
using Vyx::Core::kFailure;
using Vyx::Core::kSuccess;

namespace
{

class ImageConvert : public ImageRegistryTest
{
protected:
    void TearDown() override
    {
        for (kqImage2* i : images)
            i->release();
        ImageRegistryTest::TearDown();
    }
    // A filled image; each byte a different value.
    kqImage2* make(const char* formatName, uint16_t width, uint16_t height, uint16_t levels = 1, uint16_t count = 1)
    {
        kqImage2* image = kqImage2::instantiateFromPool(nullptr);
        images.push_back(image);
        const uint32_t size = image->configure(width, height, 1, levels, count, format(formatName));
        EXPECT_NE(size, 0u);
        EXPECT_EQ(image->allocatePixelData(size), kSuccess);
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + 1);
        write(image, bytes);
        return image;
    }
    static std::vector<uint8_t> read(kqImage2* image)
    {
        kqImageLevel level{};
        EXPECT_EQ(image->lock(&level, nullptr, true), kSuccess);
        std::vector<uint8_t> bytes(level._data, level._data + image->getPixelDataSize());
        image->unlock();
        return bytes;
    }
    static void write(kqImage2* image, const std::vector<uint8_t>& bytes)
    {
        kqImageLevel level{};
        ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
        std::memcpy(level._data, bytes.data(), bytes.size());
        image->unlock();
    }
    static void* address(kqImage2* image)
    {
        kqImageLevel level{};
        EXPECT_EQ(image->lock(&level, nullptr, true), kSuccess);
        image->unlock();
        return level._data;
    }
    std::vector<kqImage2*> images;
};

TEST_F(ImageConvert, ToItsOwnFormatChangesNothing)
{
    kqImage2* image = make("test_rgba", 4, 4);
    const std::vector<uint8_t> before = read(image);
    void* block = address(image);
    EXPECT_EQ(image->convert(format("test_rgba")), kSuccess);
    EXPECT_EQ(address(image), block);
    EXPECT_EQ(read(image), before);
}

TEST_F(ImageConvert, SmallerTargetConvertsInPlaceLargerOneIntoANewBlock)
{
    kqImage2* image = make("test_rgba", 5, 3, 1, 2);
    const std::vector<uint8_t> rgba = read(image);
    void* block = address(image);
    ASSERT_EQ(image->convert(format("test_rgb")), kSuccess);
    EXPECT_EQ(image->_format, format("test_rgb"));
    EXPECT_EQ(address(image), block) << "in place";
    EXPECT_EQ(image->getPixelDataSize(), 5u * 3u * 3u * 2u);
    const std::vector<uint8_t> rgb = read(image);
    for (size_t p = 0; p < 30; ++p)
        ASSERT_EQ(std::memcmp(&rgb[p * 3], &rgba[p * 4], 3), 0) << "pixel " << p;
    ASSERT_EQ(image->convert(format("test_rgba")), kSuccess);
    EXPECT_EQ(image->getPixelDataSize(), 5u * 3u * 4u * 2u);
    const std::vector<uint8_t> back = read(image);
    for (size_t p = 0; p < 30; ++p)
    {
        EXPECT_EQ(std::memcmp(&back[p * 4], &rgba[p * 4], 3), 0) << "pixel " << p;
        EXPECT_EQ(back[p * 4 + 3], 0xff);
    }
}

TEST_F(ImageConvert, BorrowedMemoryAndIncompleteImagesDoNotConvert)
{
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    images.push_back(image);
    EXPECT_EQ(image->convert(format("test_rgb")), kFailure);
    ASSERT_EQ(image->configure(2, 2, 1, 1, 1, format("test_rgba")), 16u);
    EXPECT_EQ(image->convert(format("test_rgb")), kFailure) << "no pixel memory";
    std::vector<uint8_t> borrowed(16, 3);
    ASSERT_EQ(image->setPixelData(borrowed.data(), false), kSuccess);
    EXPECT_EQ(image->convert(format("test_rgb")), kFailure);
    EXPECT_EQ(image->_format, format("test_rgba"));
    EXPECT_EQ(address(image), borrowed.data());
    EXPECT_EQ(image->convert(nullptr), kFailure);
}

// The caller's pointer stays good: a locked image keeps its block, size and format, in
// place or into a new block, and the caller's unlock then releases the handle.
TEST_F(ImageConvert, ALockedImageIsNotConverted)
{
    const struct
    {
        const char* sourceName;
        const char* targetName;
    } cases[] = {{"test_rgba", "test_rgb"}, {"test_rgb", "test_rgba"}, {"test_rgba", "test_rgba_zorva"}};
    for (const auto& [sourceName, targetName] : cases)
    {
        kqImage2* image = make(sourceName, 5, 3);
        const std::vector<uint8_t> before = read(image);
        kqImageLevel level{};
        ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
        const uint32_t size = image->getPixelDataSize();
        EXPECT_EQ(image->convert(format(targetName)), kFailure) << targetName;
        EXPECT_EQ(image->_format, format(sourceName)) << targetName;
        EXPECT_EQ(image->getPixelDataSize(), size) << targetName;
        EXPECT_EQ(image->_lockCount, 1) << targetName;
        EXPECT_EQ(std::memcmp(level._data, before.data(), before.size()), 0) << targetName;
        EXPECT_EQ(image->convert(format(sourceName)), kSuccess) << "its own format needs nothing";
        image->unlock();
        EXPECT_EQ(address(image), level._data) << targetName;
        EXPECT_EQ(image->convert(format(targetName)), kSuccess) << targetName << " once unlocked";
    }
}

// A shallow copy shares the original's handle: converting one of them takes a block of its
// own, so the other keeps its pixels, size and format as they were.
TEST_F(ImageConvert, ASharedBlockIsNotConvertedInPlace)
{
    kqImage2* image = make("test_rgba", 5, 3);
    const std::vector<uint8_t> before = read(image);
    auto* copy = static_cast<kqImage2*>(image->createCopy(0));
    ASSERT_NE(copy, nullptr);
    images.push_back(copy);
    ASSERT_EQ(copy->_data.getRecord(), image->_data.getRecord()) << "the copy shares the block";
    ASSERT_EQ(image->convert(format("test_rgb")), kSuccess);
    EXPECT_NE(image->_data.getRecord(), copy->_data.getRecord());
    EXPECT_EQ(image->getPixelDataSize(), 5u * 3u * 3u);
    EXPECT_EQ(copy->_format, format("test_rgba"));
    EXPECT_EQ(copy->getPixelDataSize(), 5u * 3u * 4u);
    EXPECT_EQ(read(copy), before);
    const std::vector<uint8_t> rgb = read(image);
    for (size_t p = 0; p < 15; ++p)
        ASSERT_EQ(std::memcmp(&rgb[p * 3], &before[p * 4], 3), 0) << "pixel " << p;
}

TEST_F(ImageConvert, NoPathFails)
{
    kqImage2* image = make("test_rgba", 4, 4);
    const std::vector<uint8_t> before = read(image);
    EXPECT_EQ(image->convert(format("test_bc4")), kFailure);
    EXPECT_EQ(image->_format, format("test_rgba"));
    EXPECT_EQ(read(image), before);
}

TEST_F(ImageConvert, PlatformToPlatformGoesThroughTheCanonicalFormat)
{
    kqImage2* image = make("test_rgba_dx", 4, 4);
    const std::vector<uint8_t> before = read(image);
    ASSERT_EQ(image->convert(format("test_rgba_zorva")), kSuccess);
    EXPECT_EQ(image->_format, format("test_rgba_zorva"));
    EXPECT_EQ(read(image), before);
}

// A converter that fails part-way through an in-place conversion (after scrambling its
// destination, as some device stubs do) leaves the image exactly as it was.
TEST_F(ImageConvert, FailingInPlaceConversionRestoresThePixels)
{
    for (int32_t failAt : {0, 1, 3})
    {
        kqImage2* image = make("test_rgba", 8, 8, 4);
        const std::vector<uint8_t> before = read(image);
        void* block = address(image);
        gFailAtLevel = failAt;
        EXPECT_EQ(image->convert(format("test_rgb")), kFailure) << failAt;
        EXPECT_EQ(image->_format, format("test_rgba")) << failAt;
        EXPECT_EQ(address(image), block) << failAt;
        EXPECT_EQ(image->getPixelDataSize(), before.size()) << failAt;
        EXPECT_EQ(read(image), before) << "failing at level " << failAt;
    }
}

TEST_F(ImageConvert, FailingConversionIntoANewBlockKeepsTheImage)
{
    kqImage2* image = make("test_rgb", 8, 8, 4);
    const std::vector<uint8_t> before = read(image);
    void* block = address(image);
    gFailAtLevel = 2;
    EXPECT_EQ(image->convert(format("test_rgba")), kFailure);
    EXPECT_EQ(image->_format, format("test_rgb"));
    EXPECT_EQ(address(image), block);
    EXPECT_EQ(read(image), before);
}

TEST_F(ImageConvert, ToPlatformFormatPicksTheBestEntry)
{
    kqImage2* image = make("test_rgba", 8, 8);
    EXPECT_EQ(image->convertToPlatformFormat(KQ_GFX_PLATFORM_XENON), kFailure);
    EXPECT_EQ(image->_format, format("test_rgba"));
    EXPECT_EQ(image->convertToPlatformFormat(KQ_GFX_PLATFORM(9)), kFailure);
    ASSERT_EQ(image->convertToPlatformFormat(KQ_GFX_PLATFORM_PS3), kSuccess);
    EXPECT_EQ(image->_format, format("test_rgba_tile_ps3"));
    // From a device format of another platform: through the canonical format.
    kqImage2* dx = make("test_rgba_dx", 6, 4);
    ASSERT_EQ(dx->convertToPlatformFormat(KQ_GFX_PLATFORM_ZORVA), kSuccess);
    EXPECT_EQ(dx->_format, format("test_rgba_zorva"));
}

// Without a way to its canonical format a device format of another platform cannot reach
// the platform asked for: that is a failure, not a conversion of the format to itself.
TEST_F(ImageConvert, ToPlatformFormatFailsWhenTheCanonicalStepFails)
{
    gDxToCanonical = false;
    kqMetaImage::rebuildIndex();
    // The pairs of the earlier builds stay; this test's formats start without the dx one.
    kqMetaImage* dxFormat = format("test_rgba_dx");
    ASSERT_EQ(dxFormat->getConvertCount(), 1) << "only the pair made while the switch was on";
    dxFormat->_formats->setCount(0);
    dxFormat->_functions->setCount(0);
    kqImage2* image = make("test_rgba_dx", 4, 4);
    const std::vector<uint8_t> before = read(image);
    EXPECT_EQ(image->convertToPlatformFormat(KQ_GFX_PLATFORM_ZORVA), kFailure);
    EXPECT_EQ(image->_format, dxFormat);
    EXPECT_EQ(read(image), before);
    // Its own platform: it is already there.
    EXPECT_EQ(image->convertToPlatformFormat(KQ_GFX_PLATFORM_DX), kSuccess);
    EXPECT_EQ(image->_format, dxFormat);
}

TEST_F(ImageConvert, CurrentPlatformAndCanonical)
{
    EXPECT_EQ(kqGetGfxPlatform(), KQ_GFX_PLATFORM_ZORVA);
    kqImage2* image = make("test_rgba_dx", 4, 4);
    image->convertToCanonical();
    EXPECT_EQ(image->_format, format("test_rgba"));
    image->convertToCurrentPlatform();
    EXPECT_EQ(image->_format, format("test_rgba_zorva"));
    image->convertToCurrentPlatform();
    EXPECT_EQ(image->_format, format("test_rgba_zorva"));
    // A canonical format without a Zorva entry keeps its format.
    kqImage2* rgb = make("test_rgb", 4, 4);
    rgb->convertToCurrentPlatform();
    EXPECT_EQ(rgb->_format, format("test_rgb"));
    // The switches.
    kqImage2::setPlatformConversionEnabled(false);
    kqImage2* off = make("test_rgba", 4, 4);
    off->convertToCurrentPlatform();
    EXPECT_EQ(off->_format, format("test_rgba"));
    kqImage2::setPlatformConversionEnabled(true);
}

TEST_F(ImageConvert, ShapesBeyondTheBlockAreRefused)
{
    // A shape (as a file may give it) larger than the block, and too large for a block at 16
    // bytes a pixel: refused before any block is taken or any level written.
    kqImage2* image = make("test_rgba", 4, 4);
    image->_width = 4096;
    image->_height = 4096;
    kqMetaImage* floats = format("test_float4");
    EXPECT_EQ(format("test_rgba")->addConvertFunction(floats, &copyLevelBytes), kSuccess);
    EXPECT_EQ(image->convert(floats), kFailure);
    EXPECT_EQ(image->_format, format("test_rgba"));
    EXPECT_EQ(image->getPixelDataSize(), 64u);
}

} // namespace
