// The image object: configuring, pixel memory, locking, level walks, textures and handle
// lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/gfx/image/tests/support_formats.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;
using Vyx::Core::kFailure;
using Vyx::Core::kSuccess;

namespace
{

// Exercises one kqImage2 per test against the small test formats that the base fixture provides.
// SetUp prepares the registry before making the image, and TearDown releases the image before the
// registry goes away. Most tests follow the same path: configure fixes the shape and answers the
// bytes needed, allocatePixelData or setPixelData attaches a block, and lock hands out levels
// until the matching unlock. Several tests write the shape fields directly, to stand for values
// that never passed through configure.
class Image : public ImageRegistryTest
{
protected:
    void SetUp() override
    {
        ImageRegistryTest::SetUp();
        image = kqImage2::instantiateFromPool(nullptr);
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override
    {
        // Null when a test has already released the image itself, or when SetUp could not make
        // one.
        if (image)
            image->release();
        // The hook is set through a free function and outlives the image, so it is cleared here or
        // it would still be called in later tests. The release above may still go through it.
        kqSetTextureDeletionHook(nullptr);
        ImageRegistryTest::TearDown();
    }
    kqImage2* image = nullptr;
};

TEST_F(Image, StartsEmpty)
{
    EXPECT_EQ(image->_width, 0);
    EXPECT_EQ(image->_format, nullptr);
    EXPECT_EQ(image->_texHandle, -1);
    EXPECT_FALSE(image->hasPixelData());
    EXPECT_EQ(image->getDataSize(format("test_rgba")), 0u);
    // The overhead belongs to the format, not to the pixels, so an empty shape still answers 1024.
    EXPECT_EQ(image->getDataSizeWithOverhead(format("test_p8")), 1024u);
}

struct ConfigureCase
{
    uint16_t width, height, depth, levels, images;
    const char* format;
    uint32_t bytes;
};

TEST_F(Image, ConfigureAnswersTheBlockSizeOrRefuses)
{
    // A result of 0 means refused. The size limit lies between the last two rows: 4096 * 2048 * 16
    // is 2^27, one more than 27 bits can hold, while 2048 * 2048 * 16 is 2^26 and fits. The
    // 60-wide rows differ in their levels: with a single level any side is accepted.
    const ConfigureCase cases[] = {
        {64, 32, 1, 7, 1, "test_rgba", 10924},
        {60, 32, 1, 7, 1, "test_rgba", 0}, // mips need power-of-two sides
        {60, 33, 1, 1, 1, "test_rgba", 7920},
        {16, 16, 1, 1, 1, "test_p8", 256 + 1024},
        {0, 16, 1, 1, 1, "test_rgba", 0},
        {16, 16, 1, 0, 1, "test_rgba", 0},
        {16, 16, 1, 1, 0, "test_rgba", 0},
        // Beyond what a block records (27 bits): refused, not cut.
        {65535, 65535, 1, 1, 1, "test_float4", 0},
        {32768, 32768, 1, 16, 6, "test_float4", 0},
        {4096, 2048, 1, 1, 1, "test_float4", 0},
        {2048, 2048, 1, 1, 1, "test_float4", 2048u * 2048u * 16u},
    };
    for (const ConfigureCase& c : cases)
    {
        // Each case gets a new image, so a null _format after a refusal shows that nothing was
        // stored and is not left over from an earlier row.
        kqImage2* fresh = kqImage2::instantiateFromPool(nullptr);
        EXPECT_EQ(fresh->configure(c.width, c.height, c.depth, c.levels, c.images, format(c.format)), c.bytes)
            << c.width << "x" << c.height << " levels " << c.levels << " images " << c.images << " " << c.format;
        if (c.bytes == 0)
        {
            EXPECT_EQ(fresh->_format, nullptr) << "a refused shape changes nothing";
        }
        fresh->release();
    }
    EXPECT_EQ(image->configure(16, 16, 1, 1, 1, nullptr), 0u);
}

TEST_F(Image, ConfigureDropsMemoryAndHoldsTheFormat)
{
    kqMetaImage* rgbaFormat = format("test_rgba");
    ASSERT_EQ(image->configure(4, 4, 1, 1, 1, rgbaFormat), 64u);
    ASSERT_EQ(image->allocatePixelData(64), kSuccess);
    EXPECT_EQ(image->getPixelDataSize(), 64u);
    EXPECT_EQ(image->configure(2, 2, 1, 1, 1, format("test_rgb")), 12u);
    EXPECT_FALSE(image->hasPixelData());
    EXPECT_EQ(image->_format, format("test_rgb"));
}

TEST_F(Image, SetPixelDataRefusesAShapeTooLargeForABlock)
{
    // A shape read from a file is not checked by configure.
    image->_width = 4096;
    image->_height = 4096;
    image->_depth = 1;
    image->_levelCount = 1;
    image->_imageCount = 1;
    kqMetaImage* floats = format("test_float4");
    // Writing _format directly bypasses configure, so the reference that the image holds on its
    // format has to be taken by hand.
    floats->addRef();
    image->_format = floats;
    std::vector<uint8_t> small(16);
    // The shape needs 4096 * 4096 * 16 = 2^28 bytes, too many for a block's record. The call gets
    // only a pointer, so it cannot tell that the buffer has just 16.
    EXPECT_EQ(image->setPixelData(small.data(), false), kFailure);
    EXPECT_FALSE(image->hasPixelData());
    // A shape that fits is attached whole.
    ASSERT_EQ(image->configure(2, 2, 1, 1, 1, floats), 64u);
    std::vector<uint8_t> block(64);
    EXPECT_EQ(image->setPixelData(block.data(), false), kSuccess);
    EXPECT_EQ(image->getPixelDataSize(), 64u);
    // Passing false leaves the memory with the caller. The vector is destroyed before TearDown
    // releases the image, so an image that owned the block would free it a second time.
    EXPECT_FALSE(image->_data.ownsMemory());
}

TEST_F(Image, AllocatePixelDataRefusesLessThanTheShapeNeeds)
{
    ASSERT_EQ(image->configure(4, 4, 1, 1, 1, format("test_p8")), 16u + 1024u);
    EXPECT_EQ(image->allocatePixelData(0), kFailure);
    // 16 bytes would hold the pixels but not the 1024 bytes of overhead, and 1039 is one byte
    // short of both together.
    EXPECT_EQ(image->allocatePixelData(16), kFailure);
    EXPECT_EQ(image->allocatePixelData(1039), kFailure);
    EXPECT_FALSE(image->hasPixelData());
    ASSERT_EQ(image->allocatePixelData(1040), kSuccess);
    EXPECT_TRUE(image->_data.ownsMemory());
    // New memory is zero, and a second allocation keeps the first block.
    kqImageLevel begin{}, end{};
    ASSERT_EQ(image->lock(&begin, &end, true), kSuccess);
    // All 1040 bytes are compared because _data points to the start of the block, overhead
    // included, not to the first pixel.
    std::vector<uint8_t> zeros(1040, 0);
    EXPECT_EQ(std::memcmp(begin._data, zeros.data(), zeros.size()), 0);
    begin._data[0] = 7;
    image->unlock();
    EXPECT_EQ(image->allocatePixelData(1040), kFailure);
    ASSERT_EQ(image->lock(&begin, &end, true), kSuccess);
    EXPECT_EQ(begin._data[0], 7);
    image->unlock();
}

TEST_F(Image, LocksOnceAndYieldsTheLevelRange)
{
    ASSERT_EQ(image->configure(4, 4, 1, 1, 6, format("test_rgba")), 6u * 64u);
    ASSERT_EQ(image->allocatePixelData(6 * 64), kSuccess);
    kqImageLevel begin{}, end{};
    ASSERT_EQ(image->lock(&begin, &end, true), kSuccess);
    EXPECT_EQ(begin._index, 0u);
    EXPECT_EQ(end._index, 6u);
    // The image counts its own locks and locks the handle only for the first. After two locks the
    // handle's count is still 1; the first unlock keeps _lockedMemory, and the second clears it
    // and unlocks the handle.
    EXPECT_EQ(image->_data.getRecord()->lockCount(), 1u);
    kqImageLevel again{};
    ASSERT_EQ(image->lock(&again, nullptr, true), kSuccess);
    EXPECT_EQ(again._data, begin._data);
    EXPECT_EQ(image->_data.getRecord()->lockCount(), 1u) << "a second lock does not lock the handle again";
    image->unlock();
    EXPECT_EQ(image->_lockedMemory, begin._data);
    image->unlock();
    EXPECT_EQ(image->_lockedMemory, nullptr);
    EXPECT_EQ(image->_data.getRecord()->lockCount(), 0u);
    // Without memory a lock fails and leaves the count.
    image->takePixelData();
    EXPECT_EQ(image->lock(&begin, &end, false), kFailure);
    EXPECT_EQ(image->_lockCount, 0);
}

TEST_F(Image, LevelsStartAfterTheOverheadAndEarlierLevels)
{
    ASSERT_NE(image->configure(8, 8, 1, 4, 2, format("test_p8")), 0u);
    ASSERT_EQ(image->allocatePixelData(image->getDataSizeWithOverhead(image->_format)), kSuccess);
    kqImageLevel level{};
    ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
    // One image's levels: 8x8, 4x4, 2x2 and 1x1 at a byte a pixel, 85 bytes. The overhead comes
    // once, before the first image, and is not repeated for the second.
    const uint64_t chain = 64 + 16 + 4 + 1;
    level._index = 0;
    EXPECT_EQ(level.getLevelOffset(), 1024u);
    level._index = 2;
    EXPECT_EQ(level.getLevelOffset(), 1024u + 64 + 16);
    EXPECT_EQ(level.getLevelWidth(), 2u);
    // With 4 levels an image, index 5 is 5 / 4 = image 1 and 5 % 4 = mip 1. Its offset is 1024 +
    // 85 + 64 = 1173: the overhead, all of image 0, then mip 0 of image 1.
    level._index = 5; // image 1, mip 1
    EXPECT_EQ(level.getMip(), 1u);
    EXPECT_EQ(level.getImage(), 1u);
    EXPECT_EQ(level.getLevelOffset(), 1024u + chain + 64);
    EXPECT_EQ(level.getLevelSize(), 16u);
    image->unlock();
}

TEST_F(Image, OddWidthFourBitRowsStartOnAByte)
{
    ASSERT_EQ(image->configure(3, 2, 1, 1, 1, format("test_p4")), 64u + 4u);
    ASSERT_EQ(image->allocatePixelData(68), kSuccess);
    kqImageLevel level{};
    ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
    std::vector<std::pair<ptrdiff_t, uint32_t>> seen;
    const uint8_t* first = level.getLevelData();
    kqImageLevel::iterator it = level.begin();
    for (kqImageLevel::iterator e = level.end(); it != e; ++it)
        seen.emplace_back(*it - first, it._bit);
    // Each pair is a byte offset and which of the byte's two pixels is meant. Three pixels fill a
    // byte and a half, so the third sits at {1, 0}; the unused half {1, 1} is skipped and the
    // second row starts at {2, 0}.
    const std::vector<std::pair<ptrdiff_t, uint32_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}};
    EXPECT_EQ(seen, expected);
    image->unlock();
}

