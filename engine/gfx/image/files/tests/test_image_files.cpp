// The readers into kqImage2, the PNG and TGA writers' round trips, saving by extension
// (written beside and renamed), and the externalimages resolver.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/formats/kqPixelFormats.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/plugins/kqImagePlugins.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/tests/support_image_fixtures.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

// Builds small picture files in memory, runs them through the readers and writers, and compares
// the format name, level bytes and palette that come out. Reader tests go from a fixture writer
// through putFile onto the "ram:" device, then through kqLoadImageFile into a pooled kqImage2.
// Writer tests start from made and read the result back. Registration in SetUp has to come before
// an image is taken from a pool, and the tests release their images before TearDown unregisters
// the core. Later tests check the registration itself and saves into real disk folders.
class ImageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        ASSERT_NE(Core::kqFileContext::getInstance(), nullptr);
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // The caller owns the reference it gets and has to release it before the core is unregistered.
    static kqImage2* image() { return kqImage2::instantiateFromPool(nullptr); }

    // An image of a format with the given level bytes (and palette).
    static kqImage2* made(const char* format, uint16_t w, uint16_t h, const Bytes& pixels, const Bytes& palette = {})
    {
        kqImage2* i = image();
        // configure gives the byte size of the whole image, palette included, and 0 when it cannot
        // lay the format out. The memory is then allocated with that same size.
        uint32_t size = i->configure(w, h, 1, 1, 1, kqMetaImage::findByName(format));
        EXPECT_NE(size, 0u) << format;
        EXPECT_EQ(i->allocatePixelData(size), Core::kSuccess);
        kqImageLevel l{};
        EXPECT_EQ(i->lock(&l, nullptr, true), Core::kSuccess);
        // Cleared first because pixels and palette may be shorter than the image: bytes not given
        // then compare as zero and not as leftovers of the pool.
        memset(l._data, 0, size);
        if (!pixels.empty())
            memcpy(l.getLevelData(), pixels.data(), std::min<size_t>(pixels.size(), size_t(l.getLevelSize())));
        // The palette sits at the start of the data, ahead of the level bytes, so it is copied to
        // _data and not to getLevelData(). The copy is cut to _overheadSize, which lets a caller
        // pass one palette for every format it tries.
        if (!palette.empty())
            memcpy(l._data, palette.data(), std::min<size_t>(palette.size(), i->_format->_overheadSize));
        i->unlock();
        return i;
    }

    static Bytes levelBytes(kqImage2* i, uint32_t index = 0)
    {
        kqImageLevel l{};
        if (i->lock(&l, nullptr, true) != Core::kSuccess)
            return {};
        // The lock covers the whole image; setting _index afterwards makes getLevelData() and
        // getLevelSize() answer for that mip level. The index is not checked here, so callers keep
        // it below _levelCount.
        l._index = index;
        Bytes out(l.getLevelData(), l.getLevelData() + l.getLevelSize());
        i->unlock();
        return out;
    }

    static Bytes paletteBytes(kqImage2* i)
    {
        kqImageLevel l{};
        if (i->lock(&l, nullptr, true) != Core::kSuccess)
            return {};
        Bytes out(l._data, l._data + i->_format->_overheadSize);
        i->unlock();
        return out;
    }

    // Skips the 12 characters of "kqMetaImage_", so "kqMetaImage_r8g8b8a8" gives "r8g8b8a8". The
    // result points into the class name and needs no freeing.
    static const char* formatOf(kqImage2* i) { return i->_format ? i->_format->getClassName() + 12 : "(none)"; }

    // A failed ASSERT in this helper returns from the helper alone; the calling test runs on and
    // fails later at whatever needed the file.
    static void putFile(const char* path, const Bytes& bytes)
    {
        Core::kqFile f;
        ASSERT_EQ(f.open(path, Core::kqFile::kModeWrite), Core::kSuccess);
        ASSERT_EQ(f.write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
        f.close();
    }

    // A file that cannot be opened and a file of no bytes both come back empty, and the tests use
    // that emptiness to show that a save left nothing behind.
    static Bytes getFile(const char* path)
    {
        Core::kqFile f;
        if (f.open(path, Core::kqFile::kModeRead) != Core::kSuccess)
            return {};
        Bytes b(size_t(f.getSize()));
        f.read(b.data(), int64_t(b.size()));
        f.close();
        return b;
    }
};

