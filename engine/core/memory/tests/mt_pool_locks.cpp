// Two threads work on the two ends of one paired region, and on an alias and its actual
// pool, with the engine-wide lock option: every side must hold the same lock.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

struct AutoLock
{
    AutoLock() : saved(kqGetMemorySettings())
    {
        kqGetMemorySettings().started = true;
        kqGetMemorySettings().poolOptions = kAutoLock;
    }
    ~AutoLock() { kqGetMemorySettings() = saved; }
    kqMemorySettings saved;
};

void churn(kqMemoryPool* pool, int rounds)
{
    std::vector<void*> held;
    for (int i = 0; i < rounds; ++i)
    {
        held.push_back(kqMemoryPool::allocate(pool, size_t(16 + (i * 7) % 200)));
        if (held.size() > 16)
        {
            kqMemoryPool::free(pool, held[size_t(i) % held.size()]);
            held.erase(held.begin() + std::ptrdiff_t(size_t(i) % held.size()));
        }
    }
    for (void* p : held)
        kqMemoryPool::free(pool, p);
}

TEST(PoolLockConcurrency, BothEndsOfAPairedHeap)
{
    KQ_SKIP_IF_ROUTED();
    AutoLock options;
    test::Region r(1 << 20);
    kqBidirectionalHeapMemoryPool down, up;
    down.setDirection(kTopDown);
    down.setMemory(r.bytes, r.size);
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    std::thread a(churn, &down, 20000), b(churn, &up, 20000);
    a.join();
    b.join();
    EXPECT_EQ(down.checkIntegrity(), kSuccess);
    EXPECT_EQ(down.getFreeBlockCount(), 1u);
    EXPECT_EQ(up.getBlocksAllocated() + down.getBlocksAllocated(), 0u);
    up.deactivate();
    down.deactivate();
}

TEST(PoolLockConcurrency, AliasAndItsActualPool)
{
    KQ_SKIP_IF_ROUTED();
    AutoLock options;
    test::AliasOverHeap pools(1 << 20);
    ASSERT_EQ(pools.start(), kSuccess);
    std::thread a(churn, &pools.actual.pool, 20000), b(churn, &pools.alias, 20000);
    a.join();
    b.join();
    EXPECT_EQ(pools.actual.pool.checkIntegrity(), kSuccess);
    EXPECT_EQ(pools.actual.pool.getBlocksAllocated(), 0u);
}

} // namespace
} // namespace Vyx::Core