TEST_F(Image, RowFillerSkipsThePaddingOfEachRow)
{
    // Rows of width 3 at 32 bits padded to 16 bytes: 4 bytes of filler after each row.
    auto* padded = static_cast<kqPlatformMetaImage*>(format("test_rgba_dx"));
    // Set before configure, because the padding is part of the size: 12 bytes of pixels become 16
    // a row, so two rows take 32 bytes instead of 24.
    padded->_padding = 16;
    ASSERT_EQ(image->configure(3, 2, 1, 1, 1, padded), 32u);
    ASSERT_EQ(image->allocatePixelData(32), kSuccess);
    kqImageLevel level{};
    ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
    kqImageLevel::iterator it = level.begin();
    EXPECT_EQ(it._rowFiller, 16 - 12);
    for (int i = 0; i < 3; ++i)
        ++it;
    EXPECT_EQ(*it - level.getLevelData(), 16);
    // The end position lies after the last row's filler too, at 32 and not 28; a loop that
    // compares with end relies on the iterator skipping that filler as well.
    EXPECT_EQ(level.end()._pixel - level.getLevelData(), 32);
    image->unlock();
}

TEST_F(Image, TakePixelDataDetachesTheBlock)
{
    ASSERT_EQ(image->configure(2, 2, 1, 1, 1, format("test_rgba")), 16u);
    ASSERT_EQ(image->allocatePixelData(16), kSuccess);
    Vyx::Core::kqMemoryHandle taken = image->takePixelData();
    EXPECT_EQ(taken.getSize(), 16u);
    EXPECT_FALSE(image->hasPixelData());
    // Only the block leaves; the shape stays, so the image can be given new memory without another
    // configure.
    EXPECT_EQ(image->_width, 2);
    EXPECT_TRUE(image->takePixelData().isEmpty());
}

