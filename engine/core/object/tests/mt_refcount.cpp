// Reference counts and lazy registration from many threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"

using namespace Vyx::Core;

namespace
{

class Shared : public kqObject
{
    KQ_DECLARE_CLASS(Shared, kqObject)
public:
    int32_t _x;
};
KQ_IMPLEMENT_CLASS(Shared)
KQ_FIELDS(Shared)
{
    KQ_FIELD(_x).setDefault(1);
}

// No other test here touches this class, so its first use, and with it the registration, falls
// inside the threads of the test that counts it.
class Racer : public kqObject
{
    KQ_DECLARE_CLASS(Racer, kqObject)
public:
    int32_t _y;
};
// Atomic because whichever thread registers the class runs the callback; the count shows how often
// that happened.
std::atomic<int> gRacerFieldCallbacks{0};
KQ_IMPLEMENT_CLASS(Racer)
KQ_FIELDS(Racer)
{
    ++gRacerFieldCallbacks;
    KQ_FIELD(_y).setDefault(2);
}

TEST(Concurrency, SixteenThreadsOfAddRefAndReleaseEndAtTheRightCount)
{
    constexpr int kThreads = 16;
    constexpr int kIterations = 100000;
    Shared* o = Shared::instantiateFromPool(nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [o, t]
            {
                // Each pass leaves the count as it found it: even threads do +1 -1, odd threads +2
                // -2. The creation reference keeps the count at 1 or more throughout, so no
                // release in the loop can end the object under another thread.
                for (int i = 0; i < kIterations; ++i)
                {
                    o->addRef();
                    if (t % 2)
                        o->addRef(), o->release();
                    o->release();
                }
                o->addRef(); // each thread leaves one reference behind
            });
    for (auto& th : threads)
        th.join();
    // One creation reference plus one from each of the 16 threads gives 17.
    EXPECT_EQ(o->getRefCount(), uint32_t(1 + kThreads));
    for (int t = 0; t < kThreads; ++t)
        o->release();
    EXPECT_EQ(o->getRefCount(), 1u);
    o->release();
}

TEST(Concurrency, FirstUseFromManyThreadsRegistersOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 16; ++t)
        threads.emplace_back(
            [&]
            {
                // A thread that got an object before the fields were registered would read
                // something other than the default 2 here.
                Racer* r = Racer::instantiateFromPool(nullptr);
                if (!r || r->_y != 2 || r->getMeta() != Racer::getClassMetaBase())
                    ++wrong;
                kqReleaseObject(r);
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(gRacerFieldCallbacks.load(), 1);
    EXPECT_EQ(Racer::getClassMetaBase()->getMetaFieldCount(), 1);
}

} // namespace

#include "engine/core/object/kqSingleton.h"

namespace
{

// Creation attaches the object to kqTSingleton<Clock> and release detaches it, which is what lets
// getInstance make a new one after releaseAll.
class Clock : public kqSingleton
{
    KQ_DECLARE_CLASS(Clock, kqSingleton)
public:
    int32_t _ticks;
    void userInstantiate(bool fromFile) override
    {
        kqTSingleton<Clock>::attach(this);
        kqSingleton::userInstantiate(fromFile);
    }
    void userRelease() override { kqTSingleton<Clock>::detach(this); }
};
KQ_IMPLEMENT_CLASS(Clock)
KQ_FIELDS(Clock)
{
    KQ_FIELD(_ticks).setDefault(60);
}

TEST(Concurrency, SingletonIsCreatedOnceFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<Clock*> seen(16, nullptr);
    // Each thread writes only its own slot and the vector never grows, so the slots need no lock;
    // the joins make them readable here.
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&seen, t] { seen[size_t(t)] = kqTSingleton<Clock>::getInstance(); });
    for (auto& th : threads)
        th.join();
    for (Clock* c : seen)
        EXPECT_EQ(c, seen[0]);
    // Sixteen null pointers would also have compared equal above.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->_ticks, 60);
    EXPECT_EQ(Clock::getClassMetaSafe()->getInstanceCount(false), 1);
    EXPECT_EQ(kqSingleton::getSingletonCount(), 1);
    kqSingleton::releaseAll();
    EXPECT_EQ(kqSingleton::getSingletonCount(), 0);
    // Released: the next use makes a new one.
    Clock* again = kqTSingleton<Clock>::getInstance();
    EXPECT_NE(again, nullptr);
    kqSingleton::releaseAll();
}

} // namespace
