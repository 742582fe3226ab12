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
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using Core::kqReportHandler;
using Core::kqResult;

inline constexpr int32_t kFramebufferCacheSize = 16;

// ---- base defaults ---------------------------------------------------------------------

kqSurface* kqBaseVisualContext::getBackBufferColorSurface()
{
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
    _viewportX = x;
    _viewportY = y;
    _viewportWidth = width;
    _viewportHeight = height;
    _viewportNear = nearZ;
    _viewportFar = farZ;
}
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
void kqBaseVisualContext::resetRenderState() {}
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
        std::snprintf(_frameRateText, sizeof _frameRateText, "[%2.0f:%2.0f] %3.0f fps", double(1.0f / longest),
                      double(1.0f / shortest), double(float(frames) / total));
        total = 0.0f;
        frames = 0;
        shortest = 1000000.0f;
        longest = 0.0f;
        if (_commandLineFrameRate)
            Core::kqPrintf("FRAME RATE:       %s\n", _frameRateText);
    }
    if (!_commandLineFrameRate)
        outputText(0, 0, _frameRateText);
}

void kqBaseVisualContext::updateRenderingStats(float frameTime)
{
    static float total = 0.0f;
    static uint32_t primitives = 0, frames = 0;
    total += frameTime;
    primitives += uint32_t(_primitiveCount);
    ++frames;
    if (total >= 1.5f)
    {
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
    return int32_t(index) == 0 ? _currentColorSurface : nullptr;
}
kqSurface* kqOglVisualContext::getCurrentDepthSurface()
{
    return _currentDepthSurface;
}

bool kqOglVisualContext::beginScene()
{
    if (_timer)
        _drawStartTicks = _timer->getElapsedSeconds();
    if (_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays->setCount(0);
    if (hasFixedFunctionSupport())
        glEnableClientState(GL_VERTEX_ARRAY);
    return true;
}

void kqOglVisualContext::endScene()
{
    glBindRenderbuffer(GL_RENDERBUFFER, _backBufferColorSurface ? _backBufferColorSurface->_renderbuffer : 0);
    presentDrawable();
    ++_framebufferCacheTick;
    ++_shaderCacheTick;
    _vertexArray = nullptr;
    _indexArray2 = nullptr;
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
    _framebufferCacheTickUsageSafe = _framebufferCacheTick;
}

void kqOglVisualContext::flushDraw()
{
    glFinish();
}

void kqOglVisualContext::clearRenderDestination(uint32_t flags)
{
    GLbitfield mask = 0;
    GLboolean depthWrite = GL_TRUE;
    GLint stencilWrite = -1;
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
    glClear(mask);
    if (flags & 2u)
        glDepthMask(depthWrite);
    if (flags & 4u)
        glStencilMask(GLuint(stencilWrite));
}

void kqOglVisualContext::setViewport(int32_t x, int32_t y, int32_t width, int32_t height, float nearZ, float farZ)
{
    kqBaseVisualContext::setViewport(x, y, width, height, nearZ, farZ);
    int32_t gx = x < 0 ? 0 : x, gy = y < 0 ? 0 : y;
    int32_t gw = width <= 0 ? 1 : width, gh = height <= 0 ? 1 : height;
    if (_currentColorSurface)
    {
        const int32_t sw = _currentColorSurface->_width, sh = _currentColorSurface->_height;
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
    if (int32_t(_scissorType) == 0)
        glDisable(GL_SCISSOR_TEST);
}

void kqOglVisualContext::setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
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

// Every render state to its default. The render-state setters keep their own cache; until
// they take over, the defaults go to GL directly.
void kqOglVisualContext::resetRenderState()
{
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilMask(0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_DITHER);
    _scissorType = KQ_GFX_SCISSOR_TYPE(0);
    for (auto& m : _matrices)
        m = Math::kqMatrix44fIdentity;
    _vertexArray = nullptr;
    _indexArray2 = nullptr;
    const int32_t w = _backBufferColorSurface ? _backBufferColorSurface->_width : 320;
    const int32_t h = _backBufferColorSurface ? _backBufferColorSurface->_height : 480;
    setViewport(0, 0, w, h, 0.0f, 1.0f);
}

} // namespace Vyx::Gfx
