// Frames, clears, the viewport and scissor, the render destination through the framebuffer
// cache, surfaces and their GL storage, the copy of the render destination, and the
// frame-rate and statistics texts.
#include <GLES/gl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/context/kqFramebufferCalls.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using Core::kqReportHandler;
using Core::kqResult;

// Supplies the neutral answers of a render device without GL, and the OpenGL ES overrides that run
// a frame. beginScene readies the per-frame state; endScene presents, unbinds arrays, textures and
// shaders, reports statistics and then zeroes the counters and restarts the timer, in that order.
// The base setters store what was asked for, and the overrides pass it on to GL, adjusted to the
// current surface where needed. setMatrix keeps the matrix stacks and the shader constants derived
// from them in step, and resetRenderState drives the setters to bring a device to its defaults.
inline constexpr int32_t kFramebufferCacheSize = 16;

// ---- base defaults ---------------------------------------------------------------------

kqSurface* kqBaseVisualContext::getBackBufferColorSurface()
{
    // The base device owns no surface; hookColorSurfaceSize takes this null to mean that there is
    // no size to report.
    return nullptr;
}
kqSurface* kqBaseVisualContext::getBackBufferDepthSurface()
{
    return nullptr;
}
kqSurface* kqBaseVisualContext::getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX)
{
    return nullptr;
}
kqSurface* kqBaseVisualContext::getCurrentDepthSurface()
{
    return nullptr;
}
kqResult kqBaseVisualContext::setSurfaces(kqSurface*, kqSurface*)
{
    return Core::kFailure;
}
kqResult kqBaseVisualContext::setSurfaces(kqSurface** colors, int32_t count, kqSurface* depth)
{
    // Just the first colour surface is used. A null array or a count of zero passes on a null
    // colour, which the GL override refuses with an error.
    return setSurfaces(colors && count != 0 ? colors[0] : nullptr, depth);
}
kqResult kqBaseVisualContext::resizeBackBuffer(int32_t, int32_t)
{
    return Core::kFailure;
}
bool kqBaseVisualContext::copyRenderDestination(const kqCopyRenderDestinationParams&)
{
    return false;
}
bool kqBaseVisualContext::beginScene()
{
    return true;
}
void kqBaseVisualContext::endScene() {}
void kqBaseVisualContext::flushDraw() {}
void kqBaseVisualContext::clearRenderDestination(uint32_t) {}
void kqBaseVisualContext::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearZ, float farZ)
{
    // Values are kept as given, out-of-range ones included, because setSurfaces later feeds them
    // back to setViewport for a destination of another size.
    _viewportX = x;
    _viewportY = y;
    _viewportWidth = width;
    _viewportHeight = height;
    _viewportNear = nearZ;
    _viewportFar = farZ;
}
// Returns the viewport as it was requested, not the clamped one held in _glViewport. A null
// pointer skips that value.
void kqBaseVisualContext::getViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height, float* nearZ,
                                      float* farZ) const
{
    if (x)
        *x = _viewportX;
    if (y)
        *y = _viewportY;
    if (width)
        *width = _viewportWidth;
    if (height)
        *height = _viewportHeight;
    if (nearZ)
        *nearZ = _viewportNear;
    if (farZ)
        *farZ = _viewportFar;
}
void kqBaseVisualContext::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    _scissorX = x;
    _scissorY = y;
    _scissorW = width;
    _scissorH = height;
}
kqResult kqBaseVisualContext::createDefaultSurfaces(const kqVideoFormat*, const char*, const char*)
{
    return Core::kFailure;
}

