// The device's parts joined: opened, states set through its setters, a built-in program chosen
// by texturing and vertex colour, a texture bound and a vertex array drawn through its own draw
// path, the pixels read back; the window hooks installed by the library's registration; GL
// threads made with the stack a context needs.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <string>
#include <vector>

#include "engine/display/window/kqWindow.h"
#include "engine/core/system/kqThread.h"
#include "engine/gfx/device/context/kqGlThread.h"
#include "engine/gfx/device/context/kqVisualContextTextureSide.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/draw/kqDrawPath.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

class GlDeviceChain : public Gfx::Test::GlDeviceTest, public ::testing::WithParamInterface<bool>
{
protected:
    // A strip quad of clip-space corners, one colour and texture coordinates 0 to 1.
    kqVertexArray* quad(float x0, float x1, const Math::kqVec4f& colour)
    {
        if (!_format)
        {
            const kqVertexElement table[] = {{1, 0, 0, 2, 0, 0, 0, 0, 0, 0},
                                             {3, 0, 0, 4, 4, 0, 0, 0, 0, 0},
                                             {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},
                                             {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
            _format = kqVertexFormat::create(table);
        }
        uint32_t runs[] = {4};
        kqVertexBuffer* b = kqVertexBuffer::createStreams(runs, 1, _format, KQ_GFX_DRAW(4));
        _buffers.push_back(b);
        kqVertexLock lock;
        if (b && b->lock(lock, kqVertexLock::kWrite) == Core::kSuccess)
        {
            kqVertexIterator p = lock.begin(0, 0), c = lock.begin(4, 0), t = lock.begin(5, 0);
            const float corners[4][2] = {{x0, -0.9f}, {x0, 0.9f}, {x1, -0.9f}, {x1, 0.9f}};
            const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
            for (int i = 0; i < 4; ++i)
            {
                p.write(Math::kqVec4f{corners[i][0], corners[i][1], 0, 1});
                c.write(colour);
                t.write(Math::kqVec4f{uv[i][0], uv[i][1], 0, 0});
                p.next(), c.next(), t.next();
            }
            b->unlock(lock);
        }
        kqVertexArray* a = b ? device()->createVertexArrayFromData(b->getRunCounts(), b->getRunCount(), b->_format,
                                                                   KQ_GFX_DRAW(4), 0)
                             : nullptr;
        if (a)
            a->setBuffer(b);
        _arrays.push_back(a);
        return a;
    }
    void TearDown() override
    {
        if (device())
        {
            device()->acquireDevice();
            device()->setVertexArray(nullptr);
            for (kqVertexArray* a : _arrays)
                if (a)
                    device()->deleteVertexArray(a);
        }
        for (kqVertexBuffer* b : _buffers)
            if (b)
                b->release();
        if (_format)
            _format->release();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    static std::array<int, 4> pixel(int x, int y)
    {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

private:
    kqVertexFormat* _format = nullptr;
    std::vector<kqVertexBuffer*> _buffers;
    std::vector<kqVertexArray*> _arrays;
};

// Within 2, or one step of the surface's channel where it is shallower (the ES 1.1 pbuffer's
// default colour format is r5g6b5).
void expectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, const char* what)
{
    const GLenum bitNames[4] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS};
    for (int c = 0; c < 4; ++c)
    {
        GLint bits = 8;
        glGetIntegerv(bitNames[c], &bits);
        if (bits <= 0)
            continue; // no such channel: it reads back as 255
        const int step = bits >= 8 ? 2 : (255 + (1 << bits) - 2) / ((1 << bits) - 1);
        EXPECT_NEAR(actual[size_t(c)], expected[size_t(c)], step) << what << " channel " << c;
    }
}

struct HeldDevice
{
    kqVisualContext* device;
    bool acquired = false;
};

int32_t acquireAndRelease(void* arg)
{
    auto* held = static_cast<HeldDevice*>(arg);
    held->acquired = held->device->acquireDevice() == Core::kSuccess;
    if (held->acquired)
        held->device->releaseDevice();
    return 0;
}

} // namespace

TEST_P(GlDeviceChain, DrawsATexturedAndAColouredQuadThroughItsOwnPrograms)
{
    if (!openDevice(GetParam()))
    {
        if (!vxg::displayAvailable())
            GTEST_SKIP() << "no surfaceless EGL display here";
        FAIL() << "the device did not open";
    }
    kqVisualContext* d = device();
    // The open installed the draw's services over the device's own records.
    EXPECT_EQ(&kqGetDrawServices(), kqGetDeviceDrawServices());
    Textures::kqTextureDevice* textures = d->getTextureDevice();
    ASSERT_NE(textures, nullptr);

    ASSERT_TRUE(d->beginScene());
    d->setClearColor(Math::kqVec4f{0, 0, 0, 1});
    d->clearRenderDestination(1 | 2);
    d->setDepthTestState(false);
    d->setCullFaceState(false);
    d->setBlendingState(false);

    const int32_t h = textures->createTexture(2, 2, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1);
    ASSERT_GE(h, 0);
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4; ++i)
        texels.insert(texels.end(), {200, 100, 50, 255});
    ASSERT_TRUE(textures->setTextureSource(h, texels.data(), texels.size()));
    textures->setTexture(h, 0);

