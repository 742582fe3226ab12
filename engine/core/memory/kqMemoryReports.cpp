#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"

// The context's reports: the pool summary of every pool, the frame dump and the pool
// statistics.
namespace Vyx::Core
{

// ---- reports -----------------------------------------------------------------------------

// The live pools in table order, copied under the read lock: the table may grow (and its
// old block be freed) on another thread while a report prints. The copy's block is taken
// before the lock, since allocating looks the context up again. Null when out of memory.
kqMemoryPool** kqMemoryContext::snapshotPools(uint32_t* count)
{
    kqMemoryPool* temporary = kqGetMemoryPool(kqTemporaryPoolId);
    for (;;)
    {
        uint32_t capacity;
        {
            // Registration grows the table under the write lock: its size too is read under the lock.
            kqContextLockGuard guard(_lock, false);
            capacity = tableCapacity() ? tableCapacity() : 1;
        }
        size_t bytes = sizeof(kqMemoryPool*) * capacity;
        auto** pools = static_cast<kqMemoryPool**>(kqAllocateObjectMemory(temporary, bytes));
        if (!pools)
            pools = static_cast<kqMemoryPool**>(kqAllocateObjectMemory(nullptr, bytes));
        if (!pools)
            return nullptr;
        {
            kqContextLockGuard guard(_lock, false);
            if (tableCapacity() <= capacity)
            {
                uint32_t n = 0;
                for (uint32_t i = 0; i < tableCapacity(); ++i)
                    if (tableAt(i))
                        pools[n++] = tableAt(i);
                *count = n;
                return pools;
            }
        }
        kqFreeObjectMemory(pools); // grown meanwhile: again with the new size
    }
}

void kqMemoryContext::reportPools()
{
    if (!_active)
        return;
    uint32_t total = 0;
    kqMemoryPool** pools = snapshotPools(&total);
    if (!pools)
        return;
    // Unnamed pools print in table order, then every named pool sorted by name.
    uint32_t named = 0;
    for (uint32_t i = 0; i < total; ++i)
    {
        kqMemoryPool* p = pools[i];
        if (p->getName() && *p->getName())
            pools[named++] = p;
        else
            kqPrintPoolLine(p);
    }
    std::stable_sort(pools, pools + named,
                     [](kqMemoryPool* a, kqMemoryPool* b) { return strcmp(a->getName(), b->getName()) < 0; });
    for (uint32_t i = 0; i < named; ++i)
        kqPrintPoolLine(pools[i]);
    kqFreeObjectMemory(pools);
}

void kqMemoryContext::dumpFrames()
{
    if (!_active)
        return;
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m)
        return;
    for (int i = m->getFrameCount() - 1; i >= 0; --i)
    {
        kqMemoryPoolFrame* f = m->getFrame(i);
        kqPrintf("Frame %d%s:\n", i, i == m->getFrameCount() - 1 ? " (ACTIVE)" : "");
        for (int id = 0; f && id < f->getSlotCount(); ++id)
        {
            kqMemoryPool* p = f->getPool(id);
            if (!p)
                continue;
            const char* alias = f->getAlias(id);
            const char* name = p->getName();
            kqPrintf("\tHandle: %2d -> Pool Alias: %15s -> Pool Name: %s\n", id,
                     alias && *alias ? alias : "(null)", name && *name ? name : "(null)");
        }
    }
}

void kqMemoryContext::registerPoolStatistics(StatisticSink sink, void* user)
{
    if (!_active || !sink)
        return;
    uint32_t total = 0;
    kqMemoryPool** pools = snapshotPools(&total);
    if (!pools)
        return;
    for (uint32_t i = 0; i < total; ++i)
    {
        kqMemoryPool* p = pools[i];
        char base[1000], name[1100];
        if (p->getName() && *p->getName())
            snprintf(base, sizeof base, "%s%d", p->getName(), p->getPoolIndex());
        else
            snprintf(base, sizeof base, "UnnamedPool%d", p->getPoolIndex());
        snprintf(name, sizeof name, "Memory/%s/Blocks", base);
        sink(name, p->getBlocksAllocated(), p->getPeakBlocksAllocated(), user);
        snprintf(name, sizeof name, "Memory/%s/User", base);
        sink(name, p->getUserAllocated(), p->getPeakUserAllocated(), user);
        snprintf(name, sizeof name, "Memory/%s/Total", base);
        sink(name, p->getTotalAllocated(), p->getPeakTotalAllocated(), user);
    }
    kqFreeObjectMemory(pools);
}

} // namespace Vyx::Core