// While a caller holds the image locked its block stays where the lock found it: the calls
// that would drop or replace the block refuse, and the caller's unlock releases the handle.
TEST_F(Image, ALockedImageKeepsItsBlock)
{
    ASSERT_EQ(image->configure(2, 2, 1, 1, 1, format("test_rgba")), 16u);
    ASSERT_EQ(image->allocatePixelData(16), kSuccess);
    kqImageLevel level{};
    ASSERT_EQ(image->lock(&level, nullptr, true), kSuccess);
    std::memset(level._data, 0x11, 16);
    std::vector<uint8_t> other(16, 7);
    // The refusal comes before anything is stored: the width is still 2 and the block still 16
    // bytes in the checks below.
    EXPECT_EQ(image->configure(4, 4, 1, 1, 1, format("test_rgba")), 0u) << "configure drops the block";
    EXPECT_EQ(image->setPixelData(other.data(), false), kFailure);
    EXPECT_TRUE(image->takePixelData().isEmpty());
    EXPECT_TRUE(image->hasPixelData());
    EXPECT_EQ(image->_width, 2);
    EXPECT_EQ(image->getPixelDataSize(), 16u);
    EXPECT_EQ(level._data[15], 0x11);
    image->unlock();
    EXPECT_EQ(image->_lockCount, 0);
    // Unlocked, the handle is free again: it can be taken and the image configured anew.
    Vyx::Core::kqMemoryHandle taken = image->takePixelData();
    EXPECT_EQ(taken.getSize(), 16u);
    EXPECT_EQ(taken.lock(nullptr, false), kSuccess) << "the caller's unlock released the handle";
    taken.unlock();
    EXPECT_EQ(image->configure(4, 4, 1, 1, 1, format("test_rgba")), 64u);
}

