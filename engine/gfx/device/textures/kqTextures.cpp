/*
 * Keeps a device's textures as a fixed pool of records named by integer handles, uploads their
 * pixels to GL and binds them to texture units. Setters for textures, wraps and filters only
 * record state and mark a unit dirty; bindTextures later sends the dirty units to GL. Handles are
 * split into one range per open device, so an image released anywhere finds the device that owns
 * its texture through the deletion hook. GL names deleted while the context is not held wait in a
 * list until a create, a bind or releaseAll runs with the context. ES 2 and ES 1.1 differ in
 * texture environments, enables and palette uploads.
 */
#include "engine/gfx/device/textures/kqTextures.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx::Textures
{

using Core::kqReportHandler;

namespace
{
// ES 1.1 names the desktop core does not declare.
constexpr uint32_t kGlTextureEnv = 0x2300;
constexpr uint32_t kGlTextureEnvMode = 0x2200;
constexpr uint32_t kGlCombine = 0x8570;
constexpr uint32_t kGlCombineRgb = 0x8571;
constexpr uint32_t kGlCombineAlpha = 0x8572;
constexpr uint32_t kGlModulate = 0x2100;
constexpr uint32_t kGlAdd = 0x0104;
constexpr uint32_t kGlReplace = 0x1E01;
constexpr uint32_t kGlPalette4Rgba8 = 0x8B91, kGlPalette8Rgba8 = 0x8B96;
// Both ends are included: 0x8B90 to 0x8B99 covers ten palette formats.
constexpr uint32_t kGlPaletteFirst = 0x8B90, kGlPaletteLast = 0x8B99;
constexpr uint32_t kGlPvrtcFirst = 0x8C00, kGlPvrtcLast = 0x8C03;

// Written under gCurrentMutex but read without it by current(), hence the atomic.
std::atomic<kqTextureDevice*> gCurrent{nullptr};
// The devices once made current and not yet ended, the latest last: when the current one ends
// the role goes back to the latest still open, so deletions keep reaching a live device.
std::mutex gCurrentMutex;
std::vector<kqTextureDevice*> gMadeCurrent;
// The devices alive, by handle range: device k's handles run from k * kqTextureHandleSpan, so
// a handle names its device and two open devices never share one. Each new device takes the
// next free range after the last one taken (the first device from 0): a handle kept past its
// device's end names nothing on the devices opened after it, until the ranges come round.
std::vector<kqTextureDevice*> gRanges;
// INT32_MAX / span is the last range whose first handle still fits an int32_t; the 1 counts range
// 0.
constexpr size_t kRangeCount = size_t(INT32_MAX / kqTextureHandleSpan) + 1;
size_t gNextRange = 0;

// The caller holds gCurrentMutex, which guards gRanges.
kqTextureDevice* ownerLocked(int32_t handle)
{
    // Negative handles are sorted out before the division: -1 / span rounds to 0 and would name
    // the first device.
    const int32_t range = handle >= 0 ? handle / kqTextureHandleSpan : -1;
    return range >= 0 && size_t(range) < gRanges.size() ? gRanges[size_t(range)] : nullptr;
}

// The image's hook: the device whose range holds the handle deletes it (found under the lock,
// deleted outside it: a deletion releases images, whose own deletions come back here).
void deleteThroughOwner(int32_t handle)
{
    kqTextureDevice* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        owner = ownerLocked(handle);
    }
    if (owner)
        owner->deleteTexture(handle);
}

// The size of a dimension at a mip level, never below 1: 320 at level 3 is 40, while 5 at level 3
// shifts down to 0 and becomes 1. Levels of 31 and up skip the shift, since shifting by the full
// width of the type is undefined.
int32_t shifted(int32_t v, int32_t level)
{
    int32_t s = level < 31 ? v >> level : 0;
    return s > 0 ? s : 1;
}

// Report bits of the invalid modes, one report each per device.
enum : uint32_t
{
    kReportWrap = 1,
    kReportMinFilter = 2,
    kReportMagFilter = 4,
};
} // namespace

// Values with no GL form give kqGlInvalid, here and in the two filter functions below. It is
// passed along like a mode until setParameter stops it.
uint32_t kqGlWrap(int32_t wrap)
{
    switch (wrap)
    {
    case KQ_GFX_TEXTURE_WRAP_CLAMP: return GL_CLAMP_TO_EDGE;
    case KQ_GFX_TEXTURE_WRAP_REPEAT: return GL_REPEAT;
    default: return kqGlInvalid;
    }
}

