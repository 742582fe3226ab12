/*
 * Builds three pools on a TLSF heap laid over one region. The plain heap keeps each block's
 * requested size in a word at the block's tail, or leaves it out for the sized calls, where the
 * caller passes the size back. The segregated pool carves bins of equal blocks out of that heap
 * and falls back to it when no bin serves a request. The forked pool places a second heap inside
 * the first for small requests. Blocks are routed back by address, and teardown runs from the
 * inside out: bins or inner pool first, then the TLSF heap, then the region.
 */
#include "engine/core/memory/kqHeapMemoryPool.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// ---- heap pool ---------------------------------------------------------------------------

kqHeapMemoryPool::~kqHeapMemoryPool()
{
    if (_active)
        kqHeapMemoryPool::deactivate();
}

// The word occupies the last bytes of the usable TLSF block, not the bytes right after the user
// data. In a 112-byte block with an 8-byte word it sits at offset 104. Its place moves whenever
// TLSF changes the block size.
size_t& kqHeapMemoryPool::sizeWord(void* block)
{
    return *reinterpret_cast<size_t*>(static_cast<char*>(block) + kqTlsfBlockSize(block) - kqHeapSizeWord);
}

kqResult kqHeapMemoryPool::heapActivate()
{
    if (activateOverRegion() != kSuccess)
        return kFailure;
    _pool = kqTlsfCreate(_address, _size);
    if (!_pool)
    {
        kqPrintf("tlsf_create: Pool size must be between %d and %d bytes.\n", int(kqTlsfMinimumPoolSize()),
                 int(kqTlsfMaximumPoolSize()));
        baseDeactivate();
        return kFailure;
    }
    // The heap's own control data counts as used memory from the start; heapDeactivate() takes the
    // same amount off again.
    addTotal(int64_t(kqTlsfGetOverhead()));
    setActive(true);
    return kSuccess;
}

kqResult kqHeapMemoryPool::activate()
{
    return heapActivate();
}

kqResult kqHeapMemoryPool::heapDeactivate()
{
    if (!_active)
        return kFailure;
    // The base deactivation can refuse, so it runs while the heap is still whole.
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    kqTlsfDestroy(_pool);
    _pool = nullptr;
    addTotal(-int64_t(kqTlsfGetOverhead()));
    giveRegionBack();
    return kSuccess;
}

kqResult kqHeapMemoryPool::deactivate()
{
    return heapDeactivate();
}

void* kqHeapMemoryPool::tlsfAllocate(size_t bytes, uint32_t alignment)
{
    // Plain TLSF blocks already have kqTlsfAlignment; only stricter requests need the costlier
    // aligned call.
    return alignment <= kqTlsfAlignment ? kqTlsfMalloc(_pool, bytes) : kqTlsfMemalign(_pool, alignment, bytes);
}

size_t kqHeapMemoryPool::getBlockSize(void* block) const
{
    return block ? sizeWord(block) : 0;
}

void* kqHeapMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    void* p = tlsfAllocate(size + kqHeapSizeWord + sentinelBytes(), alignment);
    if (!p)
        return nullptr;
    sizeWord(p) = size;
    // The total counts what TLSF really took, including rounding and its block header, while the
    // user count holds the requested bytes.
    addTotal(int64_t(kqTlsfBlockSize(p) + kqTlsfBlockOverhead));
    addUser(int64_t(size));
    addBlocks(1);
    return p;
}

void* kqHeapMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    // The qualified call stays in this heap; a virtual call would enter a derived pool's bins or
    // inner heap.
    if (!block)
        return kqHeapMemoryPool::allocateBlock(size, alignment);
    // Both values must be read now, because the resize can move the block and shift its tail.
    size_t oldUser = sizeWord(block);
    size_t oldTlsf = kqTlsfBlockSize(block);
    size_t request = size + kqHeapSizeWord + sentinelBytes();
    void* p;
    // TLSF's realloc promises only its basic alignment, so a stricter one takes a new block, a
    // copy and a free. If the new block cannot be had, the old one stays valid.
    if (alignment > kqTlsfAlignment)
    {
        p = tlsfAllocate(request, alignment);
        if (!p)
            return nullptr;
        memcpy(p, block, oldUser < size ? oldUser : size);
        kqTlsfFree(_pool, block);
    }
    else
    {
        p = kqTlsfRealloc(_pool, block, request);
        if (!p)
            return nullptr;
    }
    // The tail has a new position after a resize, so the size is written afresh.
    sizeWord(p) = size;
    // One block replaces another, so the per-block overhead cancels out and only the size
    // difference counts.
    addTotal(int64_t(kqTlsfBlockSize(p)) - int64_t(oldTlsf));
    addUser(int64_t(size) - int64_t(oldUser));
    if (oldUser == 0)
        addBlocks(1);
    return p;
}

