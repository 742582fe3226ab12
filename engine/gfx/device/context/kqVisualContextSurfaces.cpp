// Surfaces, their GL storage, the framebuffer cache and the render destination, the default
// surfaces and the copy of the render destination.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/context/kqFramebufferCalls.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using Core::kqReportHandler;
using Core::kqResult;

namespace
{

// Gives surfaces their GL storage and makes them the render destination, then reads that
// destination back into textures or images. setSurfaces looks up the colour and depth pair in the
// framebuffer cache; on a miss buildFramebuffer asks each surface for its storage and attaches it.
// The cache entries point to surfaces without taking a reference, so a surface that drops its
// storage has to go through forgetSurface. createDefaultSurfaces has to run before other surfaces
// are set, because the first setSurfaces call is taken to be the drawable's own pair.
inline constexpr int32_t kCacheSize = 16;

const kqPlatformMetaImage* asPlatform(const kqMetaImage* format)
{
    // A null format or one of another class gives null, so callers test the result once.
    return format && format->isOfType(kqPlatformMetaImage::getClassMetaSafe())
               ? static_cast<const kqPlatformMetaImage*>(format)
               : nullptr;
}

// The renderbuffer internal format of a pixel format (its surface word); 0 for none.
uint32_t renderbufferFormatOf(const kqMetaImage* format)
{
    const kqPlatformMetaImage* p = asPlatform(format);
    return p ? uint32_t(p->_surfaceEnum) : 0u;
}

// The new value gains its reference before the old one loses its own. The slot is switched before
// the release, so if that release leads to kqSurface::userRelease, forgetSurface no longer finds
// the old surface in the slot.
template <class T> void setRef(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->addRef();
    T* old = slot;
    slot = value;
    if (old)
        old->release();
}

} // namespace

// ---- surfaces --------------------------------------------------------------------------

kqResult kqSurface::configure(const kqSurfaceDescription& d)
{
    // The format is looked up before any field is written, so a refused description leaves the
    // surface as it was. createDefaultSurfaces then fills in its fields by hand.
    uint32_t glFormat = renderbufferFormatOf(d._format);
    if (!glFormat)
    {
        kqReportHandler::reportError("surface %s: format %s has no GL format", d._name ? d._name : "",
                                     d._format ? d._format->getName() : "(none)");
        return Core::kFailure;
    }
    setRef(_format, d._format);
    _width = d._width;
    _height = d._height;
    _msaaType = d._sampleType;
    _isColorSurface = d._isColorSurface;
    _name = d._name ? d._name : "";
    _glFormat = glFormat;
    return Core::kSuccess;
}

kqResult kqSurface::setTexture(int32_t handle, int32_t level)
{
    // -1 is the mark for a surface without a texture, so it cannot be set here. The handle is just
    // stored; createStorage looks up the GL name when a framebuffer is built.
    if (handle == -1)
        return Core::kFailure;
    _texHandle = handle;
    _level = level;
    return Core::kSuccess;
}

