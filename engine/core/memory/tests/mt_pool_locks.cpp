// Two threads work on the two ends of one paired region, and on an alias and its actual
// pool, with the engine-wide lock option: every side must hold the same lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{
namespace
{

// Threads allocate and free at the same time through pools that share memory, and the heap's
// structure and counts are checked once they have joined. The settings guard turns the lock option
// on before a pool is activated. Each test declares it ahead of its pools, so the old settings
// return only after the pools are destroyed. The two paired tests drive both sides with churn,
// while the last one checks block contents and polls the lock from outside.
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

// Holds at most 16 blocks between rounds and frees the rest at the end, so the pool finishes
// without any block from here. Sizes run from 16 to 215 bytes. Round 16 asks for 16 + 112 = 128
// bytes and makes 17 held, so slot 16 % 17 = 16, the newest, is freed; round 17 frees slot 0, the
// oldest.
void churn(kqMemoryPool* pool, int rounds)
{
    std::vector<void*> held;
    for (int i = 0; i < rounds; ++i)
    {
        held.push_back(kqMemoryPool::allocate(pool, size_t(16 + (i * 7) % 200)));
        if (held.size() > 16)
        {
            kqMemoryPool::free(pool, held[size_t(i) % held.size()]);
            // The size has not changed since the free above, so this index names the same slot.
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
    // The second end gets no memory of its own: it is tied to the first before either is
    // activated, and works on the region given there.
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    std::thread a(churn, &down, 20000), b(churn, &up, 20000);
    a.join();
    b.join();
    EXPECT_EQ(down.checkIntegrity(), kSuccess);
    // One free block means that everything freed from both ends merged again.
    EXPECT_EQ(down.getFreeBlockCount(), 1u);
    EXPECT_EQ(up.getBlocksAllocated() + down.getBlocksAllocated(), 0u);
    up.deactivate();
    down.deactivate();
}

TEST(PoolLockConcurrency, AliasAndItsActualPool)
{
    KQ_SKIP_IF_ROUTED();
    AutoLock options;
    // The helper activates the heap before the alias, and deactivates the alias before the heap is
    // destroyed.
    test::AliasOverHeap pools(1 << 20);
    ASSERT_EQ(pools.start(), kSuccess);
    std::thread a(churn, &pools.actual.pool, 20000), b(churn, &pools.alias, 20000);
    a.join();
    b.join();
    EXPECT_EQ(pools.actual.pool.checkIntegrity(), kSuccess);
    EXPECT_EQ(pools.actual.pool.getBlocksAllocated(), 0u);
}

// Eight threads on one locked heap: each block carries its owner's pattern, checked before
// it is freed (two holders of one block, or of the heap, would break a pattern or the heap),
// while a ninth thread only polls the lock. The counts come out exact.
TEST(PoolLockConcurrency, ManyThreadsOnOneLockedHeap)
{
    KQ_SKIP_IF_ROUTED();
    AutoLock options;
    test::PoolOver<kqHeapMemoryPool> heap(4 << 20);
    ASSERT_EQ(heap.pool.activate(), kSuccess);
    ASSERT_NE(heap.pool.getLock(), nullptr);
    std::atomic<int> broken{0};
    std::atomic<bool> done{false};
    auto work = [&](int id)
    {
        std::vector<std::pair<uint8_t*, size_t>> held;
        for (int i = 0; i < 4000; ++i)
        {
            // Sizes run from 16 to 315 bytes: thread 7 in round 100 asks for 16 + 1349 % 300 =
            // 165.
            size_t n = size_t(16 + (i * 13 + id * 7) % 300);
            auto* p = static_cast<uint8_t*>(kqMemoryPool::allocate(&heap.pool, n));
            if (!p)
            {
                ++broken;
                continue;
            }
            memset(p, id + 1, n);
            held.emplace_back(p, n);
            // Above 24 blocks every round frees one, so at most 24 stay held between rounds.
            if (held.size() > 24 || i % 3 == 0)
            {
                auto [q, m] = held[size_t(i) % held.size()];
                for (size_t k = 0; k < m; ++k)
                    if (q[k] != uint8_t(id + 1))
                    {
                        ++broken;
                        break;
                    }
                kqMemoryPool::free(&heap.pool, q);
                held.erase(held.begin() + std::ptrdiff_t(size_t(i) % held.size()));
            }
        }
        for (auto [q, m] : held)
            kqMemoryPool::free(&heap.pool, q);
    };
    int polled = 0;
    std::thread poller(
        [&]
        {
            kqSemaphore* lock = heap.pool.getLock();
            // The second condition keeps a poller that started late trying until it has taken the
            // lock once, so the count checked below cannot be zero.
            while (!done.load() || polled == 0)
                if (lock->waitResource(false) == kSuccess)
                {
                    ++polled;
                    lock->releaseResource();
                }
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    done = true;
    poller.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(polled, 0);
    EXPECT_EQ(heap.pool.getBlocksAllocated(), 0u);
    EXPECT_EQ(heap.pool.getUserAllocated(), 0u);
    // An empty heap still counts its own bookkeeping as allocated.
    EXPECT_EQ(heap.pool.getTotalAllocated(), uint32_t(kqTlsfGetOverhead()));
    EXPECT_EQ(heap.pool.checkIntegrity(), kSuccess);
    heap.pool.deactivate();
}

} // namespace
} // namespace Vyx::Core