kqResult kqHeapMemoryPool::freeBlock(void* block)
{
    if (!block)
        return kFailure;
    // The counters are settled before the free because both sizes are read from the block itself.
    addTotal(-int64_t(kqTlsfBlockSize(block) + kqTlsfBlockOverhead));
    addUser(-int64_t(sizeWord(block)));
    addBlocks(-1);
    kqTlsfFree(_pool, block);
    return kSuccess;
}

// Stores no size word, which saves its bytes. Such a block must go back through freeSized() with
// the same size, since getBlockSize() and freeBlock() would read unrelated bytes as its size.
void* kqHeapMemoryPool::allocateSized(size_t size, uint32_t alignment)
{
    void* p = tlsfAllocate(size + sentinelBytes(), alignment);
    if (!p)
        return nullptr;
    addTotal(int64_t(kqTlsfBlockSize(p) + kqTlsfBlockOverhead));
    addUser(int64_t(size));
    addBlocks(1);
    return p;
}

kqResult kqHeapMemoryPool::freeSized(void* block, size_t size)
{
    if (!block)
        return kFailure;
    addTotal(-int64_t(kqTlsfBlockSize(block) + kqTlsfBlockOverhead));
    addUser(-int64_t(size));
    addBlocks(-1);
    kqTlsfFree(_pool, block);
    return kSuccess;
}

namespace
{
struct WalkState
{
    kqHeapWalkCallback callback;
    void* user;
    bool (*skip)(void*, void*);
    void* skipData;
};
void walkOne(void* ptr, size_t size, bool used, void* user)
{
    auto* w = static_cast<WalkState*>(user);
    // Lets a derived pool hide blocks that it reports itself in finer detail.
    if (w->skip && w->skip(ptr, w->skipData))
        return;
    if (w->callback)
        w->callback(ptr, size, used, w->user);
    else
        kqPrintf("\t%p %s size: %x\n", ptr, used ? "used" : "free", unsigned(size));
}
} // namespace

void kqHeapMemoryPool::heapWalk(kqHeapWalkCallback callback, void* userData, bool (*skip)(void*, void*),
                                void* skipData)
{
    _heapWalkFunction = callback;
    _heapWalkUserData = userData;
    WalkState w{callback, userData, skip, skipData};
    kqTlsfWalkHeap(_pool, walkOne, &w);
    _heapWalkFunction = nullptr;
    _heapWalkUserData = nullptr;
}

kqResult kqHeapMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_pool)
        return kFailure;
    heapWalk(callback, userData, nullptr, nullptr);
    return kSuccess;
}

kqResult kqHeapMemoryPool::checkIntegrity()
{
    if (!_pool)
        return kSuccess;
    return kqTlsfCheck(_pool) == 0 ? kSuccess : kFailure;
}

// ---- segregated pool ---------------------------------------------------------------------

kqSegregatedMemoryPool::~kqSegregatedMemoryPool()
{
    if (_active)
        kqSegregatedMemoryPool::deactivate();
}

kqResult kqSegregatedMemoryPool::setBins(const int* blockSizes, const int* blockCounts, int count)
{
    if (_active || count < 0 || count > kMaxBins || (count && (!blockSizes || !blockCounts)))
        return kFailure;
    for (int i = 0; i < count; ++i)
    {
        if (blockSizes[i] <= 0 || blockCounts[i] < 0)
            return kFailure;
        _blockSizes[i] = blockSizes[i];
        // _binSizes holds the number of blocks in each bin, not a size in bytes.
        _binSizes[i] = blockCounts[i];
    }
    _numBins = count;
    return kSuccess;
}

kqResult kqSegregatedMemoryPool::setBestFit(bool on)
{
    if (_active)
        return kFailure;
    _bestFit = on;
    return kSuccess;
}