uint32_t kqGlMinFilter(int32_t filter)
{
    switch (filter)
    {
    case KQ_GFX_TEXTURE_FILTER_NEAREST: return GL_NEAREST;
    case KQ_GFX_TEXTURE_FILTER_LINEAR: return GL_LINEAR;
    case KQ_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST: return GL_NEAREST_MIPMAP_NEAREST;
    case KQ_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: return GL_NEAREST_MIPMAP_LINEAR;
    case KQ_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST: return GL_LINEAR_MIPMAP_NEAREST;
    case KQ_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: return GL_LINEAR_MIPMAP_LINEAR;
    default: return kqGlInvalid;
    }
}

// Magnification has no mipmapped modes in GL, so the four mipmap filters count as invalid here.
uint32_t kqGlMagFilter(int32_t filter)
{
    switch (filter)
    {
    case KQ_GFX_TEXTURE_FILTER_NEAREST: return GL_NEAREST;
    case KQ_GFX_TEXTURE_FILTER_LINEAR: return GL_LINEAR;
    default: return kqGlInvalid;
    }
}

kqTextureDevice::kqTextureDevice(const kqGlObjectCalls& gl, kqTextureDeviceServices& services, bool es2,
                                 int32_t poolCapacity, int32_t units, int32_t stages)
    : _gl(gl), _services(services), _es2(es2)
{
    // A larger pool would hand out handles that fall into the next device's range.
    if (poolCapacity > kqTextureHandleSpan)
        poolCapacity = kqTextureHandleSpan;
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        // kRangeCount itself is no range index, so it serves as the mark for nothing found.
        size_t taken = kRangeCount;
        for (size_t i = 0; i < kRangeCount && taken == kRangeCount; ++i)
        {
            // The search starts after the last range taken and wraps round. Indexes past the end
            // of gRanges are free too, because the destructor trims the empty tail.
            const size_t k = (gNextRange + i) % kRangeCount;
            if (k >= gRanges.size() || !gRanges[k])
                taken = k;
        }
        if (taken != kRangeCount)
        {
            if (taken >= gRanges.size())
                gRanges.resize(taken + 1, nullptr);
            gRanges[taken] = this;
            gNextRange = (taken + 1) % kRangeCount;
            _handleBase = int32_t(taken) * kqTextureHandleSpan;
        }
        else
        {
            _handleBase = -1; // no range left: this device makes no textures
            kqReportHandler::reportError("texture: %zu devices are open; no handle range is left", kRangeCount);
        }
    }
    // A pool, unit or stage count of zero or less becomes 1, so none of these arrays is empty.
    _textures.assign(size_t(poolCapacity > 0 ? poolCapacity : 1), nullptr);
    _used.assign(_textures.size(), 0);
    _depth.assign(_textures.size(), 1);
    _currentTexture.assign(size_t(units > 0 ? units : 1), -1);
    // No unit starts dirty: the first bindTextures leaves alone those that no setter has touched.
    _textureStageDirty.assign(_currentTexture.size(), 0);
    _stages.resize(size_t(stages > 0 ? stages : 1));
    // Image rows are tight: rows of 1-, 2- and 3-byte pixels at odd widths are not 4-aligned.
    if (_gl.pixelStorei)
    {
        // For example, a row of 5 RGB pixels takes 15 bytes; with GL's default alignment of 4 it
        // would step 16 and shear the image.
        _gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        _gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    }
}

kqTextureDevice::~kqTextureDevice()
{
    // Runs before the lock is taken and while the range is still registered: deleting a texture
    // can release an image, whose hook takes gCurrentMutex, and that mutex is not recursive.
    releaseAll();
    // Deleted textures leave their records in the pool for reuse; the records themselves end here.
    for (kqTexture* t : _textures)
        if (t)
            t->release();
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    std::replace(gRanges.begin(), gRanges.end(), this, static_cast<kqTextureDevice*>(nullptr));
    // Only the empty tail is cut. Gaps in the middle stay, since a device's index in gRanges is
    // what its handles are divided down to.
    while (!gRanges.empty() && !gRanges.back())
        gRanges.pop_back();
    gMadeCurrent.erase(std::remove(gMadeCurrent.begin(), gMadeCurrent.end(), this), gMadeCurrent.end());
    // The end of a device that is not current changes neither the current device nor the hook.
    if (gCurrent.load(std::memory_order_acquire) != this)
        return;
    // With no device left, the hook is cleared, so images released later call nothing here.
    kqTextureDevice* next = gMadeCurrent.empty() ? nullptr : gMadeCurrent.back();
    gCurrent.store(next, std::memory_order_release);
    kqSetTextureDeletionHook(next ? &deleteThroughOwner : nullptr);
}

