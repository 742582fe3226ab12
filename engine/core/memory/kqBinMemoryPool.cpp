/*
 * Small allocations are served from bins, runs of equal blocks carved out of the pool's own
 * memory, with a free list threaded through the unused blocks themselves. setBins records the
 * layout while the pool is idle; activateBins then takes the regions through allocateBlock, and
 * deactivateBins hands them back. allocateFromBins pops a block, or returns null when no bin
 * serves the request, and freeToBins finds the bin again by address. The bidirectional part lets
 * two pools work in one region under a shared lock, linked through _aliasedPool until one of them
 * leaves.
 */
#include "engine/core/memory/kqBinMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// ---- bins --------------------------------------------------------------------------------

kqResult kqBinMemoryPool::setBins(const int* blockSizes, const int* blockCounts, int count)
{
    if (_active || count < 0 || count > kMaxBins || (count && (!blockSizes || !blockCounts)))
        return kFailure;
    for (int i = 0; i < count; ++i)
    {
        if (blockSizes[i] <= 0 || blockCounts[i] < 0)
            return kFailure;
        _bins[i] = kqMemoryBin{nullptr, nullptr, blockSizes[i], blockCounts[i], 0, 0, 0};
    }
    _binCount = count;
    return kSuccess;
}

kqResult kqBinMemoryPool::setBestFit(bool on)
{
    if (_active)
        return kFailure;
    _bestFit = on;
    return kSuccess;
}

kqResult kqBinMemoryPool::activateBins()
{
    if (!_active)
        return kFailure;
    Statistics before = getStatistics();
    int made = 0;
    bool ok = true;
    for (int i = 0; i < _binCount && ok; ++i)
    {
        kqMemoryBin& b = _bins[i];
        // Blocks lie blockSize apart, so rounding the size up to the pool's alignment keeps each
        // block aligned: with _alignment 16, a size of 20 becomes 32.
        b.blockSize = int32_t(kqAlignUp(size_t(b.blockSize), _alignment));
        b.inUse = b.peak = b.misses = 0;
        b.freeList = nullptr;
        size_t bytes = size_t(b.blockSize) * size_t(b.blockCount);
        b.region = bytes ? allocateBlock(bytes, _alignment) : nullptr;
        if (bytes && !b.region)
        {
            ok = false;
            break;
        }
        char* base = static_cast<char*>(b.region);
        void* next = nullptr;
        // Each block's first word points to the block below it, so the list starts at the highest
        // block. Three 32-byte blocks are handed out at offsets 64, 32, 0.
        for (int32_t k = 0; k < b.blockCount; ++k)
        {
            void** blk = reinterpret_cast<void**>(base + size_t(k) * size_t(b.blockSize));
            *blk = next;
            next = blk;
        }
        b.freeList = next;
        ++made;
    }
    if (!ok)
    {
        // made counts the finished bins only; the one that failed has no region to return.
        for (int i = 0; i < made; ++i)
            if (_bins[i].region)
                freeBlock(_bins[i].region), _bins[i].region = nullptr;
    }
    // Bins count only in the total.
    Statistics after = getStatistics();
    before.total = after.total;
    before.peakTotal = after.peakTotal;
    setStatistics(before);
    _binsActive = ok && _binCount > 0;
    return ok ? kSuccess : kFailure;
}

kqResult kqBinMemoryPool::deactivateBins()
{
    if (!_binsActive)
        return kSuccess;
    _binsActive = false;
    uint32_t blocks = _blocksAllocated, user = _userAllocated;
    for (int i = 0; i < _binCount; ++i)
        if (_bins[i].region)
        {
            freeBlock(_bins[i].region);
            _bins[i].region = nullptr;
            _bins[i].freeList = nullptr;
        }
    // activateBins kept the regions out of these two counters, so freeing the regions must not
    // change them either.
    _blocksAllocated = blocks;
    _userAllocated = user;
    return kSuccess;
}

int kqBinMemoryPool::findBin(const void* block) const
{
    if (!_binsActive)
        return -1;
    auto p = uintptr_t(block);
    for (int i = 0; i < _binCount; ++i)
    {
        auto s = uintptr_t(_bins[i].region);
        // An address anywhere inside the region matches, not just the start of a block.
        if (s && p >= s && p < s + size_t(_bins[i].blockSize) * size_t(_bins[i].blockCount))
            return i;
    }
    return -1;
}

size_t kqBinMemoryPool::getBinBlockSize(const void* block) const
{
    int i = findBin(block);
    return i < 0 ? 0 : size_t(_bins[i].blockSize) - sentinelBytes();
}

