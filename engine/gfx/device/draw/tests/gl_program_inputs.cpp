// The inputs the draw binds are those of the program linked now, also for a program made
// where a freed one was (the program cache's entries are rebuilt in place).
#include <GLES2/gl2.h>

#include "engine/gfx/device/context/kqVisualContextTextureSide.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{
class GlProgramInputs : public Test::GlDeviceTest
{
};

int32_t vertexInputsOf(const Shaders::kqOglShaderProgram& program)
{
    int32_t n = 0;
    for (const Shaders::kqShaderInput& in : program._inputList)
        n += in._componentType >= 1 && in._componentType <= 9;
    return n;
}
} // namespace

TEST_F(GlProgramInputs, AProgramLinkedWhereAFreedOneWasBindsItsOwnInputs)
{
    KQ_OPEN_GL_DEVICE();
    kqVisualContext* d = device();
    ASSERT_NE(d->_textureSide, nullptr);
    Shaders::kqShaderDevice* shaders = d->_textureSide->shaders.get();
    ASSERT_NE(shaders, nullptr);
    const kqDrawServices* services = kqGetDeviceDrawServices();
    shaders->setVertexShader(shaders->_defaultVertexShaderHandles[0]);
    shaders->setPixelShader(shaders->_defaultPixelShaderHandles[0]);

    // The built-in colour program: position and colour.
    d->setHasVertexColor(true);
    int32_t count = 0;
    ASSERT_NE(services->prepareProgram(d, &count, services->user), nullptr);
    const Shaders::kqOglShaderCacheItem* used = nullptr;
    for (const Shaders::kqOglShaderCacheItem& item : shaders->_shaderCache)
        if (item._shaderProgram._glProgram && (!used || item._lastUsed > used->_lastUsed))
            used = &item;
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(count, vertexInputsOf(used->_shaderProgram));
    ASSERT_EQ(count, 2);

    // Every program goes; the entries are made again in place, and only the one just used is
    // free, so the next program is made where the colour program was.
    for (Shaders::kqOglShaderCacheItem& item : shaders->_shaderCache)
        if (item._shaderProgram._glProgram)
            glDeleteProgram(item._shaderProgram._glProgram);
    const size_t slot = size_t(used - shaders->_shaderCache.data());
    shaders->_shaderCache.assign(shaders->_shaderCache.size(), Shaders::kqOglShaderCacheItem{});
    for (size_t i = 0; i < shaders->_shaderCache.size(); ++i)
        if (i != slot)
            shaders->_shaderCache[i]._vertexShader = shaders->_shaderCache[i]._pixelShader = -2,
            shaders->_shaderCache[i]._lastUsed = 1 << 30;

    // The built-in white program: position only.
    d->setHasVertexColor(false);
    ASSERT_NE(services->prepareProgram(d, &count, services->user), nullptr);
    ASSERT_NE(shaders->_shaderCache[slot]._shaderProgram._glProgram, 0u);
    EXPECT_EQ(vertexInputsOf(shaders->_shaderCache[slot]._shaderProgram), 1);
    EXPECT_EQ(count, 1);
}
