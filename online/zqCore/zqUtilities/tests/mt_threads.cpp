/*
 * Exercises worker threads, the mutex, the condition and the semaphore on real threads. Each test
 * keeps its objects in an inner block, so that they are destroyed before sdk.stop() is expected to
 * return 0. The thread bodies report through their own members, which the test reads after a join
 * or under the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "online/zqCore/zqUtilities/zqThreads.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
struct CountingBody : zqThreadBody
{
    void run(void* arguments) override
    {
        // A start without arguments leaves seen as the previous run set it.
        if (arguments)
            memcpy(&seen, arguments, sizeof seen);
        // Holds the thread until stop() is called, so the isRunning() check after a start cannot
        // race with a body that has already finished.
        while (!isStopping())
            usleep(1000);
        runs.fetch_add(1);
    }
    int seen = 0;
    std::atomic<int> runs{0};
};
int failingCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    // pthread_create hands its error back as the return value and not through errno.
    return EAGAIN;
}
} // namespace

TEST(WorkerThread, RunsWithItsOwnArgumentCopyAndRestarts)
{
    SdkScope sdk;
    {
        CountingBody body;
        zqWorkerThread worker(&body, 0, 32768);
        int argument = 41;
        ASSERT_TRUE(worker.start(&argument, sizeof argument));
        argument = 0; // the thread reads its own copy
        EXPECT_TRUE(worker.isRunning());
        worker.stop();
        worker.join();
        EXPECT_FALSE(worker.isRunning());
        EXPECT_EQ(body.seen, 41);
        // The same worker and body can be started again once the first run is joined.
        ASSERT_TRUE(worker.start(nullptr, 0));
        worker.stop();
        worker.join();
        EXPECT_EQ(body.runs.load(), 2);
        EXPECT_FALSE(zqWorkerThread(nullptr, 0, 0).start(nullptr, 0));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(WorkerThread, AFailedStartIsNotRunning)
{
    SdkScope sdk;
    {
        CountingBody body;
        zqWorkerThread worker(&body, 0, 0);
        zqPlatformThread::setCreateFunction(&failingCreate);
        int argument = 1;
        EXPECT_FALSE(worker.start(&argument, sizeof argument));
        // Null brings back working thread creation, which the second start below relies on.
        zqPlatformThread::setCreateFunction(nullptr);
        // The running flag used to stay set, so no later start could succeed.
        EXPECT_FALSE(worker.isRunning());
        ASSERT_TRUE(worker.start(nullptr, 0));
        worker.stop();
        worker.join();
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Synchronisation, ConditionAndSemaphoreAcrossThreads)
{
    SdkScope sdk;
    {
        struct Body : zqThreadBody
        {
            void run(void*) override
            {
                mutex.lock();
                ready = true;
                condition.signal();
                mutex.unlock();
                semaphore.post();
            }
            zqMutex mutex;
            zqConditionSignal condition;
            zqSemaphore semaphore{0};
            bool ready = false;
        } body;
        zqWorkerThread worker(&body, 0, 0);
        ASSERT_TRUE(worker.start(nullptr, 0));
        body.mutex.lock();
        // The flag is tested under the mutex before waiting: if the worker signalled first, a bare
        // wait would miss it. The loop also covers spurious wake-ups.
        while (!body.ready)
            ASSERT_TRUE(body.condition.wait(body.mutex));
        body.mutex.unlock();
        EXPECT_TRUE(body.semaphore.wait());
        // The worker may still be inside post() when wait() returns, so it is joined before body
        // is destroyed.
        worker.join();
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