void* kqBinMemoryPool::allocateFromBins(size_t size, uint32_t alignment)
{
    // Blocks are only known to be aligned to _alignment, so the request must divide it: with
    // _alignment 16, 8 is accepted and 32 is refused.
    if (!_binsActive || alignment == 0 || _alignment % alignment != 0)
        return nullptr;
    size_t n = size + sentinelBytes();
    int best = -1;
    for (int i = 0; i < _binCount; ++i)
    {
        // An exact match ends the search even if that bin is empty; a larger bin does not stand in
        // for it.
        if (size_t(_bins[i].blockSize) == n)
        {
            best = i;
            break;
        }
        // Best fit considers only bins with a free block and keeps the smallest: for n = 40 and
        // bins of 32, 64 and 128 it takes 64.
        if (_bestFit && size_t(_bins[i].blockSize) > n && _bins[i].freeList &&
            (best < 0 || _bins[i].blockSize < _bins[best].blockSize))
            best = i;
    }
    if (best < 0)
        return nullptr;
    kqMemoryBin& b = _bins[best];
    void* blk = b.freeList;
    if (!blk)
    {
        // Only an exact match can arrive here empty, so misses shows which bins were given too few
        // blocks.
        ++b.misses;
        return nullptr;
    }
    b.freeList = *static_cast<void**>(blk);
    if (++b.inUse > b.peak)
        b.peak = b.inUse;
    addUser(b.blockSize);
    addBlocks(1);
    return blk;
}

kqResult kqBinMemoryPool::freeToBins(void* block)
{
    // The block must be the pointer allocateFromBins returned, since its first word becomes the
    // free-list link.
    int i = findBin(block);
    if (i < 0)
        return kFailure;
    kqMemoryBin& b = _bins[i];
    *static_cast<void**>(block) = b.freeList;
    b.freeList = block;
    --b.inUse;
    addUser(-b.blockSize);
    addBlocks(-1);
    return kSuccess;
}

kqResult kqBinMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_binsActive)
        return kSuccess;
    for (int i = 0; i < _binCount; ++i)
    {
        const kqMemoryBin& b = _bins[i];
        for (void* f = b.freeList; f; f = *static_cast<void**>(f))
            if (callback)
                callback(f, size_t(b.blockSize), false, userData);
        // A block carries no in-use mark, so each one is looked up in the free list. The cost
        // grows with blocks times free blocks.
        for (int32_t k = 0; k < b.blockCount; ++k)
        {
            void* blk = static_cast<char*>(b.region) + size_t(k) * size_t(b.blockSize);
            bool isFree = false;
            for (void* f = b.freeList; f && !isFree; f = *static_cast<void**>(f))
                isFree = f == blk;
            if (!isFree && callback)
                callback(blk, size_t(b.blockSize), true, userData);
        }
    }
    return kSuccess;
}

// ---- bidirectional base ------------------------------------------------------------------

kqResult kqBidirectionalMemoryPool::setDirection(Direction d)
{
    if (_active)
        return kFailure;
    _direction = d;
    return kSuccess;
}

kqResult kqBidirectionalMemoryPool::pairWith(kqBidirectionalMemoryPool* other)
{
    if (other->_aliasedPool)
        return kFailure;
    setMemory(other->_address, other->_size);
    // Both pools change the same region, so whichever lock exists already is used by both; the
    // other pool's lock wins if both have one.
    if (other->getLock())
        shareLock(other->getLock());
    else if (getLock())
        other->shareLock(getLock());
    _aliasedPool = other;
    other->_aliasedPool = this;
    return kSuccess;
}

void kqBidirectionalMemoryPool::leaveRegion()
{
    // The partner link decides where the region goes, so it is cut only at the end.
    if (_aliasedPool && _aliasedPool->isActive())
        handRegionTo(_aliasedPool);
    else
    {
        // A partner that has not started must not keep the region that goes back now.
        if (_aliasedPool && _quorinMemory && _aliasedPool->_address == _address)
            _aliasedPool->setMemory(nullptr, 0);
        giveRegionBack();
    }
    forgetPartner();
}

// The kinds deactivate an active pool first (which forgets the partner). An idle one still
// paired would leave its partner pointing at it; a region it still holds goes to a partner
// that uses it.
kqBidirectionalMemoryPool::~kqBidirectionalMemoryPool()
{
    if (_aliasedPool && _aliasedPool->isActive())
        handRegionTo(_aliasedPool);
    forgetPartner();
}

void kqBidirectionalMemoryPool::forgetPartner()
{
    if (_aliasedPool && _aliasedPool->_aliasedPool == this)
        _aliasedPool->_aliasedPool = nullptr;
    _aliasedPool = nullptr;
}

} // namespace Vyx::Core
