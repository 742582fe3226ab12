#pragma once
// Pools of equal-size elements kept in a chain of buckets. Elements are constructed once
// when their bucket is made and destructed only when the pool is rebuilt or destroyed;
// taking an element marks it used in a bit set, returning it clears the bit. kqTPool<T>
// binds a pool to one element type; kqRingPool is one block rewound as a whole.
//
// The pool classes are registered. Made by their meta object they run no constructor: the
// typed pools find their element layout on first use, and the last release destructs the
// elements and lets the buckets and the lock go (userRelease), as the destructors do.
#include <new>
#include <type_traits>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/memory/kqTMemory.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqSemaphore;
class kqMemoryPool;

// Used-element bit set: bit i of the word array is set while index i is in use.
class kqIndexPool : public kqObject
{
    KQ_DECLARE_CLASS(kqIndexPool, kqObject)
public:
    kqIndexPool() = default;
    ~kqIndexPool() override { _data.freeMemory(); }

    // The lowest free index, marked used; -1 when the bit set cannot grow.
    int64_t allocate();
    // Clears a bit that is set; a free or unknown index changes nothing.
    void free(uint32_t index);
    bool isAllocated(uint32_t index) const;
    kqResult setCapacity(uint32_t bits);
    uint32_t getWordCount() const { return uint32_t(_data.getSize() / sizeof(uint32_t)); }

    kqTFieldMemory<uint32_t> _data;
    uint32_t _allocatedCount = 0;
};

class kqPoolBucket : public kqObject
{
    KQ_DECLARE_CLASS(kqPoolBucket, kqObject)
public:
    kqPoolBucket() = default;
    ~kqPoolBucket() override { _data.freeMemory(); }
    uint8_t* element(uint32_t i, uint32_t size) const { return _data.get() + size_t(i) * size; }

    kqTFieldMemory<uint8_t> _data;
    uint32_t _count = 0;
    kqPoolBucket* _next = nullptr;
};

class kqPool : public kqObject
{
    KQ_DECLARE_CLASS(kqPool, kqObject)
public:
    kqPool() = default;
    ~kqPool() override;
    void userRelease() override;

    // Element operations of the element type (the typed pools); the base pool has none.
    virtual void constructElement(void* element, int32_t memoryPool)
    {
        KQ_UNUSED(element);
        KQ_UNUSED(memoryPool);
    }
    virtual void destructElement(void* element) { KQ_UNUSED(element); }
    virtual void resetElement(void* element) { KQ_UNUSED(element); }

    // (Re)builds the pool with one bucket of count elements; count 0 drops every bucket.
    kqResult setInitialCapacity(uint32_t elementSize, uint32_t alignment, uint32_t count,
                                int32_t memoryPool = kqNoMemoryPool);
    kqPoolBucket* addBucket(uint32_t elementSize, uint32_t alignment, uint32_t count);
    void* allocateElement(uint32_t elementSize, uint32_t alignment);
    void free(void* element, uint32_t elementSize);
    bool contains(const void* element) const;
    kqResult setLocking(bool enable);
    void resetBucket(uint32_t firstIndex, uint32_t elementSize, kqPoolBucket* bucket);
    // Every element back to free at once (per-frame pools): without reset mode the used bits
    // are simply cleared; with it each used element, in block and address order, is reset first.
    void resetElements(uint32_t elementSize);
    uint32_t getAllocatedCount() const { return _indices ? _indices->_allocatedCount : 0; }
    uint32_t getCapacity() const { return _capacity; }
    uint32_t getBucketCount() const;

    // Called from destructors of derived pools, while their element operations still exist.
    void destructAll();

    bool _fixed = false;
    bool _resetMode = false;
    uint32_t _capacity = 0;
    // Buckets and the lock are made and freed by the pool itself (never shared by copies).
    kqPoolBucket* _bucket = nullptr;
    kqIndexPool* _indices = nullptr;
    kqMemoryPool* _dataPool = nullptr;
    uint16_t _elementSize = 0;
    uint16_t _elementAlignment = 0;
    kqSemaphore* _lock = nullptr;
    kqMetaObject* _typeOverride = nullptr;

protected:
    // The memory-context index of the data pool, kqNoMemoryPool for none.
    int32_t dataPoolIndex() const;
    kqIndexPool* indices();

private:
    kqPoolBucket* makeBucket(uint32_t elementSize, uint32_t alignment, uint32_t count);
    void freeChain();
    void lock();
    void unlock();
    bool _destructed = false;
};

