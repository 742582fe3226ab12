/*
 * Supplies the default behaviour of render attributes, numbers their concrete classes and
 * registers their enumerations and fields. The class registration hook installs a callback that
 * gives each concrete attribute class it is called for the next counter value as its meta object's
 * _id. Resetting or loading an instance copies that number into its own cache, so the class must
 * be numbered before the cached value means anything. The counter is shared by the whole process
 * and is changed here under one lock.
 */
#include "engine/attrs/core/kqAttr.h"

#include <atomic>
#include <mutex>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs
{

using Core::kqMetaObject;

namespace
{
// Names and values are paired by position: entry 9 here, kCullFaceHandle, takes entry 9 of the
// value table, 11. An entry added to one table needs its partner at the same place in the other.
const char* const kStaticHandleNames[] = {
    "kTimeHandle",           "kModelViewMatrixHandle",  "kProjectionMatrixHandle", "kBlendMatricesHandle",
    "kBlendMatrixPaletteHandle", "kBlendStateHandle",   "kAlphaStateHandle",       "kAlphaFunctionHandle",
    "kClippingStateHandle",  "kCullFaceHandle",         "kDepthFunctionHandle",    "kDepthStateHandle",
    "kDepthWriteStateHandle", "kLightingStateHandle",   "kColorHandle",            "kMaterialHandle",
    "kPixelShaderHandle",    "kPixelShaderBindHandle",  "kVertexShaderHandle",     "kVertexShaderBindHandle",
    "kTexGenMatrixHandle",   "kTextureBindHandle",      "kTextureBindHandleLast",  "kTextureFunctionHandle",
    "kTextureFunctionHandleLast", "kBlendFunctionHandle", "kBlendFunctionHandleLast", "kTextureMatrixHandle",
    "kTextureMatrixHandleLast", "kDebugTokenHandle",    "kGlobalColorStateHandle", "kUserHandleFirst",
};
const int32_t kStaticHandleValues[] = {0,  1,  2,  3,  4,  5,  8,  9,  10,  11,  12,  13,  14,  15,  16,  17,
                                       18, 19, 20, 21, 22, 24, 55, 56, 87, 88, 103, 104, 135, 136, 137, 144};
// This catches an entry added to only one table, but not two entries in the wrong order.
static_assert(KQ_ARRAY_COUNT(kStaticHandleNames) == 32 && KQ_ARRAY_COUNT(kStaticHandleValues) == 32);

const char* const kVertexArrayTypeNames[] = {"kStatic", "kDynamic"};
const int32_t kVertexArrayTypeValues[] = {0, 1};

// Guards the attribute-index counter: classes may register on several threads at once.
std::mutex& indexLock()
{
    // Made on first use, so registration that runs during static initialisation finds it ready,
    // and never deleted, so it also outlives static destruction.
    static std::mutex* m = new std::mutex;
    return *m;
}
} // namespace

KQ_META_ENUM_GETTER(getStaticHandlesMetaEnum, "StaticHandles", kStaticHandleNames, kStaticHandleValues, 0)
KQ_META_ENUM_GETTER(getVertexArrayTypeMetaEnum, "VertexArrayType", kVertexArrayTypeNames, kVertexArrayTypeValues, 0)

void kqAttrsRegisterEnums()
{
    // The getters make their enumeration on first use, so calling them is enough and the results
    // are dropped.
    getVertexArrayTypeMetaEnum();
    getStaticHandlesMetaEnum();
}

int32_t kqAttr::_nextAttrIndex = 0;

// ---- base operations ----------------------------------------------------------------------

void kqAttr::apply(Gfx::kqVisualContext*) {}
void kqAttr::synchronizeDefault(Gfx::kqVisualContext*) {}
void kqAttr::reset() {}
void kqAttr::setup(Gfx::kqVisualContext* context)
{
    // A virtual call: a class that overrides only apply gets the same effect from setup.
    apply(context);
}
int32_t kqAttr::getUnitCount(Gfx::kqCapabilityManager*)
{
    return 1;
}
bool kqAttr::getStaticHandleParameters(int32_t*, int32_t*) const
{
    // False leaves both outputs unwritten, so a caller may read them only after true.
    return false;
}

int32_t kqAttr::getClassAttrIndex() const
{
    kqMetaObject* meta = getMeta();
    return meta && !meta->isAbstract() ? meta->_id : -1;
}

bool kqAttr::cacheUnitID(int32_t unitID, int32_t unitCount)
{
    // The checks run on the full 32-bit value, before narrowing. With a unitCount of 100000, unit
    // 70000 passes the second test and is stopped by the third; the cast would have turned it into
    // 4464.
    if (unitID >= 0 && unitID < unitCount && unitID <= INT16_MAX)
    {
        _cachedUnitID = int16_t(unitID);
        return true;
    }
    _cachedUnitID = kqInvalidUnit;
    // One report per class: a file full of bad units must not flood the log.
    static std::mutex reportedLock;
    static const kqMetaObject* reported[64];
    static int32_t reportedCount = 0;
    const kqMetaObject* meta = getMeta();
    // Held over both the search and the append, so two threads refusing units of the same class
    // cannot both find it absent and report twice.
    std::lock_guard<std::mutex> guard(reportedLock);
    for (int32_t i = 0; i < reportedCount; ++i)
        if (reported[i] == meta)
            return false;
    if (reportedCount < int32_t(KQ_ARRAY_COUNT(reported)))
        reported[reportedCount++] = meta;
    Core::kqReportHandler::reportError("%s: unit %d is outside the class's %d units; the attribute is skipped",
                                       meta ? meta->getName() : "attribute", int(unitID), int(unitCount));
    return false;
}

void kqAttr::userReset(bool full)
{
    kqObject::userReset(full);
    // Taken from the meta object again after the base reset, so the instance ends with its class's
    // number and not the field default of -1.
    _cachedAttrIndex = int16_t(getClassAttrIndex());
}

void kqAttr::finishRead()
{
    kqObject::finishRead();
    // The field is registered as not persistent, because the number depends on the order of
    // registration in this run. It is therefore worked out again after a load.
    _cachedAttrIndex = int16_t(getClassAttrIndex());
}

// ---- attribute indices ----------------------------------------------------------------------

void kqAttr::numberAttrClass(kqMetaObject* meta)
{
    kqMetaObject* base = kqAttr::getClassMetaBase();
    if (!meta || !base || meta->isAbstract() || !meta->isOfType(base))
        return;
    std::lock_guard<std::mutex> guard(indexLock());
    // Abstract classes have already returned, so they use up no number: the first concrete class
    // gets 0 and the next gets 1, whatever abstract classes register between them.
    meta->_id = _nextAttrIndex++;
}

void kqAttr::installAttrIndexCallback()
{
    {
        // A Core started again numbers its classes from 0 again.
        std::lock_guard<std::mutex> guard(indexLock());
        // The counter goes back to 0 before the callback is added, or a class numbered in between
        // could share its number with a later one. The inner block ends first because
        // numberAttrClass takes the same non-recursive mutex.
        _nextAttrIndex = 0;
    }
    Core::kqAddMetaObjectRegisterCallback(&kqAttr::numberAttrClass);
}

// ---- registration ---------------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(kqAttr, &kqAttr::installAttrIndexCallback)
KQ_FIELDS(kqAttr)
{
    const int16_t none = -1;
    KQ_FIELD(_cachedUnitID);
    KQ_FIELD(_cachedAttrIndex).setDefault(none).persistent(false);
    KQ_FIELD(_readOnlyCopy).copy(Core::kCopyByReset);
    KQ_STATIC_FIELD("_nextAttrIndex", Core::kqIntMetaField, &kqAttr::_nextAttrIndex);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqVisualAttribute)
KQ_NO_FIELDS(kqVisualAttribute)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqDrawableAttr)
KQ_NO_FIELDS(kqDrawableAttr)

} // namespace Vyx::Attrs
