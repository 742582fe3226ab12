// Every registered pair, found by walking each format's conversion list, converts a small
// two-image test image: device forms (reorders, swaps, tiles) come back exact, Xenon tiled
// forms fail with the source unchanged, PS3 tiled forms refuse a level that is not a power of
// two and come back exact at 4x4.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/converters/kqDxtDecode.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImageInfo.h"
#include "engine/gfx/image/plugins/kqImagePlugins.h"
#include "engine/gfx/image/plugins/kqPluginConversions.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Core::kFailure;
using Core::kSuccess;

namespace
{

class ConversionPairs : public ::testing::Test
{
protected:
    // A real start-up: the Gfx register-all alone brings every format, plug-in and conversion.
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// An image with its pixels, locked for the length of a conversion.
struct TestImage
{
    kqImage2* image = nullptr;
    TestImage(kqMetaImage* format, uint16_t w, uint16_t h, uint32_t seed, uint8_t fill = 0)
    {
        image = kqImage2::instantiateFromPool(nullptr);
        const uint32_t size = image->configure(w, h, 1, 1, 2, format);
        if (size == 0 || image->allocatePixelData(size) != kSuccess)
            return;
        std::mt19937 rng(seed);
        kqImageLevel b, e;
        image->lock(&b, &e, true);
        for (uint32_t i = 0; i < size; ++i)
            b._data[i] = seed ? uint8_t(rng()) : fill;
        image->unlock();
    }
    ~TestImage() { image->release(); }
    bool ok() const { return image->hasPixelData(); }
    std::vector<uint8_t> bytes() const
    {
        kqImageLevel b, e;
        image->lock(&b, &e, true);
        std::vector<uint8_t> v(b._data, b._data + image->getPixelDataSize());
        image->unlock();
        return v;
    }
    // The pixel bytes of every row (the palette too), without row filler or unused tile space:
    // what a conversion must give back.
    std::vector<uint8_t> pixels() const
    {
        kqImageLevel b, e;
        image->lock(&b, &e, true);
        std::vector<uint8_t> v(b._data, b._data + b._format->_overheadSize);
        for (kqImageLevel l = b; l._index < e._index; ++l._index)
        {
            const uint32_t bits = l._format->getBitsPerPixel();
            const uint64_t rows = l._format->isCompressed() ? (l.getLevelHeight() + 3) / 4 : l.getLevelHeight();
            const uint64_t width = l._format->isCompressed() ? (l.getLevelWidth() + 3) / 4 * 4 : l.getLevelWidth();
            const uint64_t rowBytes = (width * bits * (l._format->isCompressed() ? 4 : 1) + 7) / 8;
            for (uint64_t r = 0; r < rows; ++r)
            {
                const uint8_t* row = l.getLevelData() + r * l.getRowPitch();
                v.insert(v.end(), row, row + rowBytes);
                if (bits == 4 && width % 2) // the spare nibble of an odd 4-bit row
                    v.back() &= 0x0F;
            }
        }
        image->unlock();
        return v;
    }
};

// Runs one converter over every level, destination first.
Core::kqResult convert(kqImage2ConvertFunction fn, TestImage& dst, TestImage& src)
{
    kqImageLevel db, de, sb, se;
    dst.image->lock(&db, &de, true);
    src.image->lock(&sb, &se, true);
    Core::kqResult result = kSuccess;
    for (uint32_t i = 0; i < se._index && result == kSuccess; ++i)
    {
        db._index = sb._index = i;
        result = fn(db, sb);
    }
    src.image->unlock();
    dst.image->unlock();
    return result;
}

KQ_GFX_PLATFORM platformOf(const kqMetaImage* f)
{
    return f->isCanonical() ? KQ_GFX_PLATFORM_DEFAULT : static_cast<const kqPlatformMetaImage*>(f)->_supportedPlatform;
}


// The channel rule as the layouts table states it, for the canonical pairs joined by a
// fixed-layout converter: each format's layout (r8g8b8a8 seen as three luminance bytes and
// alpha beside the luminance formats), slots from the low bit up; '2' and '3' carry L.
using Layout = std::vector<std::pair<char, uint32_t>>;

bool isLuminanceOrAlpha(const std::string& n) { return n == "l8a8" || n == "l4a4" || n == "l8" || n == "a8"; }

bool layoutOf(const std::string& n, const std::string& other, Layout* out)
{
    static const std::map<std::string, Layout> layouts = {
        {"r8g8b8a8", {{'R', 8}, {'G', 8}, {'B', 8}, {'A', 8}}}, {"r8g8b8x8", {{'R', 8}, {'G', 8}, {'B', 8}, {'A', 8}}},
        {"r8g8b8", {{'R', 8}, {'G', 8}, {'B', 8}}},             {"r5g6b5", {{'R', 5}, {'G', 6}, {'B', 5}}},
        {"r5g5b5a1", {{'R', 5}, {'G', 5}, {'B', 5}, {'A', 1}}}, {"r4g4b4a4", {{'R', 4}, {'G', 4}, {'B', 4}, {'A', 4}}},
        {"d32", {{'R', 8}, {'G', 8}, {'B', 8}, {'A', 8}}},      {"d24s8", {{'R', 8}, {'G', 8}, {'B', 8}, {'A', 8}}},
        {"d24", {{'R', 8}, {'G', 8}, {'B', 8}}},                {"d16", {{'R', 8}, {'G', 8}}},
        {"d8", {{'R', 8}}},                                     {"d24x8", {{'R', 8}, {'G', 8}, {'B', 8}, {'X', 8}}},
        {"d24s4x4", {{'R', 8}, {'G', 8}, {'B', 8}, {'A', 4}, {'X', 4}}},
        {"l8a8", {{'L', 8}, {'A', 8}}},                         {"l4a4", {{'L', 4}, {'A', 4}}},
        {"l8", {{'L', 8}}},                                     {"a8", {{'A', 8}}},
    };
    if (n == "r8g8b8a8" && isLuminanceOrAlpha(other))
    {
        *out = {{'L', 8}, {'2', 8}, {'3', 8}, {'A', 8}};
        return true;
    }
    auto it = layouts.find(n);
    if (it == layouts.end())
        return false;
    *out = it->second;
    return true;
}

uint32_t ruleWidth(uint32_t v, uint32_t s, uint32_t d)
{
    if (s == d)
        return v;
    const float up = d == 1 ? 1.0f : float((1u << d) - 1), down = s == 1 ? 1.0f : float((1u << s) - 1);
    return uint32_t(float(v) * up / down + 0.5f);
}

uint32_t ruleWord(const Layout& dst, const Layout& src, uint32_t word)
{
    uint32_t out = 0, at = 0;
    for (auto [tag, width] : dst)
    {
        const char value = tag == '2' || tag == '3' ? 'L' : tag;
        int found = -1;
        uint32_t from = 0, offset = 0;
        for (size_t k = 0; k < src.size() && found < 0; offset += src[k].second, ++k)
            if (src[k].first == tag)
                found = int(k), from = offset;
        offset = 0;
        for (size_t k = 0; k < src.size() && found < 0; offset += src[k].second, ++k)
            if (src[k].first == value)
                found = int(k), from = offset;
        uint32_t v = tag == 'X' ? 0 : (1u << width) - 1;
        if (found >= 0)
            v = ruleWidth((word >> from) & ((1u << src[size_t(found)].second) - 1), src[size_t(found)].second, width);
        out |= (v & ((1u << width) - 1)) << at;
        at += width;
    }
    return out;
}

uint32_t bytesOf(const Layout& l)
{
    uint32_t bits = 0;
    for (auto [tag, width] : l)
        bits += width;
    return bits / 8;
}

// Expected destination pixels of a canonical pair joined by a fixed-layout converter or the
// generic copy; false for the rest (two-mode, r16g16, floats, d15s1, palettes).
bool ruleExpectation(const std::string& from, const std::string& to, const std::vector<uint8_t>& src,
                     std::vector<uint8_t>* out)
{
    Layout s, d;
    if (from == "r4g4b4a3x1" || to == "r4g4b4a3x1" || !layoutOf(from, to, &s) || !layoutOf(to, from, &d))
        return false;
    const std::string pair = from < to ? from + " " + to : to + " " + from;
    if (pair == "r8g8b8a8 r8g8b8x8" || pair == "a8 l8")
    {
        *out = src; // the generic copy: the bytes as they are
        return true;
    }
    const uint32_t sb = bytesOf(s), db = bytesOf(d);
    out->clear();
    for (size_t i = 0; i + sb <= src.size(); i += sb)
    {
        uint32_t word = 0;
        std::memcpy(&word, src.data() + i, sb);
        const uint32_t w = ruleWord(d, s, word);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&w);
        out->insert(out->end(), b, b + db);
    }
    return true;
}
} // namespace

