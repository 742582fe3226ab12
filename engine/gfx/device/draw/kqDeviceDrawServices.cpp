#include "engine/gfx/device/draw/kqDeviceDrawServices.h"

#include <vector>

#include "engine/gfx/device/constants/kqRenderStateCache.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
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

// Variants resolved, the changed constants delivered (on ES 1.1 they reach the fixed-function
// state: texture enables, matrices, colours), then the dirty fixed-function objects applied.
void prepareFixedFunction(kqBaseVisualContext* d, void*)
{
    Shaders::kqShaderDevice* shaders = shadersOf(d);
    if (!shaders)
        return;
    if (Shaders::kqShaderVariant* v = shaders->_vertexShaderVariantOverride ? shaders->_vertexShaderVariantOverride.get()
                                                                             : shaders->_vertexShaderVariant.get())
        shaders->setVertexShader(shaders->resolveVariant(*v));
    if (Shaders::kqShaderVariant* v = shaders->_pixelShaderVariantOverride ? shaders->_pixelShaderVariantOverride.get()
                                                                            : shaders->_pixelShaderVariant.get())
        shaders->setPixelShader(shaders->resolveVariant(*v));
    if (kqShaderConstantHelper* helper = d->_shaderConstantHelper)
        helper->updateShaderConstants(d);
    shaders->applyFixedFunctionShaders();
}

// The device's stage setters only change their constants: a stage whose enable, wrap, filter
// or function moved since the records last saw it is marked for binding again (on ES 1.1 the
// enable is GL_TEXTURE_2D's, set through the records).
void bindTextures(kqBaseVisualContext* d, void*)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(d);
    if (!ogl || !ogl->_textureSide || !ogl->_textureSide->device)
        return;
    Textures::kqTextureDevice& textures = *ogl->_textureSide->device;
    if (Shaders::kqDeviceTextureServices* services = ogl->_textureSide->textureServices.get())
        for (size_t stage = 0; stage < textures._stages.size(); ++stage)
        {
            Textures::kqTextureStage now;
            if (!services->readStage(int32_t(stage), &now))
                continue;
            Textures::kqTextureStage& seen = textures._stages[stage];
            if (now._enabled != seen._enabled && d->hasFixedFunctionSupport())
                textures.setTextureStageState(int32_t(stage), now._enabled);
            if (now._enabled != seen._enabled || now._wrapS != seen._wrapS || now._wrapT != seen._wrapT ||
                now._minFilter != seen._minFilter || now._magFilter != seen._magFilter ||
                now._function != seen._function)
            {
                seen = now;
                if (stage < textures._textureStageDirty.size())
                    textures._textureStageDirty[stage] = 1;
            }
        }
    textures.bindTextures();
}

void setMatrix(kqBaseVisualContext* d, uint32_t stack, const Math::kqMatrix44f& m, void*)
{
    d->setMatrix(int32_t(stack), m);
}

void setHasVertexColor(kqBaseVisualContext* d, bool on, void*) { d->setHasVertexColor(on); }

// A draw with a colour array leaves GL's current colour undefined: the constant colour is
// set again before the array is disabled, so that kq_color_value applies to the next draw.
void applyConstantColor(kqBaseVisualContext* d, void*)
{
    if (d->_colorConstant)
        d->setColor(RenderStates::vec4f(d->_colorConstant));
}

const kqDrawServices gServices = [] {
    kqDrawServices s;
    s.prepareProgram = prepareProgram;
    s.prepareFixedFunction = prepareFixedFunction;
    s.bindTextures = bindTextures;
    s.setMatrix = setMatrix;
    s.setHasVertexColor = setHasVertexColor;
    s.applyConstantColor = applyConstantColor;
    return s;
}();

} // namespace

const kqDrawServices* kqGetDeviceDrawServices() { return &gServices; }

} // namespace Vyx::Gfx
