/*
 * Pushes per-frame values and actions from attribute objects to the graphics device, and reads
 * device state back into them. Each apply forwards the object's fields to the context, while
 * synchronizeDefault refills those fields from the context where there is something to read. Clear
 * and time values are read through kqReadDeviceConstant, which leaves zeros when a constant can't
 * be read. Copies, flushes and callbacks are actions that run on each apply. A debug token leaves
 * the device alone and records its tag in a variable shared by all tokens.
 */
#include "engine/attrs/state/kqFrameAttrs.h"

#include <cstring>

#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

namespace Vyx::Attrs
{

using Math::kqVec4f;

namespace
{
// Reports a fixed handle range whose end is exclusive, so one handle h is passed as h and h + 1.
// Either pointer may be null when the caller wants only the other end.
bool handles(int32_t* first, int32_t* end, int32_t a, int32_t b)
{
    if (first)
        *first = a;
    if (end)
        *end = b;
    return true;
}
} // namespace

// For attributes without a fixed handle range. The two outputs are left unwritten, so a caller
// must check the result before using them.
#define KQ_ATTRS_DYNAMIC(X)                                                                                  \
    bool X::getStaticHandleParameters(int32_t*, int32_t*) const { return false; }

// ---- clear, viewport, scissor ------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqClearAttr)
KQ_FIELDS(kqClearAttr)
{
    KQ_FIELD(_clearMode);
    KQ_FIELD(_color).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
    KQ_FIELD(_depth).setDefault(1.0f);
    KQ_FIELD(_stencil);
}
void kqClearAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // The three clear values go to the device before the clear, which would otherwise run with the
    // values set earlier. With a _clearMode of 0 they are still stored on the device, but nothing
    // is cleared.
    d->setClearDepth(_depth);
    d->setClearColor(_color);
    d->setClearStencil(_stencil);
    if (_clearMode != 0)
        d->clearRenderDestination(_clearMode);
}
void kqClearAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    // The byte counts must match the fields: 4 for a float or a 32-bit integer, 16 for four
    // floats. A failed read puts 0 in the field, so _depth would become 0 and not its registered
    // default of 1. _clearMode is a request and not device state, so it is kept.
    kqReadDeviceConstant(d->_clearDepthConstant, &_depth, 4);
    kqReadDeviceConstant(d->_clearColorConstant, &_color, 16);
    kqReadDeviceConstant(d->_clearStencilConstant, &_stencil, 4);
}
KQ_ATTRS_DYNAMIC(kqClearAttr)

KQ_IMPLEMENT_CLASS(kqViewportAttr)
KQ_FIELDS(kqViewportAttr)
{
    KQ_FIELD(_x);
    KQ_FIELD(_y);
    KQ_FIELD(_w);
    KQ_FIELD(_h);
    KQ_FIELD(_nearZ);
    KQ_FIELD(_farZ).setDefault(1.0f);
}
void kqViewportAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setViewport(_x, _y, _w, _h, _nearZ, _farZ);
}
void kqViewportAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    d->getViewport(&_x, &_y, &_w, &_h, &_nearZ, &_farZ);
    // The size of the back buffer wins over the size of the current viewport, while the position
    // and depth range stay as read. A 640x360 viewport on a 1280x720 back buffer gives _w = 1280
    // and _h = 720. Without a back buffer the viewport's own size remains.
    if (Gfx::kqSurface* back = d->getBackBufferColorSurface())
        _w = back->_width, _h = back->_height;
}
KQ_ATTRS_DYNAMIC(kqViewportAttr)

KQ_IMPLEMENT_CLASS(kqScissorAttr)
KQ_FIELDS(kqScissorAttr)
{
    KQ_FIELD(_enb);
    KQ_FIELD(_x);
    KQ_FIELD(_y);
    KQ_FIELD(_w);
    KQ_FIELD(_h);
}
void kqScissorAttr::setRegion(int32_t x, int32_t y, int32_t w, int32_t h) { _x = x, _y = y, _w = w, _h = h; }
void kqScissorAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setScissor(_x, _y, _w, _h);
}
void kqScissorAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _x = d->_scissorX, _y = d->_scissorY, _w = d->_scissorW, _h = d->_scissorH;
}
KQ_ATTRS_DYNAMIC(kqScissorAttr)

KQ_IMPLEMENT_CLASS(kqScissorTypeAttr)
KQ_FIELDS(kqScissorTypeAttr) { KQ_FIELD(_type).enumType(&Gfx::kqGetGfxScissorTypeEnum); }
void kqScissorTypeAttr::apply(kqVisualContext* d)
{
    if (d)
        d->setScissorState(int32_t(_type));
}
void kqScissorTypeAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d)
        _type = d->_scissorType;
}
KQ_ATTRS_DYNAMIC(kqScissorTypeAttr)

