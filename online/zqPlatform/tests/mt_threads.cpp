#include <gtest/gtest.h>

#include "online/zqPlatform/zqPlatformThread.h"

TEST(PlatformThread, ConditionWaitUsesTheCallersMutex)
{
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    ASSERT_TRUE(zqPlatformMutex::init(&mutex));
    ASSERT_TRUE(zqPlatformCondition::init(&condition));
    struct Shared
    {
        pthread_mutex_t* mutex;
        pthread_cond_t* condition;
        bool ready = false;
    } shared{&mutex, &condition};
    zqPlatformThreadHandle thread{};
    // The signal may come before the wait starts; the predicate under the mutex keeps it.
    ASSERT_TRUE(zqPlatformThread::create(
        [](void* p) -> void* {
            auto* s = static_cast<Shared*>(p);
            zqPlatformMutex::lock(s->mutex);
            s->ready = true;
            zqPlatformCondition::signal(s->condition);
            zqPlatformMutex::unlock(s->mutex);
            return nullptr;
        },
        &shared, &thread, 0, 32768));
    zqPlatformMutex::lock(&mutex);
    while (!shared.ready)
        ASSERT_TRUE(zqPlatformCondition::wait(&condition, &mutex));
    zqPlatformMutex::unlock(&mutex);
    EXPECT_TRUE(zqPlatformThread::join(thread));
    zqPlatformCondition::destroy(&condition);
    zqPlatformMutex::destroy(&mutex);

    sem_t semaphore;
    ASSERT_TRUE(zqPlatformSemaphore::init(&semaphore, 1));
    EXPECT_TRUE(zqPlatformSemaphore::wait(&semaphore));
    EXPECT_TRUE(zqPlatformSemaphore::post(&semaphore));
    EXPECT_TRUE(zqPlatformSemaphore::wait(&semaphore));
    zqPlatformSemaphore::destroy(&semaphore);
}