void kqTextureDevice::makeCurrent()
{
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    // Erased before being added, so a device appears once, at its latest place, however often it
    // is made current.
    gMadeCurrent.erase(std::remove(gMadeCurrent.begin(), gMadeCurrent.end(), this), gMadeCurrent.end());
    gMadeCurrent.push_back(this);
    gCurrent.store(this, std::memory_order_release);
    kqSetTextureDeletionHook(&deleteThroughOwner);
}

kqTextureDevice* kqTextureDevice::current() { return gCurrent.load(std::memory_order_acquire); }

kqTextureDevice* kqTextureDevice::ownerOf(int32_t handle)
{
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    return ownerLocked(handle);
}

bool kqTextureDevice::valid(int32_t handle) const
{
    // Another device's handle (outside this one's range) names none of these records.
    return _handleBase >= 0 && handle >= _handleBase && size_t(handle - _handleBase) < _textures.size() &&
           _used[slot(handle)];
}

kqTexture* kqTextureDevice::texture(int32_t handle) const
{
    return valid(handle) ? _textures[slot(handle)] : nullptr;
}

// Forgets without freeing: the GL name and an owned image must be dealt with by the caller first.
void kqTextureDevice::clear(kqTexture& t)
{
    t._format = nullptr;
    t._width = t._height = t._levelCount = t._imageCount = 0;
    t._image = nullptr;
    t._ownsImage = false;
    t._size = 0;
    t._glName = kqNoGlName;
    t._glTextureTarget = t._glTextureImage = t._glTextureBinding = 0;
    // Zero is no GL mode, so it differs from whatever a stage asks for and the first bind sends
    // both the wrap and the filters.
    t._minFilter = t._magFilter = t._wrapU = t._wrapV = 0;
    t._source = Gfx::KQ_GFX_TEXTURE_SOURCE(KQ_GFX_TEXTURE_SOURCE_IMAGE);
}

// Reports one error and drains the rest. Callers drain before the GL call they check, or an older
// error would be blamed on it. Without getError every call counts as good.
bool kqTextureDevice::checkedGl(const char* what, int32_t handle)
{
    uint32_t error = _gl.getError ? _gl.getError() : 0;
    if (error == 0)
        return true;
    kqReportHandler::reportError("texture %d: %s raised GL error 0x%04X", int(handle), what, unsigned(error));
    _gl.drainErrors();
    return false;
}

int32_t kqTextureDevice::createTextureWithDepth(int32_t width, int32_t height, int32_t depth, kqMetaImage* format,
                                                int32_t source, int32_t ignored, int32_t levelCount,
                                                int32_t imageCount)
{
    (void)ignored;
    if (_handleBase < 0)
        return -1;
    // The lock is recursive because a deletion can release an image whose own deletion re-enters
    // deleteTexture on the same thread.
    std::lock_guard<std::recursive_mutex> records(_recordsMutex);
    deletePendingNames();
    size_t index = 0;
    // Takes the lowest free record: with 0, 1 and 3 in use the new texture gets 2. The handle of a
    // deleted texture therefore comes back into use.
    while (index < _textures.size() && _used[index])
        ++index;
    if (index == _textures.size())
    {
        kqReportHandler::reportError("texture: all %zu texture records are in use", _textures.size());
        return -1;
    }
    // Records are made on first use and kept after deletion, so a reused slot skips this.
    if (!_textures[index])
        _textures[index] = static_cast<kqTexture*>(
            Core::kqMetaObject::createInstance(kqTexture::getClassMetaSafe(), nullptr));
    if (!_textures[index])
    {
        kqReportHandler::reportError("texture: no texture record could be made");
        return -1;
    }
    kqTexture& t = *_textures[index];
    clear(t);
    t._format = format;
    t._width = width, t._height = height;
    _depth[index] = depth > 0 ? depth : 1;
    t._levelCount = levelCount, t._imageCount = imageCount, t._source = Gfx::KQ_GFX_TEXTURE_SOURCE(source);
    uint64_t size = format ? format->computeImageSize(width, height, _depth[index], levelCount, imageCount) : 0;
    // The size field is 32-bit; larger results stop at INT32_MAX instead of wrapping negative.
    t._size = size > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(size);
    // Six images make a cube map, one a plain 2D texture. Any other count leaves the targets at 0,
    // which upload refuses.
    if (imageCount == 6)
        t._glTextureTarget = GL_TEXTURE_CUBE_MAP, t._glTextureImage = GL_TEXTURE_CUBE_MAP_POSITIVE_X,
        t._glTextureBinding = GL_TEXTURE_BINDING_CUBE_MAP;
    else if (imageCount == 1)
        t._glTextureTarget = t._glTextureImage = GL_TEXTURE_2D, t._glTextureBinding = GL_TEXTURE_BINDING_2D;
    uint32_t name = 0;
    _gl.drainErrors();
    _gl.genTextures(1, &name);
    if (name == 0 || !checkedGl("glGenTextures", _handleBase + int32_t(index)))
    {
        if (name == 0)
            kqReportHandler::reportError("texture: GL gave no texture name");
        clear(t);
        return -1;
    }
    // Set only once GL has given a name: until then valid() rejects the handle and the slot stays
    // free.
    _used[index] = 1;
    t._glName = name;
    return _handleBase + int32_t(index);
}

