/*
 * Moves matrices between attributes and the device: an apply writes the attribute's matrix into a
 * device stack, and synchronizeDefault reads that stack back into the attribute. The model-view,
 * projection and view classes take both bodies from one macro and differ in the stack they name
 * and the handle slots they report. A texture matrix picks its stack from _cachedUnitID, so a unit
 * read from a file counts only once finishRead has checked it and moved it there. The blend
 * palette goes out as one block, after its count is checked against the block's size, and leaves
 * its tag on the device.
 */
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/texture/kqAttrUnits.h"

#include <atomic>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Attrs
{

using Math::kqMatrix44f;

namespace
{
// The range is half open: b is one past the last slot, so a class with a single slot h passes h
// and h + 1. Either pointer may be null when the caller wants just the other value. The result is
// true on every path so that a class can return this call directly.
bool handles(int32_t* first, int32_t* end, int32_t a, int32_t b)
{
    if (first)
        *first = a;
    if (end)
        *end = b;
    return true;
}
} // namespace

// Without a device both methods do nothing, and _m keeps what it held. getStaticHandleParameters
// stays outside the macro because the classes differ in whether they have slots at all.
#define KQ_ATTRS_STACK_MATRIX(X, stack)                                                                      \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X) { KQ_FIELD(_m).setDefault(Math::kqMatrix44fIdentity); }                                    \
    void X::apply(kqVisualContext* d)                                                                        \
    {                                                                                                        \
        if (d)                                                                                               \
            d->setMatrix(stack, _m);                                                                         \
    }                                                                                                        \
    void X::synchronizeDefault(kqVisualContext* d)                                                           \
    {                                                                                                        \
        if (d)                                                                                               \
            _m = d->getMatrix(stack);                                                                        \
    }

KQ_ATTRS_STACK_MATRIX(kqModelViewMatrixAttr, kqMatrixStackModelView)
bool kqModelViewMatrixAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kModelViewMatrixHandle, kModelViewMatrixHandle + 1);
}
KQ_ATTRS_STACK_MATRIX(kqProjectionMatrixAttr, kqMatrixStackProjection)
bool kqProjectionMatrixAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kProjectionMatrixHandle, kProjectionMatrixHandle + 1);
}
// The view matrix reports no static slots, and the caller's two values are left as they were.
KQ_ATTRS_STACK_MATRIX(kqViewMatrixAttr, kqMatrixStackView)
bool kqViewMatrixAttr::getStaticHandleParameters(int32_t*, int32_t*) const { return false; }
#undef KQ_ATTRS_STACK_MATRIX

KQ_OBJECT_LIST_ROWS(kqModelViewMatrixAttrList, kqModelViewMatrixAttr)

// ---- texture matrices ----------------------------------------------------------------------

Core::kqStringRef kqTextureMatrixAttr::_textureMatrixName;

KQ_IMPLEMENT_CLASS(kqTextureMatrixAttr)
KQ_FIELDS(kqTextureMatrixAttr)
{
    KQ_FIELD(_m).setDefault(Math::kqMatrix44fIdentity);
    KQ_FIELD(_unitID).setDefault(int32_t(-1));
    KQ_FIELD(_outputElementCount).setDefault(int16_t(-1));
    KQ_FIELD(_isProjective);
    // The name belongs to the class and not to an instance, so the static member itself is
    // registered and given its default here.
    KQ_STATIC_FIELD("_textureMatrixName", Core::kqStringMetaField, &kqTextureMatrixAttr::_textureMatrixName)
        .setDefault("kq_matrix_texture");
}

namespace
{
// The unit a texture matrix reaches: 0 to 15, else none (-1 included: it would name the
// stack below the first texture matrix).
bool deviceUnit(int16_t unit) { return unit >= 0 && unit <= kqMaxTextureMatrixUnit; }
} // namespace

