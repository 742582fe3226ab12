// vxg's hand-over between threads: a keeping thread that makes another context current lets
// the parked one go for real, so another thread takes it and it can be destroyed.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/tests/support_vxg.h"
#include "platform/gfx/vxg.h"

namespace
{

using vxg::test::expectDestroyedWithoutReports;
// The threads' tests make one context each (asking REQUEST with USER to let it go, when given)
// and end with the request cleared and the context destroyed with nothing reported.
class VxgThreads : public vxg::test::VxgTest
{
protected:
    vxg::Context* newContext(vxg::ParkRequest request = nullptr, void* user = nullptr)
    {
        vxg::ContextDesc desc;
        vxg::Context* c = nullptr;
        EXPECT_EQ(vxg::contextCreate(desc, &c), vxg::kOk);
        if (c && request)
            vxg::setParkRequest(c, request, user);
        return c;
    }
    static void finish(vxg::Context* c)
    {
        vxg::setParkRequest(c, nullptr, nullptr);
        expectDestroyedWithoutReports(c);
    }
};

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

// A keeping thread as the render thread is one: idle turns take the context parked whenever
// nobody holds it, frames hold it for a turn (not parked), and at each turn's end it lets the
// context go while a thread asks for it.
struct Keeper
{
    vxg::Context* c = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> wakeUps{0};
    std::atomic<int> parkedTakes{0};
    std::atomic<int> frames{0};
};

void wakeKeeper(vxg::Context*, void* user)
{
    static_cast<Keeper*>(user)->wakeUps.fetch_add(1);
}

void* keepTaking(void* arg)
{
    auto* k = static_cast<Keeper*>(arg);
    vxg::keepOnRelease(true);
    for (uint32_t turn = 0; !k->stop.load(); ++turn)
    {
        if (vxg::isAskedFor(k->c))
            vxg::releaseParked(k->c);
        else if (turn % 7 == 3 && vxg::currentContext() == k->c)
        {
            // A frame on the context parked here (a frame never finds another thread holding
            // it: the frame tokens see to that): held and not parked inside the turn.
            if (vxg::makeCurrent(k->c) == vxg::kOk)
            {
                glClear(GL_COLOR_BUFFER_BIT);
                std::this_thread::sleep_for(std::chrono::microseconds(turn % 3 * 50));
                vxg::release(k->c);
                k->frames.fetch_add(1);
            }
        }
        else if (vxg::currentContext() != k->c && vxg::takeParked(k->c))
            k->parkedTakes.fetch_add(1);
        if (turn % 2)
            std::this_thread::yield();
    }
    vxg::releaseParked(k->c);
    vxg::keepOnRelease(false);
    return nullptr;
}

// Takes and gives back the context `rounds` times; counts the refusals.
struct Asker
{
    vxg::Context* c = nullptr;
    int rounds = 0;
    std::atomic<int> refused{0};
    std::atomic<int> notCurrent{0};
};

void* askRepeatedly(void* arg)
{
    auto* a = static_cast<Asker*>(arg);
    for (int i = 0; i < a->rounds; ++i)
    {
        if (vxg::makeCurrent(a->c) != vxg::kOk)
            a->refused.fetch_add(1);
        else
        {
            if (vxg::currentContext() != a->c || vxg::isParked(a->c))
                a->notCurrent.fetch_add(1);
            glClear(GL_COLOR_BUFFER_BIT);
            vxg::release(a->c);
        }
        if (i % 5 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(i % 4 * 100));
    }
    return nullptr;
}

// A keeping thread inside a turn; it ends the turn when told.
struct TurnHolder
{
    vxg::Context* c = nullptr;
    std::atomic<int> stage{0}; // 1 holding, 2 may end the turn, 3 ended
    bool parkedAfterTurn = true;
};

void* holdOneTurn(void* arg)
{
    auto* h = static_cast<TurnHolder*>(arg);
    vxg::keepOnRelease(true);
    if (vxg::makeCurrent(h->c) == vxg::kOk)
    {
        h->stage.store(1);
        while (h->stage.load() != 2)
            std::this_thread::yield();
        vxg::release(h->c);
        h->parkedAfterTurn = vxg::isParked(h->c);
    }
    vxg::keepOnRelease(false);
    h->stage.store(3);
    return nullptr;
}

struct Take
{
    vxg::Context* c = nullptr;
    std::atomic<bool> done{false};
    vxg::Result result = -1;
};

void* takeOnce(void* arg)
{
    auto* t = static_cast<Take*>(arg);
    t->result = vxg::makeCurrent(t->c);
    if (t->result == vxg::kOk)
        vxg::release(t->c);
    t->done.store(true);
    return nullptr;
}


// A park request that stays inside until told, as one running when its owner goes would.
struct SlowRequest
{
    std::atomic<int> stage{0}; // 1 inside the request, 2 may return
};

void slowRequest(vxg::Context*, void* user)
{
    auto* s = static_cast<SlowRequest*>(user);
    s->stage.store(1);
    while (s->stage.load() != 2)
        std::this_thread::yield();
}

struct ClearRequest
{
    vxg::Context* c = nullptr;
    std::atomic<bool> cleared{false};
};

void* clearRequestOf(void* arg)
{
    auto* r = static_cast<ClearRequest*>(arg);
    vxg::setParkRequest(r->c, nullptr, nullptr);
    r->cleared.store(true);
    return nullptr;
}

} // namespace

