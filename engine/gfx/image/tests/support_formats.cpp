#include "engine/gfx/image/tests/support_formats.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Gfx::Test
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

int32_t gFailAtLevel = -1;
bool gDxToCanonical = true;

namespace
{
// One default of an inherited 16-bit field.
struct U16
{
    const char* field;
    uint16_t value;
};

template <class X> void shortDefaults(Core::kqFieldRegistrar<X>& r, std::initializer_list<U16> rows)
{
    for (const U16& row : rows)
        r.template inheritedAs<Core::kqUnsignedShortMetaField>(row.field).setDefault(row.value);
}

template <class X> void platform(Core::kqFieldRegistrar<X>& r, KQ_GFX_PLATFORM platform, const char* canonical)
{
    const int32_t value = platform;
    r.template inheritedAs<Core::kqEnumMetaField>("_supportedPlatform").setDefault(&value);
    r.template inheritedAs<Core::kqStringMetaField>("_canonicalName").setDefault(canonical);
}

template <class X> void rgba(Core::kqFieldRegistrar<X>& r)
{
    shortDefaults(r, {{"_bitsRed", 8}, {"_bitsGreen", 8}, {"_bitsBlue", 8}, {"_bitsAlpha", 8}});
}

const Core::kqMetaGetter kFirst[] = {
    &kqMetaImage_test_rgba::getClassMetaSafe,       &kqMetaImage_test_rgb::getClassMetaSafe,
    &kqMetaImage_test_bc4::getClassMetaSafe,        &kqMetaImage_test_bc8::getClassMetaSafe,
    &kqMetaImage_test_p8::getClassMetaSafe,         &kqMetaImage_test_p4::getClassMetaSafe,
    &kqMetaImage_test_float4::getClassMetaSafe,     &kqMetaImage_test_rgba_zorva::getClassMetaSafe,
    &kqMetaImage_test_rgba_dx::getClassMetaSafe,    &kqMetaImage_test_rgba_ps3::getClassMetaSafe,
    &kqMetaImage_test_rgba_tile_ps3::getClassMetaSafe, &kqMetaImage_test_p4_ps3::getClassMetaSafe,
    &kqMetaImage_test_rgba_wii::getClassMetaSafe,   &kqMetaImage_test_rgb565_wii::getClassMetaSafe,
    &kqTestImagePlugin::getClassMetaSafe,
};

// Per pixel over one level of each side.
template <class F> void eachPixel(const kqImageLevel& dst, const kqImageLevel& src, F f)
{
    kqImageLevel::iterator d = dst.begin();
    for (kqImageLevel::iterator s = src.begin(), e = src.end(); s != e; ++s, ++d)
        f(*d, *s);
}

kqResult finish(const kqImageLevel& dst)
{
    if (int32_t(dst._index) != gFailAtLevel)
        return kSuccess;
    // The whole destination block scrambled, as a failing device stub may leave it.
    const uint64_t size = dst._format->computeImageSizeWithOverhead(
        int32_t(dst._width), int32_t(dst._height), int32_t(dst._depth), int32_t(dst._levelCount),
        int32_t(dst._imageCount));
    for (uint64_t i = 0; i < size; ++i)
        dst._data[i] ^= 0x5a;
    return kFailure;
}
} // namespace

kqResult convertRgbaToRgb(const kqImageLevel& dst, const kqImageLevel& src)
{
    eachPixel(dst, src, [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); });
    return finish(dst);
}

kqResult convertRgbToRgba(const kqImageLevel& dst, const kqImageLevel& src)
{
    eachPixel(dst, src,
              [](uint8_t* d, const uint8_t* s)
              {
                  std::memcpy(d, s, 3);
                  d[3] = 0xff;
              });
    return finish(dst);
}

kqResult copyLevelBytes(const kqImageLevel& dst, const kqImageLevel& src)
{
    std::memcpy(dst.getLevelData(), src.getLevelData(), size_t(src.getLevelSize()));
    return finish(dst);
}

void kqTestImagePlugin::registerConversions()
{
    kqMetaImage* rgbaFormat = kqMetaImage::findByName("test_rgba");
    kqMetaImage* rgbFormat = kqMetaImage::findByName("test_rgb");
    if (!rgbaFormat || !rgbFormat)
        return;
    rgbaFormat->addConvertFunction(rgbFormat, &convertRgbaToRgb);
    rgbFormat->addConvertFunction(rgbaFormat, &convertRgbToRgba);
    for (const char* name : {"test_rgba_zorva", "test_rgba_dx", "test_rgba_ps3", "test_rgba_tile_ps3"})
        if (kqMetaImage* device = kqMetaImage::findByName(name))
        {
            rgbaFormat->addConvertFunction(device, &copyLevelBytes);
            if (gDxToCanonical || std::strcmp(name, "test_rgba_dx") != 0)
                device->addConvertFunction(rgbaFormat, &copyLevelBytes);
        }
}