// A surface draws either into a renderbuffer of its own, when it has no texture handle, or into
// the texture behind that handle. Storage that already exists is kept, so one surface can serve
// several cached framebuffers.
kqResult kqSurface::createStorage(kqOglVisualContext* device)
{
    if (!kqFbo().complete)
    {
        kqReportHandler::reportError("surface %s: this context has no framebuffer objects", _name.c_str());
        return Core::kFailure;
    }
    if (_texHandle == -1)
    {
        if (!_renderbuffer)
        {
            GLuint name = 0;
            kqFbo().genRenderbuffers(1, &name);
            _renderbuffer = name;
            kqFbo().bindRenderbuffer(GL_RENDERBUFFER, name);
            if (_width <= 0 || _height <= 0 || !_glFormat)
            {
                kqReportHandler::reportError("surface %s: no storage for %dx%d", _name.c_str(), _width, _height);
                return Core::kFailure;
            }
            kqFbo().renderbufferStorage(GL_RENDERBUFFER, _glFormat, _width, _height);
            // In this packed format depth and stencil share one renderbuffer, so the same name is
            // used for both attachments. With other formats _stencilRenderbuffer is not set here.
            if (_glFormat == GL_DEPTH24_STENCIL8_OES)
                _stencilRenderbuffer = _renderbuffer;
        }
        return Core::kSuccess;
    }
    // Without a device there is no record to find, and the surface is reported as having no GL
    // texture, just as for an unknown handle.
    kqTexture* texture = device ? device->getTextureRecord(_texHandle) : nullptr;
    // The name made is the texture's on its own device: on another (its own GL names), or
    // once the texture was replaced, it is looked up again.
    if (_texturebuffer && texture && texture->_glName == _texturebuffer)
        return Core::kSuccess;
    _texturebuffer = 0;
    if (!texture || texture->_glName == 0x7FFFFFFFu || !texture->_format)
    {
        kqReportHandler::reportError("surface %s: texture %d has no GL texture", _name.c_str(), _texHandle);
        return Core::kFailure;
    }
    const kqPlatformMetaImage* p = asPlatform(texture->_format);
    const uint32_t word = p ? uint32_t(p->_platformEnum) : 0u;
    GLint previous = 0;
    // The caller's binding is saved and put back at the end, so preparing a surface does not
    // disturb the texture bound to the active unit.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->_glName);
    // OpenGL ES 2.0 treats a texture whose sides are not powers of two as incomplete unless it
    // clamps to the edge and uses a filter without mipmaps, and a surface can have such a size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The format word packs the GL format into its high 16 bits and the type into its low 16. For
    // GL_RGBA with GL_UNSIGNED_BYTE, 0x19081401 splits into 0x1908 and 0x1401.
    const GLenum format = word >> 16, type = word & 0xFFFFu;
    // The records keep what each texture has: a stage wanting other wrap or filters sets them again.
    texture->_wrapU = texture->_wrapV = GL_CLAMP_TO_EDGE;
    texture->_minFilter = texture->_magFilter = GL_LINEAR;
    // A null pointer allocates level 0 at the surface's size with undefined contents. What the
    // texture held before is lost, so the destination has to be cleared or fully drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), _width, _height, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    _texturebuffer = texture->_glName;
    return Core::kSuccess;
}

void kqSurface::releaseStorage()
{
    // GL names can be deleted only through an open device. Without one they are just forgotten,
    // and _texturebuffer is not deleted here in either case because the texture record owns that
    // name.
    auto* device = static_cast<kqOglVisualContext*>(kqBaseVisualContext::getCurrent());
    if (_renderbuffer && device && device->isOpen())
    {
        GLuint name = _renderbuffer;
        kqFbo().deleteRenderbuffers(1, &name);
    }
    // Runs even when the device is closed, because the cache may still hold plain pointers to this
    // surface.
    if (device)
        device->forgetSurface(this);
    _renderbuffer = 0;
    _stencilRenderbuffer = 0;
    _texturebuffer = 0;
}

void kqSurface::userRelease()
{
    // The storage goes first, while the surface's fields are still intact for forgetSurface and
    // the deletion.
    releaseStorage();
    kqBaseSurface::userRelease();
}

void kqSurface::userPrepareCopy(const Core::kqObject* source)
{
    kqBaseSurface::userPrepareCopy(source);
    // A destination with storage of its own lets it go: the copy's names replace them.
    if (source != this)
        releaseStorage();
}

void kqSurface::userShallowCopy(const Core::kqObject* source)
{
    kqBaseSurface::userShallowCopy(source);
    // Cleared after the base copy, so that the two surfaces do not share one renderbuffer that
    // each would delete. createStorage makes new storage when the copy is first used in a
    // framebuffer.
    _renderbuffer = _stencilRenderbuffer = _texturebuffer = 0;
}

void kqSurface::userDeepCopy(const Core::kqObject* source)
{
    kqBaseSurface::userDeepCopy(source);
    // The same ownership rule as for the shallow copy: GL names belong to one surface and are not
    // duplicated.
    _renderbuffer = _stencilRenderbuffer = _texturebuffer = 0;
}

