// The main-thread queue across threads: posts from another thread run in order on the main
// one, performAndWait blocks until its work ran, and closing releases a waiter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "interface/kit/runloop/RunLoop.h"

using namespace Vyx::Kit;

TEST(KitMainThreadQueue, AnyThreadPostsAndTheMainThreadRunsInOrder)
{
    RunLoop loop(KitClock::Mode::Virtual);
    std::vector<int> ran;
    std::thread poster(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                loop.queue().post([&ran, i] { ran.push_back(i); });
        });
    poster.join();
    loop.queue().post([&] { ran.push_back(100); });
    loop.runPass();
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(ran[size_t(i)], i);
}

TEST(KitMainThreadQueue, PerformAndWaitRunsAtOnceOnTheMainThreadAndCloseReleasesWaiters)
{
    MainThreadQueue q;
    bool here = false;
    EXPECT_TRUE(q.performAndWait([&] { here = true; }));
    EXPECT_TRUE(here);

    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = q.performAndWait([] {}) ? 1 : 0; });
    while (q.pending() == 0)
        std::this_thread::yield();
    q.close();
    waiter.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(q.post([] {}));
}

TEST(KitMainThreadQueue, PerformAndWaitFromAnotherThreadReturnsOnceTheMainThreadRanIt)
{
    MainThreadQueue q;
    std::atomic<bool> ran{false}, returned{false};
    std::thread caller(
        [&]
        {
            EXPECT_TRUE(q.performAndWait([&] { ran = true; }));
            EXPECT_TRUE(ran.load());
            returned = true;
        });
    while (q.pending() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    q.drain();
    caller.join();
    EXPECT_TRUE(returned.load());
}

// A waiter that gives up (the save bridge's cancel) ends before its work starts, and that
// work never runs after; waitForWork then answers what is queued until the queue closes.
TEST(KitMainThreadQueue, ACancelledWaitEndsAndItsWorkNeverStarts)
{
    MainThreadQueue q;
    std::atomic<bool> cancel{false}, ran{false};
    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = q.performAndWait([&] { ran = true; }, cancel) ? 1 : 0; });
    ASSERT_TRUE(q.waitForWork());
    cancel = true;
    q.wakeWaiters();
    waiter.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(q.drain(), 1u); // the abandoned wrapper, which does nothing
    EXPECT_FALSE(ran.load());
    q.close();
    EXPECT_FALSE(q.waitForWork());
}
