/*
 * Keeps pools of ready-built attributes, one pool per concrete class, and a table that finds or
 * makes the pool from the class's number. Elements are constructed in place through the meta
 * object, then reset and reused instead of being destroyed. A pool must know its element class
 * before it can give out anything, because size, alignment and construction all follow from it.
 */
#include "engine/attrs/core/kqAttrPool.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs
{

using Core::kqMetaObject;

// ---- element operations ------------------------------------------------------------------

bool kqMetaPoolLayout(kqMetaObject* meta, uint16_t* size, uint16_t* alignment)
{
    if (!meta)
        return false;
    uint32_t align = meta->_requiredAlignment < 4 ? 4u : meta->_requiredAlignment;
    // Rounds the size up to a multiple of the alignment so that neighbouring elements stay
    // aligned: 30 bytes at alignment 8 become 32. The mask works only for powers of two, and the
    // 64-bit sum cannot wrap.
    uint64_t bytes = (uint64_t(meta->_sizeofSize) + align - 1) & ~uint64_t(align - 1);
    // The rounded size is what must fit: 65530 bytes at alignment 16 round to 65536 and are
    // refused. The outputs are written only on success.
    if (meta->_sizeofSize <= 0 || bytes > UINT16_MAX || align > UINT16_MAX)
    {
        Core::kqReportHandler::reportError("pool: %s instances (%d bytes) do not fit a pool element",
                                           meta->getName(), int(meta->_sizeofSize));
        return false;
    }
    *size = uint16_t(bytes);
    *alignment = uint16_t(align);
    return true;
}

void kqMetaPoolConstruct(kqMetaObject* meta, void* element, int32_t memoryPool)
{
    // The pool arrives as an index, with kqNoMemoryPool standing for none, and is turned into the
    // pointer that construction takes.
    Core::kqMemoryPool* pool =
        memoryPool == Core::kqNoMemoryPool ? nullptr : Core::kqObjectPoolAtIndex(uint32_t(memoryPool));
    kqMetaObject::constructInPlace(meta, element, pool);
}

void kqMetaPoolDestruct(void* element)
{
    // An element whose construction failed is still zero: no virtual table, nothing to release.
    if (*static_cast<void**>(element))
        Core::kqReleaseObjectNonNull(static_cast<Core::kqObject*>(element));
}

void kqMetaPoolReset(void* element)
{
    if (!*static_cast<void**>(element))
        return;
    auto* object = static_cast<Core::kqObject*>(element);
    // The qualified call bypasses virtual dispatch and resets the fields only. The object stays
    // constructed, so the element can be given out again without being rebuilt.
    object->Core::kqObject::reset();
    // A handle left bound would still belong to this element when its next user receives it.
    if (object->getHeader() & Core::kqHeader::kHasHandle)
        Core::kqUnbindObjectHandle(object);
}

// ---- kqAttrPool -------------------------------------------------------------------------------

bool kqAttrPool::setTypeOverride(kqMetaObject* meta)
{
    // Resolved first, so an abstract class with a concrete proxy is accepted and its elements are
    // made as the proxy's class.
    kqMetaObject* concrete = kqMetaObject::resolveAbstractProxy(meta);
    kqMetaObject* base = kqAttr::getClassMetaSafe();
    if (!concrete || !base || concrete->isAbstract() || !concrete->isOfType(base))
    {
        Core::kqReportHandler::reportError("kqAttrPool: %s is not a concrete attribute class",
                                           meta ? meta->getName() : "(no class)");
        return false;
    }
    uint16_t size = 0, alignment = 0;
    // The last step that can refuse the class. Nothing in the pool has changed yet, so a false
    // return leaves the earlier element class and its buckets in use.
    if (!kqMetaPoolLayout(concrete, &size, &alignment))
        return false;
    // Elements built as another class must never be handed out again.
    // (Dropping the buckets leaves the used bits: they go too.)
    if (_bucket && _typeOverride != concrete)
    {
        // Runs while the fields still hold the old size and alignment, which are the ones the
        // existing buckets were laid out with. Setting the same class again skips this and keeps
        // the elements.
        setInitialCapacity(_elementSize, _elementAlignment, 0, dataPoolIndex());
        if (_indices)
            _indices->setCapacity(0);
    }
    _typeOverride = concrete;
    _elementAlignment = alignment;
    _elementSize = size;
    return true;
}

kqAttr* kqAttrPool::allocateAttr()
{
    if (!_typeOverride || _elementSize == 0)
        return nullptr;
    void* element = allocateElement(_elementSize, _elementAlignment);
    // A fixed pool that is full would answer null: it grows by one bucket instead.
    if (!element && _fixed && getAllocatedCount() == getCapacity() && addBucket(_elementSize, _elementAlignment, 0))
        element = allocateElement(_elementSize, _elementAlignment);
    return static_cast<kqAttr*>(element);
}

kqAttr* kqAttrPool::copyFrom(const kqAttr* attr)
{
    // The class must match exactly. A derived class is refused too, since its instances may be
    // larger than an element.
    if (!attr || attr->getMeta() != _typeOverride)
        return nullptr;
    kqAttr* copy = allocateAttr();
    // The element is already a constructed object, so the copy assigns into it and does not build
    // it.
    if (copy)
        Core::kqObject::copy(copy, attr, 1);
    return copy;
}

void kqAttrPool::constructElement(void* element, int32_t memoryPool)
{
    kqMetaPoolConstruct(_typeOverride, element, memoryPool);
}

void kqAttrPool::destructElement(void* element)
{
    kqMetaPoolDestruct(element);
}

void kqAttrPool::resetElement(void* element)
{
    kqMetaPoolReset(element);
}

void kqAttrPool::userRelease()
{
    // Elements are full objects that may hold references of their own, so they are released before
    // the base class's release work runs.
    destructAll();
    kqPool::userRelease();
}

// ---- kqIntAttrPoolHashTable ---------------------------------------------------------------------

kqAttrPool* kqIntAttrPoolHashTable::findPool(int32_t classIndex) const
{
    Core::kqTRef<kqAttrPool>* slot = find(classIndex);
    return slot ? slot->get() : nullptr;
}

kqAttrPool* kqIntAttrPoolHashTable::getOrCreatePool(kqMetaObject* attrClass, Core::kqMemoryPool* memoryPool)
{
    kqMetaObject* concrete = kqMetaObject::resolveAbstractProxy(attrClass);
    // A negative _id is no usable key: it would mean that the class was never given a number.
    if (!concrete || concrete->isAbstract() || concrete->_id < 0)
        return nullptr;
    if (kqAttrPool* pool = findPool(concrete->_id))
        return pool;
    if (getCapacity() == 0 && activate(16) != Core::kSuccess)
        return nullptr;
    kqAttrPool* pool = kqAttrPool::instantiateFromPool(memoryPool);
    if (!pool)
        return nullptr;
    pool->_resetMode = false;
    // The element class is set before the insert, so a pool that refuses the class never enters
    // the table.
    bool entered = pool->setTypeOverride(concrete) && insert(concrete->_id, Core::kqTRef<kqAttrPool>(pool));
    pool->release(); // the table holds it now, or nobody does
    // Looked up again instead of using the local pointer, whose own reference has just been given
    // up. The caller gets a borrowed pointer; the table keeps the pool alive.
    return entered ? findPool(concrete->_id) : nullptr;
}

void kqIntAttrPoolHashTable::resetPools()
{
    // Walks all slots by capacity, since the used ones are scattered; isValid skips the rest.
    for (uint32_t i = 0, n = getCapacity(); i < n; ++i)
        if (isValid(i))
            if (kqAttrPool* pool = valueAt(i).get())
                pool->resetAll();
}

kqAttr* kqMakeAttrFromClassPool(kqIntAttrPoolHashTable* table, kqMetaObject* attrClass, Core::kqMemoryPool* memoryPool)
{
    // The memory pool matters only when the class has no pool yet; an existing one stays where it
    // was made. Passing null selects the table's own memory pool.
    kqAttrPool* pool = table ? table->getOrCreatePool(attrClass, memoryPool ? memoryPool : table->getMemoryPool()) : nullptr;
    return pool ? pool->allocateAttr() : nullptr;
}

// ---- registration ---------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqAttrPool)
KQ_FIELDS(kqAttrPool)
{
    r.ensure(&kqAttr::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqAttrListPool)
KQ_FIELDS(kqAttrListPool)
{
    r.ensure(&kqAttrList::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqIntAttrPoolHashTable)
KQ_FIELDS(kqIntAttrPoolHashTable)
{
    // Gives the inherited storage rows this table's types: the values are object references to
    // pools and the keys are integer class numbers.
    r.inheritedAs<Core::kqMemoryRefMetaField>("_values").elements<Core::kqObjectRefMetaField>().refCounted(true);
    r.inheritedAs<Core::kqMemoryRefMetaField>("_keys").elements<Core::kqIntMetaField>().refCounted(true);
}

} // namespace Vyx::Attrs
