// Image editing and comparison on small images of whole-byte pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/edit/kqImageEdit.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqImageFamily.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Bytes = std::vector<uint8_t>;

namespace
{

// Runs each test between a fresh registration and its undoing, and gives the tests plain byte
// lists to put into images and read back. Tests release their images themselves, before TearDown
// runs.
class ImageEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core is registered before graphics; the tests then look their formats up by name.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // Makes an image with one level and one image, which the caller releases. A short pixel list
    // leaves the rest zero and a long one is cut to the level's size.
    static kqImage2* made(const char* format, uint16_t w, uint16_t h, const Bytes& pixels, uint16_t d = 1)
    {
        kqImage2* i = kqImage2::instantiateFromPool(nullptr);
        uint32_t size = i->configure(w, h, d, 1, 1, kqMetaImage::findByName(format));
        EXPECT_NE(size, 0u) << format;
        // Hands back the unshaped image, so that the failed expectation is reported without
        // allocating or locking anything.
        if (!size)
            return i;
        EXPECT_EQ(i->allocatePixelData(size), Core::kSuccess);
        kqImageLevel l{};
        EXPECT_EQ(i->lock(&l, nullptr, true), Core::kSuccess);
        // Clears the whole block, palette included; the pixels then go in at the level's own
        // start, behind the palette.
        memset(l._data, 0, size);
        if (!pixels.empty())
            memcpy(l.getLevelData(), pixels.data(), std::min<size_t>(pixels.size(), size_t(l.getLevelSize())));
        i->unlock();
        return i;
    }
    // Reads the pixels of the first level without the palette. A failed lock gives an empty list,
    // which then fails the caller's comparison.
    static Bytes bytes(kqImage2* i)
    {
        kqImageLevel l{};
        if (i->lock(&l, nullptr, true) != Core::kSuccess)
            return {};
        Bytes out(l.getLevelData(), l.getLevelData() + l.getLevelSize());
        i->unlock();
        return out;
    }
};