void kqTextureDevice::deletePendingNames()
{
    std::vector<uint32_t> names;
    {
        std::lock_guard<std::mutex> lock(_pendingMutex);
        // Without the context the names stay queued for a later call.
        if (_pendingNames.empty() || !_services.holdsContext())
            return;
        // Swapped out under the lock so that the GL call runs outside it and other threads can
        // queue names meanwhile.
        names.swap(_pendingNames);
    }
    _gl.deleteTextures(int32_t(names.size()), names.data());
}

size_t kqTextureDevice::pendingGlDeletions()
{
    std::lock_guard<std::mutex> lock(_pendingMutex);
    return _pendingNames.size();
}

// Takes the texture off every unit by recording -1 there. No GL call is made, so it also works on
// a thread without the context; the next bindTextures binds 0 on those units.
void kqTextureDevice::unloadTexture(int32_t handle)
{
    for (size_t unit = 0; unit < _currentTexture.size(); ++unit)
        if (_currentTexture[unit] == handle)
            setTexture(-1, int32_t(unit));
}

void kqTextureDevice::deleteTexture(int32_t handle)
{
    // An image may be released on another thread while this device's makes or binds textures.
    std::lock_guard<std::recursive_mutex> records(_recordsMutex);
    if (!valid(handle))
        return;
    // Must come before the slot is freed: a unit still holding the handle would otherwise show the
    // next texture given the same slot.
    unloadTexture(handle);
    kqTexture& t = *_textures[slot(handle)];
    if (t._glName != kqNoGlName)
    {
        // GL names can be deleted only with the context held; on another thread the name is queued
        // for deletePendingNames.
        if (_services.holdsContext())
            _gl.deleteTextures(1, &t._glName);
        else
        {
            std::lock_guard<std::mutex> lock(_pendingMutex);
            _pendingNames.push_back(t._glName);
        }
    }
    // Copied out because clear() wipes both fields, and the image is released last.
    kqImage2* image = t._image;
    bool owned = t._ownsImage;
    clear(t);
    // The slot is free before the image is released, so a nested deletion of the same handle stops
    // at valid().
    _used[slot(handle)] = 0;
    _depth[slot(handle)] = 1;
    if (image)
    {
        // Reset before the release, so the dying image does not ask for this texture to be deleted
        // again. An image that has moved on to another texture keeps its handle.
        if (image->_texHandle == handle)
            image->_texHandle = -1;
        if (owned)
            image->release();
    }
}

void kqTextureDevice::setTexture(int32_t handle, int32_t unit)
{
    if (unit < 0 || size_t(unit) >= _currentTexture.size())
    {
        kqReportHandler::reportError("texture: unit %d is outside the device's %zu units", int(unit),
                                     _currentTexture.size());
        return;
    }
    // A handle that names no texture here is recorded as -1. bindTextures checks again, since a
    // texture can be deleted between the two calls.
    _currentTexture[size_t(unit)] = valid(handle) ? handle : -1;
    _textureStageDirty[size_t(unit)] = 1;
}

bool kqTextureDevice::setTextureSourceAndFilter(int32_t handle, kqImage2* image, bool owns, int32_t minFilter,
                                                int32_t magFilter)
{
    if (!valid(handle))
        return false;
    kqTexture& t = *_textures[slot(handle)];
    // Stored ahead of the upload, which applies them to the GL texture before it sends the pixels.
    t._minFilter = kqGlMinFilter(minFilter);
    t._magFilter = kqGlMagFilter(magFilter);
    return setTextureSource(handle, image, owns);
}

