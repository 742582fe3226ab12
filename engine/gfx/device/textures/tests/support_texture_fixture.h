/*
 * Each test gets a fresh GL recording and plain device services, and builds its own devices from
 * them. Those devices are locals of the test body, so they have ended by the time the images are
 * released in the tear-down. Images made through the fixture are filled with a known pattern,
 * which lets a test tell from an uploaded byte where in the block it came from.
 */
#pragma once
// The texture tests' fixture: a recording GL, the image classes registered, reports captured,
// and the images a test makes released after it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx::Textures::Test
{

struct TextureFixture : ::testing::Test
{
    kqGlObjectCalls gl = (FakeGl::reset(), FakeGl::calls());
    kqTextureDeviceServices services;

    void SetUp() override
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        kqImage2::getClassMetaSafe();
        kqMetaImage::getClassMetaSafe();
        Vyx::Core::kqReportCapture::start();
    }
    void TearDown() override
    {
        // The fixture holds one reference to each image, so a test must not release them itself;
        // they go while the core is still registered.
        for (kqImage2* i : images)
            i->release();
        Vyx::Core::kqReportCapture::stop();
        kqSetTextureDeletionHook(nullptr);
        Vyx::Core::kqCoreUnregister();
    }
    static kqMetaImage* format(const char* name)
    {
        kqMetaImage* f = kqMetaImage::findByName(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // An image whose every byte is its offset in the block (mod 251).
    kqImage2* image(uint16_t w, uint16_t h, uint16_t levels, uint16_t count, const char* name)
    {
        kqImage2* i = kqImage2::instantiateFromPool(nullptr);
        images.push_back(i);
        uint32_t bytes = i->configure(w, h, 1, levels, count, format(name));
        EXPECT_NE(bytes, 0u);
        EXPECT_EQ(i->allocatePixelData(bytes), Vyx::Core::kSuccess);
        kqImageLevel b{}, e{};
        EXPECT_EQ(i->lock(&b, &e, true), Vyx::Core::kSuccess);
        // The modulus is no power of two, so equal bytes do not recur at row or level sizes:
        // offset 256 holds 5, not 0.
        for (uint32_t k = 0; k < bytes; ++k)
            b._data[k] = uint8_t(k % 251);
        i->unlock();
        return i;
    }
    std::vector<kqImage2*> images;
};

} // namespace Vyx::Gfx::Textures::Test
