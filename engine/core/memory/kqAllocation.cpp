/*
 * Chooses between a memory pool and the platform allocator for allocations, and finds the way back
 * when a block is resized or freed. The choice is made once, at allocation; later calls ask who
 * owns the block rather than which pool is the default now, so a block from before the context
 * became active can still be released afterwards.
 */
#include "engine/core/memory/kqAllocation.h"

#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHooks.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/memory/kqPlatformBlock.h"

// The default-pool helpers: the Default pool of the calling thread's frames once the memory
// context is active, the platform allocator (blocks with the system-pool header) before.
namespace Vyx::Core
{

namespace
{
// A per-thread depth rather than a flag, so nested scopes end correctly. It affects new
// allocations without an explicit pool; freeing and resizing ignore it.
thread_local int t_platformScope = 0;

kqMemoryPool* defaultPool()
{
    if (t_platformScope)
        return nullptr;
    kqMemoryContext* c = kqMemoryContext::get();
    return c && c->isActive() ? c->getPoolById(kqDefaultPoolId) : nullptr;
}
} // namespace

kqMemoryPlatformScope::kqMemoryPlatformScope()
{
    ++t_platformScope;
}
kqMemoryPlatformScope::~kqMemoryPlatformScope()
{
    --t_platformScope;
}
bool kqInMemoryPlatformScope()
{
    return t_platformScope != 0;
}

void* kqDefaultAllocate(size_t size, size_t alignment, kqMemoryPool* pool)
{
    if (alignment && !kqIsPowerOfTwo(alignment))
        return nullptr;
    if (size == 0)
        size = 1; // callers have always had a block for zero bytes
    if (!pool)
        pool = defaultPool();
    if (pool)
        return kqMemoryPool::allocateAligned(pool, size, alignment);
    if (size > kqMaximumRequest)
        return nullptr;
    return kqPlatformAllocate(nullptr, size, alignment, 0, nullptr);
}

void* kqDefaultCalloc(size_t count, size_t size)
{
    // Dividing avoids overflow in count * size, and testing size first avoids a division by zero.
    if (size && count > kqMaximumRequest / size)
        return nullptr;
    void* p = kqDefaultAllocate(count * size);
    // A zero-byte request still yields a one-byte block, and that byte is cleared too.
    if (p)
        memset(p, 0, count * size != 0 ? count * size : 1);
    return p;
}

void* kqDefaultReallocate(void* block, size_t size, size_t alignment)
{
    if (!block)
        return kqDefaultAllocate(size, alignment);
    if (alignment && !kqIsPowerOfTwo(alignment))
        return nullptr;
    // Null here means the block was freed, not that the call failed. The alignment test comes
    // earlier, so a bad alignment leaves the block alone even for size 0.
    if (size == 0)
    {
        kqFreeMemory(block);
        return nullptr;
    }
    if (kqMemoryPool* owner = kqGetOwningMemoryPool(block))
        return kqMemoryPool::reallocateAligned(owner, block, size, alignment);
    kqPlatformBlockHeader* h = kqPlatformHeaderOf(block);
    if (!h || h->pool || size > kqMaximumRequest)
        return nullptr; // no pool owns it: nothing changes
    size_t op = 0, np = 0;
    return kqPlatformReallocate(block, size, alignment, 0, &op, &np);
}

char* kqDefaultDuplicateString(const char* text, size_t alignment, kqMemoryPool* pool)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    auto* p = static_cast<char*>(kqDefaultAllocate(n, alignment, pool));
    if (p)
        memcpy(p, text, n);
    return p;
}

void kqFreeMemory(void* block)
{
    if (!block)
        return;
    if (kqMemoryPool* owner = kqGetOwningMemoryPool(block))
    {
        kqMemoryPool::free(owner, block);
        return;
    }
    // No pool claimed the address, so the platform header decides: without a pool it goes back to
    // the platform, and a block of the lasting pool goes there. Anything else is left untouched.
    kqPlatformBlockHeader* h = kqPlatformHeaderOf(block);
    if (h && !h->pool)
        kqPlatformFree(block);
    else if (h && h->pool == kqLastingPoolIfMade())
        kqMemoryPool::free(h->pool, block);
}

} // namespace Vyx::Core
