#pragma once
// Small pixel formats of the tests' own (names "test_..."), a plug-in that registers their
// conversions, and a fixture that starts the Core with them as the first formats.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/gfx/image/kqMetaImageInfo.h"

namespace Vyx::Gfx::Test
{

#define KQ_TEST_FORMAT(X, Base)                                                                              \
    class X : public Base                                                                                    \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Base)                                                                            \
    };

// Canonical: 32-bit rgba, 24-bit rgb, 4-bit block format (4x4 blocks of 8 bytes), 8-bit
// block format (16 bytes a block), 8-bit and 4-bit indices with a 1024-byte palette, and a
// 128-bit float rgba.
KQ_TEST_FORMAT(kqMetaImage_test_rgba, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgb, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_bc4, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_bc8, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_p8, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_p4, kqCanonicalMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_float4, kqCanonicalMetaImage)
// Platform forms of test_rgba (and of test_p4 on PS3).
KQ_TEST_FORMAT(kqMetaImage_test_rgba_zorva, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgba_dx, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgba_ps3, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgba_tile_ps3, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_p4_ps3, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgba_wii, kqPlatformMetaImage)
KQ_TEST_FORMAT(kqMetaImage_test_rgb565_wii, kqPlatformMetaImage)
// Registered only by the test that registers a format late.
KQ_TEST_FORMAT(kqMetaImage_test_late, kqCanonicalMetaImage)

// Conversions: rgba <-> rgb (channel drop and fill), rgba <-> each rgba platform form (a
// copy), the dx form converts to the canonical only when gDxToCanonical is set.
class kqTestImagePlugin : public kqImagePlugin
{
    KQ_DECLARE_CLASS(kqTestImagePlugin, kqImagePlugin)
public:
    void registerConversions() override;
};

// Converters fail at this level index (-1: never), after writing it; a failing one also
// scrambles its whole destination, as some device stubs do.
extern int32_t gFailAtLevel;
extern bool gDxToCanonical;

Core::kqResult convertRgbaToRgb(const kqImageLevel& dst, const kqImageLevel& src);
Core::kqResult convertRgbToRgba(const kqImageLevel& dst, const kqImageLevel& src);
Core::kqResult copyLevelBytes(const kqImageLevel& dst, const kqImageLevel& src);

// The test formats as the first format classes, the Core started and stopped per test.
class ImageRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    static kqMetaImage* format(const char* name)
    {
        kqMetaImage* f = kqMetaImage::findByName(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

} // namespace Vyx::Gfx::Test
