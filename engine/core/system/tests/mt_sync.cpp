/*
 * Checks the semaphore, signal, read-write lock and spin lock, both in fixed single-thread
 * sequences and under contention from sixteen threads. The contention tests either guard a plain
 * long, where a broken lock shows up as a lost increment, or keep atomic counts of who is inside.
 * Where one thread must see another's progress, the tests spin on shared state instead of sleeping
 * for a guessed time, so a failure may appear as a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/system/kqSpinLock.h"

using namespace Vyx::Core;

namespace {
constexpr int kThreads = 16;

// Each thread gets its index as the argument. The threads are joined before returning, so a body
// may capture the caller's locals by reference.
template <typename Body> void runThreads(int count, Body body)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(body, t);
    for (auto& th : threads)
        th.join();
}

// Waits for equality, so the value must come to rest at the wanted number; a counter that jumps
// past it would keep this spinning.
void waitUntil(const std::atomic<int>& value, int wanted)
{
    while (value.load() != wanted)
        std::this_thread::yield();
}
} // namespace

TEST(Semaphore, DefaultIsALockPollSequence)
{
    kqOsxSemaphore s;
    EXPECT_EQ(s.getInitCount(), 1u);
    EXPECT_EQ(s.getMaxCount(), 1u);
    ASSERT_EQ(s.activate(), kSuccess);
    // The count starts at 1. The first poll takes it to 0, the second finds nothing and leaves 0,
    // the release gives 1 and the last poll takes it again.
    struct Step
    {
        bool release;
        kqResult expected;
        int count;
    } steps[] = {{false, kSuccess, 0}, {false, kFailure, 0}, {true, kSuccess, 1}, {false, kSuccess, 0}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.release ? s.releaseResource() : s.waitResource(false), step.expected);
        EXPECT_EQ(s.getCount(), step.count);
    }
    EXPECT_EQ(s.setInitCount(5), kFailure);
    EXPECT_EQ(s.getInitCount(), 1u);
    EXPECT_EQ(s.setMaxCount(5), kFailure);
    // Releasing nothing is accepted and leaves the count at 0, even though the counts themselves
    // cannot be changed while active.
    EXPECT_EQ(s.releaseMultipleResources(0), kSuccess);
    EXPECT_EQ(s.getCount(), 0);
    EXPECT_EQ(s.activate(), kFailure);
    EXPECT_STREQ(s.getName(), "kqSemaphore");
}

TEST(Semaphore, InactiveOperationsFail)
{
    kqSemaphore s;
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.waitResource(false), kFailure);
    EXPECT_EQ(s.releaseResource(), kFailure);
    EXPECT_EQ(s.releaseMultipleResources(2), kFailure);
    // Deactivating a semaphore that was never activated counts as success, unlike the waits and
    // releases above.
    EXPECT_EQ(s.deactivate(), kSuccess);
}

TEST(Semaphore, ProducersAndConsumersBalanceExactly)
{
    kqSemaphore items;
    items.setInitCount(0);
    ASSERT_EQ(items.activate(), kSuccess);
    std::atomic<int> consumed{0};
    constexpr int kPerThread = 2000;
    runThreads(kThreads,
               [&](int t)
               {
                   for (int i = 0; i < kPerThread; ++i)
                   {
                       // Even threads produce and odd ones consume, eight of each with the same
                       // number of rounds. Unequal halves would leave items over or leave a
                       // consumer blocked for good.
                       if (t % 2 == 0)
                           items.releaseResource();
                       else if (items.waitResource(true) == kSuccess)
                           consumed.fetch_add(1);
                   }
               });
    // 16 / 2 * 2000 = 16000 items, and a count of zero afterwards shows that none was made up or
    // left behind.
    EXPECT_EQ(consumed.load(), kThreads / 2 * kPerThread);
    EXPECT_EQ(items.getCount(), 0);
    EXPECT_EQ(items.waitResource(false), kFailure);
}

TEST(Signal, AutoResetReleasesExactlyOneWaiterPerRaise)
{
    kqOsxSignal signal;
    ASSERT_EQ(signal.activate(false, true), kSuccess);
    EXPECT_STREQ(signal.getName(), "kqSignal");
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < kThreads; ++t)
        waiters.emplace_back(
            [&]
            {
                signal.wait();
                passed.fetch_add(1);
            });
    for (int raise = 1; raise <= kThreads; ++raise)
    {
        // The next raise waits until this one has been consumed, since a signal that is already
        // raised cannot record a second raise. The order in which the waiters pass does not
        // matter.
        signal.raise();
        waitUntil(passed, raise);
        // The one waiter that returned consumed the signal; no second one can pass.
        EXPECT_FALSE(signal.isRaised());
        EXPECT_EQ(passed.load(), raise);
    }
    for (auto& th : waiters)
        th.join();
}

TEST(Signal, ManualSignalReleasesEveryWaiterUntilCleared)
{
    kqSignal signal;
    ASSERT_EQ(signal.activate(false, false), kSuccess);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < kThreads; ++t)
        waiters.emplace_back(
            [&]
            {
                signal.wait();
                passed.fetch_add(1);
            });
    // Some threads may not have reached the wait yet. They pass as well, because a manual signal
    // stays raised until it is cleared.
    signal.raise();
    for (auto& th : waiters)
        th.join();
    EXPECT_EQ(passed.load(), kThreads);
    EXPECT_TRUE(signal.isRaised());
    signal.clear();
    EXPECT_FALSE(signal.isRaised());
    EXPECT_EQ(signal.deactivate(), kSuccess);
    EXPECT_FALSE(signal.isActive());
}

TEST(ReadWriteLock, FourReaderSlotsAndWriterWaitsForAll)
{
    kqReadWriteLock lock;
    EXPECT_EQ(lock._maxReaders, 4);
    ASSERT_NE(lock._sema, nullptr);
    ASSERT_NE(lock._writeLock, nullptr);
    ASSERT_EQ(lock.activate(), kSuccess);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lock.lockRead(false), kSuccess);
    // The four slots are taken, so a fifth poll is refused instead of blocking.
    EXPECT_EQ(lock.lockRead(false), kFailure);

    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            EXPECT_EQ(lock.lockWrite(), kSuccess);
            written = true;
            lock.unlockWrite();
        });
    for (int i = 0; i < 3; ++i)
        lock.unlockRead();
    // The writer takes the three free slots and still needs the fourth.
    while (lock._sema->getCount() != 0)
        std::this_thread::yield();
    // The semaphore shows 0 because the writer holds three slots and the last reader one, so the
    // write cannot have happened yet.
    EXPECT_FALSE(written.load());
    lock.unlockRead();
    writer.join();
    EXPECT_TRUE(written.load());
    // All four slots are free again, so unlockWrite gave back everything lockWrite had taken.
    EXPECT_EQ(lock._sema->getCount(), 4);
}

TEST(ReadWriteLock, SixteenThreadsKeepTheLimits)
{
    kqReadWriteLock lock;
    ASSERT_EQ(lock.activate(), kSuccess);
    std::atomic<int> readers{0}, writers{0}, violations{0};
    // Not atomic: only writers change it, and readers look at it under the read lock, so the lock
    // alone keeps the accesses apart.
    long counter = 0;
    constexpr int kRounds = 300;
    runThreads(kThreads,
               [&](int t)
               {
                   for (int i = 0; i < kRounds; ++i)
                   {
                       if (t % 4 == 0)
                       {
                           lock.lockWrite();
                           // fetch_add returns the value before the addition, so anything but zero
                           // means another writer was already inside.
                           if (writers.fetch_add(1) != 0 || readers.load() != 0)
                               violations.fetch_add(1);
                           ++counter;
                           writers.fetch_sub(1);
                           lock.unlockWrite();
                       }
                       else
                       {
                           lock.lockRead(true);
                           // Adding one turns the earlier value into the number of readers
                           // including this one, which may reach 4 but not 5.
                           int now = readers.fetch_add(1) + 1;
                           if (now > lock._maxReaders || writers.load() != 0)
                               violations.fetch_add(1);
                           // The volatile target forces a real read of the counter, although the
                           // value is not used.
                           volatile long seen = counter;
                           (void)seen;
                           readers.fetch_sub(1);
                           lock.unlockRead();
                       }
                   }
               });
    EXPECT_EQ(violations.load(), 0);
    // Threads 0, 4, 8 and 12 write, so the total is 4 * 300 = 1200.
    EXPECT_EQ(counter, long(kThreads / 4) * kRounds);
}

TEST(SpinLock, SixteenThreadsCountExactly)
{
    kqSpinLock lock;
    long counter = 0;
    constexpr int kPerThread = 5000;
    runThreads(kThreads,
               [&](int)
               {
                   for (int i = 0; i < kPerThread; ++i)
                   {
                       ASSERT_EQ(lock.take(true), kSuccess);
                       ++counter;
                       lock.give();
                   }
               });
    EXPECT_EQ(counter, long(kThreads) * kPerThread);
    EXPECT_FALSE(lock.isHeld());
}

TEST(SpinLock, HeldWordRefusesPollAndBlockingTakeFollowsTheGive)
{
    kqSpinLock lock;
    ASSERT_EQ(lock.take(false), kSuccess);
    EXPECT_EQ(lock.take(false), kFailure);
    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            EXPECT_EQ(lock.take(true), kSuccess);
            taken = true;
            lock.give();
        });
    // The other thread may try before or after this give; its blocking take has to succeed in both
    // cases.
    lock.give();
    other.join();
    EXPECT_TRUE(taken.load());
}

// Each expected step is twice the last plus 0.001. From 0.031 that gives 0.063, 0.127, 0.255,
// 0.511 and then 1.023, which is cut to 1, so the twenty further rounds also check that it stays
// there.
TEST(SpinLock, BackoffDoublesFromZeroAndStopsAtOneSecond)
{
    const float expected[] = {0.001f, 0.003f, 0.007f, 0.015f, 0.031f};
    float d = 0.0f;
    for (float want : expected)
    {
        d = kqSpinLockBackoff(d);
        EXPECT_NEAR(d, want, 1e-6f);
    }
    for (int i = 0; i < 20; ++i)
        d = kqSpinLockBackoff(d);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(kDefaultSpinCount, 2 * 1000 + 1000);
}

TEST(Semaphore, SixteenThreadsUnderALockCountExactly)
{
    kqSemaphore lock;
    ASSERT_EQ(lock.activate(), kSuccess);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back(
            [&]
            {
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
    EXPECT_EQ(lock.getCount(), 1);
}
