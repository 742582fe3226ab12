// Opening the render device on the surfaceless display: both paths, the back buffer, a clear
// read back, and the holder of the context.
#include <GLES2/gl2.h>

#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{
class DeviceOpen : public Test::GlDeviceTest
{
};
} // namespace

TEST_F(DeviceOpen, Es2OpensAt320x480WithItsBackBufferCurrent)
{
    KQ_OPEN_GL_DEVICE();
    EXPECT_TRUE(device()->isOpen());
    EXPECT_TRUE(device()->isGles2());
    EXPECT_FALSE(device()->hasFixedFunctionSupport());
    EXPECT_STREQ(device()->getVendorString(), "Zorva_OGLES_2_0");
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), device());
    kqSurface* color = device()->getBackBufferColorSurface();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->_width, 320);
    EXPECT_EQ(color->_height, 480);
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(0)), color);
    EXPECT_NE(device()->getBackBufferDepthSurface(), nullptr);
}

TEST_F(DeviceOpen, Es11OpensOnAPbufferWhenForced)
{
    KQ_OPEN_GL_DEVICE_ES11();
    EXPECT_TRUE(device()->hasFixedFunctionSupport());
    EXPECT_FALSE(device()->isGles2());
    EXPECT_STREQ(device()->getVendorString(), "Zorva_OGLES_1_1");
    EXPECT_FALSE(device()->_softwareBlending);
    EXPECT_EQ(device()->_maxBlendMatrices, 0);
}

TEST_F(DeviceOpen, OpeningMakesTheTextureAndShaderRecordsAndTheBuiltInShaders)
{
    for (bool es11 : {false, true})
    {
        closeDevice();
        KQ_OPEN_GL_DEVICE_ON(es11);
        ASSERT_NE(device()->getTextureDevice(), nullptr);
        Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
        ASSERT_NE(shaders, nullptr);
        if (!es11)
        {
            EXPECT_GE(shaders->getBuiltInPixelShader(), 0);
            EXPECT_GE(shaders->getBuiltInVertexShader(), 0);
        }
        device()->beginScene();
        device()->endScene();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << es11;
    }
}

TEST_F(DeviceOpen, TheColourFormatNamePicksTheDrawablesConfig)
{
    struct Case
    {
        const char* name;
        int red, alpha;
    };
    for (const Case& c : {Case{nullptr, 5, 0}, Case{"r5g6b5", 5, 0}, Case{"r8g8b8a8", 8, 8}})
    {
        closeDevice();
        kqVideoFormat format;
        format._width = 320;
        format._height = 480;
        format._colorFormatName = c.name;
        const char* why = "";
        if (!openDevice(false, &format, &why))
        {
            if (!vxg::displayAvailable())
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        auto* context = static_cast<vxg::Context*>(device()->getNativeDeviceHandle());
        EXPECT_EQ(vxg::contextConfig(context).red, c.red) << (c.name ? c.name : "none");
        EXPECT_EQ(vxg::contextConfig(context).alpha, c.alpha) << (c.name ? c.name : "none");
        EXPECT_EQ(vxg::contextConfig(context).depth, 16);
    }
}

// The back buffer is described as what the drawable is, and its surface needs no
// renderbuffer format: no colour format asked for opens without a report on both paths.
TEST_F(DeviceOpen, TheBackBufferTakesTheDrawablesFormatWithoutAReport)
{
    for (bool es11 : {false, true})
    {
        closeDevice();
        reports().clear();
        KQ_OPEN_GL_DEVICE_ON(es11);
        kqSurface* color = device()->getBackBufferColorSurface();
        ASSERT_NE(color, nullptr) << es11;
        ASSERT_NE(color->_format, nullptr) << es11;
        auto* context = static_cast<vxg::Context*>(device()->getNativeDeviceHandle());
        const bool rgba8 = vxg::defaultFramebuffer(context) != 0 || vxg::contextConfig(context).red == 8;
        EXPECT_STREQ(color->_format->getName(), rgba8 ? "r8g8b8a8_zorva" : "b5g6r5_zorva") << es11;
        EXPECT_EQ(color->_width, 320);
        EXPECT_FALSE(reported("has no GL format")) << es11 << ": " << (reports().empty() ? "" : reports().front());
    }
}

// A colour config the display lacks falls back to RGBA8, which the game's window expects (its
// visual has no RGB565): the engine hears of it as a notice, never as an error.
TEST_F(DeviceOpen, AColourConfigFallbackIsANoticeNotAnError)
{
    KQ_OPEN_GL_DEVICE();
    reports().clear();
    vxg::ContextDesc desc;
    desc.config = {4, 4, 4, 4, 16, 0};
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    EXPECT_TRUE(vxg::configFellBack(context));
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
    device()->acquireDevice();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "NOTICE: vxg: no config r4g4b4a4: RGBA8 instead\n");
}
