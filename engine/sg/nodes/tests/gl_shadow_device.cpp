// The projective shadow on a real device (surfaceless EGL): its target and texture across a
// resize made on a thread that does not hold the device.
#include <thread>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqProjectiveShadow.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

class GlShadow : public Gfx::Test::GlDeviceTest
{
protected:
    void TearDown() override
    {
        for (Core::kqObject* o : _held)
            o->release();
        _held.clear();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    kqProjectiveShadowShader* shadow()
    {
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
        auto* s = kqProjectiveShadowShader::instantiateFromPool(nullptr);
        _held.push_back(s);
        return s;
    }
    // One frame of the node on this thread (the one that holds the device).
    void drawFrame(kqNode* root)
    {
        kqCommonTraversal* t = kqCommonTraversal::instantiateFromPool(nullptr);
        t->setVisualContext(nullptr);
        t->setProjectionMatrix(Sg::Test::perspective());
        Sg::Test::frameOf(t, root);
        t->release();
    }
    // The device's texture record of a handle, null when the handle names none.
    Gfx::kqTexture* record(int32_t handle) { return device()->getTextureRecord(handle); }

    std::vector<Core::kqObject*> _held;
};

} // namespace

TEST_F(GlShadow, AResizeWithoutTheDeviceKeepsTheTargetsTextureUntilTheNextDrawAttachesTheNewOne)
{
    KQ_OPEN_GL_DEVICE();
    kqProjectiveShadowShader* s = shadow();
    ASSERT_TRUE(s->isShadowSetUp());
    ASSERT_TRUE(s->isAttachedToCurrentTexture());
    Gfx::kqSurface* target = s->_shadowColorSurface;
    const int32_t first = target->_texHandle;
    ASSERT_GE(first, 0);
    ASSERT_NE(record(first), nullptr);

    std::thread worker(
        [s]
        {
            s->_shadowTextureWidth = 64;
            s->refreshSetUp();
        });
    worker.join();
    ASSERT_TRUE(s->isShadowSetUp());
    // The target still names the texture it was attached to, and that texture is still there.
    EXPECT_FALSE(s->isAttachedToCurrentTexture());
    EXPECT_EQ(target->_texHandle, first);
    ASSERT_NE(record(first), nullptr) << "the target's texture was released without the device";
    EXPECT_EQ(record(first)->_width, 128);
    EXPECT_EQ(s->retiredTextureCount(), 1);

    drawFrame(s);
    EXPECT_TRUE(s->isAttachedToCurrentTexture());
    const int32_t second = target->_texHandle;
    ASSERT_GE(second, 0);
    ASSERT_NE(record(second), nullptr);
    EXPECT_EQ(record(second)->_width, 64);
    EXPECT_EQ(second, s->_shadowTextureBind->_texture->peekTextureHandle());
    EXPECT_EQ(s->_shadowRenderCopy->_params._textureHandle, second);
    EXPECT_EQ(target->_width, 64);
    EXPECT_EQ(s->retiredTextureCount(), 0);
    if (second != first)
    {
        EXPECT_EQ(record(first), nullptr) << "the replaced texture is released on the device's thread";
    }
}

// The target's storage made for the old texture goes with it: the framebuffer is made again
// over the new one, not left on a deleted GL texture.
TEST_F(GlShadow, AResizeOnTheDevicesThreadAttachesTheNewTextureAtOnce)
{
    KQ_OPEN_GL_DEVICE();
    kqProjectiveShadowShader* s = shadow();
    Gfx::kqSurface* target = s->_shadowColorSurface;
    const int32_t first = target->_texHandle;
    ASSERT_EQ(target->createStorage(device()), Core::kSuccess);
    ASSERT_EQ(target->_texturebuffer, record(first)->_glName);
    s->_shadowTextureHeight = 32;
    s->refreshSetUp();
    EXPECT_TRUE(s->isAttachedToCurrentTexture());
    const int32_t second = target->_texHandle;
    ASSERT_NE(record(second), nullptr);
    EXPECT_EQ(record(second)->_height, 32);
    ASSERT_EQ(target->createStorage(device()), Core::kSuccess);
    EXPECT_EQ(target->_texturebuffer, record(second)->_glName) << "the storage names the new texture";
    EXPECT_EQ(s->retiredTextureCount(), 0);
    if (second != first)
    {
        EXPECT_EQ(record(first), nullptr);
    }
}

// A device closed and another opened: the shadow's texture and target named the ended
// device's handle (and its GL texture name); the next draw makes them again on the new one.
TEST_F(GlShadow, ADrawOnTheNextDeviceMakesTheTextureAgainThere)
{
    KQ_OPEN_GL_DEVICE();
    kqProjectiveShadowShader* s = shadow();
    Gfx::kqSurface* target = s->_shadowColorSurface;
    const int32_t first = target->_texHandle;
    ASSERT_GE(first, 0);
    ASSERT_EQ(target->createStorage(device()), Core::kSuccess);
    closeDevice();
    KQ_OPEN_GL_DEVICE();
    Gfx::Textures::kqTextureDevice* textures = device()->getTextureDevice();
    ASSERT_NE(textures, nullptr);
    reports().clear();
    drawFrame(s);
    const int32_t second = target->_texHandle;
    EXPECT_EQ(Gfx::Textures::kqTextureDevice::ownerOf(second), textures) << "the target names the new device's texture";
    ASSERT_NE(record(second), nullptr);
    EXPECT_EQ(s->_shadowTextureBind->_texture->peekTextureHandle(), second);
    EXPECT_EQ(s->_shadowRenderCopy->_params._textureHandle, second);
    ASSERT_EQ(target->createStorage(device()), Core::kSuccess);
    EXPECT_EQ(target->_texturebuffer, record(second)->_glName) << "the storage names the new GL texture";
    EXPECT_FALSE(reported("has no GL texture"));
}

// Two resizes without the device keep both replaced textures; a shallow copy drawn first
// attaches the shared target, and the source's own draw then releases what it kept.
TEST_F(GlShadow, TwoResizesWithoutTheDeviceKeepBothTexturesUntilTheSourceDraws)
{
    KQ_OPEN_GL_DEVICE();
    kqProjectiveShadowShader* s = shadow();
    const int32_t first = s->_shadowColorSurface->_texHandle;
    std::thread worker(
        [s]
        {
            s->_shadowTextureWidth = 64;
            s->refreshSetUp();
            s->_shadowTextureWidth = 32;
            s->refreshSetUp();
        });
    worker.join();
    EXPECT_EQ(s->retiredTextureCount(), 2);
    auto* shallow = static_cast<kqProjectiveShadowShader*>(s->createCopy(0));
    ASSERT_NE(shallow, nullptr);
    _held.push_back(shallow);
    drawFrame(shallow);
    const int32_t drawn = s->_shadowColorSurface->_texHandle;
    ASSERT_NE(record(drawn), nullptr);
    EXPECT_EQ(record(drawn)->_width, 32) << "the shared target is attached to the latest texture";
    ASSERT_NE(record(first), nullptr) << "the source still keeps the texture it replaced";
    drawFrame(s);
    EXPECT_TRUE(s->isAttachedToCurrentTexture());
    EXPECT_EQ(s->retiredTextureCount(), 0);
    EXPECT_EQ(s->_shadowColorSurface->_texHandle, drawn);
    if (first != drawn)
    {
        EXPECT_EQ(record(first), nullptr);
    }
}