// The frame-rate text: every 1.5 s of frames, slowest and fastest rate and the mean.
void kqBaseVisualContext::updateFrameRate(float frameTime)
{
    // These statics are shared by all devices in the process and restart with each 1.5 s window.
    // The start values are extremes that an ordinary frame time replaces at once.
    static float total = 0.0f, shortest = 1000000.0f, longest = 0.0f;
    static int32_t frames = 0;
    total += frameTime;
    ++frames;
    if (frameTime < shortest)
        shortest = frameTime;
    if (frameTime > longest)
        longest = frameTime;
    if (total >= 1.5f)
    {
        // The longest frame gives the slowest rate, so it is printed first. With 45 frames in 1.5
        // s, the longest 0.05 s and the shortest 0.02 s, the text is "[20:50]  30 fps".
        std::snprintf(_frameRateText, sizeof _frameRateText, "[%2.0f:%2.0f] %3.0f fps", double(1.0f / longest),
                      double(1.0f / shortest), double(float(frames) / total));
        total = 0.0f;
        frames = 0;
        shortest = 1000000.0f;
        longest = 0.0f;
        if (_commandLineFrameRate)
            Core::kqPrintf("FRAME RATE:       %s\n", _frameRateText);
    }
    // Between windows the previous text is drawn again each frame. With _commandLineFrameRate it
    // is printed instead, once per window.
    if (!_commandLineFrameRate)
        outputText(0, 0, _frameRateText);
}

void kqBaseVisualContext::updateRenderingStats(float frameTime)
{
    static float total = 0.0f;
    static uint32_t primitives = 0, frames = 0;
    total += frameTime;
    // Must run before endScene zeroes _primitiveCount, or the sum would stay at zero.
    primitives += uint32_t(_primitiveCount);
    ++frames;
    if (total >= 1.5f)
    {
        // Integer division drops the fraction: 1000 primitives over 3 frames give "333 ppf".
        std::snprintf(_renderingStatsText, sizeof _renderingStatsText, "%d ppf", int32_t(primitives / frames));
        total = 0.0f;
        primitives = 0;
        frames = 0;
        if (_commandLineFrameRate)
            Core::kqPrintf("RENDERING STATS: %s\n", _renderingStatsText);
    }
    if (!_commandLineFrameRate)
        outputText(0, 20, _renderingStatsText);
}

// ---- the OpenGL ES side ----------------------------------------------------------------

kqSurface* kqOglVisualContext::getBackBufferColorSurface()
{
    return _backBufferColorSurface;
}
kqSurface* kqOglVisualContext::getBackBufferDepthSurface()
{
    return _backBufferDepthSurface;
}
kqSurface* kqOglVisualContext::getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX index)
{
    // One colour target is kept here, so an index other than 0 yields null.
    return int32_t(index) == 0 ? _currentColorSurface : nullptr;
}
kqSurface* kqOglVisualContext::getCurrentDepthSurface()
{
    return _currentDepthSurface;
}

bool kqOglVisualContext::beginScene()
{
    // endScene restarts this timer, so the value is the time that passed between the end of the
    // last frame and the start of this one.
    if (_timer)
        _drawStartTicks = _timer->getElapsedSeconds();
    clearBlendedVertexArrayCache();
    // glEnableClientState belongs to the fixed-function API, so it is called just where the
    // context supports that.
    if (hasFixedFunctionSupport())
        glEnableClientState(GL_VERTEX_ARRAY);
    return true;
}

void kqOglVisualContext::endScene()
{
    // The drawable's colour renderbuffer is bound again before presenting, because the frame may
    // have left another one bound, for instance when createStorage made a surface.
    kqFbo().bindRenderbuffer(GL_RENDERBUFFER, _backBufferColorSurface ? _backBufferColorSurface->_renderbuffer : 0);
    presentDrawable();
    // Both caches age by one per frame. setSurfaces stamps its framebuffer entries from the first
    // tick to find the least recently used one.
    ++_framebufferCacheTick;
    ++_shaderCacheTick;
    Shaders::kqShaderDevice* shaders = getShaderDevice();
    if (shaders)
        shaders->endScene();
    // Arrays, textures and shaders are let go once the frame is presented, so the next frame does
    // not inherit them. For a texture stage the handle -1 means none.
    setVertexArray(nullptr);
    setIndexArray(nullptr);
    if (Textures::kqTextureDevice* textures = getTextureDevice())
        for (int32_t stage = 0, stages = getMaxNumTextureStates(); stage < stages; ++stage)
            textures->setTexture(-1, stage);
    // The variants go and the default shaders are selected.
    if (shaders)
    {
        shaders->setPixelShaderVariant(nullptr);
        shaders->setPixelShader(-1);
        shaders->setVertexShaderVariant(nullptr);
        shaders->setVertexShader(-1);
    }
    // The timer was restarted at the end of the previous endScene, so this covers the whole frame
    // from end to end, including the time spent outside beginScene and endScene.
    float frameTime = _timer ? _timer->getElapsedSeconds() : 0.0f;
    if (_showFrameRate)
    {
        updateFrameRate(frameTime);
        updateRenderingStats(frameTime);
    }
    _drawCallCount = 0;
    _vertexCount = 0;
    _textureCount = 0;
    _primitiveCount = 0;
    _gpuTicks = 0;
    if (_timer)
    {
        _timer->stop();
        _timer->reset();
        _timer->start();
    }
    // Cache entries stamped below this value were last bound in a frame that has ended.
    _framebufferCacheTickUsageSafe = _framebufferCacheTick;
}