TEST_F(ConversionPairs, EveryRegisteredPairConverts)
{
    const int32_t count = kqMetaImage::getMetaImageCount();
    ASSERT_NE(kqMetaImage::findByName("r8g8b8a8"), nullptr);
    int32_t pairs = 0, exact = 0, refused = 0, ruled = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        kqMetaImage* from = kqMetaImage::getMetaImage(i);
        for (int32_t k = 0; k < from->getConvertCount(); ++k)
        {
            kqMetaImage* to = from->getConvertFormat(k);
            const kqImage2ConvertFunction forward = from->getConvertFunction(to);
            const kqImage2ConvertFunction backward = to->getConvertFunction(from);
            const std::string name = std::string(from->getName()) + " to " + to->getName();
            ++pairs;
            // A device form is tested from its canonical side, the side every pixel of which counts.
            const kqMetaImage* device = from->isCanonical() ? to : from;
            const bool devicePair = !from->isCanonical() || !to->isCanonical();
            const KQ_GFX_PLATFORM platform = platformOf(device);
            const bool fourBitWii = platform == KQ_GFX_PLATFORM_WII && device->getBitsPerPixel() == 4;
            const uint16_t w = fourBitWii ? 6 : 5;

            TestImage src(from, w, 3, 1 + uint32_t(i) * 131 + uint32_t(k)), dst(to, w, 3, 0, 0xA5);
            ASSERT_TRUE(src.ok() && dst.ok()) << name;
            const std::vector<uint8_t> before = src.bytes(), dstBefore = dst.bytes();
            const Core::kqResult result = convert(forward, dst, src);
            if (device->_isTile && platform == KQ_GFX_PLATFORM_XENON)
            {
                EXPECT_EQ(result, kFailure) << name;
                EXPECT_EQ(src.bytes(), before) << name << ": the source changed";
                EXPECT_EQ(dst.bytes(), dstBefore) << name << ": the destination changed";
                ++refused;
                continue;
            }
            if (device->_isTile && platform == KQ_GFX_PLATFORM_PS3 && !device->isCompressed())
            {
                EXPECT_EQ(result, kFailure) << name << " at 5x3";
                EXPECT_EQ(src.bytes(), before) << name;
                EXPECT_EQ(dst.bytes(), dstBefore) << name << ": a refused swizzle wrote the destination";
                ++refused;
                if (!from->isCanonical() || !backward)
                    continue;
                TestImage a(from, 4, 4, 99 + uint32_t(i)), t(to, 4, 4, 0), back(from, 4, 4, 0);
                ASSERT_EQ(convert(forward, t, a), kSuccess) << name << " at 4x4";
                ASSERT_EQ(convert(backward, back, t), kSuccess) << name << " at 4x4";
                EXPECT_EQ(back.pixels(), a.pixels()) << name << " at 4x4";
                ++exact;
                continue;
            }
            ASSERT_EQ(result, kSuccess) << name;
            EXPECT_EQ(src.bytes(), before) << name << ": the source changed";
            std::vector<uint8_t> expected;
            if (!devicePair && ruleExpectation(from->getName(), to->getName(), src.pixels(), &expected))
            {
                EXPECT_EQ(dst.pixels(), expected) << name << ": not the channel rule";
                ++ruled;
            }
            if (!backward)
                continue;
            TestImage back(from, w, 3, 0);
            ASSERT_EQ(convert(backward, back, dst), kSuccess) << name << " back";
            if (devicePair && from->isCanonical())
            {
                EXPECT_EQ(back.pixels(), src.pixels()) << name << " and back";
                ++exact;
            }
            else if (!devicePair && !from->_isFloatingPoint && !to->_isFloatingPoint)
            {
                // A width change narrows to nearest and widens to nearest: once through, the
                // destination form is stable.
                TestImage again(to, w, 3, 0);
                ASSERT_EQ(convert(forward, again, back), kSuccess) << name;
                EXPECT_EQ(again.pixels(), dst.pixels()) << name << " twice";
            }
        }
    }
    EXPECT_GT(pairs, 100);
    EXPECT_GT(exact, 50);
    EXPECT_GT(refused, 10);
    EXPECT_EQ(ruled, 40);
}

