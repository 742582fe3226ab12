/*
 * Forwards block requests to the actual pool and books the resulting change in that pool's
 * statistics as its own. allocateMemory records the parent without taking memory from it, activate
 * then checks that the parent is fit to be shared, and deactivate forgets it, so a later
 * activation needs allocateMemory again. Ownership of an address is decided by the parent first
 * and by the pool index in the sentinel second.
 */
#include "engine/core/memory/kqAliasMemoryPool.h"

#include "engine/core/memory/kqPlatformBlock.h"

namespace Vyx::Core
{

kqAliasMemoryPool::~kqAliasMemoryPool()
{
    if (_active)
        kqAliasMemoryPool::deactivate();
}

kqResult kqAliasMemoryPool::allocateMemory(kqMemoryPool* parent, size_t size, uint32_t alignment)
{
    if (_active || !parent)
        return kFailure;
    _actualPool = parent;
    setAlignment(alignment);
    _address = parent->getAddress();
    _size = size;
    _quorinMemory = true;
    return kSuccess;
}

kqResult kqAliasMemoryPool::activate()
{
    if (_active || !_actualPool)
        return kFailure;
    shareLock(_actualPool->getLock());
    if (baseActivate() != kSuccess)
        return kFailure;
    // The parent must be active, have the same owner and write sentinels, since containsAddress
    // relies on them. A refusal undoes baseActivate.
    if (!_actualPool->isActive() || !_actualPool->useSentinels() || _actualPool->getOwner() != _owner)
    {
        baseDeactivate();
        return kFailure;
    }
    _useSentinels = true;
    setActive(true);
    return kSuccess;
}

kqResult kqAliasMemoryPool::deactivate()
{
    if (!_active)
        return kFailure;
    // When the base refuses, the pool stays active and keeps its parent, so its blocks can still
    // be freed.
    kqResult r = baseDeactivate();
    if (r != kSuccess)
        return r;
    setActive(false);
    _address = nullptr;
    _actualPool = nullptr;
    return kSuccess;
}

bool kqAliasMemoryPool::containsAddress(const void* address) const
{
    if (!_actualPool || !address)
        return false;
    // The parent must own the address before its size is read, because the size is needed to
    // locate the sentinel.
    if (kqPoolsUseMalloc())
    {
        kqPlatformBlockHeader* h = kqPlatformHeaderOf(address);
        if (!h || h->pool != _actualPool)
            return false;
    }
    else if (!_actualPool->containsAddress(address))
        return false;
    size_t n = getBlockSize(const_cast<void*>(address));
    return kqCheckSentinel(static_cast<const uint8_t*>(address), n, _poolIndex);
}

// Runs a block operation of the actual pool; this pool's statistics change by exactly what
// the call changed in the actual pool's.
template <class F> auto kqAliasMemoryPool::through(F&& call)
{
    // The difference is right only if nothing else changes the actual pool's statistics between
    // the two snapshots. If the parent goes from 10 to 11 blocks, this pool gains 1; a call that
    // changes nothing there adds nothing here.
    Statistics before = _actualPool->getStatistics();
    auto result = call();
    Statistics after = _actualPool->getStatistics();
    Statistics mine = getStatistics();
    mine.blocks += after.blocks - before.blocks;
    mine.user += after.user - before.user;
    mine.total += after.total - before.total;
    setStatistics(mine);
    addBlocks(0), addUser(0), addTotal(0); // raise the peaks
    return result;
}

// In the malloc-routing build the actual pool's blocks are platform blocks.
size_t kqAliasMemoryPool::getBlockSize(void* block) const
{
    if (kqPoolsUseMalloc())
        return routedBlockSizeOf(_actualPool, block);
    return _actualPool->getBlockSize(block);
}

void* kqAliasMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    // A null block makes the routed reallocation act as an allocation.
    return through([&] { return routedReallocateOf(_actualPool, nullptr, size, alignment); });
}

void* kqAliasMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    return through([&] { return routedReallocateOf(_actualPool, block, size, alignment); });
}

kqResult kqAliasMemoryPool::freeBlock(void* block)
{
    return through([&] { return routedFreeOf(_actualPool, block); });
}

} // namespace Vyx::Core