void kqOglVisualContext::flushDraw()
{
    // glFinish blocks until GL has carried out everything issued so far, so frequent calls cost
    // frame time.
    glFinish();
}

void kqOglVisualContext::clearRenderDestination(uint32_t flags)
{
    // Bit 1 clears colour, 2 depth and 4 stencil: flags of 5 clear colour and stencil and leave
    // depth alone, and 0 clears nothing.
    GLbitfield mask = 0;
    GLboolean depthWrite = GL_TRUE;
    GLint stencilWrite = -1;
    // glClear obeys the write masks, so a closed depth or stencil mask would turn that part of the
    // clear into nothing. The masks are read here, opened for the clear and put back after it. The
    // colour mask is left as it is and still limits a colour clear.
    if (flags & 2u)
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    if (flags & 4u)
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilWrite);
    if (flags & 1u)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2u)
    {
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4u)
    {
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The scissor test limits glClear too: while it is enabled, just the scissor rectangle is
    // cleared.
    glClear(mask);
    if (flags & 2u)
        glDepthMask(depthWrite);
    if (flags & 4u)
        glStencilMask(GLuint(stencilWrite));
}

void kqOglVisualContext::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearZ, float farZ)
{
    // The unclamped request goes to the base fields. A 640 wide viewport cut to 320 on a small
    // surface becomes 640 again when setSurfaces applies it to a large one.
    kqBaseVisualContext::setViewport(x, y, width, height, nearZ, farZ);
    int32_t gx = x < 0 ? 0 : x, gy = y < 0 ? 0 : y;
    int32_t gw = width <= 0 ? 1 : width, gh = height <= 0 ? 1 : height;
    if (_currentColorSurface)
    {
        const int32_t sw = _currentColorSurface->_width, sh = _currentColorSurface->_height;
        // The origin is clamped before the size, so at least one pixel is left for the size. On a
        // 320 wide surface, x 300 with width 100 gives 300 and 20, while x 400 gives 319 and width
        // 1.
        if (gx > sw - 1)
            gx = sw - 1;
        if (gy > sh - 1)
            gy = sh - 1;
        if (gh > sh - gy)
            gh = sh - gy;
        if (gw > sw - gx)
            gw = sw - gx;
    }
    _glViewport[0] = gx;
    _glViewport[1] = gy;
    _glViewport[2] = gw;
    _glViewport[3] = gh;
    glViewport(gx, gy, gw, gh);
    glDepthRangef(nearZ, farZ);
    // This also switches the test off after a reset: the base resetRenderState sets _scissorType
    // without touching GL, and the GL override ends with a call to setViewport.
    if (int32_t(_scissorType) == 0)
        glDisable(GL_SCISSOR_TEST);
}

void kqOglVisualContext::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The rectangle is stored even while the test is off, and setScissorState sends it again when
    // it turns the test on. Unlike the viewport it is not clamped to the surface.
    kqBaseVisualContext::setScissor(x, y, width, height);
    glScissor(x, y, width, height);
}

