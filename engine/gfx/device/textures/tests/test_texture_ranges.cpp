// Handle ranges over many devices: once the ranges come round, a new device still skips the
// range of a device alive, and handles of every range stay apart.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/device/textures/tests/support_texture_fixture.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Textures;
using Vyx::Core::kqReportCapture;

namespace
{

struct TextureRanges : Vyx::Gfx::Textures::Test::TextureFixture
{
};

TEST_F(TextureRanges, RangesComingRoundSkipADeviceStillAlive)
{
    // With a span of 65536, INT32_MAX / 65536 is 32767, and the range starting at 0 makes it 32768
    // ranges.
    constexpr int32_t kRanges = int32_t(INT32_MAX / kqTextureHandleSpan) + 1;
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8_zorva");
    ASSERT_NE(rgba, nullptr);
    // One record per device is enough here and keeps the thousands of devices below cheap to make.
    auto kept = std::make_unique<kqTextureDevice>(gl, services, true, 1);
    ASSERT_GE(kept->handleBase(), 0);
    const int32_t keptHandle = kept->createTexture(1, 1, rgba, 0, 0, 1, 1);
    ASSERT_EQ(keptHandle, kept->handleBase());
    bool wrapped = false;
    int32_t previous = kept->handleBase();
    // Each device ends with its turn of the loop and gives its range back, while the kept one
    // holds its own; two turns more than there are ranges force the bases to start over.
    for (int32_t i = 0; i < kRanges + 2; ++i)
    {
        kqTextureDevice device(gl, services, true, 1);
        const int32_t base = device.handleBase();
        ASSERT_GE(base, 0) << "device " << i << " found no range";
        ASSERT_NE(base, kept->handleBase()) << "device " << i << " took the range of a device alive";
        ASSERT_EQ(base % kqTextureHandleSpan, 0);
        // Bases climb until they come round, so a base below the one before it is the sign of the
        // wrap.
        wrapped = wrapped || base < previous;
        previous = base;
        const int32_t h = device.createTexture(1, 1, rgba, 0, 0, 1, 1);
        ASSERT_EQ(h, base);
        EXPECT_EQ(kqTextureDevice::ownerOf(h), &device);
        // Both devices use their first record, so only the range tells their handles apart.
        EXPECT_EQ(kept->texture(h), nullptr);
    }
    EXPECT_TRUE(wrapped) << "the ranges came round";
    EXPECT_EQ(kqTextureDevice::ownerOf(keptHandle), kept.get());
    EXPECT_NE(kept->texture(keptHandle), nullptr);
    kept.reset();
    EXPECT_EQ(kqTextureDevice::ownerOf(keptHandle), nullptr);
}

} // namespace