void kqSurface::finishRead()
{
    kqBaseSurface::finishRead();
    // Names of the run that wrote the file: here they would reach whatever has them now.
    _texHandle = -1;
    // Has to follow the base read, which could otherwise fill these fields again. A surface that
    // drew into a texture needs setTexture once more, or createStorage gives it a renderbuffer.
    _renderbuffer = _stencilRenderbuffer = _texturebuffer = 0;
}

// ---- the framebuffer cache -------------------------------------------------------------


kqOglFramebufferCacheItem* kqOglVisualContext::getFramebufferCacheItem(int32_t index)
{
    // Returns null when the cache does not exist yet or the index is outside it, which lets
    // forgetSurface run at any time.
    if (!_framebufferCache || index < 0 || index >= _framebufferCache->size())
        return nullptr;
    return static_cast<kqOglFramebufferCacheItem*>((*_framebufferCache)[index]);
}

void kqOglVisualContext::forgetSurface(kqSurface* surface)
{
    if (!surface || !_framebufferCache)
        return;
    for (int32_t i = 0; i < _framebufferCache->size(); ++i)
    {
        kqOglFramebufferCacheItem* item = getFramebufferCacheItem(i);
        // An entry goes if the surface is either half of its pair: a depth surface shared by three
        // cached colour surfaces clears three entries.
        if (!item || (item->_colorSurface != surface && item->_depthSurface != surface))
            continue;
        if (item->_framebuffer && item->_framebuffer->_glFramebuffer)
        {
            GLuint name = item->_framebuffer->_glFramebuffer;
            if (isOpen())
                kqFbo().deleteFramebuffers(1, &name);
            // The wrapper object stays in the entry for buildFramebuffer to use again; only its GL
            // name is gone.
            item->_framebuffer->_glFramebuffer = 0;
        }
        // A null colour surface is what marks an entry as free for setSurfaces, so both pointers
        // are cleared together with the stamp.
        item->_colorSurface = nullptr;
        item->_depthSurface = nullptr;
        item->_lastUsed = -1;
    }
    // If either half of the current pair goes, both halves are replaced, so a back buffer surface
    // is not left paired with an unrelated one.
    if (_currentColorSurface == surface || _currentDepthSurface == surface)
    {
        // The destination falls back to the back buffer.
        setRef(_currentColorSurface, _backBufferColorSurface);
        setRef(_currentDepthSurface, _backBufferDepthSurface);
        if (isOpen())
            kqFbo().bindFramebuffer(GL_FRAMEBUFFER, getDrawableFramebuffer());
    }
}

kqResult kqOglVisualContext::buildFramebuffer(kqOglFramebufferCacheItem* item)
{
    // Needs a colour surface in the entry, while the depth surface may be null. On success the new
    // framebuffer stays bound; on failure the binding has changed and the caller has to restore
    // it.
    if (!kqFbo().complete)
    {
        kqReportHandler::reportError("setSurfaces: this context has no framebuffer objects");
        return Core::kFailure;
    }
    if (!item->_framebuffer)
        item->_framebuffer = static_cast<kqOglFramebuffer*>(
            Core::kqMetaObject::createInstance(kqOglFramebuffer::getClassMetaSafe(), getMemoryPool()));
    if (!item->_framebuffer)
        return Core::kFailure;
    kqOglFramebuffer* fb = item->_framebuffer;
    // An entry taken over from another pair still has that pair's framebuffer, which is deleted
    // before a new one is made.
    if (fb->_glFramebuffer)
    {
        GLuint old = fb->_glFramebuffer;
        kqFbo().deleteFramebuffers(1, &old);
        fb->_glFramebuffer = 0;
    }
    GLuint name = 0;
    kqFbo().genFramebuffers(1, &name);
    kqFbo().bindFramebuffer(GL_FRAMEBUFFER, name);
    kqSurface* color = item->_colorSurface;
    kqSurface* depth = item->_depthSurface;
    bool stored = color->createStorage(this) == Core::kSuccess;
    // All attachments of an OpenGL ES 2.0 framebuffer must have the same size, so the depth
    // surface takes on the colour surface's size before its storage is requested.
    if (depth)
    {
        depth->_width = color->_width;
        depth->_height = color->_height;
        // createStorage stands before "&& stored" so that it also runs, and reports its own error,
        // when the colour storage has already failed.
        stored = depth->createStorage(this) == Core::kSuccess && stored;
    }
    if (color->_texHandle != -1)
        kqFbo().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->_texturebuffer,
                               color->_level);
    else
        kqFbo().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->_renderbuffer);
    // Renderbuffer 0 means no attachment, so a missing depth surface gives a framebuffer without
    // depth and stencil.
    kqFbo().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth ? depth->_renderbuffer : 0);
    kqFbo().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth ? depth->_stencilRenderbuffer : 0);
    GLenum status = kqFbo().checkFramebufferStatus(GL_FRAMEBUFFER);
    // A storage failure counts even if GL calls the framebuffer complete. The new name is deleted
    // and _glFramebuffer stays 0, so the entry does not refer to a dead framebuffer.
    if (!stored || status != GL_FRAMEBUFFER_COMPLETE)
    {
        kqReportHandler::reportError("setSurfaces: framebuffer of %s and %s is incomplete (0x%x)",
                                     color->_name.c_str(), depth ? depth->_name.c_str() : "no depth", status);
        kqFbo().deleteFramebuffers(1, &name);
        return Core::kFailure;
    }
    fb->_glFramebuffer = name;
    return Core::kSuccess;
}