void kqOglVisualContext::setScissorState(int32_t on)
{
    _scissorType = KQ_GFX_SCISSOR_TYPE(on ? 1 : 0);
    if (on)
    {
        glEnable(GL_SCISSOR_TEST);
        glScissor(_scissorX, _scissorY, _scissorW, _scissorH);
    }
    else
        glDisable(GL_SCISSOR_TEST);
}

namespace
{
// Positions in _matrices: the textures take 2 to 17 and the view 19. Stack 18 has no constant tied
// to it, so setMatrix just stores it.
constexpr int32_t kStackProjection = 0, kStackModelview = 1, kStackTexture0 = 2, kStackTexture15 = 17, kStackView = 19;

kqVCConstant* constantOf(void* field)
{
    // The field is untyped, so the cast relies on it being null or pointing to a kqVCConstant. A
    // constant without a value counts as absent, which lets the helpers below skip it.
    auto* c = static_cast<kqVCConstant*>(field);
    return c && c->_value ? c : nullptr;
}
void markConstant(kqBaseVisualContext& device, void* field)
{
    if (kqVCConstant* c = constantOf(field); c && device._shaderConstantHelper)
        device._shaderConstantHelper->markChanged(c);
}
// Writes a derived constant and marks it; `onlyWhenDifferent` keeps an unchanged value off the
// next draw's uploads.
void setConstant(kqBaseVisualContext& device, void* field, const float* value, uint32_t floats,
                 bool onlyWhenDifferent)
{
    // A missing constant, or one with too little storage, is skipped silently: a matrix of 16
    // floats needs 64 bytes, the eye point's 4 floats need 16.
    kqVCConstant* c = constantOf(field);
    if (!c || kqVCStorageBytes(*c) < floats * sizeof(float))
        return;
    // The comparison is bytewise, so 0.0 and -0.0 count as different and cause a write.
    if (onlyWhenDifferent && std::memcmp(c->_value, value, floats * sizeof(float)) == 0)
        return;
    std::memcpy(c->_value, value, floats * sizeof(float));
    markConstant(device, field);
}
const Math::kqMatrix44f* matrixOf(void* field)
{
    // Hands out a pointer into the constant's own storage, so a later setConstant on the same
    // field changes what it shows.
    kqVCConstant* c = constantOf(field);
    return c && kqVCStorageBytes(*c) >= sizeof(Math::kqMatrix44f) ? static_cast<Math::kqMatrix44f*>(c->_value)
                                                                  : nullptr;
}
} // namespace