bool kqTextureDevice::setTextureSource(int32_t handle, kqImage2* image, bool owns)
{
    if (!valid(handle))
    {
        kqReportHandler::reportError("texture %d: no such texture", int(handle));
        return false;
    }
    kqTexture& t = *_textures[slot(handle)];
    if (!image)
        return false;
    // The upload walks the texture's shape: an image of another shape or format would be
    // read past its block, or read as the wrong pixels.
    if (image->_width != t._width || image->_height != t._height || image->_depth != _depth[slot(handle)] ||
        image->_levelCount != t._levelCount || image->_imageCount != t._imageCount || image->_format != t._format)
    {
        kqReportHandler::reportError("texture %d: the image is %ux%ux%u, %u levels, %u images of %s; the texture is "
                                     "%dx%dx%d, %d levels, %d images of %s",
                                     int(handle), image->_width, image->_height, image->_depth, image->_levelCount,
                                     image->_imageCount, image->_format ? image->_format->getName() : "(none)",
                                     t._width, t._height, _depth[slot(handle)], t._levelCount, t._imageCount,
                                     t._format ? t._format->getName() : "(none)");
        return false;
    }
    // The new reference is taken before the old one is dropped: if the same owned image is set
    // again, the release could otherwise destroy it.
    if (owns)
        image->addRef();
    if (t._image && t._ownsImage)
        t._image->release();
    t._image = image;
    t._ownsImage = owns;

    kqImageLevel begin{}, end{};
    // The image stays locked for the whole upload, as GL reads straight from its block.
    if (image->lock(&begin, &end, true) != Core::kSuccess)
    {
        kqReportHandler::reportError("texture %d: the image has no pixels to upload", int(handle));
        return false;
    }
    bool ok = upload(handle, begin._data, image->getPixelDataSize());
    image->unlock();
    // The pixels in memory are given up only after a good upload. The image stays attached to the
    // texture; just its block is taken and freed.
    if (ok && _discardOriginalTextureImages)
    {
        Core::kqMemoryHandle taken = image->takePixelData();
        taken.releaseMemory();
    }
    return ok;
}

// Uploads from plain memory and attaches no image. GL copies the pixels during the call, so the
// caller may free the block afterwards.
bool kqTextureDevice::setTextureSource(int32_t handle, const void* memory, uint64_t size)
{
    if (!valid(handle))
        return false;
    kqTexture& t = *_textures[slot(handle)];
    // Includes the overhead, such as a palette, that stands before the pixels. Without a format
    // this is 0 and the call is refused.
    uint64_t needed = t._format ? t._format->computeImageSizeWithOverhead(t._width, t._height, _depth[slot(handle)],
                                                                          t._levelCount, t._imageCount)
                                : 0;
    if (!memory || needed == 0 || size < needed)
    {
        kqReportHandler::reportError("texture %d: %llu bytes given where its shape takes %llu", int(handle),
                                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(needed));
        return false;
    }
    return upload(handle, static_cast<const uint8_t*>(memory), size);
}