// ---- surfaces and copies -----------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqSurfaceBindAttr)
KQ_FIELDS(kqSurfaceBindAttr)
{
    KQ_FIELD(_colorSurfaces).persistent(false).deepCopy(Core::kCopyByReference);
    KQ_FIELD(_depthSurface).persistent(false).deepCopy(Core::kCopyByReference);
}
void kqSurfaceBindAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // Counts the leading non-null entries, at most 4. With {A, B, null, C} the count is 2, so C is
    // not bound even though the whole array is passed.
    int32_t count = 0;
    while (count < 4 && _colorSurfaces[count])
        ++count;
    d->setSurfaces(_colorSurfaces, count, _depthSurface);
}
void kqSurfaceBindAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        Gfx::kqSurface* s = d->getCurrentColorSurface(Gfx::KQ_GFX_RENDER_TARGET_INDEX(i));
        // The new surface gains its reference before the old one is released. If both are the same
        // object holding its last reference here, releasing first would destroy it before it is
        // stored again.
        Core::kqAddRefObject(s);
        Core::kqReleaseObject(_colorSurfaces[i]);
        _colorSurfaces[i] = s;
    }
    Gfx::kqSurface* depth = d->getCurrentDepthSurface();
    Core::kqAddRefObject(depth);
    Core::kqReleaseObject(_depthSurface);
    _depthSurface = depth;
}
KQ_ATTRS_DYNAMIC(kqSurfaceBindAttr)

KQ_IMPLEMENT_CLASS(kqCopyRenderDestinationAttr)
KQ_FIELDS(kqCopyRenderDestinationAttr) { KQ_FIELD(_params).persistent(false).alignment(alignof(void*)); }
void kqCopyRenderDestinationAttr::userReset(bool full)
{
    // The base class resets first, then the parameters get their own empty state. Zeroing alone
    // isn't enough, because apply takes -1 as "no texture" and would treat handle 0 as a real
    // target.
    kqVisualAttribute::userReset(full);
    std::memset(&_params, 0, sizeof _params);
    _params._textureHandle = -1;
    _params._width = -1, _params._height = -1;
}
void kqCopyRenderDestinationAttr::apply(kqVisualContext* d)
{
    // A copy needs a destination, either a texture handle or an image. After userReset there is
    // neither, so applying a freshly reset attribute does nothing and reports no error.
    if (!d || (_params._textureHandle == -1 && !_params._image))
        return;
    // Whoever reads the destination afterwards would take stale pixels for the frame's.
    if (!d->copyRenderDestination(_params))
        Core::kqReportHandler::reportError("kqCopyRenderDestinationAttr: %dx%d at (%d, %d) was not copied into %s",
                                           _params._width, _params._height, _params._srcX, _params._srcY,
                                           _params._textureHandle != -1 ? "the texture" : "the image");
}
void kqCopyRenderDestinationAttr::synchronizeDefault(kqVisualContext*) {}
KQ_ATTRS_DYNAMIC(kqCopyRenderDestinationAttr)

KQ_IMPLEMENT_CLASS(kqFlushAttr)
KQ_NO_FIELDS(kqFlushAttr)
void kqFlushAttr::apply(kqVisualContext* d)
{
    if (d)
        d->flushDraw();
}
void kqFlushAttr::synchronizeDefault(kqVisualContext*) {}
KQ_ATTRS_DYNAMIC(kqFlushAttr)

KQ_IMPLEMENT_CLASS(kqCallbackAttr)
KQ_FIELDS(kqCallbackAttr)
{
    KQ_FIELD(_callbackFunction).persistent(false);
    KQ_FIELD(_userData).persistent(false);
}
void kqCallbackAttr::apply(kqVisualContext* d)
{
    // The context is passed on unchecked, so the callback can receive null and has to cope with
    // it. The stored pointer must really have the kqAttrCallbackFunction signature, since the cast
    // from void* can't verify that.
    if (_callbackFunction)
        reinterpret_cast<kqAttrCallbackFunction>(_callbackFunction)(d, _userData);
}
// Clearing the function makes the default a callback that does nothing when applied.
void kqCallbackAttr::synchronizeDefault(kqVisualContext*) { _callbackFunction = nullptr, _userData = nullptr; }
KQ_ATTRS_DYNAMIC(kqCallbackAttr)

// ---- time and debug tokens ---------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTimeAttr)
KQ_FIELDS(kqTimeAttr) { KQ_FIELD(_time); }
void kqTimeAttr::apply(kqVisualContext* d)
{
    // The constant carries the time and its square: a _time of 3 is written as {3, 9, 0, 0}. All
    // 16 bytes are written, so the constant needs storage for a full vector.
    const kqVec4f v{_time, _time * _time, 0.0f, 0.0f};
    if (d)
        kqWriteDeviceConstant(d, d->_timeConstant, &v, 16);
}
void kqTimeAttr::synchronizeDefault(kqVisualContext* d)
{
    if (!d)
        return;
    kqVec4f v{};
    kqReadDeviceConstant(d->_timeConstant, &v, 16);
    // Only x is taken back, because the square is computed again on apply. If the constant can't
    // be read, the time becomes 0.
    _time = v.x;
}
bool kqTimeAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kTimeHandle, kTimeHandle + 1);
}

// Holds the tag of the token applied last, whichever object that was. It is 0 until the first
// apply, and a token left at its default tag sets it to -1.
int32_t kqDebugTokenAttr::_currentTag = 0;

KQ_IMPLEMENT_CLASS(kqDebugTokenAttr)
KQ_FIELDS(kqDebugTokenAttr)
{
    KQ_FIELD(_tag).setDefault(int32_t(-1));
    KQ_FIELD(_breakOnToken);
    KQ_STATIC_FIELD("_currentTag", Core::kqIntMetaField, &kqDebugTokenAttr::_currentTag);
}
// The break request is left to a debugger's breakpoint on this line: nothing stops here.
void kqDebugTokenAttr::apply(kqVisualContext*) { _currentTag = _tag; }
void kqDebugTokenAttr::synchronizeDefault(kqVisualContext*) {}
bool kqDebugTokenAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kDebugTokenHandle, kDebugTokenHandle + 1);
}

} // namespace Vyx::Attrs
