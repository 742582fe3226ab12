// vxg's hand-over between threads: a keeping thread that makes another context current lets
// the parked one go for real, so another thread takes it and it can be destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/tests/support_vxg.h"
#include "platform/gfx/vxg.h"

namespace
{

using vxg::test::gReports;
using vxg::test::gReportsLock;
using VxgThreads = vxg::test::VxgTest;

// A keeping thread: takes A, parks it at its release, then takes B, and waits to end.
struct Switcher
{
    vxg::Context* a = nullptr;
    vxg::Context* b = nullptr;
    std::atomic<int> stage{0}; // 1 A parked, 2 B taken, 3 may end
    bool parkedA = false;
    bool tookB = false;
    bool currentIsB = false;
};

void* switchContexts(void* arg)
{
    auto* s = static_cast<Switcher*>(arg);
    vxg::keepOnRelease(true);
    if (vxg::makeCurrent(s->a) == vxg::kOk)
    {
        vxg::release(s->a);
        s->parkedA = vxg::isParked(s->a);
    }
    s->stage.store(1);
    s->tookB = vxg::makeCurrent(s->b) == vxg::kOk;
    s->currentIsB = vxg::currentContext() == s->b;
    s->stage.store(2);
    while (s->stage.load() != 3)
        std::this_thread::yield();
    vxg::keepOnRelease(false);
    vxg::release(s->b);
    return nullptr;
}

// Counts the requests; the keeper is not asked to do anything (it is waiting to end).
void countRequest(vxg::Context*, void* user)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

// A keeping thread that destroys the context it parked; says what it found after.
struct Destroyer
{
    vxg::Context* a = nullptr;
    vxg::Context* b = nullptr;
    bool destroyed = false;
    bool currentAfter = true;
    bool tookB = false;
};

void* destroyParked(void* arg)
{
    auto* d = static_cast<Destroyer*>(arg);
    vxg::keepOnRelease(true);
    if (vxg::makeCurrent(d->a) == vxg::kOk)
        vxg::release(d->a);
    d->destroyed = vxg::contextDestroy(d->a) == vxg::kOk;
    d->currentAfter = vxg::currentContext() != nullptr;
    // A dangling current context would be let go here.
    d->tookB = vxg::makeCurrent(d->b) == vxg::kOk;
    vxg::keepOnRelease(false);
    vxg::release(d->b);
    return nullptr;
}

} // namespace

// A parked context stayed marked held and parked on a thread that then made another context
// current: no thread could take it, its release did nothing and its destruction was refused.
TEST_F(VxgThreads, AKeeperTakingAnotherContextLetsTheParkedOneGo)
{
    vxg::ContextDesc desc;
    vxg::Context* a = nullptr;
    vxg::Context* b = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &a), vxg::kOk);
    ASSERT_EQ(vxg::contextCreate(desc, &b), vxg::kOk);
    std::atomic<int> requests{0};
    vxg::setParkRequest(a, &countRequest, &requests);
    Switcher s;
    s.a = a;
    s.b = b;
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &switchContexts, &s), vxg::kOk);
    while (s.stage.load() != 2)
        std::this_thread::yield();
    EXPECT_TRUE(s.parkedA);
    EXPECT_TRUE(s.tookB);
    EXPECT_TRUE(s.currentIsB);
    EXPECT_TRUE(vxg::isHeld(b));
    EXPECT_FALSE(vxg::isParked(a)) << "A is current nowhere";
    EXPECT_FALSE(vxg::isHeld(a));
    // Free: taken here without asking the keeper.
    EXPECT_EQ(vxg::makeCurrent(a), vxg::kOk);
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(vxg::currentContext(), a);
    EXPECT_EQ(vxg::release(a), vxg::kOk);
    EXPECT_EQ(vxg::contextDestroy(a), vxg::kOk);
    s.stage.store(3);
    vxg::threadJoin(&t);
    EXPECT_FALSE(vxg::isHeld(b));
    EXPECT_EQ(vxg::contextDestroy(b), vxg::kOk);
    std::lock_guard<std::mutex> hold(gReportsLock);
    EXPECT_TRUE(gReports.empty()) << gReports.front();
}

// A keeping thread's destroy parked the context instead of letting it go, then freed it: the
// thread's current context pointed at freed memory, which its next makeCurrent let go.
TEST_F(VxgThreads, AKeeperDestroyingItsParkedContextKeepsNothingCurrent)
{
    vxg::ContextDesc desc;
    Destroyer d;
    ASSERT_EQ(vxg::contextCreate(desc, &d.a), vxg::kOk);
    ASSERT_EQ(vxg::contextCreate(desc, &d.b), vxg::kOk);
    std::atomic<int> requests{0};
    vxg::setParkRequest(d.a, &countRequest, &requests);
    vxg::setParkRequest(d.b, &countRequest, &requests);
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &destroyParked, &d), vxg::kOk);
    vxg::threadJoin(&t);
    EXPECT_TRUE(d.destroyed);
    EXPECT_FALSE(d.currentAfter);
    EXPECT_TRUE(d.tookB);
    EXPECT_FALSE(vxg::isHeld(d.b));
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(vxg::contextDestroy(d.b), vxg::kOk);
    std::lock_guard<std::mutex> hold(gReportsLock);
    EXPECT_TRUE(gReports.empty()) << gReports.front();
}