kqResult kqSegregatedMemoryPool::activate()
{
    if (heapActivate() != kSuccess)
        return kFailure;
    _binsMade = 0;
    // An empty range, low above high, makes findBin() reject every address until a bin has memory.
    _binLow = UINTPTR_MAX;
    _binHigh = 0;
    for (int i = 0; i < _numBins; ++i)
    {
        // Rounding keeps each block in the bin aligned: size 20 with alignment 16 becomes 32. Four
        // such blocks take 128 bytes, and the free list runs through offsets 96, 64, 32 and 0.
        size_t bs = kqAlignUp(size_t(_blockSizes[i]), _alignment);
        _blockSizes[i] = int32_t(bs);
        _numAllocated[i] = _maxAllocated[i] = _numMissed[i] = 0;
        _freeBlocks[i] = nullptr;
        size_t bytes = bs * size_t(_binSizes[i]);
        void* region = bytes ? tlsfAllocate(bytes, _alignment) : nullptr;
        _smallBlocks[i] = region;
        if (bytes && !region)
            return kFailure; // the heap part stays active; earlier bins keep their memory
        if (!region)
        {
            // A bin without blocks still counts as made, so that _binsMade keeps matching the bin
            // index.
            ++_binsMade;
            continue;
        }
        // The whole bin is charged to the total here. Taking and freeing its blocks later changes
        // only the user and block counts.
        addTotal(int64_t(kqTlsfBlockSize(region) + kqTlsfBlockOverhead));
        // Highest block is the head; each points to the one below, the lowest to null.
        char* base = static_cast<char*>(region);
        void* next = nullptr;
        for (int32_t k = 0; k < _binSizes[i]; ++k)
        {
            void** b = reinterpret_cast<void**>(base + size_t(k) * bs);
            *b = next;
            next = b;
        }
        _freeBlocks[i] = next;
        if (uintptr_t(region) < _binLow)
            _binLow = uintptr_t(region);
        if (uintptr_t(region) + bytes > _binHigh)
            _binHigh = uintptr_t(region) + bytes;
        ++_binsMade;
    }
    return kSuccess;
}

void kqSegregatedMemoryPool::releaseBins()
{
    for (int i = 0; i < _binsMade; ++i)
        if (_smallBlocks[i])
        {
            addTotal(-int64_t(kqTlsfBlockSize(_smallBlocks[i]) + kqTlsfBlockOverhead));
            kqTlsfFree(_pool, _smallBlocks[i]);
            _smallBlocks[i] = nullptr;
            _freeBlocks[i] = nullptr;
        }
    _binsMade = 0;
    _binLow = UINTPTR_MAX;
    _binHigh = 0;
}

kqResult kqSegregatedMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    // Blocks still in bins are leaks; the report comes from the base deactivation.
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    // Bin regions are TLSF blocks, so they are freed before the heap is destroyed.
    releaseBins();
    setActive(false);
    kqTlsfDestroy(_pool);
    _pool = nullptr;
    addTotal(-int64_t(kqTlsfGetOverhead()));
    giveRegionBack();
    return kSuccess;
}

int kqSegregatedMemoryPool::findBin(const void* block) const
{
    auto p = uintptr_t(block);
    // The bounds are a quick reject only. Heap blocks can lie between two bin regions, so each bin
    // is still checked below.
    if (p < _binLow || p >= _binHigh)
        return -1;
    for (int i = 0; i < _binsMade; ++i)
    {
        auto s = uintptr_t(_smallBlocks[i]);
        if (s && p >= s && p < s + size_t(_blockSizes[i]) * size_t(_binSizes[i]))
            return i;
    }
    return -1;
}

// Returns a bin index, or -1 for the heap. An exact size match wins even when that bin is empty;
// the caller then records a miss and uses the heap. With best fit and bins of 32, 64 and 128, a
// request for 40 picks 64 if it has a free block, otherwise 128. Without best fit it gets -1.
int kqSegregatedMemoryPool::chooseBin(size_t n, uint32_t alignment)
{
    // Bin blocks are aligned to the pool's alignment only. With 16, a request for 8 can use a bin,
    // while one for 32 goes to the heap.
    if (alignment == 0 || _alignment % alignment != 0)
        return -1;
    int best = -1;
    for (int i = 0; i < _binsMade; ++i)
    {
        if (size_t(_blockSizes[i]) == n)
            return i;
        if (_bestFit && size_t(_blockSizes[i]) > n && _freeBlocks[i] &&
            (best < 0 || _blockSizes[i] < _blockSizes[best]))
            best = i;
    }
    return best;
}

void* kqSegregatedMemoryPool::takeFromBin(int i)
{
    void* b = _freeBlocks[i];
    if (!b)
    {
        ++_numMissed[i];
        return nullptr;
    }
    // The first word of a free block links to the next free one, so it is read before the block is
    // handed out.
    _freeBlocks[i] = *static_cast<void**>(b);
    if (++_numAllocated[i] > _maxAllocated[i])
        _maxAllocated[i] = _numAllocated[i];
    // Bins charge the full block size, whatever was asked for; freeBlock() subtracts the same
    // amount.
    addUser(_blockSizes[i]);
    addBlocks(1);
    return b;
}

void* kqSegregatedMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    int bin = chooseBin(size + sentinelBytes(), alignment);
    if (bin >= 0)
        if (void* b = takeFromBin(bin))
            return b;
    return kqHeapMemoryPool::allocateBlock(size, alignment);
}

void* kqSegregatedMemoryPool::allocateSized(size_t size, uint32_t alignment)
{
    int bin = chooseBin(size + sentinelBytes(), alignment);
    if (bin >= 0)
        if (void* b = takeFromBin(bin))
            return b;
    return kqHeapMemoryPool::allocateSized(size, alignment);
}

size_t kqSegregatedMemoryPool::getBlockSize(void* block) const
{
    int bin = findBin(block);
    // Bins do not record the requested size, so this is the block's capacity without its sentinel
    // bytes.
    if (bin >= 0)
        return size_t(_blockSizes[bin]) - sentinelBytes();
    return kqHeapMemoryPool::getBlockSize(block);
}

kqResult kqSegregatedMemoryPool::freeBlock(void* block)
{
    int bin = findBin(block);
    if (bin < 0)
        return kqHeapMemoryPool::freeBlock(block);
    *static_cast<void**>(block) = _freeBlocks[bin];
    _freeBlocks[bin] = block;
    --_numAllocated[bin];
    addUser(-_blockSizes[bin]);
    addBlocks(-1);
    return kSuccess;
}

kqResult kqSegregatedMemoryPool::freeSized(void* block, size_t size)
{
    // The bin knows its own block size, so the passed size matters only for heap blocks.
    if (findBin(block) >= 0)
        return kqSegregatedMemoryPool::freeBlock(block);
    return kqHeapMemoryPool::freeSized(block, size);
}

void* kqSegregatedMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    if (!block)
        return allocateBlock(size, alignment);
    int bin = findBin(block);
    if (bin >= 0)
    {
        size_t old = size_t(_blockSizes[bin]) - sentinelBytes();
        // A bin block is moved even if the new size would still fit. Failure leaves the old block
        // untouched.
        void* p = allocateBlock(size, alignment);
        if (!p)
            return nullptr;
        memcpy(p, block, old < size ? old : size);
        // Must follow the copy, because freeing writes the list link over the block's first bytes.
        freeBlock(block);
        return p;
    }
    int target = chooseBin(size + sentinelBytes(), alignment);
    // A heap block moves into a bin only when one is free there, so takeFromBin() cannot return
    // null below. Otherwise the heap resizes it.
    if (target >= 0 && _freeBlocks[target])
    {
        size_t old = kqHeapMemoryPool::getBlockSize(block);
        void* p = takeFromBin(target);
        memcpy(p, block, old < size ? old : size);
        kqHeapMemoryPool::freeBlock(block);
        return p;
    }
    return kqHeapMemoryPool::reallocateBlock(block, size, alignment);
}

namespace
{
bool inBins(void* p, void* self)
{
    return static_cast<kqSegregatedMemoryPool*>(self)->findBin(p) >= 0;
}
} // namespace

kqResult kqSegregatedMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (!_pool)
        return kFailure;
    // Each bin region is a single used block to TLSF. It is skipped here and reported block by
    // block below.
    heapWalk(callback, userData, inBins, this);
    for (int i = 0; i < _binsMade; ++i)
    {
        size_t bs = size_t(_blockSizes[i]);
        char* base = static_cast<char*>(_smallBlocks[i]);
        int freeCount = 0;
        for (void* f = _freeBlocks[i]; f; f = *static_cast<void**>(f))
        {
            ++freeCount;
            if (callback)
                callback(f, bs, false, userData);
        }
        if (callback && base)
            for (int32_t k = 0; k < _binSizes[i]; ++k)
            {
                void* b = base + size_t(k) * bs;
                bool isFreeBlock = false;
                // Used blocks carry no mark, so each one is found by its absence from the free
                // list. The cost grows with the block count times the length of that list.
                for (void* f = _freeBlocks[i]; f && !isFreeBlock; f = *static_cast<void**>(f))
                    isFreeBlock = f == b;
                if (!isFreeBlock)
                    callback(b, bs, true, userData);
            }
        kqReportHandler::reportNotice("Pool %d: Num free blocks in bin %d is %d, num missed is %d",
                                      _poolIndex, int(bs), freeCount, _numMissed[i]);
    }
    return kSuccess;
}

// ---- forked pool -------------------------------------------------------------------------

