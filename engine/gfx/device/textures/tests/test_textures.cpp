// Texture records: creation, upload from images and memory, binding at draw time, stage
// states, and the images' texture-deletion hook, against a recording GL.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/textures/tests/support_texture_fixture.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Textures;
using Vyx::Core::kqReportCapture;

using Vyx::Gfx::Textures::Test::TextureFixture;

TEST_F(TextureFixture, ATwoDTextureUploadsEachLevelAndKeepsTheImagesDescription)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(8, 4, format("r8g8b8a8_zorva"), KQ_GFX_TEXTURE_SOURCE_IMAGE, 0, 3, 1);
    ASSERT_NE(h, -1);
    kqImage2* img = image(8, 4, 3, 1, "r8g8b8a8_zorva");
    ASSERT_TRUE(device.setTextureSource(h, img, false));
    const auto& up = FakeGl::state().uploads;
    ASSERT_EQ(up.size(), 3u);
    const int32_t sizes[3][2] = {{8, 4}, {4, 2}, {2, 1}};
    for (int l = 0; l < 3; ++l)
    {
        EXPECT_EQ(up[size_t(l)].target, uint32_t(GL_TEXTURE_2D));
        EXPECT_EQ(up[size_t(l)].level, l);
        EXPECT_EQ(up[size_t(l)].width, sizes[l][0]);
        EXPECT_EQ(up[size_t(l)].height, sizes[l][1]);
        EXPECT_EQ(up[size_t(l)].format, uint32_t(GL_RGBA));
        EXPECT_EQ(up[size_t(l)].type, uint32_t(GL_UNSIGNED_BYTE));
    }
    EXPECT_EQ(up[1].first[0], uint8_t(8 * 4 * 4 % 251)); // level 1 starts after level 0
    // Discarding is on by default: the image keeps its size and format, not its pixels.
    EXPECT_EQ(img->_width, 8);
    EXPECT_EQ(img->_format, format("r8g8b8a8_zorva"));
    EXPECT_FALSE(img->hasPixelData());
    // Unpack and pack alignment are 1 (tight rows).
    EXPECT_EQ(FakeGl::state().pixelStores.size(), 2u);
    EXPECT_EQ(FakeGl::state().pixelStores[0], std::make_pair(uint32_t(GL_UNPACK_ALIGNMENT), 1));
}

TEST_F(TextureFixture, ACubeMapUploadsSixFacesPerLevel)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), KQ_GFX_TEXTURE_SOURCE_IMAGE, 0, 2, 6);
    ASSERT_TRUE(device.setTextureSource(h, image(4, 4, 2, 6, "r8g8b8a8_zorva"), false));
    const auto& up = FakeGl::state().uploads;
    ASSERT_EQ(up.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(up[i].target, uint32_t(GL_TEXTURE_CUBE_MAP_POSITIVE_X) + uint32_t(i / 2));
        EXPECT_EQ(up[i].level, int32_t(i % 2));
    }
    EXPECT_EQ(device.texture(h)->_glTextureBinding, GL_TEXTURE_BINDING_CUBE_MAP);
}

// The upload walked the texture's shape over whatever image it was given, reading past a
// smaller one; another shape or format is now refused with nothing uploaded.
TEST_F(TextureFixture, AnImageOfAnotherShapeOrFormatIsRefused)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(64, 64, format("r8g8b8a8_zorva"), KQ_GFX_TEXTURE_SOURCE_IMAGE, 0, 1, 1);
    const struct
    {
        uint16_t w, h, levels, count;
        const char* format;
    } cases[] = {{8, 8, 1, 1, "r8g8b8a8_zorva"},
                 {64, 32, 1, 1, "r8g8b8a8_zorva"},
                 {64, 64, 2, 1, "r8g8b8a8_zorva"},
                 {64, 64, 1, 6, "r8g8b8a8_zorva"},
                 {64, 64, 1, 1, "l8_zorva"}};
    for (const auto& c : cases)
    {
        kqReportCapture::texts().clear();
        kqImage2* img = image(c.w, c.h, c.levels, c.count, c.format);
        EXPECT_FALSE(device.setTextureSource(h, img, true));
        EXPECT_EQ(kqReportCapture::texts().size(), 1u);
        EXPECT_TRUE(img->hasPixelData());
        EXPECT_EQ(img->getRefCount(), 1u);
    }
    EXPECT_TRUE(FakeGl::state().uploads.empty());
    // Raw memory shorter than the shape is refused too.
    std::vector<uint8_t> small(64 * 64 * 4 - 1);
    EXPECT_FALSE(device.setTextureSource(h, small.data(), small.size()));
    small.resize(64 * 64 * 4);
    EXPECT_TRUE(device.setTextureSource(h, small.data(), small.size()));
    EXPECT_EQ(FakeGl::state().uploads.size(), 1u);
}