// The float form with the largest pixels has no block for a 65535 x 65535 level.
TEST_F(ConversionPairs, HugeFloatImagesAreRefused)
{
    kqMetaImage* f = kqMetaImage::findByName("r32g32b32a32_float");
    ASSERT_NE(f, nullptr);
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    EXPECT_EQ(image->configure(65535, 65535, 1, 1, 1, f), 0u);
    image->release();
}

namespace
{
// Converts a w x 1 image (one image, one level) holding the given pixel bytes (the palette
// first for paletted formats) and answers the destination's block.
std::vector<uint8_t> convertBytes(const char* fromName, const char* toName, const std::vector<uint8_t>& in,
                                  uint16_t w, std::vector<uint8_t>* sourceAfter = nullptr)
{
    kqMetaImage* from = kqMetaImage::findByName(fromName);
    kqMetaImage* to = kqMetaImage::findByName(toName);
    kqImage2ConvertFunction fn = from && to ? from->getConvertFunction(to) : nullptr;
    EXPECT_NE(fn, nullptr) << fromName << " to " << toName;
    if (!fn)
        return {};
    kqImage2* src = kqImage2::instantiateFromPool(nullptr);
    kqImage2* dst = kqImage2::instantiateFromPool(nullptr);
    src->allocatePixelData(src->configure(w, 1, 1, 1, 1, from));
    dst->allocatePixelData(dst->configure(w, 1, 1, 1, 1, to));
    kqImageLevel sb, se, db, de;
    src->lock(&sb, &se, true);
    dst->lock(&db, &de, true);
    std::memcpy(sb._data, in.data(), std::min<size_t>(in.size(), src->getPixelDataSize()));
    std::memset(db._data, 0xEE, dst->getPixelDataSize());
    EXPECT_EQ(fn(db, sb), kSuccess) << fromName << " to " << toName;
    std::vector<uint8_t> out(db._data, db._data + dst->getPixelDataSize());
    if (sourceAfter)
        sourceAfter->assign(sb._data, sb._data + src->getPixelDataSize());
    dst->unlock();
    src->unlock();
    dst->release();
    src->release();
    return out;
}

std::vector<uint8_t> head(const std::vector<uint8_t>& v, size_t n) { return {v.begin(), v.begin() + std::min(n, v.size())}; }
} // namespace