// Each file is read twice, once by its reader into a plain buffer sink and once by kqLoadImageFile
// into an image. The sink's result serves as the expected value, so the two destinations must
// agree on format, level count, bytes and palette.
TEST_F(ImageFiles, ReadersFillAnImageAsTheyFillPlainMemory)
{
    // One file of each reader whose read format is its final one.
    PngFixture png;
    png.colourType = 3;
    png.depth = 4;
    png.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The default 5 x 3 size needs 15 samples; i % 3 keeps them at 0, 1 and 2, inside the three
    // palette entries above.
    for (int i = 0; i < 15; ++i)
        png.samples.push_back(uint32_t(i % 3));
    TgaFixture tga;
    tga.type = 3;
    tga.depth = 8;
    tga.width = 3;
    DdsFixture dds;
    dds.fourCC = fourCC("DXT5");
    dds.width = 8;
    dds.height = 8;
    dds.mips = 4;
    // DXT5 takes 16 bytes for a 4 x 4 block, and a smaller level still takes a whole block. The 8
    // x 8 level has four blocks (64 bytes); the 4 x 4, 2 x 2 and 1 x 1 levels have one each, 112
    // bytes in all.
    Bytes ddsData(64 + 16 + 16 + 16);
    for (size_t i = 0; i < ddsData.size(); ++i)
        ddsData[i] = uint8_t(i * 11);
    // The BMP's height of -2 means its rows are stored top first, and its 1024 table bytes are 256
    // entries of 4 bytes.
    const struct
    {
        const char* path;
        Bytes file;
        kqImageLoader::Reader reader;
    } files[] = {
        {"ram:/p.png", writePngFixture(png), kqReadPng},
        {"ram:/t.tga", writeTgaFixture(tga, {}, {1, 2, 3, 4, 5, 6}), kqReadTga},
        {"ram:/d.dds", writeDdsFixture(dds, ddsData), kqReadDds},
        {"ram:/b.bmp", writeBmpFixture(8, 3, -2, Bytes(1024, 7), {{1, 2, 3}, {4, 5, 6}}), kqReadBmp},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.path);
        putFile(f.path, f.file);
        kqImageBufferSink plain;
        kqMemoryByteSource source(f.file.data(), f.file.size());
        ASSERT_TRUE(f.reader(source, plain).ok());
        kqImage2* i = image();
        // The last argument is false so that the image stays in the format the reader chose; true
        // would convert it to the platform's format and the comparison with the sink would not
        // hold.
        ASSERT_EQ(kqLoadImageFile(f.path, i, false), Core::kSuccess);
        EXPECT_STREQ(formatOf(i), plain.format);
        EXPECT_STREQ(i->getNameOrNull(), f.path);
        ASSERT_EQ(i->_levelCount, plain.levels);
        for (uint32_t m = 0; m < plain.levels; ++m)
            EXPECT_EQ(levelBytes(i, m), plain.data[m]) << m;
        // Formats without a palette leave the sink's palette empty, and there is nothing to
        // compare.
        if (!plain.palette.empty())
        {
            EXPECT_EQ(paletteBytes(i), plain.palette);
        }
        i->release();
    }
}

