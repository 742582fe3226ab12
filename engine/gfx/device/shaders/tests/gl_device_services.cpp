// The shader and texture records on the device's own services: the helper delivers the
// built-in programs' uniforms from the device's constants, and the texture binding reads the
// stages the device's setters keep.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "engine/gfx/device/shaders/kqDeviceShaderServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Shaders;

namespace
{

class GlDeviceServices : public Vyx::Gfx::Test::GlDeviceTest
{
};

template <class F> F proc(const char* name) { return reinterpret_cast<F>(vxg::getProcAddress(name)); }

} // namespace

TEST_F(GlDeviceServices, TheHelperDeliversTheBuiltInProgramsUniformsAndTheStagesAreTheDevicesOwn)
{
    KQ_OPEN_GL_DEVICE();
    if (!vxg::currentContext())
        device()->acquireDevice();
    kqGlObjectCalls gl;
    ASSERT_TRUE(gl.load(&vxg::getProcAddress, true));
    kqDeviceTextureServices textureServices(*device());
    Textures::kqTextureDevice textures(gl, textureServices, true);
    kqDeviceShaderServices services(*device(), &textures);
    kqShaderDevice shaders(gl, services, true);
    services.attach(&shaders);
    ASSERT_TRUE(shaders.initializeShaders());

    // A white texture on stage 0, enabled through the device's own setter.
    int32_t h = textures.createTexture(2, 2, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1);
    std::vector<uint8_t> white(16, 255);
    ASSERT_TRUE(textures.setTextureSource(h, white.data(), white.size()));
    device()->setTextureStageState(0, true);
    device()->setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, 0);
    textures.setTexture(h, 0);
    textures.bindTextures();
    EXPECT_EQ(textures.texture(h)->_magFilter, uint32_t(GL_NEAREST)); // read from the device's stage

    device()->setHasVertexColor(false);
    device()->setColor(Vyx::Math::kqVec4f{0.0f, 0.0f, 1.0f, 1.0f});
    device()->setDepthTestState(false);
    device()->setCullFaceState(false);
    ASSERT_TRUE(shaders.prepareProgramDraw()); // TEXTURE: the stage is on, no vertex colour
    const kqShaderRecord* pixel = shaders.record(shaders._defaultPixelShaderHandles[KQ_DEFAULT_SHADER_TEXTURE]);
    ASSERT_NE(pixel, nullptr);
    // The helper's delivery reads the current shaders from the device.
    EXPECT_EQ(device()->_currentPixelShaderHandle, shaders._currentPixelShaderHandle);

    // The colour reached its uniform through the helper.
    auto getUniformfv = proc<void (*)(GLuint, GLint, GLfloat*)>("glGetUniformfv");
    auto getUniformLocation = proc<GLint (*)(GLuint, const char*)>("glGetUniformLocation");
    GLint program = 0;
    gl.getIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    GLfloat colour[4] = {};
    getUniformfv(GLuint(program), getUniformLocation(GLuint(program), "kq_color_value"), colour);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(gl.getError(), 0u);
}