// Unit u goes to stack 2 + u: unit 0 to stack 2 and unit 15 to stack 17. The check matters above
// the range too, since unit 17 would give 19, the view stack.
void kqTextureMatrixAttr::apply(kqVisualContext* d)
{
    if (d && deviceUnit(_cachedUnitID))
        d->setMatrix(kqMatrixStackTexture0 + _cachedUnitID, _m);
}

// With a unit outside 0 to 15 nothing is read, and _m stays as it was.
void kqTextureMatrixAttr::synchronizeDefault(kqVisualContext* d)
{
    if (d && deviceUnit(_cachedUnitID))
        _m = d->getMatrix(kqMatrixStackTexture0 + _cachedUnitID);
}

// The slots cover all 32 units of the class although just the first 16 reach the device: an
// attribute on unit 20 has a slot, and its apply does nothing.
bool kqTextureMatrixAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kTextureMatrixHandle, kTextureMatrixHandleLast + 1);
}

// Without a capability manager a single unit is assumed.
int32_t kqTextureMatrixAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capabilities ? capabilities->getCapability(Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES) : 1;
}

void kqTextureMatrixAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    // The stored unit is 32 bits, the cache 16: a unit outside the class's units (-2 included)
    // is refused (and the attribute skipped) instead of being narrowed (65537 into 1, 65535
    // into -1); -1 means none stored, as for the texture classes.
    kqTakeStoredUnit(*this, _unitID, kqTextureMatrixUnits);
}

KQ_IMPLEMENT_CLASS(kqRozirTextureMatrixAttr)
KQ_FIELDS(kqRozirTextureMatrixAttr)
{
    KQ_FIELD(_positionU);
    KQ_FIELD(_positionV);
    KQ_FIELD(_pivotU);
    KQ_FIELD(_pivotV);
    KQ_FIELD(_repeatU).setDefault(1.0f);
    KQ_FIELD(_repeatV).setDefault(1.0f);
    KQ_FIELD(_rotationUV);
}
// The parent's slots are not inherited: this class answers false, so it has no static place among
// the texture-matrix handles.
bool kqRozirTextureMatrixAttr::getStaticHandleParameters(int32_t*, int32_t*) const { return false; }

KQ_OBJECT_LIST_ROWS(kqTextureMatrixAttrList, kqTextureMatrixAttr)

// ---- the blend palette ---------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqBlendMatricesAttr)
KQ_FIELDS(kqBlendMatricesAttr)
{
    KQ_FIELD(_matrixCache).elements<Math::kqMatrix44fMetaField>().memTypeAlignment(16).deepCopy(Core::kCopyByReference);
    KQ_FIELD(_currentMatrixCount);
    KQ_FIELD(_tag);
}

// Counts whole matrices; bytes left over at the end of the block are not counted. No block gives
// 0, which makes apply refuse every count but 0.
uint32_t kqBlendMatricesAttr::getCapacity() const
{
    return _matrixCache._block ? uint32_t(_matrixCache._size / sizeof(kqMatrix44f)) : 0;
}

void kqBlendMatricesAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    // A count past the block (from a file, or a palette that shrank) would read past it.
    if (_currentMatrixCount > getCapacity())
    {
        // One flag serves all palettes of the process. exchange returns the old value, so of
        // several threads arriving together exactly one sees false and reports. Relaxed order is
        // enough because the flag guards no other data.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true, std::memory_order_relaxed))
            Core::kqReportHandler::reportError("kqBlendMatricesAttr: %u matrices asked of a palette of %u; skipped",
                                               _currentMatrixCount, getCapacity());
        // Leaving before both device calls keeps the previous palette and its tag together on the
        // device.
        return;
    }
    d->setBlendMatrices(int32_t(_currentMatrixCount), static_cast<const kqMatrix44f*>(_matrixCache._block));
    d->_blendMatricesTag = _tag;
}

// A palette takes nothing from the device: its block, count and tag stay its own.
void kqBlendMatricesAttr::synchronizeDefault(kqVisualContext*) {}

bool kqBlendMatricesAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    return handles(first, end, kBlendMatricesHandle, kBlendMatricesHandle + 1);
}

} // namespace Vyx::Attrs