// The built-in matrix constants follow the stacks, so a shader sees what was set.
void kqBaseVisualContext::setMatrix(int32_t stack, const Math::kqMatrix44f& matrix)
{
    if (stack < 0 || stack >= 20)
    {
        kqReportHandler::reportError("setMatrix: no matrix stack %d", stack);
        return;
    }
    _matrices[stack] = matrix;
    const Math::kqMatrix44f& modelview = _matrices[kStackModelview];
    bool mvp = false;
    if (stack == kStackProjection)
    {
        // The projection constant is just marked, with nothing copied into it here, whereas the
        // combined product further down is computed and written.
        markConstant(*this, _matrixProjectionConstant);
        mvp = true;
    }
    else if (stack == kStackModelview)
    {
        markConstant(*this, _matrixModelviewConstant);
        // Multiplying by the inverse view takes the view out of the model-view and leaves the
        // model matrix. The inverse comes from its constant, so the view stack has to be set
        // before this one: setting the view later does not recompute the model constants. Without
        // that constant the model-view itself is used.
        const Math::kqMatrix44f* viewInverse = matrixOf(_inverseViewMatrixConstant);
        Math::kqMatrix44f model = modelview;
        if (viewInverse)
            Math::multiplyNeon(model, modelview, *viewInverse);
        setConstant(*this, _matrixModelConstant, model.m, 16, false);
        // A singular model-view leaves the inverses as they were, as the inversion does.
        Math::kqMatrix44f inverse = Math::kqMatrix44fIdentity;
        // The constant holds the inverse transposed, so it is transposed back to serve as the
        // starting value. Without the constant the start is the identity.
        if (const Math::kqMatrix44f* was = matrixOf(_matrixModelviewInverseTransposeConstant))
        {
            inverse = *was;
            inverse.transposeInPlace();
        }
        inverse.invertAffineUniformScale(modelview);
        Math::kqMatrix44f modelIT;
        Math::multiplyNeon(modelIT, inverse, _matrices[kStackView]);
        modelIT.transposeInPlace();
        Math::kqMatrix44f modelviewIT = inverse;
        modelviewIT.transposeInPlace();
        setConstant(*this, _matrixModelviewInverseTransposeConstant, modelviewIT.m, 16, false);
        setConstant(*this, _matrixModelInverseTransposeConstant, modelIT.m, 16, false);
        mvp = true;
    }
    else if (stack >= kStackTexture0 && stack <= kStackTexture15)
        markConstant(*this, _textureMatrixConstant);
    else if (stack == kStackView)
    {
        Math::kqMatrix44f inverse = Math::kqMatrix44fIdentity;
        inverse.invertAffine(matrix);
        // These three are written just when they differ, so setting the same view every frame
        // marks nothing for upload.
        setConstant(*this, _viewMatrixConstant, matrix.m, 16, true);
        setConstant(*this, _inverseViewMatrixConstant, inverse.m, 16, true);
        // Elements 12 to 15 of the inverse view hold its translation, which is the eye position in
        // world space.
        setConstant(*this, _eyePointConstant, inverse.m + 12, 4, true);
    }
    if (mvp)
    {
        Math::kqMatrix44f product;
        // The product depends on two stacks, so setting either one recomputes it. A change of the
        // view stack alone does not.
        Math::multiplyNeon(product, modelview, _matrices[kStackProjection]);
        setConstant(*this, _matrixModelviewProjectionConstant, product.m, 16, false);
    }
}

