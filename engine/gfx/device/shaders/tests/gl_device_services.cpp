// The shader and texture records on the device's own services: the helper delivers the
// built-in programs' uniforms from the device's constants, and the texture binding reads the
// stages the device's setters keep.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <memory>

#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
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

namespace
{
// A fixed-function object with one float field, "gain", counting what reaches it.
struct GainRecorder : Vyx::Gfx::Shaders::kqOglShader
{
    int writes = 0;
    float gain = 0.0f;
    int32_t findField(const char* name, uint32_t* kind) const override
    {
        if (std::strcmp(name, "gain") != 0)
            return -1;
        *kind = KQ_SHADERCONSTANT_USERFLOAT;
        return 0;
    }
    void setField(int32_t, const void* values, int32_t) override
    {
        std::memcpy(&gain, values, 4);
        ++writes;
    }
};

kqShaderStateList gainList(const char* constant)
{
    kqShaderStateEntry e;
    e._name = constant;
    e._parameterName = "gain";
    return {e};
}
} // namespace

TEST_F(GlDeviceServices, ASwitchBackToAFixedFunctionShaderSendsOnlyWhatChangedAndAReusedRecordStartsFresh)
{
    KQ_OPEN_GL_DEVICE_ES11();
    if (!vxg::currentContext())
        device()->acquireDevice();
    kqShaderDevice* shaders = device()->getShaderDevice();
    kqShaderConstantHelper* helper = device()->getShaderConstantHelper();
    ASSERT_NE(shaders, nullptr);
    ASSERT_NE(helper, nullptr);
    auto recorder = std::make_shared<GainRecorder>();
    shaders->registerFixedFunctionShader(recorder, "gain");
    static const char kData[] = "//EntryPoint gain\n";
    const kqShaderStateList listA = gainList("test_gain_a"), listB = gainList("test_gain_b");
    const int32_t a = shaders->createPixelShaderFromData(kData, sizeof kData, &listA);
    const int32_t b = shaders->createPixelShaderFromData(kData, sizeof kData, &listB);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int32_t gainA = helper->getConstantHandle(kqStringRef("test_gain_a"));
    const int32_t gainB = helper->getConstantHandle(kqStringRef("test_gain_b"));
    helper->setConstant(gainA, 2.0f);
    helper->setConstant(gainB, 5.0f);

    struct Step
    {
        const char* what;
        int32_t shader;
        int32_t constant; // changed before the switch, -1 none
        float value;
        int writes; // reaching the object at the draw
    } steps[] = {
        {"first draw with a", a, -1, 0, 1},
        {"first draw with b", b, -1, 0, 1},
        {"back to a, nothing changed", a, -1, 0, 0},
        {"back to b, nothing changed", b, -1, 0, 0},
        {"a's value changed while b was current", a, gainA, 3.0f, 1},
        {"the same value again", b, gainA, 3.0f, 0},
        {"back to a after its value was seen", a, -1, 0, 0},
    };
    for (const Step& s : steps)
    {
        if (s.constant != -1)
        {
            helper->setConstant(s.constant, s.value);
            shaders->applyFixedFunctionShaders(); // delivered to the current shader's bindings only
        }
        const int before = recorder->writes;
        shaders->setPixelShader(s.shader);
        shaders->applyFixedFunctionShaders();
        EXPECT_EQ(recorder->writes - before, s.writes) << s.what;
    }
    EXPECT_EQ(recorder->gain, 3.0f);

    // The record deleted and taken again by another shader of the same list: its bindings
    // are new and receive the current value.
    shaders->setPixelShader(b);
    shaders->deleteShader(a);
    const int32_t again = shaders->createPixelShaderFromData(kData, sizeof kData, &listA);
    ASSERT_EQ(again, a);
    const int before = recorder->writes;
    shaders->setPixelShader(again);
    shaders->applyFixedFunctionShaders();
    EXPECT_EQ(recorder->writes - before, 1);
    EXPECT_EQ(recorder->gain, 3.0f);
    shaders->unregisterFixedFunctionShader("gain");
}

// Two shaders binding one constant: a value delivered while one was current still reaches
// the other at its switch, once; a value both have seen reaches neither again.
TEST_F(GlDeviceServices, AConstantTwoShadersBindReachesEachOnceAfterItChanged)
{
    KQ_OPEN_GL_DEVICE_ES11();
    if (!vxg::currentContext())
        device()->acquireDevice();
    kqShaderDevice* shaders = device()->getShaderDevice();
    kqShaderConstantHelper* helper = device()->getShaderConstantHelper();
    ASSERT_NE(shaders, nullptr);
    ASSERT_NE(helper, nullptr);
    auto recorder = std::make_shared<GainRecorder>();
    shaders->registerFixedFunctionShader(recorder, "gain");
    static const char kData[] = "//EntryPoint gain\n";
    const kqShaderStateList list = gainList("test_gain_shared");
    const int32_t a = shaders->createPixelShaderFromData(kData, sizeof kData, &list);
    const int32_t b = shaders->createPixelShaderFromData(kData, sizeof kData, &list);
    const int32_t c = shaders->createPixelShaderFromData(kData, sizeof kData, &list);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    const int32_t gain = helper->getConstantHandle(kqStringRef("test_gain_shared"));
    helper->setConstant(gain, 2.0f);

    struct Step
    {
        const char* what;
        int32_t shader;
        float value; // set before the switch, 0 none
        int writes;
    } steps[] = {
        {"first draw with a", a, 0, 1},
        {"first draw with b", b, 0, 1},
        {"changed while b is current", b, 4.0f, 1},
        {"a has not seen it", a, 0, 1},
        {"c has never drawn", c, 0, 1},
        {"b has seen it", b, 0, 0},
        {"a has seen it", a, 0, 0},
        {"set to the value it has", c, 4.0f, 0},
    };
    for (const Step& s : steps)
    {
        const int before = recorder->writes;
        if (s.value != 0)
            helper->setConstant(gain, s.value);
        shaders->setPixelShader(s.shader);
        shaders->applyFixedFunctionShaders();
        EXPECT_EQ(recorder->writes - before, s.writes) << s.what;
    }
    EXPECT_EQ(recorder->gain, 4.0f);
    shaders->setPixelShader(-1);
    shaders->deleteShader(a);
    shaders->deleteShader(b);
    shaders->deleteShader(c);
    shaders->unregisterFixedFunctionShader("gain");
}
