// A pool shared by the frames of many threads lives until the last of them lets go,
// wherever that happens: the owner lets go while the threads still allocate from it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

struct PoolLifetimeConcurrency : test::ContextFixture
{
};

TEST_F(PoolLifetimeConcurrency, ASharedPoolEndsWithTheLastThreadThatMapsIt)
{
    kqHeapMemoryPoolConfig config;
    config.set("Shared", 512 << 10, -1, kThreadSafetyEnabled, nullptr);
    kqMemoryPool* pool = nullptr;
    ASSERT_EQ(ctx->createMemoryPool(&pool, &config), kSuccess);
    int index = pool->getPoolIndex();
    constexpr int kThreads = 8;
    std::atomic<int> mapped{0}, errors{0};
    std::atomic<bool> released{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                kqMemoryPoolFrame* frame = nullptr;
                if (ctx->createMemoryPoolFrame(&frame, nullptr, 0) != kSuccess ||
                    ctx->pushMemoryPoolFrame(frame) != kSuccess)
                {
                    ++errors;
                    return;
                }
                frame->set(50, pool, "Shared");
                ++mapped;
                // Half the threads end before the owner lets go, half after.
                while (t % 2 == 0 && !released.load())
                    std::this_thread::yield();
                for (int i = 0; i < 500; ++i)
                {
                    void* p = kqMemoryPool::allocate(kqGetMemoryPool(50), size_t(16 + (i * 37) % 700));
                    if (!p || kqGetOwningMemoryPool(p) != pool)
                        ++errors;
                    kqFreeMemory(p);
                }
                if (t % 4 == 1)
                    ctx->popMemoryPoolFrame(); // the others' frames go when they end
            });
    while (mapped.load() < kThreads && errors.load() == 0)
        std::this_thread::yield();
    ctx->releaseMemoryPool(pool);
    released = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_NE(ctx->getMemoryPool(index), pool) << "the last frame let the pool go";
}

} // namespace
} // namespace Vyx::Core
