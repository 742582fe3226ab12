// Threads whose remembered lookups (owner by address, pool by ID) outlive what they were
// read from: pools destroyed by other threads, default frames captured while threads start
// and end, a frame manager that could not be made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

using RememberedAnswersConcurrency = test::ContextFixture;

// One thread frees a block of a pool another thread made, then frees a block of a neighbour
// pool while the maker destroys the first pool: the owner it remembered must not be read, only
// the answer it gave (the maker's pool is gone by then). The user waits a varying moment before
// each next lookup so that some of them fall while the maker takes the pool out.
TEST_F(RememberedAnswersConcurrency, PoolDestroyedWhileAnotherThreadFreesIntoItsNeighbour)
{
    KQ_SKIP_IF_ROUTED();
    constexpr int kRounds = 40000;
    test::PoolOver<kqHeapMemoryPool> neighbour(256 * 1024);
    ASSERT_EQ(neighbour.pool.activate(), kSuccess);
    test::Region region(16 * 1024);
    std::atomic<void*> handed{nullptr};
    std::atomic<int> freed{0};
    std::atomic<int> errors{0};
    std::thread maker(
        [&]
        {
            for (int round = 0; round < kRounds; ++round)
            {
                auto* pool = new kqHeapMemoryPool();
                pool->setMemory(region.bytes, region.size);
                if (pool->activate() != kSuccess)
                    ++errors;
                handed.store(kqMemoryPool::allocate(pool, 64), std::memory_order_release);
                while (freed.load(std::memory_order_acquire) != round + 1)
                {
                }
                if (pool->getBlocksAllocated() != 0)
                    ++errors;
                pool->deactivate();
                delete pool;
            }
        });
    std::thread user(
        [&]
        {
            for (int round = 0; round < kRounds; ++round)
            {
                void* b = nullptr;
                while (!(b = handed.exchange(nullptr, std::memory_order_acquire)))
                {
                }
                void* x = kqMemoryPool::allocate(&neighbour.pool, 32);
                kqFreeMemory(b); // remembered: the maker's pool
                freed.store(round + 1, std::memory_order_release);
                for (int spin = round % 97 * 8; spin > 0; --spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                if (kqGetOwningMemoryPool(x) != &neighbour.pool)
                    ++errors;
                kqFreeMemory(x);
            }
        });
    maker.join();
    user.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(neighbour.pool.getBlocksAllocated(), 0u);
}

// Short-lived threads start (copying the default frames), look up and end while another
// thread captures its own frames as the default over and over: each thread's remembered ID
// answer is what its own frames say.
TEST_F(RememberedAnswersConcurrency, ThreadsStartAndEndWhileTheDefaultFramesAreCaptured)
{
    KQ_SKIP_IF_ROUTED();
    kqMemoryPool* def = kqGetMemoryPool(6);
    test::PoolOver<kqHeapMemoryPool> mapped(64 * 1024);
    ASSERT_EQ(mapped.pool.activate(), kSuccess);
    ASSERT_EQ(mapped.pool.setLocking(true), kSuccess); // the short-lived threads share it
    kqMemoryPoolFrame* f = nullptr;
    ASSERT_EQ(ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0), kSuccess);
    ASSERT_EQ(ctx->pushMemoryPoolFrame(f), kSuccess);
    std::atomic<bool> stop{false};
    std::atomic<int> errors{0};
    std::thread capturer(
        [&]
        {
            // A thread of its own whose frames are captured, mapped and unmapped in turn.
            kqMemoryPoolFrame* own = nullptr;
            if (ctx->createMemoryPoolFrame(&own, ctx->getStaticPool(), 0) != kSuccess ||
                ctx->pushMemoryPoolFrame(own) != kSuccess)
            {
                ++errors;
                return;
            }
            for (int round = 0; round < 1000; ++round)
            {
                ctx->setFramePoolAlias(45, round % 2 ? &mapped.pool : nullptr, "Mapped");
                if (ctx->captureDefaultFrameManager() != kSuccess)
                    ++errors;
            }
            stop = true;
            ctx->popMemoryPoolFrame();
        });
    auto shortLived = [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            kqMemoryPool* answer = kqGetMemoryPool(45);
            kqMemoryPool* truth = ctx->getFrameManager()->resolve(45, -1);
            if (answer != truth || (answer != def && answer != &mapped.pool))
                ++errors;
            void* p = kqDefaultAllocate(48, 0, answer);
            if (kqGetOwningMemoryPool(p) != answer)
                ++errors;
            kqFreeMemory(p);
        }
    };
    while (!stop.load())
    {
        std::vector<std::thread> wave;
        for (int t = 0; t < 4; ++t)
            wave.emplace_back(shortLived);
        for (std::thread& t : wave)
            t.join();
    }
    capturer.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(mapped.pool.getBlocksAllocated(), 0u);
    // The last capture may map the test's own pool: the default frames let go of it before
    // it goes out of scope.
    ASSERT_EQ(ctx->captureDefaultFrameManager(), kSuccess);
    ctx->popMemoryPoolFrame();
}

// A new thread whose frame manager cannot be made (the Static pool is full) finds no pool;
// once there is room again it finds its pools: the failure is not remembered as an answer.
TEST_F(RememberedAnswersConcurrency, NoManagerIsNotRememberedAsAnAnswer)
{
    KQ_SKIP_IF_ROUTED();
    kqMemoryPool* def = kqGetMemoryPool(6);
    kqMemoryPool* fixed = ctx->getStaticPool();
    test::ReportCapture quiet; // the full pool reports its failures
    std::vector<void*> fill;
    for (size_t n = 4096; n >= 8; n /= 2)
        while (void* p = kqMemoryPool::allocate(fixed, n))
            fill.push_back(p);
    kqMemoryPool* whileFull = def;
    kqMemoryPool* afterwards = nullptr;
    std::atomic<int> step{0};
    std::thread late(
        [&]
        {
            whileFull = kqGetMemoryPool(6);
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            afterwards = kqGetMemoryPool(6);
        });
    while (step.load() != 1)
        std::this_thread::yield();
    for (void* p : fill)
        kqMemoryPool::free(fixed, p);
    step = 2;
    late.join();
    EXPECT_EQ(whileFull, nullptr);
    EXPECT_EQ(afterwards, def);
}

} // namespace
} // namespace Vyx::Core
