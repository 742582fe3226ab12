#include "engine/core/containers/kqPool.h"

#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
// Buckets and locks are taken through the object memory seam from the pool they belong to
// (none, or one the context does not know yet, is the default pool) and handed back to it.
kqMemoryPool* dataMemoryPool(int32_t index)
{
    return index == kqNoMemoryPool ? nullptr : kqObjectPoolAtIndex(uint32_t(index));
}
template <class T> T* createInPool(kqMemoryPool* pool)
{
    void* memory = kqObjectAllocate(pool, sizeof(T), alignof(T) > 16 ? alignof(T) : 0);
    return memory ? new (memory) T : nullptr;
}
template <class T> void destroyInPool(T* object, kqMemoryPool* pool)
{
    object->~T();
    kqObjectFree(pool, object, sizeof(T));
}
size_t blockAlignment(uint32_t alignment)
{
    return alignment <= 3 ? 0 : alignment;
}
} // namespace

// ---- index pool ----

int32_t kqPool::dataPoolIndex() const
{
    return _dataPool ? int32_t(_dataPool->getPoolIndex()) : kqNoMemoryPool;
}

kqIndexPool* kqPool::indices()
{
    // Made by the meta object the pool has its own from creation (an owned field).
    if (!_indices)
        _indices = kqIndexPool::instantiateFromPool(_dataPool);
    return _indices;
}

int64_t kqIndexPool::allocate()
{
    uint32_t words = getWordCount();
    uint32_t* bits = _data.get();
    for (uint32_t w = 0; w < words; ++w)
        if (bits[w] != 0xFFFFFFFFu)
        {
            uint32_t bit = uint32_t(__builtin_ctz(~bits[w]));
            bits[w] |= 1u << bit;
            ++_allocatedCount;
            return int64_t(w) * 32 + bit;
        }
    uint32_t grown = words == 0 ? 1 : (words < 32 ? words * 2 : words + 32);
    if (setCapacity(grown * 32) != kSuccess)
        return -1;
    _data.get()[words] |= 1u;
    ++_allocatedCount;
    return int64_t(words) * 32;
}

void kqIndexPool::free(uint32_t index)
{
    if (!isAllocated(index))
        return; // already free: the count must not drop twice
    _data.get()[index / 32] &= ~(1u << (index % 32));
    --_allocatedCount;
}

bool kqIndexPool::isAllocated(uint32_t index) const
{
    return index / 32 < getWordCount() && (_data.get()[index / 32] & (1u << (index % 32)));
}

kqResult kqIndexPool::setCapacity(uint32_t bits)
{
    uint32_t words = uint32_t((uint64_t(bits) + 31) / 32);
    uint32_t old = getWordCount();
    if (words == old)
        return kSuccess;
    if (words < old)
    {
        for (uint32_t w = words; w < old; ++w)
            _allocatedCount -= uint32_t(__builtin_popcount(_data.get()[w]));
    }
    if (words == 0)
    {
        _data.freeMemory();
        return kSuccess;
    }
    if (!_data.reallocate(size_t(words) * sizeof(uint32_t)))
        return kFailure;
    if (words > old)
        memset(_data.get() + old, 0, size_t(words - old) * sizeof(uint32_t));
    return kSuccess;
}

// ---- bucket pool ----

kqPool::~kqPool()
{
    // A derived pool has destructed its elements already; only the memory is left.
    freeChain();
    setLocking(false);
    kqIndexPool* indexPool = _indices;
    _indices = nullptr;
    kqReleaseObject(indexPool);
}

void kqPool::userRelease()
{
    freeChain();
    setLocking(false);
}

void kqPool::destructAll()
{
    if (_destructed)
        return;
    for (kqPoolBucket* b = _bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i)
            destructElement(b->element(i, _elementSize));
    _destructed = true;
}

void kqPool::freeChain()
{
    for (kqPoolBucket* b = _bucket; b;)
    {
        kqPoolBucket* next = b->_next;
        destroyInPool(b, _dataPool);
        b = next;
    }
    _bucket = nullptr;
}

uint32_t kqPool::getBucketCount() const
{
    uint32_t n = 0;
    for (kqPoolBucket* b = _bucket; b; b = b->_next)
        ++n;
    return n;
}