kqResult kqOglVisualContext::setSurfaces(kqSurface* color, kqSurface* depth)
{
    // True until createDefaultSurfaces has stored the back buffer. In that state the pair given is
    // taken as the drawable's own and receives the default renderbuffers.
    const bool firstCall = !_backBufferColorSurface;
    if (firstCall)
    {
        // The drawable's own pair: framebuffer 0 (or the platform's stand-in), never cached.
        if (color)
            color->_renderbuffer = _defaultColorRenderbuffer;
        if (depth)
            depth->_renderbuffer = _defaultDepthRenderbuffer;
    }
    if (!color)
    {
        kqReportHandler::reportError("setSurfaces: no colour surface");
        return Core::kFailure;
    }
    // The drawable's framebuffer is bound directly, without a cache entry, whatever depth surface
    // comes with it.
    if (firstCall || color == _backBufferColorSurface)
    {
        kqFbo().bindFramebuffer(GL_FRAMEBUFFER, getDrawableFramebuffer());
    }
    else
    {
        if (!_framebufferCache)
            return Core::kFailure;
        // The 16 entries are created on the first call that needs the cache, and are reused from
        // then on.
        if (_framebufferCache->size() == 0)
            for (int32_t i = 0; i < kCacheSize; ++i)
            {
                auto* item = static_cast<kqOglFramebufferCacheItem*>(Core::kqMetaObject::createInstance(
                    kqOglFramebufferCacheItem::getClassMetaSafe(), getMemoryPool()));
                if (!item)
                    return Core::kFailure;
                _framebufferCache->append(item);
                item->release();
            }
        kqOglFramebufferCacheItem* found = nullptr;
        kqOglFramebufferCacheItem* freeItem = nullptr;
        for (int32_t i = 0; i < _framebufferCache->size(); ++i)
        {
            kqOglFramebufferCacheItem* item = getFramebufferCacheItem(i);
            // Both halves must match, null depth included: the same colour surface with and
            // without depth takes two entries.
            if (item->_colorSurface == color && item->_depthSurface == depth)
            {
                found = item;
                break;
            }
            // The first free entry is noted on the way, so a miss needs no second pass over the
            // cache.
            if (!freeItem && !item->_colorSurface)
                freeItem = item;
        }
        if (!found)
        {
            found = freeItem;
            if (!found)
            {
                // With no free entry the least recently used one is taken over: of stamps 40, 12
                // and 57, the entry with 12 goes. On equal stamps the lower index wins.
                found = getFramebufferCacheItem(0);
                for (int32_t i = 1; i < _framebufferCache->size(); ++i)
                {
                    kqOglFramebufferCacheItem* item = getFramebufferCacheItem(i);
                    if (item->_lastUsed < found->_lastUsed && item->_colorSurface != _backBufferColorSurface)
                        found = item;
                }
            }
            // Plain pointers without a reference. They stay valid only because a surface calls
            // forgetSurface as it releases its storage.
            found->_colorSurface = color;
            found->_depthSurface = depth;
            if (buildFramebuffer(found) != Core::kSuccess)
            {
                // The entry stays free and the current destination and its binding are kept.
                found->_colorSurface = nullptr;
                found->_depthSurface = nullptr;
                found->_lastUsed = -1;
                GLuint keep = 0;
                if (_currentColorSurface && _currentColorSurface != _backBufferColorSurface)
                    for (int32_t i = 0; i < _framebufferCache->size(); ++i)
                    {
                        kqOglFramebufferCacheItem* item = getFramebufferCacheItem(i);
                        if (item->_colorSurface == _currentColorSurface && item->_depthSurface == _currentDepthSurface &&
                            item->_framebuffer)
                            keep = item->_framebuffer->_glFramebuffer;
                    }
                else
                    keep = getDrawableFramebuffer();
                kqFbo().bindFramebuffer(GL_FRAMEBUFFER, keep);
                return Core::kFailure;
            }
        }
        // The tick moves on with each cached destination set, not just once per frame, so entries
        // used within one frame are also ordered by their last use.
        found->_lastUsed = _framebufferCacheTick++;
        if (found->_framebuffer && found->_framebuffer->_glFramebuffer)
            kqFbo().bindFramebuffer(GL_FRAMEBUFFER, found->_framebuffer->_glFramebuffer);
    }
    // The current pair is held by reference, so a caller may release its surfaces while they are
    // still the destination.
    setRef(_currentColorSurface, color);
    setRef(_currentDepthSurface, depth);
    // Applies the stored request again so that it is clamped to the new surface. The depth range
    // goes back to 0 to 1, whatever range was set before.
    setViewport(_viewportX, _viewportY, _viewportWidth, _viewportHeight, 0.0f, 1.0f);
    return Core::kSuccess;
}

