#include "engine/core/memory/kqBlockMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
template <class T> bool growArray(T*& a, uint32_t& capacity, uint32_t wanted)
{
    if (wanted <= capacity)
        return true;
    uint32_t n = capacity ? capacity : 4;
    while (n < wanted)
        n = n < 1024 ? n * 2 : n + 1024;
    auto* p = static_cast<T*>(kqAllocateObjectMemory(kqGetMemoryPool(kPoolStatic), sizeof(T) * n));
    if (!p)
        return false;
    if (a)
        memcpy(p, a, sizeof(T) * capacity);
    kqFreeObjectMemory(a);
    a = p;
    capacity = n;
    return true;
}
} // namespace

kqBlockMemoryPool::~kqBlockMemoryPool()
{
    if (_active)
        kqBlockMemoryPool::deactivate();
    dropLists();
}

void kqBlockMemoryPool::dropLists()
{
    if (_lists && --_lists->users == 0)
    {
        kqFreeObjectMemory(_lists->free);
        kqFreeObjectMemory(_lists->allocated);
        kqDeleteInPool(_lists);
    }
    _lists = nullptr;
}

kqResult kqBlockMemoryPool::setAliasedPool(kqBidirectionalMemoryPool* other)
{
    auto* o = dynamic_cast<kqBlockMemoryPool*>(other);
    if (!o || o == this || _active || !o->_lists || o->_aliasedPool)
        return kFailure;
    dropLists();
    _lists = o->_lists;
    ++_lists->users;
    return pairWith(o);
}

kqResult kqBlockMemoryPool::activate()
{
    if (activateOverRegion() != kSuccess)
        return kFailure;
    if (!_aliasedPool)
    {
        dropLists();
        _lists = kqNewInPool<kqBlockMemoryLists>(kqGetMemoryPool(kPoolStatic));
        if (!_lists || !growArray(_lists->free, _lists->freeCapacity, _descriptorCapacity) ||
            !growArray(_lists->allocated, _lists->allocatedCapacity, _descriptorCapacity))
        {
            if (_lists)
                _lists->users = 1;
            dropLists();
            baseDeactivate();
            return kFailure;
        }
        _lists->users = 1;
        _lists->free[0] = {uintptr_t(_address), _size};
        _lists->freeCount = 1;
    }
    setActive(true);
    return kSuccess;
}

kqResult kqBlockMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    if (_aliasedPool && _aliasedPool->isActive())
        _quorinMemory = false;
    else
        giveRegionBack();
    forgetPartner();
    return kSuccess;
}

kqResult kqBlockMemoryPool::insertFree(uint32_t at, kqFreeBlockMemoryDescriptor d)
{
    if (!growArray(_lists->free, _lists->freeCapacity, _lists->freeCount + 1))
        return kFailure;
    memmove(_lists->free + at + 1, _lists->free + at, sizeof(d) * (_lists->freeCount - at));
    _lists->free[at] = d;
    ++_lists->freeCount;
    return kSuccess;
}

void kqBlockMemoryPool::removeFree(uint32_t at)
{
    memmove(_lists->free + at, _lists->free + at + 1,
            sizeof(kqFreeBlockMemoryDescriptor) * (_lists->freeCount - at - 1));
    --_lists->freeCount;
}

void* kqBlockMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    if (!_lists || !growArray(_lists->allocated, _lists->allocatedCapacity, _lists->allocatedCount + 1) ||
        !growArray(_lists->free, _lists->freeCapacity, _lists->freeCount + 1))
        return nullptr;
    size_t n = size + sentinelBytes();
    kqBlockMemoryDescriptor d{};
    size_t taken = 0;
    if (_direction == kBottomUp)
    {
        for (uint32_t i = 0; i < _lists->freeCount; ++i)
        {
            kqFreeBlockMemoryDescriptor r = _lists->free[i];
            uintptr_t start = kqAlignUp(r.start, alignment);
            if (start < r.start || start + n > r.start + r.size)
                continue;
            d = {start, r.start, n};
            taken = start + n - r.start;
            removeFree(i);
            if (r.size > taken)
                insertFree(i, {r.start + taken, r.size - taken});
            break;
        }
    }
    else
    {
        for (uint32_t i = _lists->freeCount; i-- > 0;)
        {
            kqFreeBlockMemoryDescriptor r = _lists->free[i];
            uintptr_t end = r.start + r.size;
            if (r.size < n)
                continue;
            uintptr_t start = kqAlignDown(end - n, alignment);
            if (start < r.start)
                continue;
            d = {start, start, (end - start) | kqBlockTopDownBit};
            taken = end - start;
            removeFree(i);
            if (start > r.start)
                insertFree(i, {r.start, start - r.start});
            break;
        }
    }
    if (!taken)
        return nullptr;
    _lists->allocated[_lists->allocatedCount++] = d;
    addTotal(int64_t(taken));
    addUser(int64_t(_direction == kBottomUp ? size : taken - sentinelBytes()));
    addBlocks(1);
    return reinterpret_cast<void*>(d.block);
}

