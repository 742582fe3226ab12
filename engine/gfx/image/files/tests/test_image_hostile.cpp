// Hostile files through the loaders' path into a kqImage2: every truncation of every seed,
// DDS shapes against mip and cube flags, huge sizes. A bad file fails with a named problem,
// a read one holds the shape it names; nothing reads or writes outside its memory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/files/tests/support_image_fixtures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/core/system/tests/support_source_path.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

// Feeds cut, contradictory and oversized picture files to the readers and checks that each ends in
// a named problem or a complete image. Most tests go through readInto, which reads from a memory
// source into a pooled kqImage2 and, on success, encodes the result as PNG and TGA so that the
// writers also meet unusual shapes. The last test looks at decoded pixels instead. The core and
// the graphics classes must be registered before an image is taken from its pool.
class HostileImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // Reads into a new kqImage2, then writes what was read as PNG and TGA.
    static kqImageReadStatus readInto(kqImageLoader::Reader reader, const uint8_t* data, size_t size,
                                      uint32_t* levels = nullptr, uint32_t* images = nullptr)
    {
        kqImage2* image = kqImage2::instantiateFromPool(nullptr);
        kqMemoryByteSource source(data, size);
        kqImageReadStatus status = kqReadImageInto(reader, source, image);
        if (status.ok())
        {
            EXPECT_TRUE(image->isComplete());
            // The out values are set only after a successful read; on failure they keep what the
            // caller put there.
            if (levels)
                *levels = image->_levelCount;
            if (images)
                *images = image->_imageCount;
            for (const char* extension : {"png", "tga"})
            {
                kqBufferByteTarget out;
                // The result is ignored on purpose of the check: a writer may refuse the format,
                // and what matters is that it comes back without a crash.
                kqEncodeImage(extension, image, out);
            }
        }
        else
            EXPECT_NE(status.problem, nullptr);
        image->release();
        return status;
    }
};

TEST_F(HostileImages, EveryTruncationOfEverySeedFailsOrReads)
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string folder = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_image_readers";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // extension() includes the dot, so + 1 passes "png" and not ".png".
        kqImageLoader::Reader reader = kqImageReaderFor(entry.path().extension().c_str() + 1);
        ASSERT_NE(reader, nullptr) << entry.path();
        ++seeds;
        // Each cut in its own block, so reading past it is seen.
        for (size_t cut = 0; cut < file.size(); ++cut)
        {
            // The cuts run from 0 bytes to one short of the whole file. A cut file may still read,
            // for example when only trailing bytes are lost, so success is not judged here and
            // readInto checks either outcome.
            Bytes part(file.begin(), file.begin() + ptrdiff_t(cut));
            readInto(reader, part.data(), part.size());
        }
    }
    // Keeps the test from passing on an empty or thinned-out folder.
    EXPECT_GE(seeds, 20);
}

TEST_F(HostileImages, DdsShapesAgainstMipAndCubeFlags)
{
    // Six codes, five widths, four heights, five mip counts and four caps2 values make 2400 files.
    const uint32_t codes[] = {fourCC("DXT1"), fourCC("DXT3"), fourCC("DXT5"), fourCC("ATI2"), 113, 116};
    int read = 0;
    for (uint32_t code : codes)
        for (uint32_t width : {1u, 3u, 4u, 5u, 16u})
            for (uint32_t height : {1u, 2u, 7u, 8u})
                for (uint32_t mips : {0u, 1u, 2u, 5u, 17u})
                    for (uint32_t caps2 : {0u, 0x200u, 0xFE00u, 0x8000u})
                    {
                        DdsFixture f;
                        f.width = width;
                        f.height = height;
                        f.mips = mips;
                        f.fourCC = code;
                        f.caps2 = caps2;
                        f.flags |= 131072;
                        // Enough data for some of the levels only.
                        Bytes file = writeDdsFixture(f, Bytes(200, 0x5A));
                        uint32_t levels = 0, images = 0;
                        kqImageReadStatus status = readInto(kqReadDds, file.data(), file.size(), &levels, &images);
                        if (!status.ok())
                            continue;
                        ++read;
                        // A mip count of 0 counts as one level. A caps2 that is not zero must give
                        // all six faces if the file reads at all, even where only some of the face
                        // bits are set.
                        EXPECT_EQ(levels, mips ? mips : 1) << width << "x" << height << " " << mips;
                        EXPECT_EQ(images, caps2 ? 6u : 1u);
                    }
    // Refused shapes are skipped above, so this makes sure that enough of them were read for the
    // checks to mean something.
    EXPECT_GT(read, 100);
}

TEST_F(HostileImages, HugeSizesAreRefusedBeforeMemoryIsTaken)
{
    TgaFixture t;
    // 65535 * 65535 * 4 is about 17 billion bytes, more than 32 bits can count, so a size that
    // wrapped round would look smaller than it is.
    t.width = t.height = 65535;
    t.depth = 32;
    Bytes tga = writeTgaFixture(t, {}, {1, 2, 3, 4});
    EXPECT_FALSE(readInto(kqReadTga, tga.data(), tga.size()).ok());
    DdsFixture d;
    d.width = d.height = 65535;
    d.fourCC = 116;
    d.caps2 = 0xFE00;
    Bytes dds = writeDdsFixture(d, {});
    EXPECT_FALSE(readInto(kqReadDds, dds.data(), dds.size()).ok());
    Bytes bmp = writeBmpFixture(32, 65535, -65535, {}, {});
    EXPECT_FALSE(readInto(kqReadBmp, bmp.data(), bmp.size()).ok());
}

TEST_F(HostileImages, IndicesPastTheColourMapReadAsZeroEntries)
{
    // Two map entries, pixels naming entries 1 and 255: the rest of the palette stays zero.
    TgaFixture t;
    t.mapType = 1;
    t.type = 1;
    t.mapLength = 2;
    t.mapBits = 24;
    t.width = 2;
    t.height = 1;
    t.depth = 8;
    // Map entries are stored blue first: entry 1 is 40, 50, 60 and reads as red 60, green 50, blue
    // 40 with full alpha. Index 255 lies past the two entries and gives four zeros, alpha
    // included.
    Bytes tga = writeTgaFixture(t, {10, 20, 30, 40, 50, 60}, {1, 255});
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    kqMemoryByteSource source(tga.data(), tga.size());
    ASSERT_TRUE(kqReadImageInto(kqReadTga, source, image).ok());
    // The conversion looks the indices up in the palette, so the bytes compared below are colours
    // and not indices.
    ASSERT_EQ(image->convert(kqMetaImage::findByName("r8g8b8a8")), Core::kSuccess);
    kqImageLevel l{};
    ASSERT_EQ(image->lock(&l, nullptr, true), Core::kSuccess);
    const uint8_t* p = l.getLevelData();
    EXPECT_EQ(Bytes(p, p + 8), (Bytes{60, 50, 40, 255, 0, 0, 0, 0}));
    image->unlock();
    image->release();
}

} // namespace

