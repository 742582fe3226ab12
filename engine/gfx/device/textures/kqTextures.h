#pragma once
// The render device's textures over small records of their own (the device's reflected
// texture pool takes them over when the device joins them): creation, upload from images
// or raw memory, lazy binding at draw time against per-texture caches of the GL
// parameters, per-stage wrap and filter states and the ES 1.1 texture environment. A
// handle is a record's index past the device's handle base, -1 for none: each device alive
// has a range of its own (a new device the next free one after the last taken, the first
// from 0), so a handle names the device that made it and is never taken for another's, nor
// for the next device's once its own has ended.
//
// This host has no PVRTC (such uploads are refused) and paletted formats only on ES 1.1:
// on ES 2 a paletted image is expanded to r8g8b8a8_zorva as it is uploaded.
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/shaders/kqGlObjectCalls.h"

namespace Vyx::Gfx::Textures
{

// The wrap, filter and function values are the render states' (kqRenderStateEnums.h).

enum KQ_GFX_TEXTURE_SOURCE : int32_t
{
    KQ_GFX_TEXTURE_SOURCE_IMAGE = 0,
    KQ_GFX_TEXTURE_SOURCE_BUFFER = 3,
};

// The value with all bits set that the tables give for modes GL has no form of.
inline constexpr uint32_t kqGlInvalid = 0xFFFFFFFFu;
inline constexpr uint32_t kqNoGlName = 2147483647u;
// The handles of one device: its records (at most this many) from its base on.
inline constexpr int32_t kqTextureHandleSpan = 1 << 16;

uint32_t kqGlWrap(int32_t wrap);
uint32_t kqGlMinFilter(int32_t filter);
uint32_t kqGlMagFilter(int32_t filter);

// The records are the device's reflected texture objects (the framebuffer side reads their
// GL names); the record's depth and whether it is in use are kept beside it.
using kqTexture = Gfx::kqTexture;

// The per-stage states (kq_texture_enabled, kq_texture_wrapfilter, kq_texture_function).
struct kqTextureStage
{
    bool _enabled = false;
    int32_t _wrapS = KQ_GFX_TEXTURE_WRAP_REPEAT, _wrapT = KQ_GFX_TEXTURE_WRAP_REPEAT;
    int32_t _minFilter = KQ_GFX_TEXTURE_FILTER_LINEAR, _magFilter = KQ_GFX_TEXTURE_FILTER_LINEAR;
    int32_t _function = KQ_GFX_TEXTURE_FUNCTION_MODULATE;
};

// What the texture records tell the rest of the device: a stage's constants changed.
class kqTextureDeviceServices
{
public:
    virtual ~kqTextureDeviceServices() = default;
    virtual void stageEnableChanged(int32_t stage) { (void)stage; }
    virtual void stageWrapFilterChanged(int32_t stage) { (void)stage; }
    virtual void stageFunctionChanged(int32_t stage) { (void)stage; }
    // Where the device's render-state setters hold the per-stage constants themselves, the
    // binding reads a stage from them: true with *out filled; false reads the records' own.
    virtual bool readStage(int32_t stage, kqTextureStage* out)
    {
        (void)stage, (void)out;
        return false;
    }
    // Whether the calling thread holds the device's GL context: a GL texture is deleted only
    // there (elsewhere the call would reach no context, or another device's names).
    virtual bool holdsContext() { return true; }
};

class kqTextureDevice
{
public:
    // units: the GL texture units found at open; stages: getMaxNumTextureStates.
    kqTextureDevice(const kqGlObjectCalls& gl, kqTextureDeviceServices& services, bool es2, int32_t poolCapacity = 512,
                    int32_t units = 8, int32_t stages = 2);
    ~kqTextureDevice();
    kqTextureDevice(const kqTextureDevice&) = delete;
    kqTextureDevice& operator=(const kqTextureDevice&) = delete;

