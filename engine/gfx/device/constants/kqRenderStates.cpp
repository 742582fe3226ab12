// The base layer of the render-state setters: each caches its state in its standard shader
// constant and queues the constant when the value changed (the uniforms of the next draw).
#include <cfloat>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqRenderStateCache.h"

namespace Vyx::Gfx
{

using Math::kqVec4f;
using Math::kqVec4i;

namespace RenderStates
{
// Works on raw bits: floats must come in through floatWord, and a bool arrives as 0 or 1. Since
// bits are compared, 0.0f and -0.0f count as different, while a NaN with the same bits counts as
// unchanged. In a record with several elements just the first one is compared and written.
bool setWord(kqBaseVisualContext& device, void* field, uint32_t word)
{
    auto* c = static_cast<kqVCConstant*>(field);
    // A null record, one without storage, or one whose elements are not four bytes wide is left
    // alone. The answer is then false, just as for an equal value, so a caller cannot tell the two
    // cases apart.
    if (!c || !c->_value || kqVCElementBytes(c->_type) != 4)
        return false;
    auto& stored = *static_cast<uint32_t*>(c->_value);
    if (stored == word)
        return false;
    stored = word;
    device._shaderConstantHelper->markChanged(c);
    return true;
}

// The value must point to 16 readable bytes, because both the comparison and the copy use that
// fixed size. Callers fill unused components with zero, so leftover bytes never make equal states
// look different.
bool setPacked(kqBaseVisualContext& device, void* field, const void* value)
{
    auto* c = static_cast<kqVCConstant*>(field);
    if (!c || !c->_value || kqVCElementBytes(c->_type) != 16)
        return false;
    if (std::memcmp(c->_value, value, 16) == 0)
        return false;
    std::memcpy(c->_value, value, 16);
    device._shaderConstantHelper->markChanged(c);
    return true;
}

// Reads back what setWord stored. The width check keeps a four-byte read from returning the first
// component of a vector as if it were a scalar.
uint32_t word(const void* field, uint32_t otherwise)
{
    auto* c = static_cast<const kqVCConstant*>(field);
    return c && c->_value && kqVCElementBytes(c->_type) == 4 ? *static_cast<const uint32_t*>(c->_value) : otherwise;
}

// Answers four zeros when there is no 16-byte value, so a caller cannot distinguish an unset
// vector from a stored zero vector. The bytes are copied as they are: an integer vector would come
// back as reinterpreted bits, not as converted numbers.
kqVec4f vec4f(const void* field)
{
    auto* c = static_cast<const kqVCConstant*>(field);
    kqVec4f v{0.0f, 0.0f, 0.0f, 0.0f};
    if (c && c->_value && kqVCElementBytes(c->_type) == 16)
        std::memcpy(&v, c->_value, 16);
    return v;
}

// Queues the constant before the caller has written the element, so the caller must store through
// the returned pointer straight away. The pointer addresses the vector's own block and should not
// be kept. With a valid stage but no record, the element is still returned and written, but
// nothing is queued.
void* setStage(kqBaseVisualContext& device, void* field, Core::kqVectorValue& vector, int32_t stage,
               uint32_t elementBytes, const char* what)
{
    void* element = device.stageElement(vector, stage, elementBytes, what);
    auto* c = static_cast<kqVCConstant*>(field);
    if (element && c)
        device._shaderConstantHelper->markChanged(c);
    return element;
}

void reportOnce(std::atomic<uint32_t>& reported, uint32_t bit, const char* format, ...)
{
    // fetch_or returns the bits as they were before the call, so when several threads arrive
    // together exactly one of them sees the bit clear and goes on to report. Relaxed order is
    // enough because no other data is published through this flag.
    if (reported.fetch_or(bit, std::memory_order_relaxed) & bit)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Text longer than 255 characters is cut, and the buffer stays terminated. The finished text
    // is passed on through "%s", so a percent sign inside it is not read as a format again.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Core::kqReportHandler::reportError("%s", text);
}
} // namespace RenderStates

using namespace RenderStates;

// Turns a stage number into the address of its element. elementBytes must match the element size
// the vector was made with, because the offset is computed from it: stage 2 with 16-byte elements
// lies 32 bytes into the block.
void* kqBaseVisualContext::stageElement(Core::kqVectorValue& vector, int32_t stage, uint32_t elementBytes,
                                        const char* what)
{
    // The negative test comes first, so the cast to unsigned below sees values from zero up. With
    // a count of 8, stage 7 passes and stage 8 is refused; a vector without a block refuses each
    // stage.
    if (stage < 0 || uint32_t(stage) >= vector._count || !vector._storage._block)
    {
        Core::kqReportHandler::reportError("%s: no texture stage %d (the device has %u).", what, stage,
                                           vector._count);
        return nullptr;
    }
    return static_cast<uint8_t*>(vector._storage._block) + size_t(stage) * elementBytes;
}

// Like the other scalar setters here, this drops setWord's answer: setting the same state again
// costs one comparison and queues nothing.
void kqBaseVisualContext::setAlphaTestState(bool on) { setWord(*this, _alphaTestEnableConstant, on); }
void kqBaseVisualContext::setAlphaFunc(KQ_GFX_ALPHA_FUNCTION f) { setWord(*this, _alphaTestFunctionConstant, uint32_t(f)); }
// The float goes in as its bit pattern. Passing it directly would convert the number instead, and
// 0.5f would be stored as 0 rather than 0x3F000000.
void kqBaseVisualContext::setAlphaRefValue(float v) { setWord(*this, _alphaTestRefValueConstant, floatWord(v)); }
void kqBaseVisualContext::setBlendingState(bool on) { setWord(*this, _blendingEnableConstant, on); }
void kqBaseVisualContext::setBlendingMode(KQ_GFX_BLENDING_FUNCTION s, KQ_GFX_BLENDING_FUNCTION d)
{
    // Source and destination share one constant, so changing either of them queues the pair. The
    // last two components are fixed at zero to keep the 16-byte comparison meaningful.
    const kqVec4i v{int32_t(s), int32_t(d), 0, 0};
    setPacked(*this, _blendingModeConstant, &v);
}
void kqBaseVisualContext::setBlendingEquation(KQ_GFX_BLENDING_EQUATION e)
{
    setWord(*this, _blendingEquationConstant, uint32_t(e));
}
void kqBaseVisualContext::setAlphaBlendingState(bool on) { setWord(*this, _alphaBlendingEnableConstant, on); }
// Has its own constant next to the one setBlendingMode writes, so setting one pair leaves the
// other as it was.
void kqBaseVisualContext::setAlphaBlendingSourceDestination(KQ_GFX_BLENDING_FUNCTION s, KQ_GFX_BLENDING_FUNCTION d)
{
    const kqVec4i v{int32_t(s), int32_t(d), 0, 0};
    setPacked(*this, _alphaBlendingModeConstant, &v);
}
void kqBaseVisualContext::setAlphaBlendingEquation(KQ_GFX_BLENDING_EQUATION e)
{
    setWord(*this, _alphaBlendingEquationConstant, uint32_t(e));
}
void kqBaseVisualContext::setAlphaToCoverageState(bool on) { setWord(*this, _blendingAlphaToCoverageConstant, on); }
void kqBaseVisualContext::setCullFaceState(bool on) { setWord(*this, _cullFaceEnableConstant, on); }
void kqBaseVisualContext::setCullFaceMode(KQ_GFX_CULL_FACE_MODE m) { setWord(*this, _cullFaceModeConstant, uint32_t(m)); }
void kqBaseVisualContext::setDepthTestState(bool on) { setWord(*this, _depthTestEnableConstant, on); }
void kqBaseVisualContext::setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION f)
{
    setWord(*this, _depthTestFunctionConstant, uint32_t(f));
}
void kqBaseVisualContext::setDepthWriteState(bool on) { setWord(*this, _depthWriteEnableConstant, on); }
// Slope and offset live in two separate constants, each compared by itself: a call that changes
// just the offset queues one record.
void kqBaseVisualContext::setDepthOffset(float slope, float offset)
{
    setWord(*this, _depthOffsetSlopeConstant, floatWord(slope));
    setWord(*this, _depthOffsetOffsetConstant, floatWord(offset));
}
void kqBaseVisualContext::setStencilState(bool on) { setWord(*this, _stencilEnableConstant, on); }
void kqBaseVisualContext::setStencilFunc(KQ_GFX_STENCIL_FUNCTION f) { setWord(*this, _stencilFunctionConstant, uint32_t(f)); }
void kqBaseVisualContext::setStencilRefVal(uint32_t v) { setWord(*this, _stencilRefValueConstant, v); }
void kqBaseVisualContext::setStencilOps(KQ_GFX_STENCIL_OPERATION a, KQ_GFX_STENCIL_OPERATION b,
                                        KQ_GFX_STENCIL_OPERATION c)
{
    // The three operations keep the order of the arguments in x, y and z. Whoever reads the
    // constant depends on that order.
    const kqVec4i v{int32_t(a), int32_t(b), int32_t(c), 0};
    setPacked(*this, _stencilOpsConstant, &v);
}
void kqBaseVisualContext::setStencilReadMask(uint32_t m) { setWord(*this, _stencilReadMaskConstant, m); }
void kqBaseVisualContext::setStencilWriteMask(uint32_t m) { setWord(*this, _stencilWriteMaskConstant, m); }
void kqBaseVisualContext::setClearColor(const kqVec4f& c) { setPacked(*this, _clearColorConstant, &c); }
void kqBaseVisualContext::setClearDepth(float d) { setWord(*this, _clearDepthConstant, floatWord(d)); }
void kqBaseVisualContext::setClearStencil(uint32_t v) { setWord(*this, _clearStencilConstant, v); }
// Builds one byte per channel, red in the lowest and alpha in the highest, each either 0x00 or
// 0xFF. Red and alpha alone give 0xFF0000FF; all four give 0xFFFFFFFF.
void kqBaseVisualContext::setColorMask(bool r, bool g, bool b, bool a)
{
    uint32_t mask = (r ? 0xFFu : 0u) | (g ? 0xFF00u : 0u) | (b ? 0xFF0000u : 0u) | (a ? 0xFF000000u : 0u);
    setWord(*this, _colorMaskConstant, mask);
}
void kqBaseVisualContext::setDitherState(bool on) { setWord(*this, _ditherEnableConstant, on); }
void kqBaseVisualContext::setMultisampleState(bool on) { setWord(*this, _multisampleStateConstant, on); }
void kqBaseVisualContext::setViewportClippingState(bool on) { setWord(*this, _viewportClippingEnableConstant, on); }
void kqBaseVisualContext::setRenderMode(KQ_GFX_RENDER_MODE m) { setWord(*this, _renderModeConstant, uint32_t(m)); }
void kqBaseVisualContext::setFogState(bool on) { setWord(*this, _fogEnableConstant, on); }
// Spreads the parameters over three constants, so a change of color alone does not queue the
// numeric parameters or the mode. Whether fog is on is a separate word, written by setFogState.
void kqBaseVisualContext::setFogParams(const kqFogParams& p)
{
    float range = p._far - p._near;
    // The fourth component is the reciprocal of the range, computed here once: near 10 and far 60
    // give 1/50 = 0.02. Equal distances would divide by zero, so they store FLT_MAX instead. The
    // sign is kept, so a far value below near gives a negative reciprocal.
    const kqVec4f parameters{p._density, p._near, p._far, p._near == p._far ? FLT_MAX : 1.0f / range};
    setPacked(*this, _fogParamsConstant, &parameters);
    setPacked(*this, _fogColorConstant, &p._color);
    setWord(*this, _fogModeConstant, uint32_t(p._mode));
}
void kqBaseVisualContext::setLightingState(bool on) { setWord(*this, _lightingEnableConstant, on); }
void kqBaseVisualContext::setSceneAmbient(const kqVec4f& c) { setPacked(*this, _sceneAmbientConstant, &c); }
// Each component has its own constant and comparison, so two materials that differ in diffuse
// alone queue one record. The specular switch of setMaterialSpecularState is not touched.
void kqBaseVisualContext::setMaterial(const kqVec4f& ambient, const kqVec4f& diffuse, const kqVec4f& specular,
                                      const kqVec4f& emission, float shininess)
{
    setPacked(*this, _materialAmbientConstant, &ambient);
    setPacked(*this, _materialDiffuseConstant, &diffuse);
    setPacked(*this, _materialSpecularConstant, &specular);
    setPacked(*this, _materialEmissionConstant, &emission);
    // The shininess is repeated in all four components because setPacked writes 16-byte records;
    // setWord would refuse such a record.
    const kqVec4f s{shininess, shininess, shininess, shininess};
    setPacked(*this, _materialShininessConstant, &s);
}
void kqBaseVisualContext::setMaterialSpecularState(bool on) { setWord(*this, _materialSpecularStateConstant, on); }
// Translates the component into a row of four flags, using its numeric value as the index.
// Component 3 selects {1, 1, 0, 0}, the flags of components 1 and 2 together. The table therefore
// has to stay in step with the enumeration's values.
void kqBaseVisualContext::setColorMaterial(KQ_GFX_MATERIAL_COMPONENT component)
{
    static const kqVec4i kFlags[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}};
    // The cast turns a negative value into a large one, so this single test covers both ends of
    // the table. A refused component leaves the previous mode in place.
    if (uint32_t(component) >= 6)
    {
        Core::kqReportHandler::reportError("setColorMaterial: no material component %d.", int32_t(component));
        return;
    }
    setPacked(*this, _materialModeConstant, &kFlags[component]);
}
void kqBaseVisualContext::setNormalizeNormalsState(bool on) { setWord(*this, _normalizeNormalsEnableConstant, on); }
void kqBaseVisualContext::setShadingMode(KQ_GFX_SHADING_MODE m) { setWord(*this, _shadingModeConstant, uint32_t(m)); }
// Stores the color without touching the enable word that setGlobalColorState writes.
void kqBaseVisualContext::setColor(const kqVec4f& c) { setPacked(*this, _colorConstant, &c); }
void kqBaseVisualContext::setGlobalColorState(bool on) { setWord(*this, _colorEnableConstant, on); }
void kqBaseVisualContext::setHasVertexColor(bool on) { setWord(*this, _hasVertexColorConstant, on); }
void kqBaseVisualContext::setVertexBlendingState(bool on) { setWord(*this, _vertexBlendingEnableConstant, on); }

