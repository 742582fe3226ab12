// Objects made by the meta objects under contention: platform threads made through the
// kqThread meta object share a counter guarded by a semaphore and a reader-writer lock
// made the same way, and are released while other threads still run.
#include <gtest/gtest.h>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/system/kqThread.h"

using namespace Vyx::Core;

namespace
{
constexpr int kThreads = 4;
constexpr int kRounds = 2000;

struct Shared
{
    kqSemaphore* lock;
    kqReadWriteLock* rw;
    kqSignal* go;
    int counter;
};

int32_t work(void* arg)
{
    auto* s = static_cast<Shared*>(arg);
    s->go->wait();
    for (int i = 0; i < kRounds; ++i)
    {
        s->lock->waitResource(true);
        ++s->counter;
        s->lock->releaseResource();
        if (s->rw->lockRead() == kSuccess)
        {
            s->rw->unlockRead();
        }
    }
    return 0;
}
} // namespace

TEST(CatalogueSync, MetaMadeThreadsAndLocksCountTogether)
{
    Shared shared{};
    shared.lock =
        static_cast<kqSemaphore*>(kqMetaObject::createInstance(kqSemaphore::getClassMetaSafe(), nullptr));
    shared.rw = kqReadWriteLock::instantiateFromPool(nullptr);
    shared.go = static_cast<kqSignal*>(kqMetaObject::createInstance(kqSignal::getClassMetaSafe(), nullptr));
    ASSERT_NE(shared.lock, nullptr);
    ASSERT_NE(shared.rw, nullptr);
    ASSERT_NE(shared.go, nullptr);
    ASSERT_EQ(shared.lock->activate(), kSuccess);
    ASSERT_EQ(shared.rw->activate(), kSuccess);
    ASSERT_EQ(shared.go->activate(false, false), kSuccess); // manual: lets every waiter pass

    kqThread* threads[kThreads];
    for (kqThread*& t : threads)
    {
        t = static_cast<kqThread*>(kqMetaObject::createInstance(kqThread::getClassMetaSafe(), nullptr));
        ASSERT_NE(t, nullptr);
        t->_function = &work;
        t->_arg = &shared;
        ASSERT_EQ(t->start(), kSuccess);
    }
    shared.go->raise();
    for (kqThread* t : threads)
    {
        int result = -1;
        EXPECT_EQ(t->waitForResult(true, &result), kSuccess);
        EXPECT_EQ(result, 0);
        t->release();
    }
    EXPECT_EQ(shared.counter, kThreads * kRounds);
    shared.go->release();
    shared.rw->release();
    shared.lock->release();
    EXPECT_EQ(kqOsxSemaphore::getClassMetaSafe()->getInstanceCount(false), 0);
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), 0);
}
