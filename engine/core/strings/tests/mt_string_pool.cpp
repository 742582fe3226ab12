/*
 * Many threads intern, copy and drop references to six shared texts in one string pool, and the
 * entry count must then return to where it began. A worker starts at an offset given by its index,
 * so neighbours overlap: worker 0 uses texts 0 to 3 and worker 5 uses 5, 0, 1 and 2. The caller
 * owns the pool, and stress joins its workers before returning, so the count is read with no
 * thread running.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/strings/kqStringPool.h"

using namespace Vyx::Core;

// Few texts and many threads: entries die and are revived all the time.
static void stress(kqStringPool* pool, int threads, int rounds)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [pool, t, rounds]
            {
                std::string texts[4];
                for (int i = 0; i < 4; ++i)
                    texts[i] = "mt-text-" + std::to_string((t + i) % 6);
                for (int r = 0; r < rounds; ++r)
                {
                    kqStringRef a(texts[r % 4].c_str(), pool);
                    kqStringRef b = a;
                    kqStringRef c(texts[(r + 1) % 4].c_str(), pool);
                    ASSERT_TRUE(a == texts[r % 4].c_str());
                    // Dropping one reference must leave the entry alive for b, even while other
                    // threads release the same text.
                    a.clear();
                    ASSERT_TRUE(b == texts[r % 4].c_str());
                }
            });
    for (auto& w : workers)
        w.join();
}

TEST(StringPoolMT, SixteenThreadsInternAndRelease)
{
    kqStringPool pool;
    ASSERT_EQ(pool.activate(), kSuccess);
    ASSERT_EQ(pool.setThreadSafe(true), kSuccess);
    stress(&pool, 16, 1500);
    EXPECT_EQ(pool.getCount(), 0u);
}

TEST(StringPoolMT, DefaultPoolIsThreadSafe)
{
    kqStringPool* pool = kqStringPool::getDefault();
    EXPECT_TRUE(pool->isThreadSafe());
    uint32_t before = pool->getCount();
    stress(pool, 16, 800);
    EXPECT_EQ(pool->getCount(), before);
}