// Creation answered a handle with no record or GL name behind it; it now answers -1 and reports.
TEST_F(TextureFixture, CreationWithoutARecordOrANameAnswersNone)
{
    kqTextureDevice device(gl, services, true, 2);
    kqMetaImage* f = format("r8g8b8a8_zorva");
    const int32_t base = device.handleBase(); // the device's range (0 for the first device)
    EXPECT_EQ(device.createTexture(4, 4, f, 0, 0, 1, 1), base);
    EXPECT_EQ(device.createTexture(4, 4, f, 0, 0, 1, 1), base + 1);
    EXPECT_EQ(device.createTexture(4, 4, f, 0, 0, 1, 1), -1);
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
    device.deleteTexture(base + 1);
    FakeGl::state().failGen = true;
    EXPECT_EQ(device.createTexture(4, 4, f, 0, 0, 1, 1), -1);
    EXPECT_EQ(device.texture(base + 1), nullptr);
    EXPECT_EQ(kqReportCapture::texts().size(), 2u);
    // A stale error from earlier GL work does not fail the next creation.
    FakeGl::state().failGen = false;
    FakeGl::state().errors = {GL_INVALID_ENUM, GL_INVALID_VALUE};
    EXPECT_EQ(device.createTexture(4, 4, f, 0, 0, 1, 1), base + 1);
}

TEST_F(TextureFixture, PvrtcIsRefusedAndPaletteImagesAreExpandedOnEs2)
{
    {
        kqTextureDevice device(gl, services, true);
        int32_t h = device.createTexture(8, 8, format("pvrtc4rgba_zorva"), 0, 0, 1, 1);
        EXPECT_FALSE(device.setTextureSource(h, image(8, 8, 1, 1, "pvrtc4rgba_zorva"), false));
        EXPECT_EQ(kqReportCapture::texts().size(), 1u);
        EXPECT_TRUE(FakeGl::state().uploads.empty());

        int32_t p = device.createTexture(4, 2, format("p8_r8g8b8a8_zorva"), 0, 0, 1, 1);
        kqImage2* img = image(4, 2, 1, 1, "p8_r8g8b8a8_zorva");
        kqImageLevel b{}, e{};
        img->lock(&b, &e, true);
        b._data[1024] = 3; // pixel 0 is palette entry 3: bytes 12..15
        img->unlock();
        ASSERT_TRUE(device.setTextureSource(p, img, false));
        ASSERT_EQ(FakeGl::state().uploads.size(), 1u);
        const FakeGl::Upload& u = FakeGl::state().uploads[0];
        EXPECT_EQ(u.format, uint32_t(GL_RGBA));
        EXPECT_EQ(u.type, uint32_t(GL_UNSIGNED_BYTE));
        EXPECT_EQ(u.first, (std::vector<uint8_t>{12, 13, 14, 15}));
    }
    FakeGl::reset();
    {
        kqTextureDevice device(gl, services, false);
        int32_t p = device.createTexture(4, 2, format("p4_r8g8b8a8_zorva"), 0, 0, 1, 1);
        ASSERT_TRUE(device.setTextureSource(p, image(4, 2, 1, 1, "p4_r8g8b8a8_zorva"), false));
        ASSERT_EQ(FakeGl::state().uploads.size(), 1u);
        EXPECT_EQ(FakeGl::state().uploads[0].format, 0x8B91u); // the palette format itself on ES 1.1
        EXPECT_EQ(FakeGl::state().uploads[0].bytes, 64 + 4);
    }
}