// A shape read from a file may claim more than its block holds: every pixel walk starts at
// lock, so lock refuses such an image (the count restored) instead of handing out levels
// that run past the block.
TEST_F(Image, LockRefusesABlockShorterThanTheShape)
{
    ASSERT_EQ(image->configure(4, 4, 1, 1, 1, format("test_rgba")), 64u);
    ASSERT_EQ(image->allocatePixelData(64), kSuccess);
    // The shape now claims 64 * 4 * 4 = 1024 bytes against a block of 64.
    image->_width = 64; // as an object file may give it
    kqImageLevel begin{}, end{};
    EXPECT_EQ(image->lock(&begin, &end, true), kFailure);
    EXPECT_EQ(image->_lockCount, 0);
    EXPECT_EQ(image->_lockedMemory, nullptr);
    image->_width = 4;
    ASSERT_EQ(image->lock(&begin, &end, true), kSuccess);
    image->unlock();
    // A longer block than the shape is fine (a conversion in place shrinks the shape).
    image->_width = 2;
    ASSERT_EQ(image->lock(&begin, &end, true), kSuccess);
    image->unlock();
}

// Counts as a file may give them: every level takes at least one block of the format, so
// counts whose levels alone pass what a block holds are refused at once rather than after
// billions of levels are summed.
TEST_F(Image, HugeCountsAreRefusedWithoutWalkingThemAll)
{
    ASSERT_EQ(image->configure(1, 1, 1, 1, 1, format("test_rgba")), 4u);
    ASSERT_EQ(image->allocatePixelData(4), kSuccess);
    image->_levelCount = 65535;
    image->_imageCount = 65535;
    image->_depth = 65535;
    // Only "greater than the limit" is checked, not an exact sum. 65535 * 65535 levels of at least
    // 4 bytes each are far past the limit before any of them is measured.
    EXPECT_GT(image->getDataSize(image->_format), kqImageMaxBlockSize);
    EXPECT_GT(image->getDataSize(format("test_bc4")), kqImageMaxBlockSize);
    EXPECT_EQ(image->lock(nullptr, nullptr, true), kFailure);
    EXPECT_EQ(image->convert(format("test_rgb")), kFailure);
    EXPECT_EQ(image->configure(1, 1, 1, 65535, 65535, format("test_rgba")), 0u);
    // Counts that fit are summed exactly: 2^15 single-pixel levels of 4 bytes, twice.
    EXPECT_EQ(image->configure(1, 1, 1, 32768, 2, format("test_rgba")), 2u * 32768u * 4u);
}

