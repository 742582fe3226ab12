// The render-state setters and the constant delivery on a real device: states without a GL
// value leave no GL error behind on either path, the states that have one reach GL, and the
// changed constants land in a linked program's uniforms.
#include <GLES2/gl2.h>

#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqVec4f;

namespace
{
// Each test opens its device, calls ensureConstants and then uses the setters. The GL error flag
// is shared by all calls on the context, so it has to be empty before the part under test.
class GlRenderStates : public Test::GlDeviceTest
{
protected:
    // The records exist once the device has registered its constants.
    void ensureConstants()
    {
        // The colour record stands for the whole set: its pointer is filled by
        // registerStandardConstants, so null means nothing is registered yet.
        if (!device()->_colorConstant)
            device()->registerStandardConstants();
        // One glGetError call clears one flag, so it is repeated until none is left. Errors from
        // opening the device then cannot fail a test.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    // Mixes numbers cast to the enum types with named values that some GL version does not accept.
    // Nothing is checked here; the caller reads the error flag afterwards.
    void setEveryStateWithoutAGlValue()
    {
        kqVisualContext* d = device();
        d->setStencilOps(KQ_GFX_STENCIL_OPERATION(9), KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_KEEP);
        // The wrapping operations are core in ES 2.0 but not in ES 1.1.
        d->setStencilOps(KQ_GFX_STENCIL_OPERATION_INCR_WRAP, KQ_GFX_STENCIL_OPERATION_DECR_WRAP,
                         KQ_GFX_STENCIL_OPERATION_KEEP);
        // ES 1.1 takes neither the source colour as a source factor nor the destination colour as
        // a destination factor; ES 2.0 takes both.
        d->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_SOURCE_COLOR, KQ_GFX_BLENDING_FUNCTION_DESTINATION_COLOR);
        d->setBlendingMode(KQ_GFX_BLENDING_FUNCTION(40), KQ_GFX_BLENDING_FUNCTION_ONE);
        d->setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION(8));
        d->setStencilFunc(KQ_GFX_STENCIL_FUNCTION(-3));
        d->setCullFaceMode(KQ_GFX_CULL_FACE_MODE(5));
        d->setBlendingEquation(KQ_GFX_BLENDING_EQUATION_MAX);
        d->setAlphaFunc(KQ_GFX_ALPHA_FUNCTION(9));
        d->setShadingMode(KQ_GFX_SHADING_MODE(2));
        kqFogParams fog{};
        fog._mode = KQ_GFX_FOG_MODE(7);
        d->setFogParams(fog);
    }
};

// Answers the shader even if it did not compile. The failure then shows in the link status, which
// the caller asserts.
GLuint compile(GLenum type, const char* text)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}
} // namespace

