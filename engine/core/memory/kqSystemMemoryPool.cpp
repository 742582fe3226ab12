/*
 * Forwards each request to the platform block functions and keeps the pool's statistics in step.
 * Blocks passed in are first checked through their header, so a block of another pool is refused
 * or reported as absent. The total counts platform bytes, while the user figure counts requested
 * bytes.
 */
#include "engine/core/memory/kqSystemMemoryPool.h"

#include "engine/core/memory/kqPlatformBlock.h"

namespace Vyx::Core
{

kqSystemMemoryPool* kqSystemMemoryPool::create(kqMemoryPool* holder)
{
    return kqNewInPool<kqOsxSystemMemoryPool>(holder);
}

kqOsxSystemMemoryPool::~kqOsxSystemMemoryPool()
{
    if (_active)
        kqOsxSystemMemoryPool::deactivate();
}

kqResult kqOsxSystemMemoryPool::activate()
{
    if (baseActivate() != kSuccess)
        return kFailure;
    setActive(true);
    return kSuccess;
}

kqResult kqOsxSystemMemoryPool::deactivate()
{
    // Stopping an inactive pool counts as success.
    if (!_active)
        return kSuccess; // nothing to stop
    kqResult r = baseDeactivate();
    if (r == kSuccess)
        setActive(false);
    return r;
}

size_t kqOsxSystemMemoryPool::getBlockSize(void* block) const
{
    auto* h = kqPlatformHeaderOf(block);
    return h && h->pool == this ? h->size : 0;
}

bool kqOsxSystemMemoryPool::containsAddress(const void* address) const
{
    // Matches a block's own address, not one inside the block.
    auto* h = kqPlatformHeaderOf(address);
    return h && h->pool == this;
}

void* kqOsxSystemMemoryPool::allocateBlock(size_t size, uint32_t alignment)
{
    size_t ps = 0;
    void* p = kqPlatformAllocate(this, size, alignment, sentinelBytes(), &ps);
    if (!p)
        return nullptr;
    addTotal(int64_t(ps));
    addUser(int64_t(size));
    addBlocks(1);
    return p;
}

void* kqOsxSystemMemoryPool::reallocateBlock(void* block, size_t size, uint32_t alignment)
{
    if (!block)
        return allocateBlock(size, alignment);
    auto* h = kqPlatformHeaderOf(block);
    if (!h || h->pool != this)
        return nullptr;
    // Read before the call, because resizing may move the block and its header.
    size_t oldSize = h->size, op = 0, np = 0;
    void* p = kqPlatformReallocate(block, size, alignment, sentinelBytes(), &op, &np);
    // The old block is still valid here, so the statistics stay as they were.
    if (!p)
        return nullptr;
    addTotal(int64_t(np) - int64_t(op));
    // Resizing from 100 to 40 bytes changes the user figure by -60.
    addUser(int64_t(size) - int64_t(oldSize));
    if (oldSize == 0)
        addBlocks(1);
    return p;
}

kqResult kqOsxSystemMemoryPool::freeBlock(void* block)
{
    auto* h = kqPlatformHeaderOf(block);
    if (!h || h->pool != this)
        return kFailure;
    // The header goes away with the block, so the size is saved before the free.
    size_t size = h->size;
    addTotal(-int64_t(kqPlatformFree(block)));
    addUser(-int64_t(size));
    addBlocks(-1);
    return kSuccess;
}

} // namespace Vyx::Core
