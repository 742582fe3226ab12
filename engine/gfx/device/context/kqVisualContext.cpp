// The render device's creation, settings, open and release, its context's holder, and the
// capability managers; the EGL side goes through the vxg layer.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/context/kqVisualContextTextureSide.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx
{

using Core::kqReportHandler;
using Core::kqResult;

namespace
{

std::atomic<kqBaseVisualContext*> gCurrentDevice{nullptr};
// The devices instantiated and not yet released.
std::mutex gAliveMutex;
std::vector<kqBaseVisualContext*> gAlive;

void vxgReport(const char* text)
{
    kqReportHandler::reportError("vxg: %s", text);
}

// A fallback vxg took as asked (no exact colour config): a notice, not a fault.
void vxgNote(const char* text)
{
    kqReportHandler::reportNotice("vxg: %s", text);
}

// An int setting inside [low, high]; outside it is refused with a report and the default kept.
int32_t readBoundedSetting(Core::kqRegistry* registry, const char* path, int32_t fallback, int32_t low, int32_t high)
{
    int value = fallback;
    if (!registry || registry->getIntByPath(path, value) != Core::kSuccess)
        return fallback;
    if (value < low || value > high)
    {
        kqReportHandler::reportError("%s: %d is outside %d to %d; %d is used", path, value, low, high, fallback);
        return fallback;
    }
    return value;
}

void readBool(Core::kqRegistry* registry, const char* path, bool& value, bool writeDefault)
{
    if (registry)
        registry->getBool(path, value, writeDefault);
}

} // namespace

// Bounds of the settings (the defaults stay when a setting is outside them).
inline constexpr int32_t kMaxArrayPoolSize = 65536;
inline constexpr int32_t kMaxDynamicVertexBufferSize = 64 << 20;

uint64_t kqGetAvailableMemory()
{
    uint64_t bytes = vxg::availablePhysicalMemory();
    if (!bytes)
        Core::kqPrintf("Failed to get VM statistics.\n");
    return bytes;
}

// ---- capability managers ---------------------------------------------------------------

int32_t kqCapabilityManager::getCapability(KQ_GFX_CAPABILITY)
{
    return 1;
}

int32_t kqVisualContextCapabilityManager::getCapability(KQ_GFX_CAPABILITY capability)
{
    return _visualContext ? _visualContext->getCapability(capability) : 0;
}

int32_t kqZorvaCapabilityManager::getCapability(KQ_GFX_CAPABILITY capability)
{
    switch (capability)
    {
    case KQ_GFX_CAPABILITY_MAX_SIZE_X: return 320;
    case KQ_GFX_CAPABILITY_MAX_SIZE_Y: return 480;
    case KQ_GFX_CAPABILITY_MAX_COLOR_BITS:
    case KQ_GFX_CAPABILITY_MAX_ALPHA_BITS:
    case KQ_GFX_CAPABILITY_MAX_LIGHTS: return 8;
    case KQ_GFX_CAPABILITY_MAX_DEPTH_BITS: return 16;
    case KQ_GFX_CAPABILITY_MAX_TEXTURE_SIZE: return 1024;
    case KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES:
    case KQ_GFX_CAPABILITY_MAX_SAMPLERS: return 2;
    case KQ_GFX_CAPABILITY_MAX_VERTEX_BLEND_MATRICES: return 128;
    case KQ_GFX_CAPABILITY_CUBE_MAP_SUPPORT: return 1;
    default: return 0;
    }
}

// ---- the base device -------------------------------------------------------------------

kqBaseVisualContext* kqBaseVisualContext::getCurrent()
{
    return gCurrentDevice.load(std::memory_order_acquire);
}

bool kqBaseVisualContext::isAlive(const kqBaseVisualContext* device)
{
    std::lock_guard<std::mutex> lock(gAliveMutex);
    return device && std::find(gAlive.begin(), gAlive.end(), device) != gAlive.end();
}

void kqBaseVisualContext::userAllocateFields(bool fromFile)
{
    kqContext::userAllocateFields(fromFile);
    if (!_timer)
        _timer = static_cast<Core::kqTimer*>(
            Core::kqMetaObject::createInstance(Core::kqTimer::getClassMetaSafe(), getMemoryPool()));
    if (_timer)
        _timer->start();
}

void kqBaseVisualContext::userInstantiate(bool fromFile)
{
    gCurrentDevice.store(this, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(gAliveMutex);
        gAlive.push_back(this);
    }
    kqContext::userInstantiate(fromFile);
    kqMetaImage::getClassMetaSafe();

    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    readBool(registry, "Gfx/@showFrameRate", _showFrameRate, true);
    readBool(registry, "Gfx/@commandLineFrameRate", _commandLineFrameRate, true);
    readBool(registry, "Gfx/@softwareBlending", _softwareBlending, true);
    _settingVertexArrayPoolSize = readBoundedSetting(registry, "Gfx/@vertexArrayPoolSize", 64, 1, kMaxArrayPoolSize);
    _settingIndexArrayPoolSize = readBoundedSetting(registry, "Gfx/@indexArrayPoolSize", 64, 1, kMaxArrayPoolSize);
    readBool(registry, "Gfx/@tripleBuffer", _tripleBuffer, false);
    _settingDynamicVertexBufferSize =
        readBoundedSetting(registry, "Gfx/@dynamicVertexBufferSize", 65536, 0, kMaxDynamicVertexBufferSize);

    // The array pools (one slot per live array), their lock, the draw-memory labels and the
    // dynamic vertex buffers with their release lists.
    if (instantiateGeometry(uint32_t(_settingVertexArrayPoolSize), uint32_t(_settingIndexArrayPoolSize),
                            uint32_t(_settingDynamicVertexBufferSize), _tripleBuffer) != Core::kSuccess)
        kqReportHandler::reportError("the device's arrays and dynamic buffers could not all be made");
    // Each release list in use holds 100 entries from the start when there are buffers.
    const int32_t buffers = _tripleBuffer ? 3 : 2;
    if (uint32_t(_settingDynamicVertexBufferSize) / uint32_t(buffers) != 0)
        for (int32_t i = 0; i < buffers; ++i)
            if (_dynamicVertexArrays[i] && _dynamicVertexArrays[i]->getCapacity() < 100)
                _dynamicVertexArrays[i]->setCapacity(100);
    registerStandardConstants();
    platformInstantiate();
}

void kqBaseVisualContext::userRelease()
{
    releaseGeometry();
    resetVertexArray();
    if (_timer)
    {
        _timer->release();
        _timer = nullptr;
    }
    platformRelease();
    releaseShaderConstants();
    {
        // The current role goes back to the latest device still alive (none when this was the
        // last), so a device made and ended after another leaves that one reachable.
        std::lock_guard<std::mutex> lock(gAliveMutex);
        gAlive.erase(std::remove(gAlive.begin(), gAlive.end(), this), gAlive.end());
        kqBaseVisualContext* self = this;
        gCurrentDevice.compare_exchange_strong(self, gAlive.empty() ? nullptr : gAlive.back());
    }
    kqContext::userRelease();
}

kqResult kqBaseVisualContext::open(const kqVideoFormat*)
{
    return Core::kFailure;
}
int32_t kqBaseVisualContext::getCapability(KQ_GFX_CAPABILITY)
{
    return 0;
}
void kqBaseVisualContext::setNativeWindowHandle(void*) {}
void* kqBaseVisualContext::getNativeWindowHandle()
{
    return nullptr;
}
void kqBaseVisualContext::setNativeDeviceHandle(void*) {}
void* kqBaseVisualContext::getNativeDeviceHandle()
{
    return nullptr;
}
kqResult kqBaseVisualContext::acquireDevice()
{
    return Core::kFailure;
}
kqResult kqBaseVisualContext::releaseDevice()
{
    return Core::kSuccess;
}
const char* kqBaseVisualContext::getVendorString()
{
    return "";
}
int32_t kqBaseVisualContext::getMaxNumTextureStates()
{
    return 0;
}
bool kqBaseVisualContext::hasFixedFunctionSupport()
{
    return false;
}

// ---- the platform layer (EGL through vxg) ----------------------------------------------

namespace
{
vxg::ConfigRequest configFor(const char* colorName, const char* depthName)
{
    vxg::ConfigRequest want;
    if (colorName && std::strcmp(colorName, "r8g8b8a8") == 0)
        want.red = want.green = want.blue = want.alpha = 8;
    want.depth = 16;
    want.stencil = 0;
    if (depthName && std::strncmp(depthName, "d24", 3) == 0)
        want.depth = 24;
    if (depthName && std::strstr(depthName, "s8"))
        want.stencil = 8;
    return want;
}
} // namespace

kqResult kqPlatformVisualContext::open(const kqVideoFormat* format)
{
    kqVideoFormat used = format ? *format : kqVideoFormat{};
    vxg::setReportFunction(&vxgReport);
    vxg::setNoteFunction(&vxgNote);
    if (used._width <= 0)
        used._width = 320;
    if (used._height <= 0)
        used._height = 480;
    if (used._context)
    {
        _eaglContext = used._context;
        _ownsContext = false;
    }
    else if (!_eaglContext)
    {
        bool forceES11 = false;
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->getBool("Gfx/@forceOpenGLES11", forceES11);
        vxg::ContextDesc desc;
        desc.config = configFor(used._colorFormatName, used._depthFormatName);
        desc.width = used._width;
        desc.height = used._height;
        desc.nativeWindow = _eaglLayer;
        vxg::Context* context = nullptr;
        vxg::Result r = vxg::kErrNoContext;
        if (!forceES11)
        {
            desc.clientVersion = 2;
            r = vxg::contextCreate(desc, &context);
        }
        if (r != vxg::kOk)
        {
            desc.clientVersion = 1;
            desc.pbuffer = true;
            r = vxg::contextCreate(desc, &context);
        }
        if (r != vxg::kOk)
        {
            kqReportHandler::reportError("open: no OpenGL ES 2 or 1.1 context (%d)", r);
            return Core::kFailure;
        }
        _eaglContext = context;
        _ownsContext = true;
    }
    if (acquireDevice() != Core::kSuccess)
        return Core::kFailure;
    auto* context = static_cast<vxg::Context*>(_eaglContext);
    bool es1 = false;
    vxg::parseGlVersion(vxg::glVersionString(context), &_glMajorVersion, &_glMinorVersion, &es1);
    _glVersion = KQ_GLES_VERSION(_glMajorVersion >= 2 ? kqGlesVersion20 : kqGlesVersion11);

    // Image rows are tight: reads and uploads of 1-, 2- and 3-byte pixels must not assume
    // rows padded to 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    _defaultColorRenderbuffer = used._colorRenderbuffer;
    _defaultDepthRenderbuffer = used._depthRenderbuffer;
    // Without a colour format asked for, the back buffer is described as what the drawable
    // is: the surfaceless stand-in is RGBA8, and so is a window whose visual had no RGB565.
    if (!used._colorFormatName)
    {
        const vxg::ConfigRequest chosen = vxg::contextConfig(context);
        if (vxg::defaultFramebuffer(context) != 0 || (chosen.red == 8 && chosen.green == 8 && chosen.blue == 8))
            used._colorFormatName = "r8g8b8a8";
    }
    createDefaultSurfaces(&used, "r5g6b5", "d16");

    GLint units = 0;
    glGetIntegerv(_glVersion == KQ_GLES_VERSION(kqGlesVersion20) ? GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS
                                                                 : GL_MAX_TEXTURE_UNITS,
                  &units);
    if (units < 0)
        units = 0;
    _maxTextureUnits = units;
    _currentTexture.freeBlock();
    _textureStageDirty.freeBlock();
    if (units > 0 && _currentTexture.allocate(uint32_t(units) * 4u, 4) == Core::kSuccess &&
        _textureStageDirty.allocate(uint32_t(units), 4) == Core::kSuccess)
    {
        auto* bound = static_cast<int32_t*>(_currentTexture._block);
        for (int32_t i = 0; i < units; ++i)
            bound[i] = -1;
        std::memset(_textureStageDirty._block, 0, size_t(units));
    }

    if (kqOpenTextureSide(*this, _glVersion == KQ_GLES_VERSION(kqGlesVersion20), units) != Core::kSuccess)
        return Core::kFailure;

    _discardOriginalTextureImages = true;
    if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
        registry->getBool("Gfx/@discardOriginalTextureImages", _discardOriginalTextureImages);
    // The records drop the pixels after an upload, so they take the device's setting: a kept
    // copy is what a later device uploads again.
    if (Textures::kqTextureDevice* textures = getTextureDevice())
        textures->_discardOriginalTextureImages = _discardOriginalTextureImages;

    if (hasFixedFunctionSupport())
    {
        GLint lights = 0;
        glGetIntegerv(GL_MAX_LIGHTS, &lights);
        _maxLights = lights > 0 ? lights : 0;
        setLightTableSize(_maxLights);
        if (_lightPool)
            _lightPool->setInitialCapacity(32);
        // Without the matrix-palette extension the enums are invalid: the limits stay 0 and
        // every skinned fixed-function draw blends on the CPU.
        _maxBlendIndices = 0;
        _maxBlendMatrices = 0;
        if (vxg::glHasExtension(context, "GL_OES_matrix_palette"))
        {
            glGetIntegerv(GL_MAX_VERTEX_UNITS_OES, &_maxBlendIndices);
            glGetIntegerv(GL_MAX_PALETTE_MATRICES_OES, &_maxBlendMatrices);
        }
        _softwareBlending = false;
    }
    else
        setLightTableSize(0);
    // The setters need the standard constants' records.
    if (!_alphaBlendingEnableConstant)
        registerStandardConstants();
    _contextOpen = true;
    resetRenderState();
    return Core::kSuccess;
}

void kqPlatformVisualContext::userRelease()
{
    // The GL objects go with the context current; the context goes last.
    auto* context = static_cast<vxg::Context*>(_eaglContext);
    if (context && _contextOpen)
        acquireDevice();
    kqCloseTextureSide(*this);
    kqOglVisualContext::userRelease();
    // An adopted context is let go here too, so its owner can take or destroy it.
    if (context)
        vxg::release(context);
    if (context && _ownsContext)
        vxg::contextDestroy(context);
    _eaglContext = nullptr;
    _ownsContext = false;
    _contextOpen = false;
}

kqResult kqPlatformVisualContext::acquireDevice()
{
    auto* context = static_cast<vxg::Context*>(_eaglContext);
    if (!context)
    {
        kqReportHandler::reportError("acquireDevice: the device has no context");
        return Core::kFailure;
    }
    vxg::Result r = vxg::makeCurrent(context);
    if (r != vxg::kOk)
    {
        kqReportHandler::reportError("acquireDevice: the context could not be made current here (%d)", r);
        return Core::kFailure;
    }
    return Core::kSuccess;
}

kqResult kqPlatformVisualContext::releaseDevice()
{
    auto* context = static_cast<vxg::Context*>(_eaglContext);
    if (!context)
        return Core::kFailure;
    return vxg::release(context) == vxg::kOk ? Core::kSuccess : Core::kFailure;
}

int32_t kqPlatformVisualContext::getCapability(KQ_GFX_CAPABILITY capability)
{
    return _capabilityManager ? _capabilityManager->getCapability(capability) : 0;
}

const char* kqPlatformVisualContext::getVendorString()
{
    return _glVersion == KQ_GLES_VERSION(kqGlesVersion20) ? "Zorva_OGLES_2_0" : "Zorva_OGLES_1_1";
}

int32_t kqPlatformVisualContext::getMaxNumTextureStates()
{
    return getCapability(KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

uint32_t kqPlatformVisualContext::getDrawableFramebuffer()
{
    return vxg::defaultFramebuffer(static_cast<vxg::Context*>(_eaglContext));
}

void kqPlatformVisualContext::presentDrawable()
{
    vxg::swap(static_cast<vxg::Context*>(_eaglContext));
}

} // namespace Vyx::Gfx
