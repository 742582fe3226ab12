#pragma once
// Pools of attributes of one class and the per-class pool table. A kqAttrPool's elements
// are complete attributes of its type override, built in the pool's own memory once per
// bucket and reset (not destroyed) when the pool is swept.
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqPool.h"

namespace Vyx::Attrs
{

// The element operations of pools of registered objects: size and alignment (false when the
// class's instances do not fit a 16-bit element), construction in place through the meta
// object, release, and reset (fields to defaults, handle unbound).
bool kqMetaPoolLayout(Core::kqMetaObject* meta, uint16_t* size, uint16_t* alignment);
void kqMetaPoolConstruct(Core::kqMetaObject* meta, void* element, int32_t memoryPool);
void kqMetaPoolDestruct(void* element);
void kqMetaPoolReset(void* element);

class kqAttrPool : public Core::kqPool
{
    KQ_DECLARE_CLASS(kqAttrPool, Core::kqPool)
public:
    // The class the elements are made as (through its abstract proxy, when it has one);
    // element size and alignment follow from it. Refused (false, reported) for a class that
    // is not a concrete attribute class or whose instances do not fit a 16-bit element size.
    bool setTypeOverride(Core::kqMetaObject* meta);
    Core::kqMetaObject* getElementClass() const { return _typeOverride; }

    // A fresh element (default field values), or null when the pool cannot give one: a
    // fixed pool that is full grows by one bucket first, so only out of memory answers null.
    kqAttr* allocateAttr();
    // A deep copy of attr (which must be of the element class) in a pool element, or null.
    kqAttr* copyFrom(const kqAttr* attr);
    // Every element back to free; each used one is reset first when reset mode is on.
    void resetAll() { resetElements(_elementSize); }

    void constructElement(void* element, int32_t memoryPool) override;
    void destructElement(void* element) override;
    void resetElement(void* element) override;
    void userRelease() override;
};

// A pool whose elements are complete objects of one registered class T, built in place
// through T's meta object (a pool made by its meta object runs no C++ constructor).
template <class T> class kqTObjectPool : public Core::kqPool
{
public:
    kqTObjectPool() = default;
    explicit kqTObjectPool(Core::kqRawInit r) : Core::kqPool(r) {}

    // Element size and alignment from T's registered layout.
    void userInstantiate(bool fromFile) override
    {
        Core::kqPool::userInstantiate(fromFile);
        kqMetaPoolLayout(T::getClassMetaSafe(), &_elementSize, &_elementAlignment);
    }
    T* allocate() { return _elementSize ? static_cast<T*>(allocateElement(_elementSize, _elementAlignment)) : nullptr; }
    void constructElement(void* element, int32_t memoryPool) override
    {
        kqMetaPoolConstruct(T::getClassMetaSafe(), element, memoryPool);
    }
    void destructElement(void* element) override { kqMetaPoolDestruct(element); }
    void resetElement(void* element) override { kqMetaPoolReset(element); }
    void userRelease() override
    {
        destructAll();
        Core::kqPool::userRelease();
    }
};

class kqAttrListPool : public kqTObjectPool<kqAttrList>
{
    KQ_DECLARE_CLASS_OVER(kqAttrListPool, kqTObjectPool<kqAttrList>, Core::kqPool)
    kqAttrListPool() = default;
};

using kqIntAttrPoolHashTableBase = Core::kqTUHashTable<int32_t, Core::kqTRef<kqAttrPool>>;
class kqIntAttrPoolHashTable : public kqIntAttrPoolHashTableBase
{
    KQ_DECLARE_CLASS_OVER(kqIntAttrPoolHashTable, kqIntAttrPoolHashTableBase, Core::kqHashTable)
public:
    kqIntAttrPoolHashTable() = default;
    // The pool of a class id, or null.
    kqAttrPool* findPool(int32_t classIndex) const;
    // The pool of the attribute's class, made (in memoryPool, with reset mode off and the
    // class as type override) and entered when there is none yet; null when it cannot be.
    kqAttrPool* getOrCreatePool(Core::kqMetaObject* attrClass, Core::kqMemoryPool* memoryPool);
    // Every pool swept (all their elements back to free).
    void resetPools();
};

// Makes a fresh attribute of attrClass from that class's pool in the table (the pool made
// when missing); null when the class is not a concrete attribute class or out of memory.
kqAttr* kqMakeAttrFromClassPool(kqIntAttrPoolHashTable* table, Core::kqMetaObject* attrClass,
                                Core::kqMemoryPool* memoryPool = nullptr);

} // namespace Vyx::Attrs