kqResult kqOglVisualContext::createDefaultSurfaces(const kqVideoFormat* format, const char* colorName,
                                                   const char* depthName)
{
    // A device that already has a destination keeps it, so a second call changes nothing and still
    // succeeds.
    if (_currentColorSurface)
        return Core::kSuccess;
    kqVideoFormat used = format ? *format : kqVideoFormat{};
    // A name in the video format goes before the one passed in. If both are null, or no format has
    // the name, that surface is not made.
    const char* colorFormatName = used._colorFormatName ? used._colorFormatName : colorName;
    const char* depthFormatName = used._depthFormatName ? used._depthFormatName : depthName;
    auto variant = [&](const char* name) -> kqMetaImage* {
        kqMetaImage* f = name ? kqMetaImage::findByName(name) : nullptr;
        if (!f)
            return nullptr;
        // One of two tables supplies the platform's version of the format. If it has none, the
        // format found by name is used as it is.
        kqMetaImage* v = used._secondVariantTable ? f->getPlatformTileFormat(kqGetGfxPlatform())
                                                  : f->getPlatformFormat(kqGetGfxPlatform());
        return v ? v : f;
    };
    kqMetaImage* colorFormat = variant(colorFormatName);
    kqMetaImage* depthFormat = variant(depthFormatName);
    kqSurface* color = nullptr;
    kqSurface* depth = nullptr;
    auto make = [&](kqMetaImage* f, bool isColor, const char* name) -> kqSurface* {
        auto* s = static_cast<kqSurface*>(
            Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), getMemoryPool()));
        if (!s)
            return nullptr;
        kqSurfaceDescription d{f, used._width, used._height, used._sampleType, isColor, name};
        // The drawable's own surfaces take their storage from it: a format without a
        // renderbuffer word is no fault here (configure would report one).
        if (!renderbufferFormatOf(f) || s->configure(d) != Core::kSuccess)
        {
            // Sets by hand what configure would have set, except _glFormat, which has no value to
            // receive.
            setRef(s->_format, f);
            s->_width = used._width;
            s->_height = used._height;
            s->_isColorSurface = isColor;
            s->_name = name;
            s->_msaaType = used._sampleType;
        }
        return s;
    };
    if (colorFormat)
        color = make(colorFormat, true, "Default");
    if (depthFormat)
        depth = make(depthFormat, false, "DefaultDepth");
    if (color)
    {
        // Must come before the two lines below: setSurfaces recognises its first call by the
        // missing back buffer, and would not hand over the default renderbuffers if the back
        // buffer were already stored.
        setSurfaces(color, depth);
        setRef(_backBufferColorSurface, color);
        setRef(_backBufferDepthSurface, depth);
    }
    // Gives up the references from creation; the current and back buffer slots hold their own. A
    // depth surface made without a colour surface ends here.
    if (color)
        color->release();
    if (depth)
        depth->release();
    return _currentColorSurface ? Core::kSuccess : Core::kFailure;
}