bool kqTextureDevice::upload(int32_t handle, const uint8_t* block, uint64_t blockSize)
{
    kqTexture& t = *_textures[slot(handle)];
    const int32_t depth = _depth[slot(handle)];
    kqMetaImage* format = t._format;
    // Canonical formats are turned away here, ahead of the cast to kqPlatformMetaImage below.
    if (!format || format->isCanonical() || t._glTextureTarget == 0 || t._levelCount < 1)
    {
        kqReportHandler::reportError("texture %d: %s has no GL upload form", int(handle),
                                     format ? format->getName() : "no format");
        return false;
    }
    const uint32_t word = uint32_t(static_cast<kqPlatformMetaImage*>(format)->_platformEnum);
    // The high half is the GL format and the low half the type: 0x19081401 is GL_RGBA with
    // GL_UNSIGNED_BYTE. A high half of 0 marks a compressed format, whose low half is then the
    // internal format: 0x00008B91 is kGlPalette4Rgba8.
    const uint32_t glFormat = word >> 16, glType = word & 0xFFFFu;
    const bool compressed = glFormat == 0;
    const uint32_t internal = compressed ? glType : glFormat;
    if (compressed && internal >= kGlPvrtcFirst && internal <= kGlPvrtcLast)
    {
        kqReportHandler::reportError("texture %d: %s is PVRTC, which this GL does not take", int(handle),
                                     format->getName());
        return false;
    }
    const bool paletted = compressed && internal >= kGlPaletteFirst && internal <= kGlPaletteLast;
    // On ES 2 palettes are expanded below by copying 4-byte entries, so only the two RGBA8 kinds
    // will do. ES 1.1 takes the whole range itself.
    if (paletted && _es2 && internal != kGlPalette4Rgba8 && internal != kGlPalette8Rgba8)
    {
        kqReportHandler::reportError("texture %d: %s is a palette kind this GL does not take", int(handle),
                                     format->getName());
        return false;
    }
    const uint64_t overhead = format->_overheadSize;
    // Level and image of -1 ask for the size of all levels of all images, without the overhead.
    const uint64_t total = format->getImageSize(t._width, t._height, depth, t._levelCount, t._imageCount, -1, -1);
    if (overhead + total > blockSize)
    {
        kqReportHandler::reportError("texture %d: its pixels take %llu bytes, the block holds %llu", int(handle),
                                     static_cast<unsigned long long>(overhead + total),
                                     static_cast<unsigned long long>(blockSize));
        return false;
    }
    // Gives the byte offset of a level. One past the last level means the start of the next image,
    // and past the last image the total, so the difference of two neighbours is a level's size.
    // With 3 levels and 1 image, offsetOf(3, 0) becomes level 0 of image 1 and returns the total.
    auto offsetOf = [&](int32_t level, int32_t image) {
        if (level >= t._levelCount)
            level = 0, ++image;
        if (image >= t._imageCount)
            return total;
        return format->getImageSize(t._width, t._height, depth, t._levelCount, t._imageCount, level, image);
    };

    // Whatever was bound on the active unit is put back at the end, so an upload between draws
    // does not disturb what bindTextures set.
    int32_t saved = 0;
    _gl.getIntegerv(uint32_t(t._glTextureBinding), &saved);
    _gl.bindTexture(uint32_t(t._glTextureTarget), t._glName);
    // Both are 0 when no filter was given; the modes are then left for bindTextures to send.
    if (t._minFilter && t._magFilter)
    {
        setParameter(uint32_t(t._glTextureTarget), GL_TEXTURE_MIN_FILTER, t._minFilter, kReportMinFilter);
        setParameter(uint32_t(t._glTextureTarget), GL_TEXTURE_MAG_FILTER, t._magFilter, kReportMagFilter);
    }
    bool ok = true;
    std::vector<uint8_t> expanded;
    for (int32_t k = 0; ok && k < t._imageCount; ++k)
    {
        // The six cube face targets are consecutive numbers from POSITIVE_X; a 2D texture runs
        // this once with k = 0.
        const uint32_t target = uint32_t(t._glTextureImage + k);
        if (paletted && !_es2)
        {
            // GL takes the palette and every level of the image in one call.
            const uint64_t first = offsetOf(0, k), next = offsetOf(0, k + 1);
            // GL wants the palette directly ahead of the levels. In the block that holds only for
            // the first image, so each image is copied behind a palette of its own.
            expanded.assign(block, block + overhead);
            expanded.insert(expanded.end(), block + overhead + first, block + overhead + next);
            _gl.drainErrors();
            // A palette upload gives its level count as a negative level: 4 levels are passed as
            // -3, a single one as 0.
            _gl.compressedTexImage2D(target, -(t._levelCount - 1), internal, t._width, t._height, 0,
                                     int32_t(expanded.size()), expanded.data());
            ok = checkedGl("glCompressedTexImage2D", handle);
            continue;
        }
        for (int32_t l = 0; ok && l < t._levelCount; ++l)
        {
            const int32_t w = shifted(t._width, l), h = shifted(t._height, l);
            const uint64_t offset = offsetOf(l, k), size = offsetOf(l + 1, k) - offset;
            const uint8_t* data = block + overhead + offset;
            _gl.drainErrors();
            if (paletted)
            {
                // Expanded through the palette (RGBA8 entries) into tight RGBA8 rows.
                const bool four = internal == kGlPalette4Rgba8;
                // Source rows follow the format's own row size, while the expanded rows hold
                // exactly w * 4 bytes.
                const uint64_t pitch = format->getRowSize(w);
                expanded.resize(size_t(w) * size_t(h) * 4);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                    {
                        const uint8_t* row = data + uint64_t(y) * pitch;
                        uint32_t i = four ? (row[x / 2] >> ((x & 1) * 4)) & 0xFu : row[x];
                        // The palette opens the block, 4 bytes an entry: index 3 is copied from
                        // bytes 12 to 15.
                        std::memcpy(&expanded[(size_t(y) * size_t(w) + size_t(x)) * 4], block + i * 4, 4);
                    }
                _gl.texImage2D(target, l, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, expanded.data());
            }
            else if (compressed)
                _gl.compressedTexImage2D(target, l, internal, w, h, 0, int32_t(size), data);
            else
                _gl.texImage2D(target, l, int32_t(glFormat), w, h, 0, glFormat, glType, data);
            // An expanded palette went through glTexImage2D, so the report names that call. A
            // failure ends both loops through ok, not by returning, so the old binding is still
            // restored.
            ok = checkedGl(compressed && !paletted ? "glCompressedTexImage2D" : "glTexImage2D", handle);
        }
    }
    _gl.bindTexture(uint32_t(t._glTextureTarget), uint32_t(saved));
    return ok;
}

bool kqTextureDevice::stageInRange(int32_t stage, const char* what)
{
    if (stage >= 0 && size_t(stage) < _stages.size())
        return true;
    kqReportHandler::reportError("texture: %s of stage %d, outside the device's %zu stages", what, int(stage),
                                 _stages.size());
    return false;
}

