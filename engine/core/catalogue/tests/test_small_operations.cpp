// The small fixed answers and steps of Core classes.
#include <gtest/gtest.h>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqThread.h"

using namespace Vyx::Core;

namespace
{
// A semaphore whose releases fail from the given attempt on, counting the attempts.
class FailingSemaphore : public kqOsxSemaphore
{
public:
    // failFrom counts from 1: a value of 1 makes the very first release fail.
    explicit FailingSemaphore(int failFrom) : _failFrom(failFrom) {}
    // The attempt is counted before it is judged, so a failing one is included. With failFrom 2,
    // attempt 1 succeeds and attempt 2 fails.
    kqResult releaseResource() override { return ++attempts >= _failFrom ? kFailure : kSuccess; }
    int attempts = 0;

private:
    int _failFrom;
};
} // namespace

TEST(SmallOperations, ReleaseMultipleStopsAtTheFirstFailure)
{
    // In the first row the second release fails and the third is never tried, hence 2 attempts.
    // Counts of 0 and -2 succeed without an attempt, even though failFrom 1 would fail the first
    // one.
    struct Case
    {
        int count, failFrom;
        kqResult result;
        int attempts;
    } cases[] = {{3, 2, kFailure, 2}, {3, 9, kSuccess, 3}, {0, 1, kSuccess, 0}, {-2, 1, kSuccess, 0}};
    for (const Case& c : cases)
    {
        FailingSemaphore s(c.failFrom);
        EXPECT_EQ(s.releaseMultipleResources(c.count), c.result) << c.count;
        EXPECT_EQ(s.attempts, c.attempts) << c.count;
    }
}

TEST(SmallOperations, ThreadConstants)
{
    kqThread* thread = kqThread::instantiateFromPool(nullptr);
    ASSERT_NE(thread, nullptr);
    // Creation through the general class has to give the platform's derived class.
    EXPECT_NE(dynamic_cast<kqOsxThread*>(thread), nullptr) << "the platform thread";
    EXPECT_EQ(thread->getRequiredStackAlignment(), 4);
    EXPECT_EQ(thread->getRequiredStackSizeDivisibility(), 1);
    EXPECT_EQ(thread->internalGetHardwareThreadCount(), 2);
    thread->release();
}

TEST(SmallOperations, StaticFieldsAndElementClasses)
{
    EXPECT_TRUE(kqStaticMetaField::getGenericMetaFieldSafe()->getStatic());
    EXPECT_FALSE(kqIntMetaField::getGenericMetaFieldSafe()->getStatic());
    kqNonRefCountedObjectList list;
    EXPECT_EQ(list.getElementType(), kqObject::_classMeta.load());
    kqIntList plain;
    EXPECT_EQ(plain.getElementType(), nullptr) << "plain lists have no element class";
}

TEST(SmallOperations, ActiveSemaphoreGoesDownOnItsLastRelease)
{
    kqSemaphore* s = kqSemaphore::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->activate(), kSuccess);
    EXPECT_TRUE(s->isActive());
    s->release(); // takes the system semaphore down (sanitizer runs see no leak)
    // The second semaphore is never activated, which covers a release with no system semaphore to
    // take down.
    kqSemaphore* idle = kqSemaphore::instantiateFromPool(nullptr);
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(idle->isActive());
    idle->release();
}
