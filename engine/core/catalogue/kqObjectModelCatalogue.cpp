// Registration rows of the object contexts, the handle and memory-handle classes and the
// meta data classes.
#include "engine/core/catalogue/kqObjectModelClasses.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqReadOnlyObjectContext.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqHandleMemory)
KQ_FIELDS(kqHandleMemory)
{
    KQ_FIELD_AS(_memory, kqRawRefMetaField);
    KQ_FIELD_AS(_pointerLock, kqRawRefMetaField);
    KQ_FIELD(_memProperties);
    KQ_FIELD_AS(_label, kqUnsignedIntMetaField);
    KQ_FIELD_AS(_internalRefLockCountAndMemLock, kqUnsignedIntMetaField);
    r.bitField<kqUnsignedIntMetaField>("_size", &Self::_memProperties, 0, 27);
    r.bitField<kqUnsignedIntMetaField>("_alignment2", &Self::_memProperties, 27, 4);
    r.bitField<kqBoolMetaField>("_ownsMemory", &Self::_memProperties, 31, 1).get()->setDefaultInt(1);
}

} // namespace Vyx::Core

namespace Vyx::Core
{

// kqMetaObject is made by hand while the Core starts, so its row is its own field callback
// (it has no generated family). Only the name and the field and function lists are stored.
namespace
{
// kqMetaObject may register while the object-reference kind is still completing (a kind's
// field names kqMetaObject): its shared generic field is then made here, as that kind's
// registration would make it, so the lists' element kind is never missing.
kqMetaField* objectReferenceElements()
{
    if (kqMetaField* generic = kqObjectRefMetaField::getGenericMetaFieldSafe())
        return generic;
    kqMetaObject* kind = kqObjectRefMetaField::getClassMetaBase();
    if (!kind || !kind->hasProperty(kqMetaObject::kInternals))
        return nullptr;
    return kqCreateGenericMetaField(kind, &kqObjectRefMetaField::_genericMetaField);
}
} // namespace

void kqMetaObjectRegisterFields()
{
    using M = kqMetaObject;
    kqFieldRegistrar<M> r;
    kqMetaField* elements = objectReferenceElements();
    r.field("_id", &M::_id).persistent(false).setDefault(-1);
    r.field("_name", &M::_name);
    r.fieldAs<kqVectorMetaField>("_metaFields", &M::_metaFields).target<kqMetaField>()->_memType = elements;
    r.fieldAs<kqIntMetaField>("_instanceCount", &M::_instanceCount).persistent(false);
    r.field("_sizeofSize", &M::_sizeofSize).persistent(false).setDefault(-1);
    r.field("_vTablePointer", &M::_vTablePointer).persistent(false);
    r.field("_parent", &M::_parent).refCounted(false).persistent(false);
    r.field("_lastChild", &M::_lastChild).refCounted(false).persistent(false);
    r.field("_nextSibling", &M::_nextSibling).refCounted(false).persistent(false);
    r.field("_index", &M::_index).persistent(false).setDefault(int16_t(-1));
    r.fieldAs<kqUnsignedShortMetaField>("_properties", &M::_properties).persistent(false);
    r.field("_requiredAlignment", &M::_requiredAlignment).persistent(false).setDefault(uint16_t(4));
    r.fieldAs<kqVectorMetaField>("_metaFunctions", &M::_metaFunctions).target<kqMetaFunction>()->_memType =
        elements;
}

} // namespace Vyx::Core

namespace Vyx::Core
{


KQ_IMPLEMENT_CLASS(kqDynamicMetaObject)
KQ_NO_FIELDS(kqDynamicMetaObject)

namespace
{
// Instances of dynamic classes come from their own meta objects, never from this class's.
void markDynamicObjectAbstract()
{
    if (kqMetaObject* meta = kqDynamicObject::getClassMetaBase())
        meta->setProperty(kqMetaObject::kAbstract);
}
} // namespace

KQ_IMPLEMENT_CLASS_FULL(kqDynamicObject, "kqDynamicObject", &kqRawConstruct<kqDynamicObject>,
                        &markDynamicObjectAbstract, &kqDynamicMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqDynamicObject)
{
    KQ_FIELD(_meta).refCounted(false).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqMemoryHandleContext)
KQ_FIELDS(kqMemoryHandleContext)
{
    KQ_OWNED(_labels);
    KQ_FIELD(_addressChangeLockCount);
    KQ_OWNED(_addressChangeLock);
    KQ_OWNED(_dataPool);
    KQ_FIELD_AS(_highWaterCount, kqUnsignedIntMetaField);
}

KQ_IMPLEMENT_CLASS(kqObjectHandleManager)
KQ_FIELDS(kqObjectHandleManager)
{
    KQ_OWNED(_systemNamespaces);
    KQ_FIELD_AS(_resolveToHandleFunction, kqRawRefMetaField);
    KQ_FIELD(_lock);
    KQ_FIELD(_handleLock);
    KQ_FIELD(_highWaterCount);
    KQ_FIELD_AS(_runtimeHandleName, kqNameMetaField);
    KQ_FIELD(_runtimeHandleId).setDefault(1u);
    KQ_OWNED(_handlePool);
    KQ_OWNED(_handleTable);
    KQ_OWNED(_objectToHandleTable);
    KQ_STATIC_FIELD("_fixedSize", kqBoolMetaField, &kqObjectHandleManager::_fixedSize);
}

KQ_IMPLEMENT_CLASS(kqReadOnlyObjectContext)
KQ_FIELDS(kqReadOnlyObjectContext)
{
    KQ_OWNED(_hash);
    KQ_FIELD(_highWaterCount);
}

KQ_IMPLEMENT_CLASS(kqMemoryReporter)
KQ_NO_FIELDS(kqMemoryReporter)


} // namespace Vyx::Core