KQ_IMPLEMENT_CLASS(kqTestImagePlugin)
KQ_NO_FIELDS(kqTestImagePlugin)

KQ_IMPLEMENT_CLASS(kqMetaImage_test_rgba)
KQ_FIELDS(kqMetaImage_test_rgba)
{
    rgba(r);
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_rgb)
KQ_FIELDS(kqMetaImage_test_rgb)
{
    shortDefaults(r, {{"_bitsRed", 8}, {"_bitsGreen", 8}, {"_bitsBlue", 8}});
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_bc4)
KQ_FIELDS(kqMetaImage_test_bc4)
{
    shortDefaults(r, {{"_bitsCompressed", 4}, {"_blockWidth", 4}, {"_blockHeight", 4}});
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_bc8)
KQ_FIELDS(kqMetaImage_test_bc8)
{
    shortDefaults(r, {{"_bitsCompressed", 8}, {"_blockWidth", 4}, {"_blockHeight", 4}});
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_p8)
KQ_FIELDS(kqMetaImage_test_p8)
{
    shortDefaults(r, {{"_bitsIndex", 8}});
    r.inheritedAs<Core::kqUnsignedIntMetaField>("_overheadSize").setDefault(1024u);
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_p4)
KQ_FIELDS(kqMetaImage_test_p4)
{
    shortDefaults(r, {{"_bitsIndex", 4}});
    r.inheritedAs<Core::kqUnsignedIntMetaField>("_overheadSize").setDefault(64u);
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_float4)
KQ_FIELDS(kqMetaImage_test_float4)
{
    shortDefaults(r, {{"_bitsRed", 32}, {"_bitsGreen", 32}, {"_bitsBlue", 32}, {"_bitsAlpha", 32}});
    r.inheritedAs<Core::kqBoolMetaField>("_isFloatingPoint").setDefault(true);
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_late)
KQ_FIELDS(kqMetaImage_test_late)
{
    shortDefaults(r, {{"_bitsLuminance", 8}});
}

// One platform copy of test_rgba.
#define KQ_TEST_RGBA_ON(suffix, platformId)                                                       \
    KQ_IMPLEMENT_CLASS(kqMetaImage_test_rgba_##suffix)                                           \
    KQ_FIELDS(kqMetaImage_test_rgba_##suffix)                                                    \
    {                                                                                            \
        rgba(r);                                                                                 \
        platform(r, platformId, "test_rgba");                                                    \
    }
KQ_TEST_RGBA_ON(zorva, KQ_GFX_PLATFORM_ZORVA)
KQ_TEST_RGBA_ON(dx, KQ_GFX_PLATFORM_DX)
KQ_TEST_RGBA_ON(ps3, KQ_GFX_PLATFORM_PS3)
KQ_IMPLEMENT_CLASS(kqMetaImage_test_rgba_tile_ps3)
KQ_FIELDS(kqMetaImage_test_rgba_tile_ps3)
{
    rgba(r);
    platform(r, KQ_GFX_PLATFORM_PS3, "test_rgba");
    r.inheritedAs<Core::kqBoolMetaField>("_isTile").setDefault(true);
}
KQ_IMPLEMENT_CLASS(kqMetaImage_test_p4_ps3)
KQ_FIELDS(kqMetaImage_test_p4_ps3)
{
    shortDefaults(r, {{"_bitsIndex", 4}});
    platform(r, KQ_GFX_PLATFORM_PS3, "test_p4");
}
KQ_TEST_RGBA_ON(wii, KQ_GFX_PLATFORM_WII)
#undef KQ_TEST_RGBA_ON
KQ_IMPLEMENT_CLASS(kqMetaImage_test_rgb565_wii)
KQ_FIELDS(kqMetaImage_test_rgb565_wii)
{
    shortDefaults(r, {{"_bitsRed", 5}, {"_bitsGreen", 6}, {"_bitsBlue", 5}});
    platform(r, KQ_GFX_PLATFORM_WII, "test_rgb");
}

void ImageRegistryTest::SetUp()
{
    gFailAtLevel = -1;
    gDxToCanonical = true;
    kqSetMetaImageClassOrder({kFirst, int32_t(sizeof(kFirst) / sizeof(kFirst[0]))});
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqImage2::getClassMetaSafe();
}

void ImageRegistryTest::TearDown()
{
    Core::kqCoreUnregister();
    kqSetMetaImageClassOrder({nullptr, 0});
}

} // namespace Vyx::Gfx::Test