// An unknown extension, a path without one and a null path all fail in the same way, with kFailure
// and no crash.
TEST_F(ImageFiles, LoadAndSaveChooseByExtension)
{
    kqImage2* i = image();
    EXPECT_EQ(kqLoadImageFile("ram:/art/logo.jpg", i, false), Core::kFailure);
    EXPECT_EQ(kqLoadImageFile("ram:/art/logo", i, false), Core::kFailure);
    EXPECT_EQ(kqLoadImageFile(nullptr, i, false), Core::kFailure);
    // BMP bytes under a PNG name show that the extension picks the reader, whatever its letter
    // case, and that the contents do not. The problem text below can only come from the PNG
    // reader.
    putFile("ram:/art/Logo.PNG", writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    // The PNG reader reads it (and refuses a BMP's bytes).
    EXPECT_STREQ(kqLoadImageFileStatus("ram:/art/Logo.PNG", i, false).problem, "not a PNG file (no PNG signature)");
    i->release();
    kqImage2* l8 = made("l8", 2, 1, {5, 6});
    // BMP can be read but has no writer, so the same extension that loads is refused for a save.
    EXPECT_EQ(kqSaveImageFile("ram:/shot.bmp", l8), Core::kFailure);
    EXPECT_STREQ(kqSaveImageFileProblem("ram:/shot.PNG", l8), nullptr);
    Bytes png = getFile("ram:/shot.PNG");
    // Eight bytes is the length of the PNG signature, whose second byte is the letter P.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    l8->release();
}

// Saves an image, loads the file into a second image and expects the same format name and bytes,
// so a format silently widened on the way (l8 to r8g8b8, say) would fail here.
TEST_F(ImageFiles, WritersRoundTripTheFormatsTheyStoreUnchanged)
{
    // Covers 256 entries of 4 bytes. The alpha bytes vary too, so a writer that dropped palette
    // alpha would be noticed.
    Bytes palette(1024);
    for (size_t k = 0; k < palette.size(); ++k)
        palette[k] = uint8_t(k * 7);
    const struct
    {
        const char* extension;
        const char* format;
        int bytes;
    } cases[] = {{"png", "r8g8b8a8", 4}, {"png", "r8g8b8", 3}, {"png", "p8_r8g8b8a8", 1}, {"png", "l8", 1},
                 {"png", "l8a8", 2},     {"tga", "p8_r8g8b8a8", 1}, {"tga", "l8", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.extension) + " " + c.format);
        // The bytes column is the size of one pixel: a 5 x 3 r8g8b8 image has 5 * 3 * 3 = 45
        // bytes.
        Bytes pixels(size_t(5) * 3 * c.bytes);
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = uint8_t(k * 13 + 1);
        kqImage2* original = made(c.format, 5, 3, pixels, palette);
        std::string path = std::string("ram:/round.") + c.extension;
        ASSERT_EQ(kqSaveImageFile(path.c_str(), original), Core::kSuccess);
        kqImage2* back = image();
        ASSERT_EQ(kqLoadImageFile(path.c_str(), back, false), Core::kSuccess);
        EXPECT_STREQ(formatOf(back), c.format);
        EXPECT_EQ(levelBytes(back), pixels);
        if (strcmp(c.format, "p8_r8g8b8a8") == 0)
        {
            EXPECT_EQ(paletteBytes(back), palette);
        }
        back->release();
        original->release();
    }
}