// A context nobody holds, taken parked by a keeper for its idle turns and held by it for its
// frames: another thread's makeCurrent must never be refused, however the two interleave (an
// upload refused there would be lost). Run it repeatedly and under load to find a window.
TEST_F(VxgThreads, AContextTakenParkedIsAlwaysHandedToAnotherThreadThatAsks)
{
    vxg::Context* c = newContext();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(vxg::takeParked(c)) << "this thread does not keep";
    Keeper k;
    k.c = c;
    vxg::setParkRequest(c, &wakeKeeper, &k);
    vxg::Thread keeper;
    ASSERT_EQ(vxg::threadStart(&keeper, &keepTaking, &k), vxg::kOk);
    Asker a;
    a.c = c;
    a.rounds = 3000;
    vxg::Thread asker;
    ASSERT_EQ(vxg::threadStart(&asker, &askRepeatedly, &a), vxg::kOk);
    vxg::threadJoin(&asker);
    k.stop.store(true);
    vxg::threadJoin(&keeper);
    EXPECT_EQ(a.refused.load(), 0) << "of " << a.rounds;
    EXPECT_EQ(a.notCurrent.load(), 0);
    EXPECT_GT(k.parkedTakes.load(), 0);
    EXPECT_GT(k.frames.load(), 0);
    EXPECT_FALSE(vxg::isHeld(c));
    EXPECT_FALSE(vxg::isAskedFor(c));
    finish(c);
}

// Inside a keeper's turn (held, not parked) an asker waits for the turn's end instead of
// being refused; meanwhile no keeper takes the context parked, and the turn's release is real.
TEST_F(VxgThreads, AnAskerWaitsForTheEndOfAKeepersTurn)
{
    std::atomic<int> requests{0};
    vxg::Context* c = newContext(&countRequest, &requests);
    ASSERT_NE(c, nullptr);
    TurnHolder h;
    h.c = c;
    vxg::Thread holder;
    ASSERT_EQ(vxg::threadStart(&holder, &holdOneTurn, &h), vxg::kOk);
    while (h.stage.load() != 1)
        std::this_thread::yield();
    Take take;
    take.c = c;
    vxg::Thread taker;
    ASSERT_EQ(vxg::threadStart(&taker, &takeOnce, &take), vxg::kOk);
    while (!vxg::isAskedFor(c))
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(take.done.load()) << "the asker did not wait for the turn";
    EXPECT_EQ(requests.load(), 1) << "one request for the hold";
    h.stage.store(2);
    vxg::threadJoin(&holder);
    vxg::threadJoin(&taker);
    EXPECT_EQ(take.result, vxg::kOk);
    EXPECT_FALSE(h.parkedAfterTurn) << "an asked-for turn ends with a real let-go";
    EXPECT_FALSE(vxg::isHeld(c));
    finish(c);
}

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
    expectDestroyedWithoutReports(b);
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
    expectDestroyedWithoutReports(d.b);
}

