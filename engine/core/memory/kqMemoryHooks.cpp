#include "engine/core/memory/kqMemoryHooks.h"

#include <atomic>
#include <mutex>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqPlatformBlock.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/kqTMemory.h"
#include "engine/core/object/kqObject.h"

namespace Vyx::Core
{

namespace
{

kqMemoryContext* activeContext()
{
    kqMemoryContext* c = kqMemoryContext::get();
    return c && c->isActive() ? c : nullptr;
}

// The calling thread's last ID answer and last pool-index pair, kept while the table
// generation stands still (creation asks for the Default pool and its index, release for the
// pool at that index: one comparison each instead of the context's own lookups). Trivial, so
// no TLS wrapper is called; the pools kept are compared, never read.
struct HookAnswers
{
    uint64_t idGeneration;
    int32_t id;
    kqMemoryPool* atId;
    uint64_t indexGeneration;
    uint32_t index;
    kqMemoryPool* atIndex;
};
thread_local HookAnswers t_answers{};

// Each hook answers from the thread's last answer without a frame; the lookups behind it
// are apart (decision 773), so the common path saves and restores no registers.
[[gnu::noinline]] kqMemoryPool* lookUpPoolById(int id, uint64_t generation)
{
    HookAnswers& kept = t_answers;
    kqMemoryContext* c = activeContext();
    if (!c)
        return nullptr;
    // Class descriptions are process-wide and outlive every context.
    if (id == kqPoolId::kMetaData)
        return kqLastingPool();
    kqMemoryPool* p = c->getPoolById(id);
    if (p) // a failed lookup is asked again
        kept.idGeneration = generation, kept.id = id, kept.atId = p;
    return p;
}

kqMemoryPool* contextPoolById(int id)
{
    const HookAnswers& kept = t_answers;
    uint64_t generation = kqMemoryTableGeneration();
    if (kept.idGeneration == generation && kept.id == id)
        return kept.atId;
    return lookUpPoolById(id, generation);
}

kqMemoryPool* contextPoolByName(const char* name)
{
    kqMemoryContext* c = activeContext();
    return c && name ? c->findMemoryPool(name) : nullptr;
}

// The header has 10 bits for the index, and 0 reads back as "no recorded pool": a pool
// outside 1-1022 (1023 marks C++-constructed objects), or not in the table, is recorded as 0 and its blocks are found by address.
[[gnu::noinline]] uint32_t lookUpPoolIndex(kqMemoryPool* pool, uint64_t generation)
{
    HookAnswers& kept = t_answers;
    kqMemoryContext* c = activeContext();
    if (!c || !pool)
        return 0;
    int32_t index = pool->getPoolIndex();
    if (index <= 0 || uint32_t(index) >= kqHeader::kConstructedInCpp || c->getMemoryPool(index) != pool)
        return 0;
    kept.indexGeneration = generation, kept.index = uint32_t(index), kept.atIndex = pool;
    return uint32_t(index);
}

uint32_t contextPoolIndex(kqMemoryPool* pool)
{
    const HookAnswers& kept = t_answers;
    uint64_t generation = kqMemoryTableGeneration();
    if (pool && kept.indexGeneration == generation && kept.atIndex == pool)
        return kept.index;
    return lookUpPoolIndex(pool, generation);
}

[[gnu::noinline]] kqMemoryPool* lookUpPoolAtIndex(uint32_t index, uint64_t generation)
{
    HookAnswers& kept = t_answers;
    kqMemoryContext* c = activeContext();
    if (!c || index == 0 || index >= kqHeader::kConstructedInCpp)
        return nullptr;
    kqMemoryPool* p = c->getMemoryPool(int(index));
    // Kept only as a pair both directions agree on.
    if (p && p->getPoolIndex() == int32_t(index))
        kept.indexGeneration = generation, kept.index = index, kept.atIndex = p;
    return p;
}

kqMemoryPool* contextPoolAtIndex(uint32_t index)
{
    const HookAnswers& kept = t_answers;
    uint64_t generation = kqMemoryTableGeneration();
    if (index != 0 && kept.indexGeneration == generation && kept.index == index)
        return kept.atIndex;
    return lookUpPoolAtIndex(index, generation);
}

// Null is the own pool of an object without a recorded pool (class descriptions, objects
// made before the context): memory that must outlive the context, as the platform's did.
void* contextAllocate(kqMemoryPool* pool, size_t size, size_t alignment)
{
    if (!pool)
        pool = kqLastingPool();
    // What kqDefaultAllocate does for a given pool, without its call.
    if (alignment && !kqIsPowerOfTwo(alignment))
        return nullptr;
    return kqMemoryPool::allocateAligned(pool, size ? size : 1, alignment);
}

// The given pool is only a hint: the block goes back to the pool that owns its address
// (a block made before the context started, or in another pool, is still freed rightly).
void contextFree(kqMemoryPool*, void* block, size_t)
{
    // The owner search itself, without the two calls of kqFreeMemory in front of it.
    if (kqMemoryContext* c = activeContext(); c && block)
        if (kqMemoryPool* owner = c->findOwningPool(block))
        {
            kqMemoryPool::free(owner, block);
            return;
        }
    kqFreeMemory(block);
}

std::once_flag g_lastingOnce;
std::atomic<kqMemoryPool*> g_lasting{nullptr};

const kqObjectMemoryHooks kContextHooks = {contextPoolById,    contextPoolByName, contextPoolIndex,
                                           contextPoolAtIndex, contextAllocate,   contextFree};

kqObjectMemoryHooks g_saved = {};
bool g_installed = false;

} // namespace

kqMemoryPool* kqLastingPool()
{
    std::call_once(g_lastingOnce,
                   []
                   {
                       kqSystemMemoryPool* pool = kqSystemMemoryPool::create(nullptr);
                       if (!pool || pool->activate() != kSuccess)
                           return;
                       // Kept out of the table: no context's index may ever name it.
                       if (kqMemoryContext* c = activeContext(); c && pool->getPoolIndex() >= 0)
                           c->unregisterPool(pool);
                       pool->setName("Lasting");
                       // Any thread may register classes or make objects without a pool.
                       bool started = kqGetMemorySettings().started;
                       kqGetMemorySettings().started = true;
                       pool->setLocking(true);
                       kqGetMemorySettings().started = started;
                       g_lasting.store(pool, std::memory_order_release);
                   });
    return g_lasting.load(std::memory_order_acquire);
}

kqMemoryPool* kqLastingPoolIfMade()
{
    return g_lasting.load(std::memory_order_acquire);
}

const kqObjectMemoryHooks& kqMemoryContextObjectHooks()
{
    return kContextHooks;
}

void kqInstallContextObjectHooks()
{
    if (g_installed)
        return;
    g_saved = kqGetObjectMemoryHooks();
    kqSetObjectMemoryHooks(kContextHooks);
    g_installed = true;
}

void kqRestoreObjectHooks()
{
    if (!g_installed)
        return;
    // Someone who replaced the hooks after us keeps them.
    if (kqGetObjectMemoryHooks().poolById == kContextHooks.poolById)
        kqSetObjectMemoryHooks(g_saved);
    g_installed = false;
}

bool kqContextObjectHooksInstalled()
{
    return g_installed && kqGetObjectMemoryHooks().poolById == kContextHooks.poolById;
}

// ---- memory references -------------------------------------------------------------------

void* kqMemoryReferenceAllocate(size_t size, size_t alignment, int32_t poolIndex)
{
    kqMemoryPool* pool = nullptr;
    if (poolIndex != kqNoMemoryPool)
        if (kqMemoryContext* c = activeContext())
            pool = c->getMemoryPool(poolIndex);
    return kqDefaultAllocate(size, alignment, pool);
}

int32_t kqMemoryReferenceOwnerIndex(const void* block)
{
    kqMemoryPool* owner = block ? kqGetOwningMemoryPool(block) : nullptr;
    return owner ? owner->getPoolIndex() : kqNoMemoryPool;
}

} // namespace Vyx::Core