    // Stage 0 off: the colour program, the unit bound to nothing.
    d->setVertexArray(quad(0.1f, 0.9f, Math::kqVec4f{0, 1, 0, 1}));
    d->draw(KQ_GFX_DRAW(4), 2, 0);
    // Stage 0 on through the device's setter: the texture-and-colour program, the unit rebound.
    d->setTextureStageState(0, true);
    d->setTextureFilter(KQ_GFX_TEXTURE_FILTER_LINEAR, KQ_GFX_TEXTURE_FILTER_LINEAR, 0);
    d->setVertexArray(quad(-0.9f, -0.1f, Math::kqVec4f{1, 1, 1, 1}));
    d->draw(KQ_GFX_DRAW(4), 2, 0);
    glFinish();

    expectNear(pixel(80, 240), {200, 100, 50, 255}, "textured quad");
    expectNear(pixel(240, 240), {0, 255, 0, 255}, "coloured quad");
    expectNear(pixel(160, 10), {0, 0, 0, 255}, "background");
    // The filter set through the device reached the texture at its binding.
    EXPECT_EQ(textures->texture(h)->_magFilter, uint32_t(GL_LINEAR));
    d->endScene();
}

INSTANTIATE_TEST_SUITE_P(Paths, GlDeviceChain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Es11" : "Es2"; });

// The services stay while a device is open; the last release removes them.
TEST_F(GlDeviceChain, TheLastReleaseRemovesTheDrawServices)
{
    KQ_OPEN_GL_DEVICE();
    auto* second = static_cast<kqVisualContext*>(
        Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
    ASSERT_NE(second, nullptr);
    kqVideoFormat format;
    format._width = 320;
    format._height = 480;
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    ASSERT_EQ(second->open(&format), Core::kSuccess);
    second->acquireDevice();
    second->release();
    EXPECT_EQ(&kqGetDrawServices(), kqGetDeviceDrawServices());
    closeDevice();
    EXPECT_NE(&kqGetDrawServices(), kqGetDeviceDrawServices());
}

// resetRenderState empties every dynamic buffer (two rotations, three when triple-buffered);
// a frame rotates none (the frame submission does, once per frame).
TEST_F(GlDeviceChain, ResetRotatesEveryDynamicBufferAndAFrameNone)
{
    KQ_OPEN_GL_DEVICE();
    kqVisualContext* d = device();
    const uint32_t before = d->_drawSequenceId;
    d->resetRenderState();
    EXPECT_EQ(d->_drawSequenceId - before, d->_tripleBuffer ? 3u : 2u);
    EXPECT_EQ(d->_dynamicVertexBufferOffset, 0u);
    ASSERT_TRUE(d->beginScene());
    d->endScene();
    EXPECT_EQ(d->_drawSequenceId - before, d->_tripleBuffer ? 3u : 2u);
}

TEST_F(GlDeviceChain, TheGraphicsRegistrationInstallsTheWindowHooks)
{
    // SetUp ran the registration.
    const Display::kqVisualContextHooks* hooks = Display::kqGetVisualContextHooks();
    ASSERT_NE(hooks, nullptr);
    EXPECT_NE(hooks->create, nullptr);
}

// An engine thread of the default stack is refused the context; one prepared for GL holds it.
TEST_F(GlDeviceChain, APreparedThreadAcquiresTheDevice)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    HeldDevice plain{device()}, prepared{device()};
    int result = 0;
    {
        Core::kqOsxThread thread;
        thread._function = &acquireAndRelease;
        thread._arg = &plain;
        ASSERT_EQ(thread.start(), Core::kSuccess);
        ASSERT_EQ(thread.waitForResult(true, &result), Core::kSuccess);
    }
    {
        Core::kqOsxThread thread;
        ASSERT_EQ(kqPrepareGlThread(&thread), Core::kSuccess);
        EXPECT_GE(thread._stackSize, unsigned(vxg::kMinGlThreadStack));
        thread._function = &acquireAndRelease;
        thread._arg = &prepared;
        ASSERT_EQ(thread.start(), Core::kSuccess);
        ASSERT_EQ(thread.waitForResult(true, &result), Core::kSuccess);
    }
    if (Core::kqPlatformStackSize(Core::kqOsxThread::kDefaultStackSize) < vxg::kMinGlThreadStack)
    {
        EXPECT_FALSE(plain.acquired);
    }
    EXPECT_TRUE(prepared.acquired);
    EXPECT_EQ(kqPrepareGlThread(nullptr), Core::kFailure);
    ASSERT_EQ(device()->acquireDevice(), Core::kSuccess);
}

namespace
{
void compileNothing(uint32_t) {}
// The platform's GL calls, but shaders never compile: the built-in shaders cannot be made.
void* withoutShaderCompiler(const char* name)
{
    if (std::string(name) == "glCompileShader")
        return reinterpret_cast<void*>(&compileNothing);
    return vxg::getProcAddress(name);
}
} // namespace

// A device whose built-in shaders failed kept its records without counting them, so its release
// took the open device's count and removed the draw services under it.
TEST_F(GlDeviceChain, ADeviceWhoseShadersFailedLeavesTheOpenDevicesServices)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    auto* failed = static_cast<kqVisualContext*>(
        Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
    ASSERT_NE(failed, nullptr);
    kqVideoFormat format;
    format._width = 320;
    format._height = 480;
    kqSetTextureSideProcLoader(&withoutShaderCompiler);
    EXPECT_NE(failed->open(&format), Core::kSuccess);
    kqSetTextureSideProcLoader(nullptr);
    EXPECT_TRUE(reported("the built-in shaders could not be made"));
    EXPECT_EQ(failed->getShaderDevice(), nullptr) << "a failed open keeps no records";
    EXPECT_EQ(Textures::kqTextureDevice::current(), device()->getTextureDevice())
        << "texture deletions still reach the open device's records";
    failed->acquireDevice();
    failed->release();
    EXPECT_EQ(&kqGetDrawServices(), kqGetDeviceDrawServices()) << "the first device is still open";
    closeDevice();
    EXPECT_NE(&kqGetDrawServices(), kqGetDeviceDrawServices());
}

// The records made current last were the only ones texture deletions reached: closing them left
// none current while the first device was still open, so its textures were never deleted.
TEST_F(GlDeviceChain, ClosingTheLatestDeviceGivesTheRecordsBackToTheOneStillOpen)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    auto* second = static_cast<kqVisualContext*>(
        Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
    ASSERT_NE(second, nullptr);
    kqVideoFormat format;
    format._width = 320;
    format._height = 480;
    ASSERT_EQ(second->open(&format), Core::kSuccess);
    EXPECT_EQ(Textures::kqTextureDevice::current(), second->getTextureDevice());
    second->acquireDevice();
    second->release();
    EXPECT_EQ(Textures::kqTextureDevice::current(), device()->getTextureDevice())
        << "texture deletions reach the device still open";
    EXPECT_NE(kqGetTextureDeletionHook(), nullptr);
    closeDevice();
    EXPECT_EQ(Textures::kqTextureDevice::current(), nullptr);
    EXPECT_EQ(kqGetTextureDeletionHook(), nullptr);
}

// The device read its setting for dropping uploaded pixels, but its texture records kept their
// own (always on): an image uploaded under "false" lost its pixels and could not be uploaded to
// a later device.
TEST_F(GlDeviceChain, TheRecordsFollowTheDevicesSettingForUploadedPixels)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    for (const bool discard : {true, false})
    {
        Core::kqRegistry* registry = Core::kqCoreGetRegistry();
        ASSERT_NE(registry, nullptr);
        registry->setBool("Gfx/@discardOriginalTextureImages", discard);
        KQ_OPEN_GL_DEVICE();
        Textures::kqTextureDevice* textures = device()->getTextureDevice();
        ASSERT_NE(textures, nullptr);
        auto* image = static_cast<kqImage2*>(kqImage2::instantiateFromPool(nullptr));
        const uint32_t bytes = image->configure(2, 2, 1, 1, 1, kqMetaImage::findByName("r8g8b8a8_zorva"));
        ASSERT_NE(bytes, 0u);
        ASSERT_EQ(image->allocatePixelData(bytes), Core::kSuccess);
        const int32_t h = textures->createTexture(2, 2, image->_format, 0, 0, 1, 1);
        ASSERT_GE(h, 0);
        EXPECT_TRUE(textures->setTextureSource(h, image, false));
        EXPECT_EQ(image->hasPixelData(), !discard) << "discard " << discard;
        textures->deleteTexture(h);
        image->release();
        closeDevice();
        registry->setBool("Gfx/@discardOriginalTextureImages", true);
    }
}