// ---- texture stages (no comparison: the whole constant is queued, one element written) -----

void kqBaseVisualContext::setTextureStageState(int32_t stage, bool on)
{
    if (void* e = setStage(*this, _textureEnableConstant, _textureEnable, stage, 4, "setTextureStageState"))
        *static_cast<uint32_t*>(e) = on ? 1u : 0u;
}
// Keeps the reciprocals beside the size: 256 by 128 is stored as {256, 128, 0.00390625,
// 0.0078125}. Both must be updated together, which is why the whole element is replaced.
void kqBaseVisualContext::setTextureDimensions(float width, float height, int32_t stage)
{
    if (void* e = setStage(*this, _textureDimensionsConstant, _textureDimensions, stage, 16, "setTextureDimensions"))
        *static_cast<kqVec4f*>(e) = kqVec4f{width, height, 1.0f / width, 1.0f / height};
}
// Wrap and filter modes share one element per stage: x and y belong to this setter, z and w to
// setTextureFilter. Each writes just its own half, so the two can be called in either order
// without losing the other's values.
void kqBaseVisualContext::setTextureWrap(KQ_GFX_TEXTURE_WRAP s, KQ_GFX_TEXTURE_WRAP t, int32_t stage)
{
    if (void* e = setStage(*this, _textureWrapFilterConstant, _textureWrapFilter, stage, 16, "setTextureWrap"))
        static_cast<kqVec4i*>(e)->x = int32_t(s), static_cast<kqVec4i*>(e)->y = int32_t(t);
}
void kqBaseVisualContext::setTextureFilter(KQ_GFX_TEXTURE_FILTER min, KQ_GFX_TEXTURE_FILTER mag, int32_t stage)
{
    if (void* e = setStage(*this, _textureWrapFilterConstant, _textureWrapFilter, stage, 16, "setTextureFilter"))
        static_cast<kqVec4i*>(e)->z = int32_t(min), static_cast<kqVec4i*>(e)->w = int32_t(mag);
}
void kqBaseVisualContext::setTextureBorderColor(const kqVec4f& color, int32_t stage)
{
    if (void* e = setStage(*this, _textureBorderColorConstant, _textureBorderColor, stage, 16, "setTextureBorderColor"))
        *static_cast<kqVec4f*>(e) = color;
}
void kqBaseVisualContext::setTextureMinLod(int32_t lod, int32_t stage)
{
    if (void* e = setStage(*this, _textureMinLodConstant, _textureMinLod, stage, 4, "setTextureMinLod"))
        *static_cast<int32_t*>(e) = lod;
}
void kqBaseVisualContext::setTextureMaxLod(int32_t lod, int32_t stage)
{
    if (void* e = setStage(*this, _textureMaxLodConstant, _textureMaxLod, stage, 4, "setTextureMaxLod"))
        *static_cast<int32_t*>(e) = lod;
}
void kqBaseVisualContext::setTextureLodBias(float bias, int32_t stage)
{
    if (void* e = setStage(*this, _textureLodBiasConstant, _textureLodBias, stage, 4, "setTextureLodBias"))
        *static_cast<float*>(e) = bias;
}
void kqBaseVisualContext::setTextureAniso(int32_t aniso, int32_t stage)
{
    if (void* e = setStage(*this, _textureAnisoConstant, _textureAniso, stage, 4, "setTextureAniso"))
        *static_cast<int32_t*>(e) = aniso;
}
void kqBaseVisualContext::setTextureStageFunction(int32_t stage, KQ_GFX_TEXTURE_FUNCTION function)
{
    if (void* e = setStage(*this, _textureFunctionConstant, _textureFunction, stage, 4, "setTextureStageFunction"))
        *static_cast<int32_t*>(e) = int32_t(function);
}
// Color and alpha functions are held in two vectors, and the type decides which of them receives
// the function. Both constants are queued whatever the type, since setStage runs before the type
// is looked at.
void kqBaseVisualContext::setTextureStageFunction(int32_t stage, KQ_GFX_TEXTURE_FUNCTION_TYPE type,
                                                  KQ_GFX_TEXTURE_FUNCTION function)
{
    void* color = setStage(*this, _textureFunctionColorConstant, _textureFunctionColor, stage, 4, "setTextureStageFunction");
    // Leaving here keeps a bad stage from being reported a second time by the alpha lookup.
    if (!color)
        return;
    // The alpha vector is checked against its own count, so it can be refused even when the color
    // element was found; the color part is then still written.
    void* alpha = setStage(*this, _textureFunctionAlphaConstant, _textureFunctionAlpha, stage, 4, "setTextureStageFunction");
    if (color && (type == KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR || type == KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA))
        *static_cast<int32_t*>(color) = int32_t(function);
    if (alpha && (type == KQ_GFX_TEXTURE_FUNCTION_TYPE_ALPHA || type == KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA))
        *static_cast<int32_t*>(alpha) = int32_t(function);
}
void kqBaseVisualContext::setTextureMatrixState(int32_t stage, bool on)
{
    if (void* e = setStage(*this, _textureMatrixEnableConstant, _textureMatrixEnable, stage, 4, "setTextureMatrixState"))
        *static_cast<uint32_t*>(e) = on ? 1u : 0u;
}

// ---- lights: only the OpenGL ES layer has them --------------------------------------------

int32_t kqBaseVisualContext::createLight(KQ_GFX_LIGHT_TYPE) { return -1; }
// In this layer createLight answers -1 and setLightState answers false, while the remaining light
// calls ignore their arguments. Callers can run the same light code here without any state
// changing.
void kqBaseVisualContext::deleteLight(int32_t) {}
bool kqBaseVisualContext::setLightState(int32_t, bool) { return false; }
void kqBaseVisualContext::setLightDiffuse(int32_t, const kqVec4f&) {}
void kqBaseVisualContext::setLightAmbient(int32_t, const kqVec4f&) {}
void kqBaseVisualContext::setLightSpecular(int32_t, const kqVec4f&) {}
void kqBaseVisualContext::setLightPosition(int32_t, const Math::kqVec3f&) {}
void kqBaseVisualContext::setLightDirection(int32_t, const Math::kqVec3f&) {}
void kqBaseVisualContext::setLightCutoffAngle(int32_t, float) {}
void kqBaseVisualContext::setLightFalloffRate(int32_t, float) {}
void kqBaseVisualContext::setLightAttenuation(int32_t, const Math::kqVec3f&) {}

} // namespace Vyx::Gfx
