/*
 * Hands out blocks of any size from one region and keeps all bookkeeping outside it, in two
 * descriptor lists: free ranges sorted by address, and allocated blocks in no fixed order.
 * allocateBlock cuts a block from the low end or the high end of a free range, depending on the
 * direction, and freeBlock gives the range back through returnRange, which merges it with its
 * neighbours. Paired pools hold references to the same two lists, so each sees what the other has
 * taken, and a direction bit in every allocated descriptor tells whose block it is.
 */
#include "engine/core/memory/kqBlockMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
// The descriptor lists keep their elements in Static-pool blocks that the pool grows itself
// (the lists never resize or free them): the pool's lock may be held, and nothing here looks
// a pool up by index.
template <class L> bool reserveList(L* list, uint32_t wanted)
{
    if (!list)
        return false;
    if (wanted <= uint32_t(list->_capacity))
        return true;
    // Capacity doubles up to 1024 and then grows by 1024 at a time. An empty list asked for 100
    // elements gets 128; a full one of 1024 gets 2048, then 3072.
    uint32_t n = list->_capacity ? uint32_t(list->_capacity) : 4;
    while (n < wanted)
        n = n < 1024 ? n * 2 : n + 1024;
    size_t element = sizeof(*list->data());
    void* p = kqAllocateObjectMemory(kqGetMemoryPool(kPoolStatic), element * n);
    if (!p)
        return false;
    void* old = list->_data._block;
    if (old)
        memcpy(p, old, element * size_t(list->_count));
    kqFreeObjectMemory(old);
    list->_data._block = p;
    list->_data._size = uint32_t(element * n);
    // Marks the block as not belonging to the list, since reserveList and releaseList manage it.
    list->_data._properties |= kqMemoryRefValue::kNotOwned;
    list->_capacity = int32_t(n);
    return true;
}

// Drops one reference; the last one frees the list and its block.
template <class L> void releaseList(L*& list)
{
    if (!list)
        return;
    if (list->getRefCount() > 1)
        list->release();
    else
    {
        // The block goes first and the list is emptied, so nothing is left for the list's own
        // destruction to free.
        kqFreeObjectMemory(list->_data._block);
        list->_data.forget();
        list->_count = list->_capacity = 0;
        kqDeleteInPool(list);
    }
    list = nullptr;
}
} // namespace

uint32_t kqBlockMemoryPool::freeCount() const
{
    // The lists do not exist before the first activation or pairing, which counts as empty.
    return _freeList ? uint32_t(_freeList->_count) : 0;
}
uint32_t kqBlockMemoryPool::allocatedCount() const
{
    return _allocatedList ? uint32_t(_allocatedList->_count) : 0;
}

kqBlockMemoryPool::~kqBlockMemoryPool()
{
    if (_active)
        kqBlockMemoryPool::deactivate();
    dropLists();
}

void kqBlockMemoryPool::dropLists()
{
    releaseList(_freeList);
    releaseList(_allocatedList);
}

kqResult kqBlockMemoryPool::setAliasedPool(kqBidirectionalMemoryPool* other)
{
    auto* o = dynamic_cast<kqBlockMemoryPool*>(other);
    // The other pool needs its lists already, and it makes them in activate. Testing its partner
    // here too means pairWith cannot refuse after the lists have been exchanged.
    if (!o || o == this || _active || !o->_freeList || !o->_allocatedList || o->_aliasedPool)
        return kFailure;
    dropLists();
    _freeList = o->_freeList;
    _allocatedList = o->_allocatedList;
    _freeList->addRef();
    _allocatedList->addRef();
    return pairWith(o);
}

kqResult kqBlockMemoryPool::activate()
{
    if (activateOverRegion() != kSuccess)
        return kFailure;
    // A paired pool keeps the shared lists as they are: they may already describe the partner's
    // blocks, and starting over would hand that memory out twice.
    if (!_aliasedPool)
    {
        dropLists();
        kqMemoryPool* holder = kqGetMemoryPool(kPoolStatic);
        _freeList = kqNewInPool<kqFreeBlockMemoryDescriptorList>(holder);
        _allocatedList = kqNewInPool<kqBlockMemoryDescriptorList>(holder);
        // reserveList also fails on a null list, so this one test covers failed list creation as
        // well.
        if (!reserveList(_freeList, _descriptorCapacity) || !reserveList(_allocatedList, _descriptorCapacity))
        {
            dropLists();
            baseDeactivate();
            return kFailure;
        }
        // At first the whole region is a single free range.
        _freeList->data()[0] = {uintptr_t(_address), _size};
        _freeList->_count = 1;
    }
    setActive(true);
    return kSuccess;
}

kqResult kqBlockMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    // If the base refuses, the pool stays active and keeps its region and partner.
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    // As the heap and stack pairs: an active partner takes the region (and gives it back
    // last), an idle one loses it with the region.
    leaveRegion();
    return kSuccess;
}

kqResult kqBlockMemoryPool::insertFree(uint32_t at, kqFreeBlockMemoryDescriptor d)
{
    if (!reserveList(_freeList, freeCount() + 1))
        return kFailure;
    // Fetched only after reserveList, which may have moved the elements to a new block.
    kqFreeBlockMemoryDescriptor* f = _freeList->data();
    memmove(f + at + 1, f + at, sizeof(d) * (freeCount() - at));
    f[at] = d;
    ++_freeList->_count;
    return kSuccess;
}