// Covers both directions of the in-place copy, the clipping of a box that is too tall, and an
// origin outside the image.
TEST_F(ImageEdit, CopyRegionWithinOneImageCopiesOverlappingBoxesWhole)
{
    // Fault: overlapping boxes were copied forward pixel by pixel and smeared.
    kqImage2* i = made("l8", 5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The box shifts right by one inside its own rows: 1 2 3 lands on columns 1 to 3 and column 4
    // keeps its 5. Source and destination share a row here, which is what memmove is needed for.
    ASSERT_EQ(kqImageEdit::copyRegion(i, i, 1, 0, 0, 0, 0, 0, 3, 2, 1), Core::kSuccess);
    EXPECT_EQ(bytes(i), (Bytes{1, 1, 2, 3, 5, 6, 6, 7, 8, 10}));
    // Down a row (to later memory), and back up.
    kqImage2* j = made("l8", 2, 3, {1, 2, 3, 4, 5, 6});
    // Copied forwards, row 0 would overwrite row 1 before that was read, and the result would be 1
    // 2 three times over.
    ASSERT_EQ(kqImageEdit::copyRegion(j, j, 0, 1, 0, 0, 0, 0, 2, 2, 1), Core::kSuccess);
    EXPECT_EQ(bytes(j), (Bytes{1, 2, 1, 2, 3, 4}));
    // Nine rows are asked for, but from row 1 of 3 there are two left, so rows 1 and 2 move up and
    // row 2 keeps its old content.
    ASSERT_EQ(kqImageEdit::copyRegion(j, j, 0, 0, 0, 0, 1, 0, 2, 9, 1), Core::kSuccess);
    EXPECT_EQ(bytes(j), (Bytes{1, 2, 3, 4, 3, 4}));
    EXPECT_EQ(kqImageEdit::copyRegion(j, j, 2, 0, 0, 0, 0, 0, 1, 1, 1), Core::kFailure); // outside
    i->release();
    j->release();
}

// Separates two kinds of refusal: copyRegion takes none of these formats, while the rebuilding
// edits are tried on the block formats alone.
TEST_F(ImageEdit, EditsRefuseFormatsWithoutWholeBytePixels)
{
    // Fault: dxt3/dxt5/dxn were taken as 1-byte pixels, p4 as 0-byte ones.
    for (const char* format : {"dxt3", "dxt5", "dxn", "p4_r8g8b8a8"})
    {
        SCOPED_TRACE(format);
        kqImage2* i = made(format, 4, 4, Bytes(16, 0x5A));
        EXPECT_EQ(kqImageEdit::copyRegion(i, i, 0, 1, 0, 0, 0, 0, 4, 2, 1), Core::kFailure);
        i->release();
    }
    // p4 is left out of this list because scale and the flips work on it as r8g8b8a8 instead of
    // refusing it at the start.
    for (const char* format : {"dxt3", "dxt5", "dxn"})
    {
        kqImage2* i = made(format, 4, 4, Bytes(16, 0x5A));
        kqImage2* out = kqImage2::instantiateFromPool(nullptr);
        EXPECT_EQ(kqImageEdit::scale(out, i, 8, 8, 1), Core::kFailure) << format;
        EXPECT_EQ(kqImageEdit::flipVertical(i, i), Core::kFailure) << format;
        // The refusal comes from prepareSource, before dst is reshaped, so the in-place flip has
        // changed nothing.
        EXPECT_EQ(bytes(i), Bytes(16, 0x5A));
        out->release();
        i->release();
    }
}

// Checks the maps on small images whose pixels all differ, so a wrong source coordinate shows up
// in the bytes.
TEST_F(ImageEdit, RotateScaleResizeAndFlip)
{
    kqImage2* src = made("l8", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // 450 is a full turn and 90 more, and must give the same picture as 90.
    for (uint32_t degrees : {90u, 450u})
    {
        kqImage2* out = kqImage2::instantiateFromPool(nullptr);
        ASSERT_EQ(kqImageEdit::rotate(out, src, degrees), Core::kSuccess);
        ASSERT_EQ(out->_width, 2);
        ASSERT_EQ(out->_height, 4);
        EXPECT_EQ(bytes(out)[3 * 2 + 0], 1); // (0, 3) is the source's (0, 0)
        // The first row of the result is the last column of the source, 4 over 8, and the last row
        // is its first column.
        EXPECT_EQ(bytes(out), (Bytes{4, 8, 3, 7, 2, 6, 1, 5}));
        out->release();
    }
    kqImage2* copy = kqImage2::instantiateFromPool(nullptr);
    // 89 rounds down to no turn, which into another image makes a copy.
    ASSERT_EQ(kqImageEdit::rotate(copy, src, 89), Core::kSuccess);
    EXPECT_EQ(bytes(copy), bytes(src));
    // copy serves as the output again and again: each edit gives it a new shape, so nothing of the
    // earlier result remains.
    ASSERT_EQ(kqImageEdit::rotate(copy, src, 180), Core::kSuccess);
    EXPECT_EQ(bytes(copy), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    kqImage2* line = made("l8", 3, 1, {1, 2, 3});
    // An image a single row high is refused.
    EXPECT_EQ(kqImageEdit::rotate(copy, line, 90), Core::kFailure);

    // Scaling 2 x 2 to 4 x 4: x 1 from source 1, x 3 from source 1 after clamping.
    kqImage2* small = made("l8", 2, 2, {1, 2, 3, 4});
    ASSERT_EQ(kqImageEdit::scale(copy, small, 4, 4, 1), Core::kSuccess);
    // Rows are picked like columns: row 0 reads source row 0, and rows 1 to 3 read source row 1.
    EXPECT_EQ(bytes(copy), (Bytes{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4, 3, 4, 4, 4}));
    // Growing 2 x 2 to 3 x 3: a zero third column and row.
    ASSERT_EQ(kqImageEdit::resizeCanvas(copy, small, 3, 3, 1), Core::kSuccess);
    EXPECT_EQ(bytes(copy), (Bytes{1, 2, 0, 3, 4, 0, 0, 0, 0}));
    // Three rows flipped keep the middle one; in place.
    kqImage2* rows = made("r8g8b8", 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3});
    // The rows are read from a private copy, so writing row 0 does not spoil what row 2 needs. The
    // 3-byte pixels move whole.
    ASSERT_EQ(kqImageEdit::flipVertical(rows, rows), Core::kSuccess);
    EXPECT_EQ(bytes(rows), (Bytes{3, 3, 3, 2, 2, 2, 1, 1, 1}));
    // Done last, because it changes the source the rotations above were checked against.
    ASSERT_EQ(kqImageEdit::flipHorizontal(src, src), Core::kSuccess);
    EXPECT_EQ(bytes(src), (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
    for (kqImage2* i : {src, copy, line, small, rows})
        i->release();
}

// Covers the code table, the refusal of a mip count of 0, and filling a paletted image from raw
// bytes.
TEST_F(ImageEdit, TextureFormatsAndImagesFromPixels)
{
    // 14 is the second code for dxt1, next to 13.
    EXPECT_EQ(kqImageEdit::findByTextureFormat(14), kqMetaImage::findByName("dxt1"));
    EXPECT_EQ(kqImageEdit::findByTextureFormat(65537), kqMetaImage::findByName("p4_r8g8b8a8"));
    // The table has no row for 4.
    EXPECT_EQ(kqImageEdit::findByTextureFormat(4), nullptr);
    kqImage2* i = kqImage2::instantiateFromPool(nullptr);
    EXPECT_EQ(kqImageEdit::configureWithTextureFormat(i, 7, 4, 4, 0), Core::kFailure);
    EXPECT_EQ(kqImageEdit::configureWithTextureFormat(i, 7, 4, 4, 3), Core::kSuccess);
    EXPECT_EQ(i->_levelCount, 3);
    // Sized for 256 entries of 4 bytes, as createFromPixels is given no length for it.
    Bytes palette(1024, 9);
    // The image still has the three levels from above and is shaped anew as a single p8 level. The
    // temporary pixel list lives until the call has returned.
    ASSERT_EQ(kqImageEdit::createFromPixels(i, Bytes{1, 2, 3, 4}.data(), palette.data(),
                                            kqMetaImage::findByName("p8_r8g8b8a8"), 2, 2),
              Core::kSuccess);
    EXPECT_EQ(bytes(i), (Bytes{1, 2, 3, 4}));
    i->release();
}

// Uses flat images so the results can be worked out by hand: all channels of A and B, alpha
// included, differ by 60.
TEST_F(ImageEdit, ComparisonsCheckTheirImagesAndCount)
{
    Bytes a(4 * 4 * 4, 100), b(4 * 4 * 4, 160);
    kqImage2* A = made("r8g8b8a8", 4, 4, a);
    kqImage2* B = made("r8g8b8a8", 4, 4, b);
    kqImage2* same = made("r8g8b8a8", 4, 4, a);
    // With 16 pixels the hundredth rounds down to 0, so the forgiving branch is not taken and the
    // 0 is the sum itself.
    EXPECT_EQ(kqImageEdit::differenceScore(A, same, 10, 7), 0);
    // The mean is 180 / 3 = 60 in each of 16 pixels. It is over 31, so the plain sum of 960 comes
    // back.
    EXPECT_EQ(kqImageEdit::differenceScore(A, B, 10, 7), 60 * 16);
    kqImage2* deep = made("r8g8b8a8", 4, 4, a, 2);
    // Fault: B was walked over A's depth.
    EXPECT_EQ(kqImageEdit::differenceScore(deep, A, 10, 7), INT32_MAX);

    kqImageDifference record{};
    kqImage2* out = made("r8g8b8", 4, 4, {});
    // The output has 3-byte pixels and the inputs 4-byte ones, which is allowed: it needs the same
    // size, not the same format.
    EXPECT_EQ(kqImageEdit::compareImages(&record, out, A, B, 10), 60);
    EXPECT_EQ(record.colourSum, 60 * 16);
    EXPECT_EQ(record.colourMin, 60);
    EXPECT_EQ(record.colourCount, 16);
    // Alpha is counted on its own, beside the colour fields.
    EXPECT_EQ(record.alphaMax, 60);
    EXPECT_EQ(kqImageEdit::compareImages(&record, out, A, same, 10), 0);
    EXPECT_EQ(record.colourMin, 0); // none passed: reported as 0, not 5000
    // Fault: the marked output's own size gave the count and took 3 bytes a pixel unchecked.
    kqImage2* tooSmall = made("r8g8b8", 2, 2, {});
    // tooSmall fails on its width and height; gray has the right size but 8 bits a pixel, short of
    // the 24 the marks need.
    kqImage2* gray = made("l8", 4, 4, {});
    for (kqImage2* bad : {tooSmall, gray})
    {
        EXPECT_EQ(kqImageEdit::compareImages(&record, bad, A, B, 10), -1);
        EXPECT_EQ(record.colourSum, -1);
    }
    // The stored sums saturate rather than wrap.
    EXPECT_EQ(kqSaturateToInt32(int64_t(9000000) * 255), INT32_MAX);
    for (kqImage2* i : {A, B, same, deep, out, tooSmall, gray})
        i->release();
}

// Checks format, size, pixels and palette after each failed edit, since the backup has to bring
// all four back.
TEST_F(ImageEdit, AnInPlaceEditThatCannotConvertBackLeavesTheImageAsItWas)
{
    // Fault: a p4 image edited in place went through r8g8b8a8, the way back failed (nothing
    // converts into p4_r8g8b8a8), and the image was left rebuilt in r8g8b8a8.
    Bytes palette(64);
    // 64 bytes make 16 entries of 4. The steps of 5 wrap past 255 without repeating within the
    // list, so a shifted palette would be noticed.
    for (size_t k = 0; k < palette.size(); ++k)
        palette[k] = uint8_t(k * 5);
    Bytes pixels{0x21, 0x43, 0x65, 0x87};
    // A fresh image for each edit keeps one failed restore from hiding behind the next.
    for (int edit = 0; edit < 4; ++edit)
    {
        SCOPED_TRACE(edit);
        // Two pixels to a byte: 4 x 2 pixels take the 4 bytes given.
        kqImage2* i = made("p4_r8g8b8a8", 4, 2, pixels);
        kqImageLevel l{};
        ASSERT_EQ(i->lock(&l, nullptr, true), Core::kSuccess);
        // The palette lies at the front of the block, so it is written through _data and not
        // through the level's pixels.
        memcpy(l._data, palette.data(), palette.size());
        i->unlock();
        // The turn and the scaling would also change the size, which makes the width and height
        // checks below mean something.
        Core::kqResult result = edit == 0   ? kqImageEdit::flipVertical(i, i)
                          : edit == 1 ? kqImageEdit::flipHorizontal(i, i)
                          : edit == 2 ? kqImageEdit::rotate(i, i, 90)
                                      : kqImageEdit::scale(i, i, 8, 4, 1);
        EXPECT_EQ(result, Core::kFailure);
        EXPECT_EQ(i->_format, kqMetaImage::findByName("p4_r8g8b8a8"));
        EXPECT_EQ(i->_width, 4);
        EXPECT_EQ(i->_height, 2);
        EXPECT_EQ(bytes(i), pixels);
        ASSERT_EQ(i->lock(&l, nullptr, true), Core::kSuccess);
        EXPECT_EQ(Bytes(l._data, l._data + 64), palette);
        i->unlock();
        i->release();
    }
}

} // namespace

namespace
{

// Builds an older image from a format code and two byte lists; the caller releases it. The lists
// may be shorter than the format calls for, which the refusal cases make use of.
kqImage* legacyImage(int32_t textureFormat, const Bytes& pixels, const Bytes& palette)
{
    kqImage* legacy = kqImage::instantiateFromPool(nullptr);
    legacy->_pfmt = kqImageTextureFormat(textureFormat);
    if (!pixels.empty() && legacy->_pImage.allocate(uint32_t(pixels.size()), 16) == Core::kSuccess)
        memcpy(legacy->_pImage._block, pixels.data(), pixels.size());
    // With an empty list no palette object is made, which gives the case without a palette.
    if (!palette.empty())
    {
        legacy->_pClut = kqClut::instantiateFromPool(nullptr);
        if (legacy->_pClut->_pData.allocate(uint32_t(palette.size()), 16) == Core::kSuccess)
            memcpy(legacy->_pClut->_pData._block, palette.data(), palette.size());
    }
    return legacy;
}

} // namespace

// Follows index 1 and then index 0 of one image, then the refusals, then the conversion at the
// end.
TEST_F(ImageEdit, CopyFromLegacyImageFillsTheAddressedLevelAndThePalette)
{
    // A p8 image of two 4x2 images: index 1 takes pixels only, index 0 the palette too.
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    kqMetaImage* p8 = kqMetaImage::findByName("p8_r8g8b8a8");
    ASSERT_NE(p8, nullptr);
    // One level in each of two images, so the index is simply the image number.
    uint32_t size = image->configure(4, 2, 1, 1, 2, p8);
    ASSERT_NE(size, 0u);
    ASSERT_EQ(image->allocatePixelData(size), Core::kSuccess);
    Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8}, palette(p8->_overheadSize);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i * 7);
    kqImage* legacy = legacyImage(65536, pixels, palette);
    // Index 1 goes first: after index 0 the palette would be in place and could not show that
    // index 1 leaves it alone.
    ASSERT_EQ(kqImageEdit::copyFromLegacyImage(image, legacy, 1, false), Core::kSuccess);
    kqImageLevel l{};
    ASSERT_EQ(image->lock(&l, nullptr, true), Core::kSuccess);
    kqImageLevel second = l;
    second._index = 1;
    EXPECT_EQ(Bytes(second.getLevelData(), second.getLevelData() + 8), pixels);
    // Byte 1 is the one to look at: it is 7 in the source palette, while byte 0 is 0 there as
    // well.
    EXPECT_EQ(l._data[1], 0); // the palette waits for index 0
    image->unlock();
    ASSERT_EQ(kqImageEdit::copyFromLegacyImage(image, legacy, 0, false), Core::kSuccess);
    ASSERT_EQ(image->lock(&l, nullptr, true), Core::kSuccess);
    EXPECT_EQ(Bytes(l._data, l._data + palette.size()), palette);
    EXPECT_EQ(Bytes(l.getLevelData(), l.getLevelData() + 8), pixels);
    image->unlock();

    // Refusals: another format, an index past the images, pixels or a palette holding less
    // than is copied (an older image read from a file), no palette at all.
    struct Case
    {
        const char* what;
        int32_t textureFormat;
        uint32_t index;
        Bytes pixels, palette;
    } refused[] = {
        {"another format", 0, 1, pixels, palette},
        {"index past the images", 65536, 2, pixels, palette},
        {"short pixels", 65536, 1, Bytes(7, 1), palette},
        {"short palette", 65536, 0, pixels, Bytes(16, 1)},
        {"no palette", 65536, 0, pixels, {}},
    };
    // Each case spoils one thing in a call that would otherwise succeed, such as 7 bytes for a
    // level of 8, or index 2 where 1 level times 2 images allows 0 and 1.
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.what);
        kqImage* other = legacyImage(c.textureFormat, c.pixels, c.palette);
        EXPECT_EQ(kqImageEdit::copyFromLegacyImage(image, other, c.index, false), Core::kFailure);
        other->release();
    }
    EXPECT_EQ(kqImageEdit::copyFromLegacyImage(image, nullptr, 0, false), Core::kFailure);
    legacy->release();
    image->release();

    // With the convert flag the image ends in the running platform's format.
    kqImage2* grey = made("l8", 2, 2, {});
    // Code 0 is l8, matching the image, and that format has no palette to bring.
    kqImage* greyLegacy = legacyImage(0, {10, 20, 30, 40}, {});
    ASSERT_EQ(kqImageEdit::copyFromLegacyImage(grey, greyLegacy, 0, true), Core::kSuccess);
    // Shows that the format really changed; the next line alone would also hold if the best
    // platform format were l8 itself.
    EXPECT_NE(grey->_format, kqMetaImage::findByName("l8"));
    EXPECT_EQ(grey->_format, kqMetaImage::findByName("l8")->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 2, 2));
    greyLegacy->release();
    grey->release();
}
