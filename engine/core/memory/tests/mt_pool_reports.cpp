// Reports read the pool table while another thread registers pools and makes it grow.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqSystemMemoryPool.h"

namespace Vyx::Core
{
namespace
{

// A reader thread walks the pool statistics over and over while the main thread creates and
// activates 3000 pools. The callback adds to an atomic counter passed as user data, and the
// do-while gives at least one pass even if the flag is already set. The pools are released only
// after the reader has joined, and the context is shut down after that.
TEST(MemoryReportsConcurrency, StatisticsReadTheTableWhileItGrows)
{
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    ASSERT_NE(ctx, nullptr);
    std::atomic<bool> done{false};
    std::atomic<long> seen{0};
    std::thread reader(
        [&]
        {
            do
                ctx->registerPoolStatistics([](const char*, uint32_t, uint32_t, void* user)
                                            { ++*static_cast<std::atomic<long>*>(user); },
                                            &seen);
            while (!done.load());
        });
    std::vector<kqSystemMemoryPool*> pools;
    for (int i = 0; i < 3000; ++i)
    {
        kqSystemMemoryPool* p = kqSystemMemoryPool::create(nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->activate(), kSuccess);
        pools.push_back(p);
    }
    done = true;
    reader.join();
    // All 3000 pools are still held here, so the table cannot be smaller.
    EXPECT_GE(ctx->getPoolTableSize(), 3000);
    EXPECT_GT(seen.load(), 0);
    for (kqSystemMemoryPool* p : pools)
        kqReleasePool(p);
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
}

} // namespace
} // namespace Vyx::Core