// An asker calls the request outside the context's lock, with the owner's pointer read under
// it: the owner (the render thread at its stop) clearing the request and going meanwhile left
// the asker calling into a freed object. Clearing waits for a request being called.
TEST_F(VxgThreads, ClearingTheParkRequestWaitsForACallOfIt)
{
    SlowRequest slow;
    vxg::Context* c = newContext(&slowRequest, &slow);
    ASSERT_NE(c, nullptr);
    TurnHolder h;
    h.c = c;
    vxg::Thread holder;
    ASSERT_EQ(vxg::threadStart(&holder, &holdOneTurn, &h), vxg::kOk);
    while (h.stage.load() != 1)
        std::this_thread::yield();
    Take take;
    take.c = c;
    vxg::Thread taker;
    ASSERT_EQ(vxg::threadStart(&taker, &takeOnce, &take), vxg::kOk);
    while (slow.stage.load() != 1)
        std::this_thread::yield();
    ClearRequest clear;
    clear.c = c;
    vxg::Thread clearer;
    ASSERT_EQ(vxg::threadStart(&clearer, &clearRequestOf, &clear), vxg::kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(clear.cleared.load()) << "the request was cleared while an asker was inside it";
    slow.stage.store(2);
    vxg::threadJoin(&clearer);
    EXPECT_TRUE(clear.cleared.load());
    h.stage.store(2);
    vxg::threadJoin(&holder);
    vxg::threadJoin(&taker);
    EXPECT_EQ(take.result, vxg::kOk) << "the asker still gets the context";
    EXPECT_FALSE(vxg::isHeld(c));
    expectDestroyedWithoutReports(c);
}

namespace
{
// A keeping thread drawing back to back (a frame's end starts the next: a submit waited).
struct BusyKeeper
{
    vxg::Context* c = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
};

void* drawBackToBack(void* arg)
{
    auto* k = static_cast<BusyKeeper*>(arg);
    vxg::keepOnRelease(true);
    while (!k->stop.load())
    {
        if (vxg::makeCurrent(k->c) == vxg::kOk)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (std::chrono::steady_clock::now() < until)
            {
            }
            vxg::release(k->c);
            k->turns.fetch_add(1);
        }
        if (vxg::isAskedFor(k->c))
            vxg::releaseParked(k->c);
    }
    vxg::releaseParked(k->c);
    vxg::keepOnRelease(false);
    return nullptr;
}

// Takes the context once, noting the keeper's turns when it has it.
struct CountedTake
{
    BusyKeeper* k = nullptr;
    std::atomic<int> asked{-1};
    std::atomic<int> took{-1};
    vxg::Result result = -1;
};

void* takeCounted(void* arg)
{
    auto* t = static_cast<CountedTake*>(arg);
    t->asked.store(t->k->turns.load());
    t->result = vxg::makeCurrent(t->k->c);
    t->took.store(t->k->turns.load());
    if (t->result == vxg::kOk)
        vxg::release(t->k->c);
    return nullptr;
}
} // namespace

// The keeper let go at its turn's end and took the context again at once for its next turn,
// before the woken asker could: the asker waited as long as the frames kept coming (hundreds
// of turns here). The keeper's next take now waits for the asker's; refused while the asker
// holds it, its turn is skipped.
TEST_F(VxgThreads, AnAskerGetsTheContextBetweenBackToBackTurns)
{
    std::atomic<int> requests{0};
    vxg::Context* c = newContext(&countRequest, &requests);
    ASSERT_NE(c, nullptr);
    BusyKeeper k;
    k.c = c;
    vxg::Thread keeper;
    ASSERT_EQ(vxg::threadStart(&keeper, &drawBackToBack, &k), vxg::kOk);
    while (k.turns.load() < 3)
        std::this_thread::yield();
    CountedTake take;
    take.k = &k;
    vxg::Thread taker;
    ASSERT_EQ(vxg::threadStart(&taker, &takeCounted, &take), vxg::kOk);
    while (take.took.load() < 0 && k.turns.load() < 3000)
        std::this_thread::yield();
    const int during = take.took.load() < 0 ? k.turns.load() : take.took.load() - take.asked.load();
    k.stop.store(true);
    vxg::threadJoin(&taker);
    vxg::threadJoin(&keeper);
    EXPECT_EQ(take.result, vxg::kOk);
    // The turn it was asked in, and one begun as the asker took it.
    EXPECT_LE(during, 2) << "turns the keeper took while the asker waited";
    vxg::setParkRequest(c, nullptr, nullptr);
    EXPECT_EQ(vxg::contextDestroy(c), vxg::kOk);
}
