// Threads push their own frames, resolve identifiers to their own pools (also the Default
// ID, to pools nested in the Default pool) and allocate through the default helpers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

// A started memory context for one test, with its threads: each runs worker(index).
struct MemoryFramesConcurrency : test::ContextFixture
{
    template <class Worker> void runThreads(int count, Worker worker)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < count; ++t)
            threads.emplace_back(worker, t);
        for (std::thread& t : threads)
            t.join();
    }
};

TEST_F(MemoryFramesConcurrency, EachThreadResolvesThroughItsOwnFrames)
{
    constexpr int kThreads = 8;
    std::atomic<int> errors{0};
    auto worker = [&](int t)
    {
        kqOsxSystemMemoryPool own;
        if (own.activate() != kSuccess)
        {
            ++errors;
            return;
        }
        kqMemoryPoolFrame* f = nullptr;
        ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0);
        ctx->pushMemoryPoolFrame(f);
        ctx->setFramePoolAlias(40, &own, "Mine");
        for (int i = 0; i < 2000; ++i)
        {
            if (kqGetMemoryPool(40) != &own)
                ++errors;
            void* mine = kqDefaultAllocate(16 + size_t(i % 64), 0, kqGetMemoryPool(40));
            void* shared = kqDefaultAllocate(16 + size_t((i * 7 + t) % 512));
            if (kqGetOwningMemoryPool(mine) != &own || kqGetOwningMemoryPool(shared) != kqGetMemoryPool(6))
                ++errors;
            kqFreeMemory(mine);
            kqFreeMemory(shared);
        }
        if (own.getBlocksAllocated() != 0)
            ++errors;
        ctx->popMemoryPoolFrame();
        if (kqGetMemoryPool(40) != kqGetMemoryPool(6))
            ++errors;
        own.deactivate();
    };
    runThreads(kThreads, worker);
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(kqGetMemoryPool(40), kqGetMemoryPool(6)) << "the start-up thread never saw the workers' frames";
}

// Threads point the Default ID itself at heap pools over blocks of the Default pool, push and
// pop that frame over and over, and allocate without naming a pool: every answer a thread
// remembers (its ID answer, its owner answer with the nested pools as holes) must follow its
// own frame changes and the other threads' registrations.
TEST_F(MemoryFramesConcurrency, RememberedAnswersFollowFramesAndNestedPools)
{
    kqMemoryPool* def = kqGetMemoryPool(6);
    const uint32_t heldBefore = def->getBlocksAllocated();
    constexpr int kThreads = 6;
    std::atomic<int> errors{0};
    auto worker = [&](int t)
    {
        kqHeapMemoryPool own;
        if (own.allocateMemory(def, 64 * 1024, 0) != kSuccess || own.activate() != kSuccess)
        {
            ++errors;
            return;
        }
        for (int round = 0; round < 200; ++round)
        {
            kqMemoryPoolFrame* f = nullptr;
            ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0);
            f->set(6, &own, "Own");
            ctx->pushMemoryPoolFrame(f);
            for (int i = 0; i < 8; ++i)
            {
                void* mine = kqDefaultAllocate(16 + size_t((i * 5 + t) % 128));
                if (kqGetMemoryPool(6) != &own || kqGetOwningMemoryPool(mine) != &own)
                    ++errors;
                kqFreeMemory(mine);
            }
            ctx->popMemoryPoolFrame();
            void* shared = kqDefaultAllocate(16 + size_t((round + t) % 256));
            if (kqGetMemoryPool(6) != def || kqGetOwningMemoryPool(shared) != def)
                ++errors;
            kqFreeMemory(shared);
        }
        if (own.getBlocksAllocated() != 0)
            ++errors;
        own.deactivate();
    };
    runThreads(kThreads, worker);
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(def->getBlocksAllocated(), heldBefore) << "the nested pools' regions went back";
}

} // namespace
} // namespace Vyx::Core