TEST_F(GlRenderStates, StatesWithoutAGlValueLeaveNoGlErrorOnEs2)
{
    KQ_OPEN_GL_DEVICE();
    ensureConstants();
    setEveryStateWithoutAGlValue();
    // GL keeps an error until it is read, so one query covers all the setters before it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRenderStates, StatesWithoutAGlValueLeaveNoGlErrorOnEs11)
{
    KQ_OPEN_GL_DEVICE_ES11();
    ensureConstants();
    setEveryStateWithoutAGlValue();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRenderStates, StatesWithAGlValueReachGl)
{
    KQ_OPEN_GL_DEVICE();
    ensureConstants();
    kqVisualContext* d = device();
    // The order is fail, pass, depth fail, while glStencilOp takes depth fail second. Three
    // different operations make a swap visible below.
    d->setStencilOps(KQ_GFX_STENCIL_OPERATION_REPLACE, KQ_GFX_STENCIL_OPERATION_INVERT, KQ_GFX_STENCIL_OPERATION_INCR);
    d->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_ONE, KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    d->setDepthTestFunction(KQ_GFX_COMPARE_GREATER);
    d->setCullFaceMode(KQ_GFX_CULL_FACE_MODE_FRONT);
    // Only green is off, so a shifted or inverted mask fails at index 1 or 2.
    d->setColorMask(true, false, true, true);
    GLint fail = 0, depthFail = 0, pass = 0, source = 0, destination = 0, depth = 0, cull = 0;
    GLboolean mask[4] = {};
    glGetIntegerv(GL_STENCIL_FAIL, &fail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &depthFail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &pass);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    glGetIntegerv(GL_DEPTH_FUNC, &depth);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(fail, GL_REPLACE);
    EXPECT_EQ(depthFail, GL_INCR);
    EXPECT_EQ(pass, GL_INVERT);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(depth, GL_GREATER);
    EXPECT_EQ(cull, GL_FRONT);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRenderStates, ChangedConstantsLandInTheProgramsUniforms)
{
    KQ_OPEN_GL_DEVICE();
    ensureConstants();
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, "uniform mat4 kq_matrix_mvp; attribute vec4 p;"
                                          "void main() { gl_Position = kq_matrix_mvp * p; }");
    GLuint fs = compile(GL_FRAGMENT_SHADER, "precision mediump float; uniform vec4 kq_color_value;"
                                            "uniform vec3 vq_tint; uniform float kq_alphatest_refvalue;"
                                            "void main() { gl_FragColor = kq_color_value + vec4(vq_tint, kq_alphatest_refvalue); }");
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Without a linked program there are no uniform locations to deliver to, so the test stops
    // here.
    ASSERT_EQ(linked, GL_TRUE);
    // glUniform calls write to the program in use, so this must precede updateShaderConstants.
    glUseProgram(program);

    kqShaderConstantHelper* helper = device()->_shaderConstantHelper;
    // A four-float constant feeds a vec3 uniform; the 9 has no place in it and must be left out of
    // the upload.
    helper->registerConstant(Core::kqStringRef("vq_tint"), kqVec4f{0.25f, 0.5f, 0.75f, 9.0f});
    device()->setColor(kqVec4f{1.0f, 0.0f, 0.5f, 1.0f});
    device()->setAlphaRefValue(0.125f);
    auto* list = kqGfxShaderConstantList::instantiateFromPool(nullptr);
    struct Uniform
    {
        const char* name;
        GLenum type;
    };
    for (Uniform u : {Uniform{"kq_color_value", GL_FLOAT_VEC4}, Uniform{"vq_tint", GL_FLOAT_VEC3},
                      Uniform{"kq_alphatest_refvalue", GL_FLOAT}, Uniform{"kq_matrix_mvp", GL_FLOAT_MAT4}})
    {
        auto* b = kqGfxShaderConstant::instantiateFromPool(nullptr);
        b->setName(u.name);
        // The binding carries the uniform location as its register and the GL type in _reserved.
        b->_baseRegister = uint32_t(glGetUniformLocation(program, u.name));
        b->_reserved = u.type;
        b->_elementCount = 1;
        list->append(b);
        b->release();
    }
    // The matrix belongs to the vertex shader, yet one list is enough: GL uniform locations are
    // per program, not per stage.
    helper->setPixelShaderStateList(list);
    device()->_currentPixelShaderHandle = 0;
    helper->updateShaderConstants(device());

    GLfloat color[4] = {}, tint[3] = {}, ref = 0.0f, mvp[16] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "kq_color_value"), color);
    glGetUniformfv(program, glGetUniformLocation(program, "vq_tint"), tint);
    glGetUniformfv(program, glGetUniformLocation(program, "kq_alphatest_refvalue"), &ref);
    glGetUniformfv(program, glGetUniformLocation(program, "kq_matrix_mvp"), mvp);
    // The values are exact in binary floating point, so they can be compared without a tolerance.
    EXPECT_EQ(color[2], 0.5f);
    EXPECT_EQ(tint[0], 0.25f);
    EXPECT_EQ(tint[2], 0.75f);
    EXPECT_EQ(ref, 0.125f);
    // No setter touched this matrix. The ones on the diagonal are the identity from registration,
    // delivered because the new binding had not seen it.
    EXPECT_EQ(mvp[0], 1.0f);
    EXPECT_EQ(mvp[5], 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The list is detached before its reference is released, and the handle goes back to -1, so
    // later updates do not work with this program.
    helper->setPixelShaderStateList(nullptr);
    device()->_currentPixelShaderHandle = -1;
    list->release();
    // GL puts off deleting a program that is in use, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}