TEST_F(ConversionPairs, LevelCases)
{
    ASSERT_NE(kqMetaImage::findByName("r8g8b8a8"), nullptr);
    // r16g16: 200/255 x 65535 and 100/255 x 65535, truncated.
    std::vector<uint8_t> out = convertBytes("r8g8b8a8", "r16g16", {200, 100, 0, 0}, 1);
    EXPECT_EQ(out[0] | out[1] << 8, 51400);
    EXPECT_EQ(out[2] | out[3] << 8, 25700);
    // A float channel of 1.5 stores 126; +inf saturates.
    const float floats[2] = {1.5f, std::numeric_limits<float>::infinity()};
    std::vector<uint8_t> in(8);
    std::memcpy(in.data(), floats, 8);
    EXPECT_EQ(head(convertBytes("r32_float", "r8g8b8a8", in, 2), 8), (std::vector<uint8_t>{126, 0, 0, 255, 255, 0, 0, 255}));
    // d16 to its big-endian PS3 form swaps every value, and back.
    out = convertBytes("d16", "d16_big_ps3", {0x12, 0x34, 0x56, 0x78}, 2);
    EXPECT_EQ(head(out, 4), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
    // r5g6b5 to b5g6r5_big_ps3: fields exchanged, then high byte first; the source untouched.
    std::vector<uint8_t> after;
    out = convertBytes("r5g6b5", "b5g6r5_big_ps3", {0x1F, 0x00}, 1, &after);
    EXPECT_EQ(head(out, 2), (std::vector<uint8_t>{0xF8, 0x00}));
    EXPECT_EQ(head(after, 2), (std::vector<uint8_t>{0x1F, 0x00}));
    out = convertBytes("b5g6r5_big_ps3", "r5g6b5", {0xF8, 0x00}, 1, &after);
    EXPECT_EQ(head(out, 2), (std::vector<uint8_t>{0x1F, 0x00}));
    EXPECT_EQ(head(after, 2), (std::vector<uint8_t>{0xF8, 0x00}));
    // r8g8b8x8 from r8g8b8a8 keeps the fourth byte.
    EXPECT_EQ(head(convertBytes("r8g8b8a8", "r8g8b8x8", {1, 2, 3, 4}, 1), 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // p4 to p8: a 256-entry palette whose last 240 entries are zero.
    in.assign(64 + 1, 0);
    for (int i = 0; i < 64; ++i)
        in[i] = uint8_t(i + 1);
    in[64] = 0x3A;
    out = convertBytes("p4_r8g8b8a8", "p8_r8g8b8a8", in, 2);
    EXPECT_EQ(head(out, 64), head(in, 64));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 64, out.begin() + 1024), std::vector<uint8_t>(960, 0));
    EXPECT_EQ(out[1024], 0x0A);
    EXPECT_EQ(out[1025], 0x03);
}

// Nothing leads from r8g8b8a8 into a palette or a DXT format.
TEST_F(ConversionPairs, NothingEncodesPalettesOrDxt)
{
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
    ASSERT_NE(rgba, nullptr);
    for (int32_t k = 0; k < rgba->getConvertCount(); ++k)
    {
        const kqMetaImage* to = rgba->getConvertFormat(k);
        EXPECT_EQ(to->_bitsIndex, 0) << to->getName();
        EXPECT_EQ(to->_bitsCompressed, 0) << to->getName();
    }
}

// The decode the writers use: a dxt1 image of two images becomes r8g8b8a8 of the same shape.
TEST_F(ConversionPairs, DxtImagesDecodeForWriters)
{
    kqMetaImage* dxt1 = kqMetaImage::findByName("dxt1");
    ASSERT_NE(dxt1, nullptr);
    TestImage src(dxt1, 5, 3, 0);
    kqImageLevel b, e;
    src.image->lock(&b, &e, true);
    for (kqImageLevel l = b; l._index < e._index; ++l._index)
    {
        uint8_t* blocks = l.getLevelData();
        const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
        std::memcpy(blocks, red, 8);
        std::memcpy(blocks + 8, red, 8);
    }
    src.image->unlock();
    kqImage2* out = kqImage2::instantiateFromPool(nullptr);
    ASSERT_EQ(kqDecodeDxtImage(*out, *src.image), kSuccess);
    EXPECT_EQ(out->_format, kqMetaImage::findByName("r8g8b8a8"));
    EXPECT_EQ(out->_imageCount, 2);
    out->lock(&b, &e, true);
    b._index = 1;
    EXPECT_EQ(b.getLevelData()[4 * 4 + 0], 255);
    EXPECT_EQ(b.getLevelData()[4 * 4 + 3], 255);
    out->unlock();
    out->release();
}

// What a real start-up brings: the twelve plug-ins (one instance each), the half-float class,
// and a path from every canonical format to its best Zorva format, so texture upload through
// convertToPlatformFormat works. The PVRTC formats have a best format but no codec; the three
// render-surface forms have no canonical format, are nobody's best format and convert nowhere.
TEST_F(ConversionPairs, StartUpReachesEveryBestZorvaFormat)
{
    kqMetaImageInfo* registry = kqMetaImageInfo::get();
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->_imagePlugins, nullptr);
    EXPECT_EQ(registry->_imagePlugins->getCount(), 12);
    EXPECT_NE(Core::kqFindMetaObject("kqHalfFloatConversion"), nullptr);
    EXPECT_EQ(kqMetaImage::getMetaImageCount(), 211);

    int32_t reached = 0;
    for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
    {
        kqMetaImage* f = kqMetaImage::getMetaImage(i);
        if (!f->isCanonical())
            continue;
        kqMetaImage* best = f->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 5, 3);
        const std::string name = f->getName();
        for (const char* surface : {"r5g6b5_zorva", "r5g5b5a1_zorva", "r4g4b4a4_zorva"})
            EXPECT_NE(best, kqMetaImage::findByName(surface)) << name;
        TestImage image(f, 5, 3, 7 + uint32_t(i));
        ASSERT_TRUE(image.ok()) << name;
        const Core::kqResult result = image.image->convertToPlatformFormat(KQ_GFX_PLATFORM_ZORVA);
        if (!best || name == "pvrtc4" || name == "pvrtc2")
        {
            EXPECT_EQ(result, kFailure) << name;
            EXPECT_EQ(image.image->_format, f) << name;
            continue;
        }
        EXPECT_EQ(result, kSuccess) << name << " to " << best->getName();
        EXPECT_EQ(image.image->_format, best) << name;
        ++reached;
    }
    EXPECT_EQ(reached, 14);
    for (const char* surface : {"r5g6b5_zorva", "r5g5b5a1_zorva", "r4g4b4a4_zorva"})
    {
        kqMetaImage* f = kqMetaImage::findByName(surface);
        ASSERT_NE(f, nullptr) << surface;
        EXPECT_EQ(f->_canonical, nullptr) << surface;
        EXPECT_EQ(f->getConvertCount(), 0) << surface;
    }
}