// Every render state to its default, through the device's own setters in this order.
void kqBaseVisualContext::resetRenderState()
{
    const Math::kqVec4f black{0.0f, 0.0f, 0.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f}, none{0.0f, 0.0f, 0.0f, 0.0f};
    setLightingState(false);
    setNormalizeNormalsState(false);
    setSceneAmbient(none);
    setGlobalColorState(false);
    setColor(white);
    setMaterial(black, white, black, black, 0.0f);
    setMaterialSpecularState(true);
    setColorMaterial(KQ_GFX_MATERIAL_COMPONENT_NONE);
    // Stages and samplers are counted separately because the device reports a capability for each.
    // A count of 0 skips the loop.
    const int32_t stages = getCapability(KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
    for (int32_t stage = 0; stage < stages; ++stage)
    {
        setTextureStageFunction(stage, KQ_GFX_TEXTURE_FUNCTION_MODULATE);
        setTextureMatrixState(stage, false);
        setTextureWrap(KQ_GFX_TEXTURE_WRAP_REPEAT, KQ_GFX_TEXTURE_WRAP_REPEAT, stage);
        setTextureFilter(KQ_GFX_TEXTURE_FILTER_NEAREST, KQ_GFX_TEXTURE_FILTER_NEAREST, stage);
        setTextureBorderColor(none, stage);
        setTextureLodBias(0.0f, stage);
        setTextureAniso(1, stage);
    }
    const int32_t samplers = getCapability(KQ_GFX_CAPABILITY_MAX_SAMPLERS);
    for (int32_t sampler = 0; sampler < samplers; ++sampler)
        setTextureStageState(sampler, false);
    setBlendingState(false);
    // The functions are set although blending is off, so enabling it later gives plain alpha
    // blending: a source alpha of 0.25 mixes a quarter of the source with three quarters of the
    // destination.
    setBlendingMode(KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    setBlendingEquation(KQ_GFX_BLENDING_EQUATION_ADD);
    setAlphaBlendingState(false);
    setAlphaToCoverageState(false);
    setStencilState(false);
    setStencilRefVal(0);
    setStencilFunc(KQ_GFX_COMPARE_ALWAYS);
    setStencilReadMask(0xFFFFFFFFu);
    setStencilWriteMask(0xFFFFFFFFu);
    setStencilOps(KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_KEEP);
    setFogState(false);
    kqFogParams fog{};
    fog._color = black;
    fog._mode = KQ_GFX_FOG_MODE_EXP2;
    fog._near = 1.0f;
    fog._far = 1000.0f;
    fog._density = 0.0f;
    setFogParams(fog);
    setClearColor(black);
    setClearDepth(1.0f);
    setClearStencil(0);
    setAlphaTestState(false);
    setAlphaFunc(KQ_GFX_COMPARE_GEQUAL);
    setAlphaRefValue(0.0f);
    setDepthTestState(true);
    setDepthTestFunction(KQ_GFX_COMPARE_LEQUAL);
    setDepthWriteState(true);
    setCullFaceState(true);
    setCullFaceMode(KQ_GFX_CULL_FACE_MODE_BACK);
    setVertexPipelineMode(KQ_GFX_VERTEX_PIPELINE_MODE(0));
    setPixelPipelineMode(KQ_GFX_PIXEL_PIPELINE_MODE(0));
    setViewportClippingState(true);
    _scissorType = KQ_GFX_SCISSOR_TYPE(0); // stored only: no GL call
    setVertexBlendingState(false);
    setColorMask(true, true, true, true);
    setShadingMode(KQ_GFX_SHADING_MODE_SMOOTH);
    setDepthOffset(0.0f, 0.0f);
    setRenderMode(KQ_GFX_RENDER_MODE_FILL);
    setMultisampleState(false);
    setDitherState(false);
    // Goes through setMatrix instead of clearing the array, so the derived constants are written
    // and marked as well.
    for (int32_t stack = 0; stack < 20; ++stack)
        setMatrix(stack, Math::kqMatrix44fIdentity);
    setVertexArray(nullptr);
    setIndexArray(nullptr);
    // Every dynamic buffer starts empty.
    for (int32_t i = 0, n = _tripleBuffer ? 3 : 2; i < n; ++i)
        swapDynamicBuffers();
}

void kqOglVisualContext::setPixelPipelineMode(KQ_GFX_PIXEL_PIPELINE_MODE mode)
{
    // The base keeps the mode even when there is no shader device to forward it to.
    kqBaseVisualContext::setPixelPipelineMode(mode);
    if (Shaders::kqShaderDevice* shaders = getShaderDevice())
        shaders->setPixelPipelineMode(int32_t(mode));
}

void kqOglVisualContext::setVertexPipelineMode(KQ_GFX_VERTEX_PIPELINE_MODE mode)
{
    kqBaseVisualContext::setVertexPipelineMode(mode);
    if (Shaders::kqShaderDevice* shaders = getShaderDevice())
        shaders->setVertexPipelineMode(int32_t(mode));
}

void kqOglVisualContext::resetRenderState()
{
    kqBaseVisualContext::resetRenderState();
    if (Shaders::kqShaderDevice* shaders = getShaderDevice())
    {
        // The handle -1 selects the default shaders. The dirty marks below have to follow this
        // selection, since they are meant for the shaders that are current after it.
        shaders->setVertexShaderVariant(nullptr);
        shaders->setVertexShader(-1);
        shaders->setPixelShaderVariant(nullptr);
        shaders->setPixelShader(-1);
        // The fixed-function objects of the shaders now current are applied again.
        for (int32_t handle : {shaders->_currentVertexShaderHandle, shaders->_currentPixelShaderHandle})
            if (const Shaders::kqShaderRecord* r = shaders->record(handle))
                if (r->_fixedFunctionShader)
                    r->_fixedFunctionShader->_dirty = true;
    }
    // 320 by 480 serves as the size as long as no back buffer has been set.
    const int32_t w = _backBufferColorSurface ? _backBufferColorSurface->_width : 320;
    const int32_t h = _backBufferColorSurface ? _backBufferColorSurface->_height : 480;
    setViewport(0, 0, w, h, 0.0f, 1.0f);
}

} // namespace Vyx::Gfx
