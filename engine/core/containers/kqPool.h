#pragma once
// Pools of equal-size elements kept in a chain of buckets. Elements are constructed once
// when their bucket is made and destructed only when the pool is rebuilt or destroyed;
// taking an element marks it used in a bit set, returning it clears the bit. kqTPool<T>
// binds a pool to one element type; kqRingPool is one block rewound as a whole.
#include <new>
#include <type_traits>

#include "engine/core/memory/kqTMemory.h"
#include "engine/core/object/kqObject.h"

namespace Vyx::Core
{

class kqSemaphore;

// Used-element bit set: bit i of the word array is set while index i is in use.
class kqIndexPool : public kqObject
{
public:
    ~kqIndexPool() override { _data.freeMemory(); }

    // The lowest free index, marked used; -1 when the bit set cannot grow.
    int64_t allocate();
    // Clears a bit that is set; a free or unknown index changes nothing.
    void free(uint32_t index);
    bool isAllocated(uint32_t index) const;
    kqResult setCapacity(uint32_t bits);
    uint32_t getWordCount() const { return uint32_t(_data.getSize() / sizeof(uint32_t)); }

    kqTMemory<uint32_t> _data;
    uint32_t _allocatedCount = 0;
};

class kqPoolBucket : public kqObject
{
public:
    ~kqPoolBucket() override { _data.freeMemory(); }
    uint8_t* element(uint32_t i, uint32_t size) const { return _data.get() + size_t(i) * size; }

    kqTMemory<uint8_t> _data;
    uint32_t _count = 0;
    kqPoolBucket* _next = nullptr;
};

class kqPool : public kqObject
{
public:
    ~kqPool() override;

    virtual void constructElement(void* element, int32_t memoryPool) = 0;
    virtual void destructElement(void* element) = 0;
    virtual void resetElement(void* element) = 0;

    // (Re)builds the pool with one bucket of count elements; count 0 drops every bucket.
    kqResult setInitialCapacity(uint32_t elementSize, uint32_t alignment, uint32_t count,
                                int32_t memoryPool = kqNoMemoryPool);
    kqPoolBucket* addBucket(uint32_t elementSize, uint32_t alignment, uint32_t count);
    void* allocateElement(uint32_t elementSize, uint32_t alignment);
    void free(void* element, uint32_t elementSize);
    bool contains(const void* element) const;
    kqResult setLocking(bool enable);
    void resetBucket(uint32_t firstIndex, uint32_t elementSize, kqPoolBucket* bucket);
    uint32_t getAllocatedCount() const { return _indices._allocatedCount; }
    uint32_t getCapacity() const { return _capacity; }
    uint32_t getBucketCount() const;

    // Called from destructors of derived pools, while their element operations still exist.
    void destructAll();

    bool _fixed = false;
    bool _resetMode = false;
    uint32_t _capacity = 0;
    kqPoolBucket* _bucket = nullptr;
    kqIndexPool _indices;
    int32_t _dataPool = kqNoMemoryPool;
    uint16_t _elementSize = 0;
    uint16_t _elementAlignment = 0;
    kqSemaphore* _lock = nullptr;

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
    kqTPool()
    {
        _elementAlignment = uint16_t(alignof(T) < 4 ? 4 : alignof(T));
        _elementSize = uint16_t((sizeof(T) + _elementAlignment - 1) / _elementAlignment * _elementAlignment);
    }
    ~kqTPool() override { destructAll(); }

    kqResult setInitialCapacity(uint32_t count, int32_t memoryPool = kqNoMemoryPool)
    {
        return kqPool::setInitialCapacity(_elementSize, _elementAlignment, count, memoryPool);
    }
    T* allocate() { return static_cast<T*>(allocateElement(_elementSize, _elementAlignment)); }
    void release(T* element)
    {
        if (_resetMode)
            resetElement(element);
        kqPool::free(element, _elementSize);
    }

    void constructElement(void* element, int32_t memoryPool) override
    {
        KQ_UNUSED(memoryPool);
        if constexpr (!(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>))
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
        constructElement(element, _dataPool);
    }
};

using kqIntPool = kqTPool<int32_t>;

// One block rewound as a whole. Elements handed out past the capacity are counted, so that
// the next rewind grows the block to hold them.
class kqRingPool : public kqObject
{
public:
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

    int32_t _dataPool = kqNoMemoryPool;
    bool _fixed = false;
    bool _resetMode = false;
    uint32_t _capacity = 0;
    kqTMemory<uint8_t> _data;
    uint32_t _position = 0;
    uint16_t _elementSize = 0;
    uint16_t _elementAlignment = 0;

private:
    kqResult build(uint32_t capacity);
    void* element(uint32_t i) const { return _data.get() + size_t(i) * _elementSize; }
};

} // namespace Vyx::Core
