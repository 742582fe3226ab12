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

void kqMemoryContext::reportPools()
{
    if (!_active)
        return;
    // Every named pool is sorted: the list holds the whole table.
    kqMemoryPool* temporary = kqGetMemoryPool(kqTemporaryPoolId);
    size_t bytes = sizeof(kqMemoryPool*) * (_tableCapacity ? _tableCapacity : 1);
    auto** named = static_cast<kqMemoryPool**>(kqAllocateObjectMemory(temporary, bytes));
    if (!named)
        named = static_cast<kqMemoryPool**>(kqAllocateObjectMemory(nullptr, bytes));
    uint32_t count = 0;
    for (uint32_t i = 0; i < _tableCapacity; ++i)
    {
        kqMemoryPool* p = _memoryPoolList[i];
        if (!p)
            continue;
        if (named && p->getName() && *p->getName())
            named[count++] = p;
        else
            kqPrintPoolLine(p);
    }
    if (!named)
        return;
    std::stable_sort(named, named + count,
                     [](kqMemoryPool* a, kqMemoryPool* b) { return strcmp(a->getName(), b->getName()) < 0; });
    for (uint32_t i = 0; i < count; ++i)
        kqPrintPoolLine(named[i]);
    kqFreeObjectMemory(named);
}

void kqMemoryContext::dumpFrames()
{
    if (!_active)
        return;
    kqMemoryPoolFrameManager* m = getFrameManager();
    if (!m)
        return;
    for (int i = m->_frameCount - 1; i >= 0; --i)
    {
        kqMemoryPoolFrame* f = m->_frames[i];
        kqPrintf("Frame %d%s:\n", i, i == m->_frameCount - 1 ? " (ACTIVE)" : "");
        for (int id = 0; id < f->getSlotCount(); ++id)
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
    for (uint32_t i = 0; i < _tableCapacity; ++i)
    {
        kqMemoryPool* p = _memoryPoolList[i];
        if (!p)
            continue;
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
}

} // namespace Vyx::Core