// Element operations of a pool's type: plain types need none; records and objects are
// built in place once per bucket. Resetting destroys and rebuilds.
template <class T> class kqTPool : public kqPool
{
public:
    static constexpr uint16_t kAlignment = uint16_t(alignof(T) < 4 ? 4 : alignof(T));
    static constexpr uint16_t kSize = uint16_t((sizeof(T) + kAlignment - 1) / kAlignment * kAlignment);

    kqTPool() { _elementAlignment = kAlignment, _elementSize = kSize; }
    explicit kqTPool(kqRawInit r) : kqPool(r) {}
    ~kqTPool() override { destructAll(); }
    void userRelease() override
    {
        destructAll();
        kqPool::userRelease();
    }

    kqResult setInitialCapacity(uint32_t count, int32_t memoryPool = kqNoMemoryPool)
    {
        return kqPool::setInitialCapacity(kSize, kAlignment, count, memoryPool);
    }
    T* allocate() { return static_cast<T*>(allocateElement(kSize, kAlignment)); }
    void release(T* element)
    {
        if (_resetMode)
            resetElement(element);
        kqPool::free(element, kSize);
    }

    void constructElement(void* element, int32_t memoryPool) override
    {
        KQ_UNUSED(memoryPool);
        // Types without a default constructor (reflected classes) are built by their pool's own
        // element operations.
        if constexpr (std::is_default_constructible_v<T> &&
                      !(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>))
            new (element) T();
    }
    void destructElement(void* element) override
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            static_cast<T*>(element)->~T();
    }
    void resetElement(void* element) override
    {
        destructElement(element);
        constructElement(element, dataPoolIndex());
    }
};

// A pool of one element type: a registered class over kqTPool<T> with kqPool as its parent.
#define KQ_DECLARE_TYPED_POOL(X, T)                                                                          \
    class X : public kqTPool<T>                                                                              \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, kqTPool<T>, kqPool)                                                         \
        X() = default;                                                                                       \
    };

KQ_DECLARE_TYPED_POOL(kqIntPool, int32_t)

// One block rewound as a whole. Elements handed out past the capacity are counted, so that
// the next rewind grows the block to hold them.
class kqRingPool : public kqObject
{
    KQ_DECLARE_CLASS(kqRingPool, kqObject)
public:
    kqRingPool() = default;
    ~kqRingPool() override { _data.freeMemory(); }

    virtual void constructElement(void* element, int32_t memoryPool)
    {
        KQ_UNUSED(element);
        KQ_UNUSED(memoryPool);
    }
    virtual void destructElement(void* element) { KQ_UNUSED(element); }
    virtual void resetElement(void* element) { KQ_UNUSED(element); }

    // Four constructed elements; the derived class calls this once its operations exist.
    using kqObject::userInstantiate;
    kqResult userInstantiate(uint32_t elementSize, uint32_t alignment);
    kqResult setInitialCapacity(uint32_t elementSize, uint32_t alignment, uint32_t capacity,
                                int32_t memoryPool = kqNoMemoryPool);
    // The next element, or null once the block is used up until the next rewind.
    void* allocateElement();
    kqResult rewind(uint32_t elementSize);
    void destructAll();

    bool _fixed = false;
    bool _resetMode = false;
    uint32_t _capacity = 0;
    kqTFieldMemory<uint8_t> _data;
    uint32_t _position = 0;
    kqMemoryPool* _dataPool = nullptr;
    uint16_t _elementSize = 0;
    uint16_t _elementAlignment = 0;

private:
    kqResult build(uint32_t capacity);
    void* element(uint32_t i) const { return _data.get() + size_t(i) * _elementSize; }
};

} // namespace Vyx::Core