kqForkedMemoryPool::~kqForkedMemoryPool()
{
    if (_active)
        kqForkedMemoryPool::deactivate();
}

kqResult kqForkedMemoryPool::setSmallPool(uint32_t smallPoolSize, uint32_t forkAllocationSize)
{
    // The inner pool's region is itself an outer block: a fork size that reaches the
    // small-pool size would ask the not yet made inner pool for it.
    if (_active || (smallPoolSize && forkAllocationSize >= smallPoolSize))
        return kFailure;
    _smallPoolSize = smallPoolSize;
    _forkAllocationSize = forkAllocationSize;
    return kSuccess;
}

kqResult kqForkedMemoryPool::activate()
{
    if (_active || _smallPoolSize == 0 || _forkAllocationSize == 0 || _forkAllocationSize >= _smallPoolSize)
        return kFailure;
    if (heapActivate() != kSuccess)
        return kFailure;
    auto* inner = kqNewInPool<kqHeapMemoryPool>(kqGetMemoryPool(6));
    // Each failure from here on must also take down the outer heap, which is already active.
    if (!inner)
    {
        heapDeactivate();
        return kFailure;
    }
    // _smallPool is still null, so this request is served by the outer heap, where the inner
    // region then lives as one block.
    bool ok = inner->allocateMemory(this, _smallPoolSize, _alignment) == kSuccess;
    if (ok)
    {
        inner->regionPartOfParent();
        inner->_alignment = _alignment;
        inner->_useSentinels = _useSentinels && inner->supportsSentinels();
        inner->_fillMemory = _fillMemory;
        inner->_checkIntegrity = _checkIntegrity;
        inner->_reportOnFailure = false; // a full inner pool falls through to the outer heap
        // Both heaps work under one lock, as an inner call can be part of an outer one.
        inner->shareLock(_lock);
        ok = inner->activate() == kSuccess;
    }
    if (!ok)
    {
        kqReleasePool(inner); // gives its region back to this pool
        heapDeactivate();
        return kFailure;
    }
    if (kqMemoryContext* c = kqMemoryContext::get())
        c->unregisterPool(inner);
    // Set only once the inner pool is active, so no request reaches a half-built one.
    _smallPool = inner;
    return kSuccess;
}

kqResult kqForkedMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    if (kqHeapMemoryPool* inner = _smallPool)
    {
        _smallPool = nullptr; // its region is an ordinary outer block from here on
        kqReleasePool(inner);
    }
    return heapDeactivate();
}

size_t kqForkedMemoryPool::getBlockSize(void* block) const
{
    // Address decides, not size, because a small block may have spilled into the outer heap.
    return inSmall(block) ? _smallPool->getBlockSize(block) : kqHeapMemoryPool::getBlockSize(block);
}

void* kqForkedMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    // With a fork size of 256, a request for 256 tries the inner heap and one for 257 goes
    // straight to the outer one. A full inner heap is not an error.
    if (size <= _forkAllocationSize && _smallPool)
        if (void* p = _smallPool->allocateBlock(size, alignment))
            return p;
    return kqHeapMemoryPool::allocateBlock(size, alignment);
}

void* kqForkedMemoryPool::allocateSized(size_t size, uint32_t alignment)
{
    if (size <= _forkAllocationSize && _smallPool)
        if (void* p = _smallPool->allocateSized(size, alignment))
            return p;
    return kqHeapMemoryPool::allocateSized(size, alignment);
}

void* kqForkedMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    return reallocateByMove(block, size, alignment);
}

kqResult kqForkedMemoryPool::freeBlock(void* block)
{
    return inSmall(block) ? _smallPool->freeBlock(block) : kqHeapMemoryPool::freeBlock(block);
}

kqResult kqForkedMemoryPool::freeSized(void* block, size_t size)
{
    // Both heaps must see the same kind of call, because a sized block has no size word for
    // freeBlock() to read.
    return inSmall(block) ? _smallPool->freeSized(block, size) : kqHeapMemoryPool::freeSized(block, size);
}

kqResult kqForkedMemoryPool::walkHeap(kqHeapWalkCallback callback, void* userData)
{
    if (_smallPool)
        _smallPool->walkHeap(callback, userData);
    // The outer walk also reports the inner region as one used block, after the inner blocks have
    // been reported one by one.
    return kqHeapMemoryPool::walkHeap(callback, userData);
}

kqResult kqForkedMemoryPool::checkIntegrity()
{
    if (_smallPool && _smallPool->checkIntegrity() != kSuccess)
        return kFailure;
    return kqHeapMemoryPool::checkIntegrity();
}

} // namespace Vyx::Core