void kqBlockMemoryPool::removeFree(uint32_t at)
{
    // at must be below freeCount(), or the unsigned count of elements to move would wrap.
    kqFreeBlockMemoryDescriptor* f = _freeList->data();
    memmove(f + at, f + at + 1, sizeof(kqFreeBlockMemoryDescriptor) * (freeCount() - at - 1));
    --_freeList->_count;
}

void* kqBlockMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    // Both lists get room before anything changes. Once a range has been cut, recording the block
    // and putting the remainder back can then no longer fail.
    if (!_freeList || !reserveList(_allocatedList, allocatedCount() + 1) ||
        !reserveList(_freeList, freeCount() + 1))
        return nullptr;
    size_t n = size + sentinelBytes();
    kqBlockMemoryDescriptor d{};
    size_t taken = 0;
    if (_direction == kBottomUp)
    {
        for (uint32_t i = 0; i < freeCount(); ++i)
        {
            kqFreeBlockMemoryDescriptor r = _freeList->data()[i];
            uintptr_t start = kqAlignUp(r.start, alignment);
            if (start < r.start || start + n > r.start + r.size)
                continue;
            // The padding skipped for alignment is taken too, and d.start remembers where it
            // began. From a range at 1004 of size 100, alignment 16 and n = 32 give a block at
            // 1008, taken 36, and a remainder at 1040 of size 64.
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
        // The test comes before the decrement, so the unsigned index visits 0 and stops.
        for (uint32_t i = freeCount(); i-- > 0;)
        {
            kqFreeBlockMemoryDescriptor r = _freeList->data()[i];
            uintptr_t end = r.start + r.size;
            // Checked before the subtraction below, which could otherwise wrap past zero.
            if (r.size < n)
                continue;
            uintptr_t start = kqAlignDown(end - n, alignment);
            if (start < r.start)
                continue;
            // Here the slack lies behind the block and becomes part of its recorded size. From a
            // range at 1000 of size 100, alignment 16 and n = 30 give a block at 1056 with 44
            // bytes, leaving 56 bytes at 1000.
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
    _allocatedList->data()[_allocatedList->_count++] = d;
    addTotal(int64_t(taken));
    // Matches what freeBlock subtracts: the recorded size without sentinels, which includes the
    // slack of a top-down block.
    addUser(int64_t(_direction == kBottomUp ? size : taken - sentinelBytes()));
    addBlocks(1);
    return reinterpret_cast<void*>(d.block);
}

int kqBlockMemoryPool::findDescriptor(const void* block) const
{
    if (!_allocatedList)
        return -1;
    auto p = uintptr_t(block);
    bool topDown = _direction == kTopDown;
    for (uint32_t i = 0; i < allocatedCount(); ++i)
    {
        const kqBlockMemoryDescriptor& d = _allocatedList->data()[i];
        // In a pair the list also holds the partner's blocks, which have the other direction and
        // are skipped.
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
    kqFreeBlockMemoryDescriptor* f = _freeList->data();
    uint32_t lo = 0, hi = freeCount();
    // Binary search for the insertion point; it relies on the free ranges being sorted by start.
    while (lo < hi)
    {
        uint32_t mid = (lo + hi) / 2;
        if (f[mid].start < start)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t i = lo; // first range at or after the new one
    // Merging on both sides keeps free ranges from touching. With {100, 100} and {300, 100} free,
    // returning {200, 100} leaves the single range {100, 300}.
    if (i > 0 && f[i - 1].start + f[i - 1].size == start)
    {
        f[i - 1].size += size;
        if (i < freeCount() && f[i - 1].start + f[i - 1].size == f[i].start)
        {
            f[i - 1].size += f[i].size;
            removeFree(i);
        }
        return kSuccess;
    }
    if (i < freeCount() && start + size == f[i].start)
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
    kqBlockMemoryDescriptor* a = _allocatedList->data();
    kqBlockMemoryDescriptor d = a[i];
    // The last descriptor fills the gap, so removal is cheap but the list order changes. d was
    // copied beforehand because its slot is overwritten.
    a[i] = a[allocatedCount() - 1];
    --_allocatedList->_count;
    size_t recorded = d.sizeAndDirection & ~kqBlockTopDownBit;
    // Counts from d.start, so alignment padding before the block returns with it: 1008 + 32 - 1004
    // = 36.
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
    return (_allocatedList->data()[i].sizeAndDirection & ~kqBlockTopDownBit) - sentinelBytes();
}

bool kqBlockMemoryPool::containsAddress(const void* address) const
{
    // The region's bounds cannot tell paired pools apart, so a paired pool claims only addresses
    // inside its own allocated blocks. Free memory then belongs to neither.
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
    if (!_freeList || !_allocatedList || !callback)
        return kSuccess;
    for (uint32_t i = 0; i < allocatedCount(); ++i)
    {
        const kqBlockMemoryDescriptor& d = _allocatedList->data()[i];
        size_t recorded = d.sizeAndDirection & ~kqBlockTopDownBit;
        // The size includes leading padding, so the reported sizes, used and free, add up to the
        // whole region. In a pair the partner's blocks are reported too.
        callback(reinterpret_cast<void*>(d.block), d.block + recorded - d.start, true, userData);
    }
    for (uint32_t i = 0; i < freeCount(); ++i)
        callback(reinterpret_cast<void*>(_freeList->data()[i].start), _freeList->data()[i].size, false, userData);
    return kSuccess;
}

} // namespace Vyx::Core