namespace
{
// Format and type packed like a pixel format's platform word, so the two can be compared directly.
// The value is 0x19081401.
constexpr uint32_t kRgbaWord = (uint32_t(GL_RGBA) << 16) | uint32_t(GL_UNSIGNED_BYTE);

// glReadPixels of the region into data in the GL format and type of word; false (reported)
// when GL refuses it.
bool readRegion(const kqCopyRenderDestinationParams& p, uint32_t word, uint8_t* data)
{
    // Nothing else asks GL for its errors: one an earlier call latched is not the read's. GL
    // keeps a flag per kind, hence a few; a lost context would answer for ever.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    // The buffer must have room for the whole region in this format, because GL writes without
    // knowing its size.
    glReadPixels(p._srcX, p._srcY, p._width, p._height, word >> 16, word & 0xFFFFu, data);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        kqReportHandler::reportError("copyRenderDestination: the read of %dx%d failed (GL error 0x%x)", p._width,
                                     p._height, error);
    return error == GL_NO_ERROR;
}

// The region as RGBA, converted to the image's format and written over its palette and first
// level; false with the image unchanged when the format cannot be reached.
bool readConverted(const kqCopyRenderDestinationParams& p, kqImage2* image)
{
    // Reads into a temporary RGBA image, converts that, and copies the result over. The caller's
    // image is written only after the read and the conversion have both worked.
    kqMetaImage* rgbaFormat = kqMetaImage::findByName("r8g8b8a8_zorva");
    auto* rgba = static_cast<kqImage2*>(
        Core::kqMetaObject::createInstance(kqImage2::getClassMetaSafe(), image->getMemoryPool()));
    if (!rgba)
        return false;
    const uint32_t bytes =
        rgbaFormat ? rgba->configure(uint16_t(p._width), uint16_t(p._height), 1, 1, 1, rgbaFormat) : 0;
    kqImageLevel from{}, fromEnd{}, to{}, toEnd{};
    // Each step runs only if the one before it succeeded, and configure returns 0 bytes on
    // failure. The lock is therefore held exactly when done is true.
    bool done = bytes && rgba->allocatePixelData(bytes) == Core::kSuccess &&
                rgba->lock(&from, &fromEnd, true) == Core::kSuccess;
    if (done)
    {
        done = readRegion(p, kRgbaWord, from.getLevelData());
        rgba->unlock();
    }
    // The resulting format is checked as well as the return code, because the copy below is only
    // valid when both images have the same format.
    if (done && (rgba->convert(image->_format) != Core::kSuccess || rgba->_format != image->_format))
    {
        kqReportHandler::reportError("copyRenderDestination: the frame cannot be converted to %s",
                                     image->_format->getName());
        done = false;
    }
    if (done && rgba->lock(&from, &fromEnd, true) == Core::kSuccess)
    {
        // Same format and first-level shape: the overhead and level 0 lie alike in both blocks.
        const uint64_t size = from.getLevelOffset() + from.getLevelSize();
        // The size is compared before the lock, so an image with a smaller block is not written
        // past its end. With a level offset of 64 and a level size of 4096, the image needs at
        // least 4160 bytes.
        done = size <= image->getPixelDataSize() && image->lock(&to, &toEnd, true) == Core::kSuccess;
        if (done)
        {
            std::memcpy(to._data, from._data, size_t(size));
            image->unlock();
        }
        rgba->unlock();
    }
    else
        done = false;
    // Reached from every path after the creation, so the temporary image is released on failure
    // too.
    rgba->release();
    return done;
}

// The region into the image: straight into its first level when GL reads that format, else
// through RGBA. An image of another size or no plain format is made over first.
bool copyIntoImage(const kqCopyRenderDestinationParams& p, kqImage2* image)
{
    // OpenGL ES 2.0 accepts two combinations in glReadPixels: RGBA with unsigned bytes, and one
    // pair the implementation chooses. These queries ask for the second, which can depend on the
    // framebuffer bound now.
    GLint readFormat = 0, readType = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    const uint32_t readWord = (uint32_t(readFormat) << 16) | uint32_t(readType);
    const kqPlatformMetaImage* format = asPlatform(image->_format);
    if (!format || !image->isComplete() || image->_width != uint32_t(p._width) ||
        image->_height != uint32_t(p._height))
    {
        kqMetaImage* chosen = nullptr;
        // Takes the first uncompressed format of this platform whose word equals the
        // implementation's pair, so the read needs no conversion. If there is none, RGBA is used.
        for (int32_t i = 0; i < kqMetaImage::getMetaImageCount() && !chosen; ++i)
        {
            const kqPlatformMetaImage* c = asPlatform(kqMetaImage::getMetaImage(i));
            if (c && c->_supportedPlatform == kqGetGfxPlatform() && !c->isCompressed() &&
                uint32_t(c->_platformEnum) == readWord)
                chosen = kqMetaImage::getMetaImage(i);
        }
        if (!chosen)
            chosen = kqMetaImage::findByName("r8g8b8a8_zorva");
        // configure takes 16-bit sizes. copyRenderDestination has already refused anything above
        // 65535; without that, a width of 65536 would become 0 here.
        uint32_t bytes = chosen ? image->configure(uint16_t(p._width), uint16_t(p._height), 1, 1, 1, chosen) : 0;
        if (!bytes || image->allocatePixelData(bytes) != Core::kSuccess)
            return false;
        format = asPlatform(chosen);
    }
    const uint32_t word = uint32_t(format->_platformEnum);
    // An image that already has the right size keeps its format. If GL cannot read that format
    // directly, the region takes the way through RGBA.
    if (word != kRgbaWord && word != readWord)
        return readConverted(p, image);
    kqImageLevel level{}, levelEnd{};
    if (image->lock(&level, &levelEnd, true) != Core::kSuccess)
        return false;
    const bool done = readRegion(p, word, level.getLevelData());
    image->unlock();
    return done;
}
} // namespace