// Modes GL has no form of reached glTexParameteri as 0xFFFFFFFF, leaving an INVALID_ENUM
// that a later checked call took for its own; they are now skipped and reported once.
TEST_F(TextureFixture, ModesWithoutAGlFormNeverReachGl)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    device.setTextureStageState(0, true);
    device.setTexture(h, 0);
    device.setTextureWrap(KQ_GFX_TEXTURE_WRAP_BORDER, KQ_GFX_TEXTURE_WRAP_CLAMP, 0);
    device.setTextureFilter(KQ_GFX_TEXTURE_FILTER_ANISOTROPIC, KQ_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, 0);
    device.bindTextures();
    for (int i = 0; i < 2; ++i)
    {
        device.setTextureWrap(KQ_GFX_TEXTURE_WRAP_REGION_REPEAT, KQ_GFX_TEXTURE_WRAP_REPEAT, 0);
        device.bindTextures();
    }
    for (const auto& p : FakeGl::state().parameters)
        EXPECT_NE(uint32_t(p.second), kqGlInvalid) << p.first;
    EXPECT_TRUE(FakeGl::state().errors.empty());
    EXPECT_EQ(kqReportCapture::texts().size(), 3u); // wrap, min filter, mag filter
    // The valid halves were set.
    bool clampT = false;
    for (const auto& p : FakeGl::state().parameters)
        clampT = clampT || (p.first == GL_TEXTURE_WRAP_T && p.second == GL_CLAMP_TO_EDGE);
    EXPECT_TRUE(clampT);
}

