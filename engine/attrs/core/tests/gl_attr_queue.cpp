// The hand-off queue with the real device: the game thread submits frames (taking the device
// for the flip) while a render thread takes it to draw them, each frame between the device's
// acquire and release.
#include <GLES2/gl2.h>

#include <array>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/core/tests/support_render_loop.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Attrs;

namespace
{

constexpr int32_t kFrames = 60;
std::array<std::array<uint8_t, 4>, kFrames + 1> gSeen{};

// Clears to red on odd frames, blue on even ones, then reads one pixel back for its frame.
class kqGlFrameProbeAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqGlFrameProbeAttr, kqVisualAttribute)
public:
    int32_t _frame;
    void apply(Gfx::kqVisualContext* context) override
    {
        const float red = _frame % 2 ? 1.0f : 0.0f;
        glClearColor(red, 0.0f, 1.0f - red, 1.0f);
        context->clearRenderDestination(1);
        if (_frame >= 0 && _frame <= kFrames)
            glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, gSeen[size_t(_frame)].data());
    }
};

class AttrQueueGl : public Gfx::Test::GlDeviceTest
{
};

TEST_F(AttrQueueGl, FramesDrawnOnTheRenderThreadWithTheDevice)
{
    KQ_OPEN_GL_DEVICE();
    kqAttrsRegister();
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess) << "the opening thread lets the device go";
    kqAttrQueue* queue = kqAttrQueue::instantiateFromPool(nullptr);
    queue->setVisualContext(device());
    ASSERT_EQ(queue->setup(), Core::kSuccess);
    kqGlFrameProbeAttr* probe = kqGlFrameProbeAttr::instantiateFromPool(nullptr);
    probe->_readOnlyCopy = true;
    {
        Attrs::Test::RenderLoop loop(queue);
        loop.start();
        for (int32_t f = 1; f <= kFrames; ++f)
        {
            probe->_frame = f;
            queue->_attrList->append(probe);
            queue->submit();
            loop.wake();
        }
        loop.stop();
    }
    for (int32_t f = 1; f <= kFrames; ++f)
    {
        const bool red = f % 2;
        EXPECT_EQ(gSeen[size_t(f)][0], red ? 255 : 0) << "frame " << f;
        EXPECT_EQ(gSeen[size_t(f)][2], red ? 0 : 255) << "frame " << f;
    }
    EXPECT_FALSE(reported("could not be taken")) << "no frame dropped";
    queue->flush();
    queue->shutdown();
    queue->release();
    probe->release();
}

// A shader attribute released on a thread without the device waits for the device's thread;
// the render thread's next frame deletes it even when the frame applies no shader attribute.
TEST_F(AttrQueueGl, ShadersReleasedOffTheRenderThreadAreDeletedByItsNextFrame)
{
    KQ_OPEN_GL_DEVICE();
    kqAttrsRegister();
    Gfx::Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    ASSERT_NE(shaders, nullptr);
    auto live = [&]()
    {
        int32_t n = 0;
        for (const Gfx::Shaders::kqShaderRecord& r : shaders->_shaders)
            n += r._used;
        return n;
    };
    const int32_t before = live();
    auto* pixel = kqPixelShaderAttr::instantiateFromPool(nullptr);
    pixel->_textDefinition = Core::kqStringRef("precision mediump float;\nvoid main()\n{\n\tgl_FragColor = vec4(1.0);\n}\n");
    pixel->apply(device());
    ASSERT_GE(pixel->_pixelShaderHandle, 0);
    ASSERT_EQ(live(), before + 1);
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    kqAttrQueue* queue = kqAttrQueue::instantiateFromPool(nullptr);
    queue->setVisualContext(device());
    ASSERT_EQ(queue->setup(), Core::kSuccess);
    {
        Attrs::Test::RenderLoop loop(queue);
        loop.start();
        pixel->release(); // here, without the device
        EXPECT_EQ(kqReleasedShaderCount(), 1);
        queue->submit(); // an empty frame
        loop.wake();
        queue->flush(); // waits for it
        loop.stop();
    }
    EXPECT_EQ(kqReleasedShaderCount(), 0);
    EXPECT_EQ(live(), before);
    queue->shutdown();
    queue->release();
}

} // namespace

KQ_IMPLEMENT_CLASS(kqGlFrameProbeAttr)
KQ_FIELDS(kqGlFrameProbeAttr)
{
    KQ_FIELD(_frame);
}