// The palette entries follow each side's byte order: a big-endian source's entries are read
// in its order, a big-endian destination's converted entries stored in its order. (Only the
// byte order is under test: the entries keep the converter's own r4g4b4a3x1 layout.)
TEST_F(ConversionPairs, PaletteEntriesKeepEachSidesByteOrder)
{
    kqMetaImage* rgba = kqMetaImage::findByName("p8_r8g8b8a8");
    kqMetaImage* big = kqMetaImage::findByName("p8_b4g4r4a3x1_tile_big_wii");
    ASSERT_TRUE(rgba && big);
    ASSERT_TRUE(kqImagePlugin::isBigEndianFormat(big));
    TestImage little(rgba, 8, 4, 0), wii(big, 8, 4, 0);
    ASSERT_TRUE(little.ok() && wii.ok());
    kqImageLevel lb, le, wb, we;
    little.image->lock(&lb, &le, true);
    wii.image->lock(&wb, &we, true);
    lb._index = wb._index = 0;
    // Opaque 5:5:5 entry (31, 0, 0) is 0x801F; stored high byte first in the Wii palette.
    const uint8_t opaqueRed[4] = {255, 0, 0, 255};
    std::memcpy(lb._data, opaqueRed, 4);
    ASSERT_EQ(PluginConversions::paletteEntries(wb, lb), kSuccess);
    EXPECT_EQ(wb._data[0], 0x80);
    EXPECT_EQ(wb._data[1], 0x1F);
    // And back: the big-endian entry widens to the same colour.
    std::memset(lb._data, 0, 4);
    ASSERT_EQ(PluginConversions::paletteEntries(lb, wb), kSuccess);
    EXPECT_EQ(std::vector<uint8_t>(lb._data, lb._data + 4), std::vector<uint8_t>(opaqueRed, opaqueRed + 4));
    wii.image->unlock();
    little.image->unlock();
}
