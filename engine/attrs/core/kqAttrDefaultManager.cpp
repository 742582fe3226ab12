/*
 * Creates the attribute that stands for an unset state of a class and hands the caller the new
 * reference. The base manager answers null, the generic one makes a plain instance in a pool
 * chosen for the whole process, and the context one makes an instance in its own pool and lets it
 * read the device state.
 */
#include "engine/attrs/core/kqAttrDefaultManager.h"

#include <atomic>
#include <limits>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Attrs
{

using Core::kqMetaObject;

namespace
{
std::atomic<int32_t> gAttrPoolId{Core::kqPoolId::kDefault};

bool isAttrClass(kqMetaObject* meta)
{
    kqMetaObject* base = kqAttr::getClassMetaSafe();
    return meta && base && meta->isOfType(base);
}
} // namespace

kqAttr* kqAttrDefaultManager::createDefaultAttr(kqMetaObject*, int32_t)
{
    return nullptr;
}

void kqGenericAttrDefaultManager::setAttrPoolId(int32_t poolId)
{
    // Relaxed order is enough because the id stands alone: no other data is published through it.
    gAttrPoolId.store(poolId, std::memory_order_relaxed);
}
int32_t kqGenericAttrDefaultManager::getAttrPoolId()
{
    return gAttrPoolId.load(std::memory_order_relaxed);
}

kqAttr* kqGenericAttrDefaultManager::createDefaultAttr(kqMetaObject* attrClass, int32_t unit)
{
    // Checked before anything is made, which is what makes the static_cast below valid.
    if (!isAttrClass(attrClass))
        return nullptr;
    auto* attr =
        static_cast<kqAttr*>(kqMetaObject::createInstance(attrClass, Core::kqObjectPoolById(getAttrPoolId())));
    // A unit's default stands for that unit, as the device's manager makes it: left at 0, every
    // unit's default would apply to unit 0.
    if (attr)
        attr->cacheUnitID(unit, std::numeric_limits<int16_t>::max());
    // A refused unit does not cancel the creation. With 32767 passed as the count, unit 32766 is
    // kept, while 32767 or -1 gives an attribute that holds kqInvalidUnit.
    return attr;
}

kqAttr* kqVisualContextAttrDefaultManager::createDefaultAttr(kqMetaObject* attrClass, int32_t unit)
{
    if (!attrClass || !_visualContext)
        return nullptr;
    Core::kqObject* made = kqMetaObject::createInstance(attrClass, getMemoryPool());
    if (!made)
        return nullptr;
    // Here the class is tested on the finished object, so a wrong one has to be released before
    // null is returned, or its only reference would leak.
    if (!isAttrClass(made->getMeta()))
    {
        made->release();
        return nullptr;
    }
    auto* attr = static_cast<kqAttr*>(made);
    // The unit is stored before synchronizeDefault, so that an override can tell which unit's
    // state to read.
    attr->_cachedUnitID = int16_t(unit);
    attr->synchronizeDefault(_visualContext);
    return attr;
}

// No prototype: the class is abstract.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqAttrDefaultManager)
KQ_NO_FIELDS(kqAttrDefaultManager)

KQ_IMPLEMENT_CLASS(kqGenericAttrDefaultManager)
KQ_NO_FIELDS(kqGenericAttrDefaultManager)

KQ_IMPLEMENT_CLASS(kqVisualContextAttrDefaultManager)
KQ_FIELDS(kqVisualContextAttrDefaultManager)
{
    KQ_FIELD(_visualContext).persistent(false).copy(Core::kCopyByReference);
}

} // namespace Vyx::Attrs