kqPoolBucket* kqPool::makeBucket(uint32_t elementSize, uint32_t alignment, uint32_t count)
{
    kqPoolBucket* bucket = createInPool<kqPoolBucket>(_dataPool);
    if (!bucket)
        return nullptr;
    bucket->_data.setPool(_dataPool);
    bucket->_data.setAlignment(blockAlignment(alignment));
    if (!bucket->_data.allocateZeroed(size_t(count) * elementSize))
    {
        destroyInPool(bucket, _dataPool);
        return nullptr;
    }
    bucket->_count = count;
    for (uint32_t i = 0; i < count; ++i)
        constructElement(bucket->element(i, elementSize), dataPoolIndex());
    return bucket;
}

kqResult kqPool::setInitialCapacity(uint32_t elementSize, uint32_t alignment, uint32_t count,
                                    int32_t memoryPool)
{
    for (kqPoolBucket* b = _bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i)
            destructElement(b->element(i, elementSize));
    // Destructed elements must never be handed out again: the chain goes, and with it
    // every used bit (a rebuilt pool has no element in use).
    freeChain();
    if (_indices)
    {
        _indices->setCapacity(0);
        _indices->_allocatedCount = 0;
    }
    // Without a pool given, the pool object's own memory pool.
    _dataPool = memoryPool == kqNoMemoryPool ? getMemoryPool() : dataMemoryPool(memoryPool);
    _capacity = 0;
    _elementSize = uint16_t(elementSize);
    _elementAlignment = uint16_t(alignment);
    if (count == 0)
        return kSuccess;
    kqPoolBucket* bucket = makeBucket(elementSize, alignment, count);
    if (!bucket)
        return kFailure;
    _bucket = bucket;
    _capacity = count;
    return indices() ? indices()->setCapacity(_capacity) : kFailure;
}

kqPoolBucket* kqPool::addBucket(uint32_t elementSize, uint32_t alignment, uint32_t count)
{
    if (!_bucket)
    {
        if (setInitialCapacity(elementSize, alignment, count ? count : 4, dataPoolIndex()) != kSuccess)
            return nullptr;
        return _bucket;
    }
    if (count == 0)
        count = _capacity < 4 ? 4 : (_capacity > 1024 ? 1024 : _capacity);
    if (uint64_t(_capacity) + count > UINT32_MAX)
        return nullptr;
    kqPoolBucket* bucket = makeBucket(elementSize, alignment, count);
    if (!bucket)
        return nullptr;
    if (!indices() || indices()->setCapacity(_capacity + count) != kSuccess)
    {
        for (uint32_t i = 0; i < count; ++i)
            destructElement(bucket->element(i, elementSize));
        destroyInPool(bucket, _dataPool);
        return nullptr;
    }
    _capacity += count;
    kqPoolBucket* last = _bucket;
    while (last->_next)
        last = last->_next;
    last->_next = bucket;
    return bucket;
}

void kqPool::lock()
{
    if (_lock)
        _lock->waitResource(true);
}

void kqPool::unlock()
{
    if (_lock)
        _lock->releaseResource();
}

void* kqPool::allocateElement(uint32_t elementSize, uint32_t alignment)
{
    lock();
    if (_capacity == getAllocatedCount() && (_fixed || !addBucket(elementSize, alignment, 0)))
    {
        unlock();
        return nullptr;
    }
    int64_t index = indices() ? _indices->allocate() : -1;
    void* element = nullptr;
    if (index >= 0)
    {
        uint32_t i = uint32_t(index);
        kqPoolBucket* b = _bucket;
        while (b && i >= b->_count)
        {
            i -= b->_count;
            b = b->_next;
        }
        if (b)
            element = b->element(i, elementSize);
        else
            _indices->free(uint32_t(index));
    }
    unlock();
    return element;
}

void kqPool::free(void* element, uint32_t elementSize)
{
    lock();
    uint32_t passed = 0;
    auto* address = static_cast<uint8_t*>(element);
    for (kqPoolBucket* b = _bucket; b; b = b->_next)
    {
        uint8_t* start = b->_data.get();
        if (b->_count && start <= address && address <= start + size_t(b->_count - 1) * elementSize)
        {
            if (_indices)
                _indices->free(passed + uint32_t(size_t(address - start) / elementSize));
            break;
        }
        passed += b->_count;
    }
    unlock();
}