// The lambda used as the hook captures nothing, so it records the handles here. The list outlives
// a test and has to be cleared before use.
std::vector<int32_t> gDeleted;

TEST_F(Image, ReleaseTextureGoesThroughTheDeviceHook)
{
    image->_texHandle = 12;
    image->releaseTexture();
    EXPECT_EQ(image->_texHandle, 12) << "no device: nothing changes";
    gDeleted.clear();
    kqSetTextureDeletionHook([](int32_t handle) { gDeleted.push_back(handle); });
    image->releaseTexture();
    EXPECT_EQ(image->_texHandle, -1);
    // The handle is already -1, so the hook is not called again; the final list holds 12 only
    // once.
    image->releaseTexture();
    image->_texHandle = 5;
    image->release();
    // Keeps TearDown from releasing the image a second time.
    image = nullptr;
    EXPECT_EQ(gDeleted, (std::vector<int32_t>{12, 5}));
}

TEST_F(Image, TexHandleIsNeitherCopiedNorCompared)
{
    ASSERT_EQ(image->configure(2, 2, 1, 1, 1, format("test_rgba")), 16u);
    image->_texHandle = 3;
    auto* copy = static_cast<kqImage2*>(image->createCopy(0));
    ASSERT_NE(copy, nullptr);
    // Releasing an image passes its texture handle to the deletion hook, so a copy that shared the
    // handle would have the same texture deleted twice.
    EXPECT_EQ(copy->_texHandle, -1);
    EXPECT_EQ(copy->_format, image->_format);
    EXPECT_TRUE(copy->isAlikeDeep(image));
    copy->release();
}

TEST_F(Image, DimensionCountsAndMipShapes)
{
    EXPECT_EQ(kqImage2::dimensionCount(1, 1), 1);
    EXPECT_EQ(kqImage2::dimensionCount(4, 1), 2);
    EXPECT_EQ(kqImage2::dimensionCount(1, 4), 3);
    EXPECT_TRUE(kqImage2::isValidMipShape(1, 3, 5, 7));
    EXPECT_TRUE(kqImage2::isValidMipShape(3, 4, 8, 1));
    EXPECT_FALSE(kqImage2::isValidMipShape(3, 4, 6, 1));
    // Zero is refused separately from 6: it would slip through the usual x & (x - 1) test for a
    // power of two.
    EXPECT_FALSE(kqImage2::isValidMipShape(2, 0, 4, 1));
}

TEST_F(Image, EmptyImageHandlesAreRemovedInOrder)
{
    auto* list = kqImage2HandleList::instantiateFromPool(nullptr);
    ASSERT_NE(list, nullptr);
    kqImage2* kept = kqImage2::instantiateFromPool(nullptr);
    kqImage2* gone = kqImage2::instantiateFromPool(nullptr);
    Vyx::Core::kqHandle a, b, c;
    a.setObject(kept);
    b.setObject(gone);
    list->append(a);
    list->append(Vyx::Core::kqHandle());
    list->append(b);
    list->append(a);
    // A handle does not keep its object alive. After this release the list has two empty entries,
    // the one that never had an object and the one whose object is gone, and both are removed.
    gone->release();
    b = Vyx::Core::kqHandle();
    EXPECT_EQ(kqRemoveEmptyImageHandles(list), 2u);
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ(list->data()[0].getObject(), kept);
    // Both entries for the same image stay: only empty handles are dropped, and duplicates are not
    // merged.
    EXPECT_EQ(list->data()[1].getObject(), kept);
    list->release();
    a = Vyx::Core::kqHandle();
    kept->release();
}

} // namespace
