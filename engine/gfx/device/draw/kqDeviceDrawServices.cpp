#include "engine/gfx/device/draw/kqDeviceDrawServices.h"

#include <vector>

#include "engine/gfx/device/context/kqVisualContextTextureSide.h"

namespace Vyx::Gfx
{

namespace
{

// Program input kinds 1 to 9 as vertex usages.
constexpr uint8_t kUsageOfKind[10] = {0, 0, 4, 1, 5, 6, 8, 3, 2, 10};

Shaders::kqShaderDevice* shadersOf(kqBaseVisualContext* d)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(d);
    return ogl && ogl->_textureSide ? ogl->_textureSide->shaders.get() : nullptr;
}

const kqDrawProgramInput* prepareProgram(kqBaseVisualContext* d, int32_t* count, void*)
{
    Shaders::kqShaderDevice* shaders = shadersOf(d);
    if (!shaders || !shaders->prepareProgramDraw())
        return nullptr;
    const int32_t vertex = shaders->_vertexShaderIsDefault ? shaders->getBuiltInVertexShader()
                                                           : shaders->_currentVertexShaderHandle;
    const int32_t pixel = shaders->_pixelShaderIsDefault ? shaders->getBuiltInPixelShader()
                                                         : shaders->_currentPixelShaderHandle;
    for (Shaders::kqOglShaderCacheItem& item : shaders->_shaderCache)
    {
        if (item._vertexShader != vertex || item._pixelShader != pixel)
            continue;
        // The inputs of a program as the draw reads them, rebuilt when it relinks.
        struct Converted
        {
            const void* program = nullptr;
            uint32_t generation = 0;
            std::vector<kqDrawProgramInput> inputs;
        };
        thread_local std::vector<Converted> cache;
        Converted* c = nullptr;
        for (Converted& x : cache)
            if (x.program == &item._shaderProgram)
                c = &x;
        if (!c)
            c = &cache.emplace_back();
        if (c->program != &item._shaderProgram || c->generation != item._shaderProgram._generation ||
            c->inputs.empty())
        {
            c->program = &item._shaderProgram;
            c->generation = item._shaderProgram._generation;
            c->inputs.clear();
            for (const Shaders::kqShaderInput& in : item._shaderProgram._inputList)
                if (in._componentType >= 1 && in._componentType <= 9)
                    c->inputs.push_back(kqDrawProgramInput{kUsageOfKind[in._componentType],
                                                           uint8_t(in._componentIndex),
                                                           Shaders::kqAttributeKinds[in._componentType - 1].normalized,
                                                           in._userID});
        }
        *count = int32_t(c->inputs.size());
        return c->inputs.data();
    }
    return nullptr;
}

void prepareFixedFunction(kqBaseVisualContext* d, void*)
{
    if (Shaders::kqShaderDevice* shaders = shadersOf(d))
        shaders->applyFixedFunctionShaders();
}

void bindTextures(kqBaseVisualContext* d, void*)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(d);
    if (ogl && ogl->_textureSide && ogl->_textureSide->device)
        ogl->_textureSide->device->bindTextures();
}

void setMatrix(kqBaseVisualContext* d, uint32_t stack, const Math::kqMatrix44f& m, void*)
{
    d->setMatrix(int32_t(stack), m);
}

void setHasVertexColor(kqBaseVisualContext* d, bool on, void*) { d->setHasVertexColor(on); }

const kqDrawServices gServices = [] {
    kqDrawServices s;
    s.prepareProgram = prepareProgram;
    s.prepareFixedFunction = prepareFixedFunction;
    s.bindTextures = bindTextures;
    s.setMatrix = setMatrix;
    s.setHasVertexColor = setHasVertexColor;
    return s;
}();

} // namespace

const kqDrawServices* kqGetDeviceDrawServices() { return &gServices; }

} // namespace Vyx::Gfx