TEST_F(ImageFiles, TgaWriterStoresSixteenBitWordsSoTheReaderInvertsBit15)
{
    // The two little-endian words are 0x7FFF and 0x9234. Reading the file back flips only bit 15,
    // giving 0xFFFF and 0x1234, which are the bytes FF FF 34 12 expected at the end.
    kqImage2* i = made("b5g5r5a1_dx", 2, 1, {0xFF, 0x7F, 0x34, 0x92});
    kqBufferByteTarget out;
    ASSERT_EQ(kqEncodeImage("tga", i, out), nullptr);
    // An 18-byte header and two 2-byte pixels. Byte 2 of a TGA header is the image type, where 2
    // is uncompressed true colour, and byte 16 is the number of bits a pixel.
    ASSERT_EQ(out.bytes.size(), 18u + 4u);
    EXPECT_EQ(out.bytes[2], 2);
    EXPECT_EQ(out.bytes[16], 16);
    kqImageBufferSink sink;
    kqMemoryByteSource source(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(kqReadTga(source, sink).ok());
    EXPECT_EQ(sink.data[0], (Bytes{0xFF, 0xFF, 0x34, 0x12}));
    i->release();
}

// A 32-bit format with no registered path to the TGA writer's b8g8r8a8_dx (what a 24-bit DDS
// reads as) goes there through r8g8b8a8; its save was refused before.
TEST_F(ImageFiles, TgaWriterTakesFormatsWithoutADirectPathThroughRgba)
{
    kqImage2* i = made("b8g8r8x8_dx", 2, 1, {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00});
    kqBufferByteTarget out;
    ASSERT_EQ(kqEncodeImage("tga", i, out), nullptr);
    // Reading into a bare sink shows the channel order as stored in the file. kqLoadImageFile
    // would swap it to red first, as the later true-colour test shows.
    kqImageBufferSink sink;
    kqMemoryByteSource source(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(kqReadTga(source, sink).ok());
    ASSERT_EQ(sink.data.size(), 1u);
    // The file's b, g, r, a bytes: the colours kept, the unused byte written opaque.
    EXPECT_EQ(sink.data[0], (Bytes{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF}));
    i->release();
}

TEST_F(ImageFiles, TgaWriterRefusesEightBitFormatsWithoutAColourMapOrGrayAndWritesEveryLevel)
{
    // Fault: l4a4 and d8 were declared colour-mapped with no colour map.
    for (const char* format : {"l4a4", "d8"})
    {
        SCOPED_TRACE(format);
        kqMetaImage* f = kqMetaImage::findByName(format);
        if (!f)
            continue; // not a registered format of this build
        kqImage2* i = made(format, 2, 2, {1, 2, 3, 4});
        kqBufferByteTarget out;
        EXPECT_NE(kqEncodeImage("tga", i, out), nullptr);
        i->release();
    }
    // Two pixels share a byte here, so 2 x 2 needs just two bytes. Having a palette is not enough
    // for the TGA writer: this format is refused as well.
    kqImage2* p4 = made("p4_r8g8b8a8", 2, 2, {0x21, 0x43});
    kqBufferByteTarget out;
    EXPECT_NE(kqEncodeImage("tga", p4, out), nullptr);
    p4->release();
    // Every level after the header: an 8 x 8 l8 image with its 4 levels holds 85 bytes.
    kqImage2* mips = image();
    // The arguments after the 8 x 8 size are a depth of 1, 4 mip levels and 1 image. The levels
    // take 64, 16, 4 and 1 bytes, and with the 18-byte header the file has 103. The pixels are
    // never filled in, because only the length is checked.
    uint32_t size = mips->configure(8, 8, 1, 4, 1, kqMetaImage::findByName("l8"));
    ASSERT_NE(size, 0u);
    ASSERT_EQ(mips->allocatePixelData(size), Core::kSuccess);
    kqBufferByteTarget all;
    ASSERT_EQ(kqEncodeImage("tga", mips, all), nullptr);
    EXPECT_EQ(all.bytes.size(), 18u + 64 + 16 + 4 + 1);
    mips->release();
}

TEST_F(ImageFiles, ASaveReplacesTheFileOnlyOnceWhole)
{
    // A save that cannot open its file leaves nothing; a good one leaves no file beside.
    kqImage2* i = made("l8", 2, 2, {1, 2, 3, 4});
    EXPECT_NE(kqSaveImageFileProblem("nowhere:/x/shot.png", i), nullptr);
    // An older, shorter file already holds the name, so the save has to replace it: 3 bytes
    // before, 18 + 4 after. The new content goes to the name with ".kq-new" added and is then
    // renamed, which is why that name must be gone at the end.
    putFile("ram:/keep.tga", {1, 2, 3});
    ASSERT_EQ(kqSaveImageFile("ram:/keep.tga", i), Core::kSuccess);
    EXPECT_EQ(getFile("ram:/keep.tga").size(), 18u + 4u);
    EXPECT_TRUE(getFile("ram:/keep.tga.kq-new").empty());
    i->release();
}

TEST_F(ImageFiles, TheResolverLoadsConfinedNamesOnceAndRefusesOthers)
{
    ASSERT_NE(Core::kqObjectHandleManager::getCurrent(), nullptr);
    kqImageReferenceResolver* resolver = kqImageReferenceResolver::instantiateFromPool(nullptr);
    Core::kqReferenceResolverContext* context = Core::kqReferenceResolverContext::instantiateFromPool(nullptr);
    putFile("ram:/ui/logo.bmp", writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    // This file really exists one folder above the base, so the null results below come from the
    // name being refused and not from a missing file. For example, "sub/../../secret.bmp" under
    // "ram:/ui" would lead exactly here.
    putFile("ram:/secret.bmp", writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    context->setBasePath("ram:/ui/file.kqx");
    // Fault: the text of a file was joined into a path as it stood.
    for (const char* bad : {"../secret.bmp", "/secret.bmp", "ram:/secret.bmp", "sub/../../secret.bmp", ""})
        EXPECT_EQ(resolver->resolveReference(bad, context), nullptr) << bad;
    // setBasePath was given a file's path and keeps only its folder; relative names are joined to
    // that.
    EXPECT_STREQ(context->getBasePath(), "ram:/ui");
    Core::kqObject* first = resolver->resolveReference("logo.bmp", context);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(static_cast<kqImage2*>(first)->getNameOrNull(), "ram:/ui/logo.bmp");
    // A second resolve of the same text reads the file again only when no resolved image
    // carries it as its name (the readers name images after the whole path).
    Core::kqObject* again = resolver->resolveReference("logo.bmp", context);
    ASSERT_NE(again, nullptr);
    // resolveReference hands out a reference on both calls, so this one is given back at once
    // while first is kept for the checks below.
    again->release();
    // A resolved image is written as a reference by its file name; files on the memory
    // device never refer to external images.
    context->setBasePath("data/ui/file.kqx");
    // Only the last part of the image's name "ram:/ui/logo.bmp" is written, even though the base
    // is now a folder on another device.
    Core::kqStringRef name = resolver->makeReference(first, context);
    EXPECT_STREQ(name.c_str(), "logo.bmp");
    context->setBasePath("ram:/x.kqx");
    // Even with all images asked to be external, a base on "ram:" yields a null string.
    resolver->_externalizeAllImages = true;
    EXPECT_EQ(resolver->makeReference(first, context).c_str(), nullptr);
    // An object that is no image gives a null string too, and a null context is accepted for it.
    EXPECT_EQ(resolver->makeReference(context, nullptr).c_str(), nullptr);
    first->release();
    context->release();
    resolver->release();
}

// The loader wraps its one image in a directory entry. A failed read must leave the directory as
// it was, so the count is still 1 after the missing file.
TEST_F(ImageFiles, AnImageFileReadsIntoADirectoryAsOneObjectNamedImage)
{
    putFile("ram:/pic.bmp", writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    kqBmpLoader* loader = kqBmpLoader::instantiateFromPool(nullptr);
    ASSERT_EQ(loader->read(directory, "ram:/pic.bmp", Core::kBlocking, nullptr), Core::kSuccess);
    ASSERT_EQ(directory->getObjectCount(), 1);
    EXPECT_STREQ(directory->getObjectName(0).getText(), "image");
    EXPECT_EQ(loader->read(directory, "ram:/none.bmp", Core::kBlocking, nullptr), Core::kFailure);
    EXPECT_EQ(directory->getObjectCount(), 1);
    loader->release();
    directory->release();
}

} // namespace

namespace
{

TEST_F(ImageFiles, TrueColourTgaAndSmallPngFormatsEndInTheirFinalFormats)
{
    TgaFixture t24;
    t24.type = 2;
    t24.depth = 24;
    t24.width = 1;
    t24.height = 1;
    putFile("ram:/t24.tga", writeTgaFixture(t24, {}, {0x10, 0x20, 0x30}));
    TgaFixture t32 = t24;
    t32.depth = 32;
    putFile("ram:/t32.tga", writeTgaFixture(t32, {}, {0x10, 0x20, 0x30, 0x40}));
    // One image takes all three loads of this test in turn, so a load also has to replace the
    // format and size left by the one before.
    kqImage2* i = image();
    ASSERT_STREQ(kqLoadImageFileStatus("ram:/t24.tga", i, false).problem, nullptr);
    // The file's blue, green, red bytes 10 20 30 come out red first, and the unused fourth byte is
    // filled with FF. The 32-bit file keeps its own alpha of 40.
    EXPECT_STREQ(formatOf(i), "r8g8b8x8");
    EXPECT_EQ(levelBytes(i), (Bytes{0x30, 0x20, 0x10, 0xFF}));
    ASSERT_STREQ(kqLoadImageFileStatus("ram:/t32.tga", i, false).problem, nullptr);
    EXPECT_STREQ(formatOf(i), "r8g8b8a8");
    EXPECT_EQ(levelBytes(i), (Bytes{0x30, 0x20, 0x10, 0x40}));
    // The writer stores r8g8b8a8 as blue, green, red, alpha; the reader gives it back.
    ASSERT_EQ(kqSaveImageFile("ram:/back.tga", i), Core::kSuccess);
    kqImage2* back = image();
    ASSERT_EQ(kqLoadImageFile("ram:/back.tga", back, false), Core::kSuccess);
    EXPECT_STREQ(formatOf(back), "r8g8b8a8");
    EXPECT_EQ(levelBytes(back), (Bytes{0x30, 0x20, 0x10, 0x40}));
    back->release();

    PngFixture rgb;
    rgb.colourType = 2;
    rgb.width = 1;
    rgb.height = 1;
    rgb.samples = {255, 0, 255};
    // The sBIT chunk says how many bits of each channel carry meaning. With 5, 6 and 5 the reader
    // packs the 8-bit samples into r5g6b5: 255, 0, 255 becomes 31, 0, 31, the word 0xF81F, stored
    // low byte first as 1F F8.
    rgb.sbit = true;
    rgb.sbitRed = 5;
    rgb.sbitGreen = 6;
    rgb.sbitBlue = 5;
    putFile("ram:/565.png", writePngFixture(rgb));
    ASSERT_STREQ(kqLoadImageFileStatus("ram:/565.png", i, false).problem, nullptr);
    EXPECT_STREQ(formatOf(i), "r5g6b5");
    EXPECT_EQ(levelBytes(i), (Bytes{0x1F, 0xF8}));
    i->release();
}

TEST_F(ImageFiles, ADxt1ImageIsWrittenAsRgbaPng)
{
    // One block of a single colour (white endpoints, every index 0).
    kqImage2* dxt = made("dxt1", 4, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    ASSERT_STREQ(kqSaveImageFileProblem("ram:/dxt.png", dxt), nullptr);
    kqImage2* back = image();
    ASSERT_EQ(kqLoadImageFile("ram:/dxt.png", back, false), Core::kSuccess);
    EXPECT_STREQ(formatOf(back), "r8g8b8a8");
    EXPECT_EQ(levelBytes(back), Bytes(64, 0xFF));
    // A 3-dimensional image is no PNG.
    kqImage2* deep = image();
    // The third argument is the depth: two slices of 2 x 2.
    uint32_t size = deep->configure(2, 2, 2, 1, 1, kqMetaImage::findByName("l8"));
    ASSERT_NE(size, 0u);
    ASSERT_EQ(deep->allocatePixelData(size), Core::kSuccess);
    EXPECT_NE(kqSaveImageFileProblem("ram:/deep.png", deep), nullptr);
    for (kqImage2* x : {dxt, back, deep})
        x->release();
}

// PVRTC levels are passed through as stored: no format converts to or from one, no reader
// fills one, and the writers refuse one with a reason, leaving the image as it was.
TEST_F(ImageFiles, PvrtcImagesAreNeitherConvertedReadNorWritten)
{
    const char* kPvrtc[] = {"pvrtc4", "pvrtc2", "pvrtc4rgb_zorva", "pvrtc4rgba_zorva", "pvrtc2rgb_zorva",
                            "pvrtc2rgba_zorva"};
    for (const char* name : kPvrtc)
    {
        SCOPED_TRACE(name);
        kqMetaImage* f = kqMetaImage::findByName(name);
        ASSERT_NE(f, nullptr);
        // The two directions are checked apart: no converter leads out of the format, and the loop
        // below finds none among the registered formats that leads into it. Zero reader bits mean
        // that a reader cannot name it as its output.
        EXPECT_EQ(f->getConvertCount(), 0);
        EXPECT_EQ(kqReaderFormatBits(name), 0u);
        for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
            EXPECT_FALSE(kqMetaImage::getMetaImage(i)->canConvertTo(f)) << kqMetaImage::getMetaImage(i)->getName();

        kqImage2* i = made(name, 16, 8, Bytes(32, 0x5A));
        // Taken from the image and not from the 32 bytes passed in, because a 4-bit format needs
        // 64 bytes at 16 x 8 and made leaves the rest zero.
        const Bytes before = levelBytes(i);
        // The two writers stop at different points: PNG tries a conversion first and fails there,
        // while TGA turns the format down for its bits a pixel.
        EXPECT_STREQ(kqSaveImageFileProblem("ram:/pvrtc.png", i),
                     "the image could not be converted to a format the file holds");
        EXPECT_STREQ(kqSaveImageFileProblem("ram:/pvrtc.tga", i), "the format's bits a pixel are not written as TGA");
        EXPECT_TRUE(getFile("ram:/pvrtc.png").empty());
        EXPECT_TRUE(getFile("ram:/pvrtc.tga").empty());
        // A refused conversion must not half-change the image, so both the format pointer and the
        // bytes are compared afterwards.
        EXPECT_EQ(i->convert(kqMetaImage::findByName("r8g8b8a8")), Core::kFailure);
        EXPECT_EQ(i->_format, f);
        EXPECT_EQ(levelBytes(i), before);
        i->release();
    }
    // The canonical form finds its Zorva form but cannot reach it; the Zorva form is already there.
    kqImage2* c = made("pvrtc4", 8, 8, Bytes(32, 0x11));
    EXPECT_EQ(c->convertToPlatformFormat(KQ_GFX_PLATFORM_ZORVA), Core::kFailure);
    EXPECT_STREQ(formatOf(c), "pvrtc4");
    EXPECT_EQ(levelBytes(c), Bytes(32, 0x11));
    c->release();
    kqImage2* z = made("pvrtc4rgba_zorva", 8, 8, Bytes(32, 0x22));
    EXPECT_EQ(z->convertToPlatformFormat(KQ_GFX_PLATFORM_ZORVA), Core::kSuccess);
    EXPECT_STREQ(formatOf(z), "pvrtc4rgba_zorva");
    EXPECT_EQ(levelBytes(z), Bytes(32, 0x22));
    z->release();
}

} // namespace

namespace
{

// The Gfx register-all alone, with no class registered by hand, gives the readers, writers,
// every pixel format a file may name and the plug-ins that convert between them.
class GfxRegisterAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

TEST_F(GfxRegisterAlone, RegistersEveryFormatPlugInReaderAndWriter)
{
    int32_t count = 0;
    const Core::kqCoreClassPlace* formats = kqGetPixelFormatPlaces(&count);
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NE(Core::kqFindMetaObject(formats[i].name), nullptr) << formats[i].name;
    // Turns each plug-in name in the list macro into a string followed by a comma. That trailing
    // comma is why no comma stands between KQ_IMAGE_PLUGINS(...) and "kqPngLoader" below.
    #define KQ_PLUGIN_NAME(Name) #Name,
    for (const char* name : {KQ_IMAGE_PLUGINS(KQ_PLUGIN_NAME) "kqPngLoader", "kqTgaLoader", "kqDdsLoader",
                             "kqBmpLoader", "kqPngSaver", "kqTgaSaver", "kqImageReferenceResolver"})
        EXPECT_NE(Core::kqFindMetaObject(name), nullptr) << name;
#undef KQ_PLUGIN_NAME
    // A load converted to the running platform's format, and saves by both writers.
    Core::kqFile f;
    Bytes bmp = writeBmpFixture(24, 2, 1, {}, {{1, 2, 3, 4, 5, 6}});
    ASSERT_EQ(f.open("ram:/alone.bmp", Core::kqFile::kModeWrite), Core::kSuccess);
    ASSERT_EQ(f.write(bmp.data(), int64_t(bmp.size())), int64_t(bmp.size()));
    f.close();
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    // With true as the last argument the image is converted after reading, which works only if the
    // plug-ins between the BMP's format and the platform's are registered. The two saves then need
    // the way back to a format their files can hold.
    ASSERT_EQ(kqLoadImageFile("ram:/alone.bmp", image, true), Core::kSuccess);
    EXPECT_STREQ(image->_format->getClassName(), "kqMetaImage_r8g8b8a8_zorva");
    EXPECT_EQ(kqSaveImageFileProblem("ram:/alone.png", image), nullptr);
    EXPECT_EQ(kqSaveImageFileProblem("ram:/alone.tga", image), nullptr);
    image->release();
}

} // namespace

// A save through the disk devices lands in the device's write tree, where the device wrote it,
// and is renamed there; the disk save failed every time with "renamed into place" before,
// leaving its ".kq-new" file behind.
TEST_F(ImageFiles, SavesOnTheDiskDevicesAreRenamedInTheWriteTree)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vyx-image-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // With a null write folder, saves land in "tmp" beside the app folder and not inside it. That
    // folder is not made here; the first save brings it about.
    const std::string root = pattern, app = root + "/app", written = root + "/tmp";
    ASSERT_EQ(mkdir(app.c_str(), 0777), 0);
    // The context made in SetUp is destroyed before the folders change, and getInstance then
    // builds a new one that takes them up.
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(app.c_str());
    Core::kqSetFileWriteFolder(nullptr);
    ASSERT_NE(Core::kqFileContext::getInstance(), nullptr);
    kqImage2* i = made("l8", 2, 1, {9, 8});
    for (const char* device : {"hdd:", "host:", "app:", "cwd:"})
    {
        SCOPED_TRACE(device);
        const std::string path = std::string(device) + "/shot.tga";
        EXPECT_STREQ(kqSaveImageFileProblem(path.c_str(), i), nullptr);
        struct stat st;
        EXPECT_EQ(stat((written + "/shot.tga").c_str(), &st), 0);
        // The temporary name is looked for in both trees, since a rename aimed at the wrong one
        // would leave it behind.
        EXPECT_NE(stat((written + "/shot.tga.kq-new").c_str(), &st), 0);
        EXPECT_NE(stat((app + "/shot.tga.kq-new").c_str(), &st), 0);
        kqImage2* back = image();
        EXPECT_EQ(kqLoadImageFile(path.c_str(), back, false), Core::kSuccess);
        EXPECT_EQ(levelBytes(back), (Bytes{9, 8}));
        back->release();
        // All four devices write to the same real file. Removing it here keeps the next device
        // from passing on the file of the one before.
        unlink((written + "/shot.tga").c_str());
    }
    i->release();
    // The context goes first, so that nothing still uses the folders when they are removed. rmdir
    // takes only empty folders, hence the inner two before the root.
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(nullptr);
    rmdir(written.c_str());
    rmdir(app.c_str());
    rmdir(root.c_str());
}