bool kqOglVisualContext::copyRenderDestination(const kqCopyRenderDestinationParams& p)
{
    // A texture handle takes precedence, and the image is then ignored. The destination offset is
    // used only here; an image is filled from its start.
    if (p._textureHandle != -1)
    {
        kqTexture* texture = getTextureRecord(p._textureHandle);
        if (!texture || texture->_glName == 0x7FFFFFFFu)
        {
            kqReportHandler::reportError("copyRenderDestination: no texture %d", p._textureHandle);
            return false;
        }
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture->_glName);
        // Writes into the existing level 0 and does not allocate, so the texture must already be
        // large enough for the region at its offset.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, p._destX, p._destY, p._srcX, p._srcY, p._width, p._height);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return true;
    }
    auto* image = static_cast<kqImage2*>(p._image);
    if (!image)
        return false;
    if (p._width <= 0 || p._height <= 0)
    {
        kqReportHandler::reportError("copyRenderDestination: %dx%d is no size", p._width, p._height);
        return false;
    }
    // Image sizes are stored through 16-bit values, so a larger side would be cut short: 65537
    // would turn into 1.
    if (p._width > 65535 || p._height > 65535)
    {
        kqReportHandler::reportError("copyRenderDestination: %dx%d is too large", p._width, p._height);
        return false;
    }
    // Holds the image for the duration of the copy, which may give it a new format and new pixel
    // data.
    image->addRef();
    const bool done = copyIntoImage(p, image);
    image->release();
    return done;
}

} // namespace Vyx::Gfx