// Skips the GL calls when the unit is already active. The remembered value is GL_TEXTURE0 plus the
// unit, 0x84C2 for unit 2, and is reached through a pointer: code that switches units without
// updating it would leave later calls working on the wrong unit.
void kqTextureDevice::setActive(int32_t unit)
{
    const int32_t wanted = int32_t(GL_TEXTURE0 + uint32_t(unit));
    if (*_activeUnit == wanted)
        return;
    *_activeUnit = wanted;
    _gl.activeTexture(GL_TEXTURE0 + uint32_t(unit));
    // ES 1.1 keeps a second active unit for texture coordinate arrays, which has to follow the
    // first.
    if (!_es2 && _gl.clientActiveTexture)
        _gl.clientActiveTexture(GL_TEXTURE0 + uint32_t(unit));
}

void kqTextureDevice::setTextureStageState(int32_t stage, bool on)
{
    if (!stageInRange(stage, "the enable"))
        return;
    _stages[size_t(stage)]._enabled = on;
    // Told after the new state is stored, so a service that reads the stage back sees the new
    // value.
    _services.stageEnableChanged(stage);
    // There can be more stages than units; a stage without a unit has nothing to mark.
    if (size_t(stage) < _textureStageDirty.size())
        _textureStageDirty[size_t(stage)] = 1;
    // ES 2 has no texture enable. There a disabled stage takes effect when bindTextures binds 0 on
    // its unit. On ES 1.1 the enable belongs to the active unit, so the unit is chosen first.
    if (!_es2)
    {
        setActive(stage);
        (on ? _gl.enable : _gl.disable)(GL_TEXTURE_2D);
    }
}

// Only records the wrap; bindTextures translates it and applies it to whichever texture is on the
// unit by then. The filter setter below works the same way.
void kqTextureDevice::setTextureWrap(int32_t wrapS, int32_t wrapT, int32_t stage)
{
    if (!stageInRange(stage, "the wrap"))
        return;
    _stages[size_t(stage)]._wrapS = wrapS, _stages[size_t(stage)]._wrapT = wrapT;
    _services.stageWrapFilterChanged(stage);
    if (size_t(stage) < _textureStageDirty.size())
        _textureStageDirty[size_t(stage)] = 1;
}

void kqTextureDevice::setTextureFilter(int32_t minFilter, int32_t magFilter, int32_t stage)
{
    if (!stageInRange(stage, "the filter"))
        return;
    _stages[size_t(stage)]._minFilter = minFilter, _stages[size_t(stage)]._magFilter = magFilter;
    _services.stageWrapFilterChanged(stage);
    if (size_t(stage) < _textureStageDirty.size())
        _textureStageDirty[size_t(stage)] = 1;
}

void kqTextureDevice::disableAllTextureStages()
{
    // Goes through the setter so that every stage also notifies the services, marks its unit and,
    // on ES 1.1, is disabled in GL.
    for (size_t i = 0; i < _stages.size(); ++i)
        setTextureStageState(int32_t(i), false);
}

void kqTextureDevice::setTextureStageFunction(int32_t stage, int32_t function)
{
    if (!stageInRange(stage, "the function"))
        return;
    _stages[size_t(stage)]._function = function;
    _services.stageFunctionChanged(stage);
    // ES 2 has no fixed texture environment, so the function is only stored and announced.
    if (_es2)
        return;
    setActive(stage);
    switch (function)
    {
    case KQ_GFX_TEXTURE_FUNCTION_REPLACE:
        _gl.texEnvi(kGlTextureEnv, kGlTextureEnvMode, int32_t(kGlReplace));
        break;
    case KQ_GFX_TEXTURE_FUNCTION_MODULATE:
    case KQ_GFX_TEXTURE_FUNCTION_ADD: {
        // The combine mode lets ADD sum alpha along with colour; GL's plain ADD environment
        // multiplies the alphas instead.
        const int32_t combiner = int32_t(function == KQ_GFX_TEXTURE_FUNCTION_ADD ? kGlAdd : kGlModulate);
        _gl.texEnvi(kGlTextureEnv, kGlTextureEnvMode, int32_t(kGlCombine));
        _gl.texEnvi(kGlTextureEnv, kGlCombineRgb, combiner);
        _gl.texEnvi(kGlTextureEnv, kGlCombineAlpha, combiner);
        break;
    }
    // An unknown function is stored in the stage but leaves the GL environment as it was.
    default: break;
    }
}

void kqTextureDevice::setTextureEnvInt(int32_t stage, int32_t parameter, int32_t value)
{
    // On ES 2 this does nothing and reports nothing, whatever the stage. The parameter is passed
    // on untranslated, so it has to be a GL name already.
    if (_es2 || !stageInRange(stage, "the environment"))
        return;
    setActive(stage);
    _gl.texEnvi(kGlTextureEnv, uint32_t(parameter), value);
}