bool kqPool::contains(const void* element) const
{
    auto* address = static_cast<const uint8_t*>(element);
    for (kqPoolBucket* b = _bucket; b; b = b->_next)
    {
        const uint8_t* start = b->_data.get();
        if (start <= address && address < start + b->_data.getSize())
            return true;
    }
    return false;
}

kqResult kqPool::setLocking(bool enable)
{
    if (enable && !_lock)
    {
        _lock = createInPool<kqSemaphore>(getMemoryPool());
        return _lock ? _lock->activate() : kFailure;
    }
    if (!enable && _lock)
    {
        _lock->deactivate();
        destroyInPool(_lock, getMemoryPool());
        _lock = nullptr;
    }
    return kSuccess;
}

void kqPool::resetBucket(uint32_t firstIndex, uint32_t elementSize, kqPoolBucket* bucket)
{
    for (uint32_t i = 0; i < bucket->_count; ++i)
        if (_indices && _indices->isAllocated(firstIndex + i))
        {
            resetElement(bucket->element(i, elementSize));
            _indices->free(firstIndex + i);
        }
}

void kqPool::resetElements(uint32_t elementSize)
{
    lock();
    if (_indices)
    {
        if (!_resetMode)
        {
            if (uint32_t* bits = _indices->_data.get())
                for (uint32_t w = 0; w < _indices->getWordCount(); ++w)
                    bits[w] = 0;
            _indices->_allocatedCount = 0;
        }
        else
        {
            uint32_t first = 0;
            for (kqPoolBucket* b = _bucket; b; b = b->_next)
            {
                resetBucket(first, elementSize, b);
                first += b->_count;
            }
        }
    }
    unlock();
}

// ---- ring pool ----

kqResult kqRingPool::build(uint32_t capacity)
{
    if (!_dataPool)
        _dataPool = getMemoryPool();
    _data.setPool(_dataPool);
    _data.setAlignment(_elementAlignment);
    if (!_data.reallocate(size_t(capacity) * _elementSize))
        return kFailure;
    _capacity = capacity;
    int32_t poolIndex = _dataPool ? int32_t(_dataPool->getPoolIndex()) : kqNoMemoryPool;
    for (uint32_t i = 0; i < _capacity; ++i)
        constructElement(element(i), poolIndex);
    return kSuccess;
}

kqResult kqRingPool::userInstantiate(uint32_t elementSize, uint32_t alignment)
{
    _elementSize = uint16_t(elementSize);
    _elementAlignment = uint16_t(alignment);
    _dataPool = getMemoryPool();
    return build(4);
}

kqResult kqRingPool::setInitialCapacity(uint32_t elementSize, uint32_t alignment, uint32_t capacity,
                                        int32_t memoryPool)
{
    destructAll();
    kqMemoryPool* pool = memoryPool == kqNoMemoryPool ? getMemoryPool() : dataMemoryPool(memoryPool);
    // The elements are gone; a block from another pool is not kept.
    if (pool != _dataPool)
        _data.freeMemory();
    _dataPool = pool;
    _elementSize = uint16_t(elementSize);
    _elementAlignment = uint16_t(alignment);
    _capacity = 0;
    _position = 0;
    if (capacity == 0)
    {
        _data.freeMemory();
        return kSuccess;
    }
    return build(capacity);
}

void kqRingPool::destructAll()
{
    for (uint32_t i = 0; i < _capacity; ++i)
        destructElement(element(i));
    _capacity = 0;
}

void* kqRingPool::allocateElement()
{
    uint32_t i = _position;
    if (_position < UINT32_MAX - 1)
        ++_position;
    return i < _capacity ? element(i) : nullptr;
}

kqResult kqRingPool::rewind(uint32_t elementSize)
{
    KQ_UNUSED(elementSize);
    if (_resetMode)
    {
        uint32_t n = _position < _capacity ? _position : _capacity;
        for (uint32_t i = 0; i < n; ++i)
            resetElement(element(i));
    }
    if (_position > _capacity && !_fixed)
    {
        uint32_t wanted = _position + 1;
        uint32_t old = _capacity;
        destructAll();
        if (build(wanted) != kSuccess)
        {
            build(old); // keep the block it had
            _position = 0;
            return kFailure;
        }
    }
    _position = 0;
    return kSuccess;
}

} // namespace Vyx::Core