int kqBlockMemoryPool::findDescriptor(const void* block) const
{
    if (!_lists)
        return -1;
    auto p = uintptr_t(block);
    bool topDown = _direction == kTopDown;
    for (uint32_t i = 0; i < _lists->allocatedCount; ++i)
    {
        const kqBlockMemoryDescriptor& d = _lists->allocated[i];
        if (bool(d.sizeAndDirection & kqBlockTopDownBit) != topDown)
            continue;
        size_t size = d.sizeAndDirection & ~kqBlockTopDownBit;
        if (p >= d.block && p < d.block + size)
            return int(i);
    }
    return -1;
}

kqResult kqBlockMemoryPool::returnRange(uintptr_t start, size_t size)
{
    kqFreeBlockMemoryDescriptor* f = _lists->free;
    uint32_t lo = 0, hi = _lists->freeCount;
    while (lo < hi)
    {
        uint32_t mid = (lo + hi) / 2;
        if (f[mid].start < start)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t i = lo; // first range at or after the new one
    if (i > 0 && f[i - 1].start + f[i - 1].size == start)
    {
        f[i - 1].size += size;
        if (i < _lists->freeCount && f[i - 1].start + f[i - 1].size == f[i].start)
        {
            f[i - 1].size += f[i].size;
            removeFree(i);
        }
        return kSuccess;
    }
    if (i < _lists->freeCount && start + size == f[i].start)
    {
        f[i].start = start;
        f[i].size += size;
        return kSuccess;
    }
    return insertFree(i, {start, size});
}

kqResult kqBlockMemoryPool::freeBlock(void* block)
{
    int i = findDescriptor(block);
    if (i < 0)
        return kFailure;
    kqBlockMemoryDescriptor d = _lists->allocated[i];
    _lists->allocated[i] = _lists->allocated[_lists->allocatedCount - 1];
    --_lists->allocatedCount;
    size_t recorded = d.sizeAndDirection & ~kqBlockTopDownBit;
    size_t range = d.block + recorded - d.start;
    if (returnRange(d.start, range) != kSuccess)
        return kFailure;
    addTotal(-int64_t(range));
    addUser(-int64_t(recorded - sentinelBytes()));
    addBlocks(-1);
    return kSuccess;
}

size_t kqBlockMemoryPool::getBlockSize(void* block) const
{
    int i = findDescriptor(block);
    if (i < 0)
        return 0;
    return (_lists->allocated[i].sizeAndDirection & ~kqBlockTopDownBit) - sentinelBytes();
}

bool kqBlockMemoryPool::containsAddress(const void* address) const
{
    if (!_aliasedPool)
        return kqMemoryPool::containsAddress(address);
    if (_lock)
        _lock->waitResource(true);
    bool r = findDescriptor(address) >= 0;
    if (_lock)
        _lock->releaseResource();
    return r;
}

void* kqBlockMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    return reallocateByMove(block, size, alignment);
}

kqResult kqBlockMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_lists || !callback)
        return kSuccess;
    for (uint32_t i = 0; i < _lists->allocatedCount; ++i)
    {
        const kqBlockMemoryDescriptor& d = _lists->allocated[i];
        size_t recorded = d.sizeAndDirection & ~kqBlockTopDownBit;
        callback(reinterpret_cast<void*>(d.block), d.block + recorded - d.start, true, userData);
    }
    for (uint32_t i = 0; i < _lists->freeCount; ++i)
        callback(reinterpret_cast<void*>(_lists->free[i].start), _lists->free[i].size, false, userData);
    return kSuccess;
}

} // namespace Vyx::Core