void kqTextureDevice::setTextureEnvFloat(int32_t stage, int32_t parameter, float value)
{
    if (_es2 || !stageInRange(stage, "the environment"))
        return;
    setActive(stage);
    _gl.texEnvf(kGlTextureEnv, uint32_t(parameter), value);
}

// A null vector is ignored without a report. How many floats GL reads depends on the parameter:
// the environment colour takes four.
void kqTextureDevice::setTextureEnvFloatVector(int32_t stage, int32_t parameter, const float* value)
{
    if (_es2 || !value || !stageInRange(stage, "the environment"))
        return;
    setActive(stage);
    _gl.texEnvfv(kGlTextureEnv, uint32_t(parameter), value);
}

void kqTextureDevice::setParameter(uint32_t target, uint32_t name, uint32_t value, uint32_t reportBit)
{
    // The all-bits value is no GL mode: passing it raises INVALID_ENUM, which a later
    // checked call would take for its own failure.
    if (value == kqGlInvalid)
    {
        // Each kind of mode is reported once in the device's life, whether upload or bindTextures
        // met it first.
        if (!(_reportedInvalid & reportBit))
            kqReportHandler::reportError("texture: a %s mode GL has no form of is left unset",
                                         reportBit == kReportWrap        ? "wrap"
                                         : reportBit == kReportMinFilter ? "minifying filter"
                                                                         : "magnifying filter");
        _reportedInvalid |= reportBit;
        return;
    }
    _gl.texParameteri(target, name, int32_t(value));
}

void kqTextureDevice::bindTextures()
{
    std::lock_guard<std::recursive_mutex> records(_recordsMutex);
    deletePendingNames();
    for (size_t unit = 0; unit < _currentTexture.size(); ++unit)
    {
        if (!_textureStageDirty[unit])
            continue;
        // Cleared before the outcome is known: a unit that ends up with nothing bound is settled
        // too, until a setter marks it again.
        _textureStageDirty[unit] = 0;
        setActive(int32_t(unit));
        // Units past the per-stage state have no enable, wrap or filter: they bind nothing.
        const int32_t handle = _currentTexture[unit];
        kqTextureStage s;
        // The services' view of the stage comes first; the device's own copy is used when they
        // have none to give.
        if (unit < _stages.size() && !_services.readStage(int32_t(unit), &s))
            s = _stages[unit];
        if (unit >= _stages.size() || !s._enabled || !valid(handle))
        {
            _gl.bindTexture(GL_TEXTURE_2D, 0);
            continue;
        }
        kqTexture& t = *_textures[slot(handle)];
        const uint32_t target = uint32_t(t._glTextureTarget ? t._glTextureTarget : GL_TEXTURE_2D);
        _gl.bindTexture(target, t._glName);
        const uint32_t wrapU = kqGlWrap(s._wrapS), wrapV = kqGlWrap(s._wrapT);
        // In GL the wrap and filter belong to the texture, not to the unit, so they are compared
        // with what this texture was last given. A texture on two units with different modes gets
        // them set twice, and the later unit's modes hold for both.
        if (wrapU != t._wrapU || wrapV != t._wrapV)
        {
            setParameter(target, GL_TEXTURE_WRAP_S, wrapU, kReportWrap);
            setParameter(target, GL_TEXTURE_WRAP_T, wrapV, kReportWrap);
            // kqGlInvalid is stored as well, so a refused mode is not tried again at each bind.
            t._wrapU = wrapU, t._wrapV = wrapV;
        }
        const uint32_t minFilter = kqGlMinFilter(s._minFilter), magFilter = kqGlMagFilter(s._magFilter);
        if (minFilter != t._minFilter || magFilter != t._magFilter)
        {
            setParameter(target, GL_TEXTURE_MIN_FILTER, minFilter, kReportMinFilter);
            setParameter(target, GL_TEXTURE_MAG_FILTER, magFilter, kReportMagFilter);
            t._minFilter = minFilter, t._magFilter = magFilter;
        }
        ++_textureCount;
    }
}

// Deletes every texture but keeps the records, so the device can go on making textures afterwards.
// _used is read afresh for each slot, because deleting one texture can release an image that
// deletes another.
void kqTextureDevice::releaseAll()
{
    std::lock_guard<std::recursive_mutex> records(_recordsMutex);
    for (size_t i = 0; i < _textures.size(); ++i)
        if (_used[i])
            deleteTexture(_handleBase + int32_t(i));
    // With the context held, this also clears names queued earlier by other threads.
    deletePendingNames();
}

} // namespace Vyx::Gfx::Textures
