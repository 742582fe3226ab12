/*
 * Checks the semaphore's count through polls and releases on one thread, then uses it as a lock
 * that sixteen threads contend for.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/system/kqSemaphore.h"

using namespace Vyx::Core;

TEST(Semaphore, PollOnEmptyFailsAndCountTracksWaits)
{
    kqSemaphore s;
    ASSERT_EQ(s.setInitCount(0), kSuccess);
    ASSERT_EQ(s.activate(), kSuccess);
    EXPECT_EQ(s.setInitCount(3), kFailure); // active
    EXPECT_EQ(s.waitResource(false), kFailure);
    EXPECT_EQ(s.releaseMultipleResources(2), kSuccess);
    EXPECT_EQ(s.getCount(), 2);
    EXPECT_EQ(s.waitResource(false), kSuccess);
    EXPECT_EQ(s.getCount(), 1);
    EXPECT_EQ(s.activate(), kFailure); // already active
}

TEST(Semaphore, SixteenThreadsUnderALockCountExactly)
{
    kqSemaphore lock;
    ASSERT_EQ(lock.activate(), kSuccess);
    // A plain long on purpose: increments are lost if two threads are ever inside the lock
    // together.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                lock.waitResource(true);
                ++counter;
                lock.releaseResource();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 16L * 20000);
    // Every wait was paired with a release, so the count is back at its default of one.
    EXPECT_EQ(lock.getCount(), 1);
}