TEST_F(TextureFixture, BindingIsLazyAndFollowsTheTexturesCachedParameters)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    device.setTextureStageState(0, true);
    device.setTexture(h, 0);
    EXPECT_TRUE(FakeGl::state().binds.empty());
    device.bindTextures();
    ASSERT_EQ(FakeGl::state().binds.size(), 1u);
    EXPECT_EQ(FakeGl::state().binds[0], device.texture(h)->_glName);
    EXPECT_EQ(FakeGl::state().parameters.size(), 4u); // both wraps, both filters
    device.bindTextures();
    EXPECT_EQ(FakeGl::state().binds.size(), 1u); // nothing changed
    // Only the mag filter changes: both filters are set again.
    FakeGl::state().parameters.clear();
    device.setTextureFilter(KQ_GFX_TEXTURE_FILTER_LINEAR, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    device.bindTextures();
    ASSERT_EQ(FakeGl::state().parameters.size(), 2u);
    EXPECT_EQ(FakeGl::state().parameters[0].first, uint32_t(GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(FakeGl::state().parameters[1], std::make_pair(uint32_t(GL_TEXTURE_MAG_FILTER), int32_t(GL_NEAREST)));
    // A deleted handle leaves its unit unbound.
    device.deleteTexture(h);
    device.setTexture(h, 0);
    EXPECT_EQ(device._currentTexture[0], -1);
    device.bindTextures();
    EXPECT_EQ(FakeGl::state().binds.back(), 0u);
}

// Stages index the per-stage states and units the per-unit arrays (units come from files):
// outside ones are refused with a report.
TEST_F(TextureFixture, StagesAndUnitsOutsideTheDeviceAreRefused)
{
    kqTextureDevice device(gl, services, true, 8, 4, 2);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    device.setTexture(h, 4);
    device.setTexture(h, -1);
    device.setTextureStageState(2, true);
    device.setTextureWrap(0, 0, 7);
    device.setTextureFilter(0, 0, -1);
    device.setTextureStageFunction(1000, 0);
    EXPECT_EQ(kqReportCapture::texts().size(), 6u);
    // A unit with no per-stage state binds nothing.
    device.setTexture(h, 3);
    device.bindTextures();
    EXPECT_EQ(FakeGl::state().binds, std::vector<uint32_t>{0});
}

TEST_F(TextureFixture, TheImagesDeletionHookDeletesThroughTheCurrentDevice)
{
    kqTextureDevice device(gl, services, true);
    device.makeCurrent();
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    kqImage2* img = image(4, 4, 1, 1, "r8g8b8a8_zorva");
    img->_texHandle = h;
    img->releaseTexture();
    EXPECT_EQ(device.texture(h), nullptr);
    EXPECT_EQ(FakeGl::state().deletedTextures.size(), 1u);
    EXPECT_EQ(img->_texHandle, -1);
}

// With two devices open a handle names the device that made it: an image's deletion reaches
// that one whichever is current, and neither device takes the other's handle for its own.
TEST_F(TextureFixture, WithTwoDevicesOpenEachHandleIsDeletedByItsOwnDevice)
{
    kqTextureDevice first(gl, services, true);
    first.makeCurrent();
    auto second = std::make_unique<kqTextureDevice>(gl, services, true);
    second->makeCurrent(); // the current one from here on
    const int32_t a = first.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    const int32_t b = second->createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    ASSERT_EQ(a, first.handleBase()) << "a device's first record is its range's first handle";
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(second->texture(a), nullptr);
    EXPECT_EQ(first.texture(b), nullptr);
    second->deleteTexture(a); // refused: not its handle
    ASSERT_NE(first.texture(a), nullptr);

    kqImage2* img = image(4, 4, 1, 1, "r8g8b8a8_zorva");
    img->_texHandle = a;
    img->releaseTexture();
    EXPECT_EQ(first.texture(a), nullptr) << "deleted by the device that made it";
    EXPECT_NE(second->texture(b), nullptr) << "the current device's texture is kept";
    EXPECT_EQ(img->_texHandle, -1);

    // When the current device ends, the first one's handles still reach the first.
    second.reset();
    const int32_t again = first.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    img->_texHandle = again;
    img->releaseTexture();
    EXPECT_EQ(first.texture(again), nullptr);
}

// A handle kept past its device's end (a texture made without an image source, whose record
// never knew the image) names nothing on a device opened after it: the image's deletion
// frees none of the new device's textures, and a surface's look-up finds no record.
TEST_F(TextureFixture, AHandleKeptPastItsDeviceNamesNoTextureOfTheNextDevice)
{
    kqImage2* img = image(4, 4, 1, 1, "r8g8b8a8_zorva");
    {
        kqTextureDevice ended(gl, services, true);
        ended.makeCurrent();
        img->_texHandle = ended.createTexture(4, 4, format("r8g8b8a8_zorva"), 3, 0, 1, 1);
        ASSERT_GE(img->_texHandle, 0);
        EXPECT_EQ(kqTextureDevice::ownerOf(img->_texHandle), &ended);
    }
    const int32_t kept = img->_texHandle;
    ASSERT_GE(kept, 0) << "nothing told the image";
    EXPECT_EQ(kqTextureDevice::ownerOf(kept), nullptr);
    kqTextureDevice next(gl, services, true);
    next.makeCurrent();
    std::vector<int32_t> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(next.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1));
    for (int32_t h : made)
    {
        ASSERT_GE(h, 0);
        EXPECT_NE(h, kept) << "the ended device's handle is not given again";
    }
    EXPECT_EQ(next.texture(kept), nullptr);
    img->releaseTexture();
    for (int32_t h : made)
        EXPECT_NE(next.texture(h), nullptr) << "texture " << h << " of the next device is kept";
    EXPECT_EQ(img->_texHandle, -1);
    EXPECT_EQ(kqTextureDevice::ownerOf(-1), nullptr);
}

// A device takes at most one range of records: a larger pool is cut to the range and the
// record past it is refused with a report, never a handle of the next range.
TEST_F(TextureFixture, ADeviceMakesAtMostOneRangeOfTextures)
{
    kqTextureDevice device(gl, services, true, kqTextureHandleSpan + 5);
    ASSERT_EQ(device._textures.size(), size_t(kqTextureHandleSpan));
    int32_t last = -1;
    for (int32_t i = 0; i < kqTextureHandleSpan; ++i)
    {
        last = device.createTexture(1, 1, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
        ASSERT_EQ(last, device.handleBase() + i);
    }
    EXPECT_EQ(kqTextureDevice::ownerOf(last), &device);
    kqReportCapture::texts().clear();
    EXPECT_EQ(device.createTexture(1, 1, format("r8g8b8a8_zorva"), 0, 0, 1, 1), -1);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(kqReportCapture::texts()[0].find("all 65536 texture records are in use"), std::string::npos);
    EXPECT_EQ(kqTextureDevice::ownerOf(last + 1), nullptr);
}

// An image released where the device's context is not held (another thread, or another
// device's context current) frees the record at once; the GL name, which a call here would
// not reach or would take for another device's, is deleted at the next binding made with it.
TEST_F(TextureFixture, AGlNameIsDeletedOnlyWithTheContextHeld)
{
    struct Held : kqTextureDeviceServices
    {
        bool held = true;
        bool holdsContext() override { return held; }
    } held;
    kqTextureDevice device(gl, held, true);
    device.makeCurrent();
    const int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    ASSERT_GE(h, 0);
    const uint32_t name = device.texture(h)->_glName;
    kqImage2* img = image(4, 4, 1, 1, "r8g8b8a8_zorva");
    img->_texHandle = h;
    held.held = false;
    img->releaseTexture();
    EXPECT_EQ(device.texture(h), nullptr) << "the record goes at once";
    EXPECT_TRUE(FakeGl::state().deletedTextures.empty()) << "no GL call without the context";
    EXPECT_EQ(device.pendingGlDeletions(), 1u);
    device.bindTextures();
    EXPECT_TRUE(FakeGl::state().deletedTextures.empty());
    held.held = true;
    device.bindTextures();
    ASSERT_EQ(FakeGl::state().deletedTextures.size(), 1u);
    EXPECT_EQ(FakeGl::state().deletedTextures[0], name);
    EXPECT_EQ(device.pendingGlDeletions(), 0u);
}

TEST_F(TextureFixture, AFailedUploadAnswersFalse)
{
    kqTextureDevice device(gl, services, true);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    gl.texImage2D = [](uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*) {
        FakeGl::state().errors.push_back(GL_OUT_OF_MEMORY);
    };
    kqImage2* img = image(4, 4, 1, 1, "r8g8b8a8_zorva");
    EXPECT_FALSE(device.setTextureSource(h, img, false));
    EXPECT_TRUE(img->hasPixelData()); // nothing uploaded: the pixels stay
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
}

TEST_F(TextureFixture, TheBindingReadsTheStagesWhereTheDeviceKeepsThem)
{
    struct Constants : kqTextureDeviceServices
    {
        bool readStage(int32_t stage, kqTextureStage* out) override
        {
            out->_enabled = stage == 0;
            out->_wrapS = out->_wrapT = KQ_GFX_TEXTURE_WRAP_CLAMP;
            out->_minFilter = out->_magFilter = KQ_GFX_TEXTURE_FILTER_NEAREST;
            return true;
        }
    } constants;
    kqTextureDevice device(gl, constants, true);
    int32_t h = device.createTexture(4, 4, format("r8g8b8a8_zorva"), 0, 0, 1, 1);
    device.setTexture(h, 0); // the records' own stage 0 is disabled
    device.bindTextures();
    EXPECT_EQ(FakeGl::state().binds, std::vector<uint32_t>{device.texture(h)->_glName});
    EXPECT_EQ(device.texture(h)->_wrapU, uint32_t(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(device.texture(h)->_magFilter, uint32_t(GL_NEAREST));
}