    // Textures
    int32_t createTextureWithDepth(int32_t width, int32_t height, int32_t depth, kqMetaImage* format,
                                   int32_t source, int32_t ignored, int32_t levelCount, int32_t imageCount);
    int32_t createTexture(int32_t width, int32_t height, kqMetaImage* format, int32_t source, int32_t ignored,
                          int32_t levelCount, int32_t imageCount)
    {
        return createTextureWithDepth(width, height, 1, format, source, ignored, levelCount, imageCount);
    }
    // Without the context held (an image released on another thread, or while another
    // device's context is current) the record goes at once and its GL name at the next
    // creation or binding made with the context.
    void deleteTexture(int32_t handle);
    size_t pendingGlDeletions();
    bool loadTexture(int32_t handle) const
    {
        (void)handle;
        return true;
    }
    void unloadTexture(int32_t handle);
    void setTexture(int32_t handle, int32_t unit);
    // Uploads an image of the texture's own shape and format; another is refused.
    bool setTextureSource(int32_t handle, kqImage2* image, bool owns);
    bool setTextureSourceAndFilter(int32_t handle, kqImage2* image, bool owns, int32_t minFilter, int32_t magFilter);
    // Memory laid out as the texture's shape; refused when size is below the texture's bytes.
    bool setTextureSource(int32_t handle, const void* memory, uint64_t size);
    bool setTextureSource(int32_t handle, int32_t value) const
    {
        (void)handle, (void)value;
        return false;
    }
    // The base answers none; stage types, arguments and coordinate sources do nothing here.
    kqImage2* getTextureSource(int32_t stage) const
    {
        (void)stage;
        return nullptr;
    }
    void setTextureStageType(int32_t stage, int32_t type) const { (void)stage, (void)type; }
    void setTextureStageArgument(int32_t stage, int32_t argument, int32_t value) const
    {
        (void)stage, (void)argument, (void)value;
    }
    void setTextureStageCoordSource(int32_t stage, int32_t source, int32_t index) const
    {
        (void)stage, (void)source, (void)index;
    }
    void setTextureStageState(int32_t stage, bool on);
    void setTextureWrap(int32_t wrapS, int32_t wrapT, int32_t stage);
    void setTextureWrap3D(int32_t s, int32_t t, int32_t r, int32_t stage)
    {
        (void)r;
        setTextureWrap(s, t, stage);
    }
    void setTextureFilter(int32_t minFilter, int32_t magFilter, int32_t stage);
    void disableAllTextureStages();
    void setTextureStageFunction(int32_t stage, int32_t function);
    void setTextureEnvInt(int32_t stage, int32_t parameter, int32_t value);
    void setTextureEnvFloat(int32_t stage, int32_t parameter, float value);
    void setTextureEnvFloatVector(int32_t stage, int32_t parameter, const float* value);
    // Before each draw: binds the changed units and sets their textures' parameters.
    void bindTextures();
    void releaseAll();

    // The texture-deletion hook of images is set while a device made current is open; it
    // deletes through the device whose range holds the handle (none when that one ended).
    void makeCurrent();
    static kqTextureDevice* current();
    // The device alive whose range holds the handle; null for -1 and for a handle whose
    // device has ended.
    static kqTextureDevice* ownerOf(int32_t handle);

    // The record of a handle, null when none (what the device's getTextureRecord answers).
    kqTexture* texture(int32_t handle) const;
    int32_t getMaxNumTextureStates() const { return int32_t(_stages.size()); }
    int32_t handleBase() const { return _handleBase; }

    std::vector<kqTexture*> _textures; // made on first use, kept until the device ends
    std::vector<uint8_t> _used;
    std::vector<int32_t> _depth;
    std::vector<int32_t> _currentTexture; // per GL unit
    std::vector<uint8_t> _textureStageDirty;
    std::vector<kqTextureStage> _stages;
    // The GL active unit as GL_TEXTURE0 + unit (-1: not known), kept in the device's own
    // cache once shared, so the render states and the draw that also select units never
    // leave it stale (a stale hit would bind into another unit).
    int32_t _activeTexture = -1;
    void shareActiveUnitCache(int32_t* cache) { _activeUnit = cache ? cache : &_activeTexture; }
    bool _discardOriginalTextureImages = true;
    int32_t _textureCount = 0;

private:
    int32_t* _activeUnit = &_activeTexture;
    int32_t _handleBase = 0;
    bool valid(int32_t handle) const;
    size_t slot(int32_t handle) const { return size_t(handle - _handleBase); }
    bool stageInRange(int32_t stage, const char* what);
    bool upload(int32_t handle, const uint8_t* block, uint64_t blockSize);
    static void clear(kqTexture& t);
    void setActive(int32_t unit);
    void setParameter(uint32_t target, uint32_t name, uint32_t value, uint32_t reportBit);
    bool checkedGl(const char* what, int32_t handle);
    // GL names of textures deleted away from the context, deleted at the next creation or
    // draw-time binding made with it.
    void deletePendingNames();
    std::mutex _pendingMutex;
    // The records' table: deletion (from any thread) against creation and binding.
    std::recursive_mutex _recordsMutex;
    std::vector<uint32_t> _pendingNames;

    const kqGlObjectCalls& _gl;
    kqTextureDeviceServices& _services;
    bool _es2;
    uint32_t _reportedInvalid = 0; // bits of the invalid-mode reports made
};

// The free function behind setTextureSource with an image.
inline bool kqTextureSetSource(kqTextureDevice& device, int32_t texture, kqImage2* image, bool owns)
{
    return device.setTextureSource(texture, image, owns);
}

} // namespace Vyx::Gfx::Textures
