/*
 * Runs the real game thread against a main-thread queue that the test drains by hand. The game
 * thread blocks on that queue while graphics start, so the main thread has to keep draining it
 * during start-up and during the join. One test checks a normal run with posted messages, the
 * other a shut-down requested straight after the start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/core/GameThread.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"

using namespace Vyx::Game;

namespace {

// Stands in for the renderer: it reports success and records which thread made the call.
struct ThreadRender : RenderSystem
{
    bool initialiseGraphics() override
    {
        initialisedOn = std::this_thread::get_id();
        return _up = true;
    }
    std::thread::id initialisedOn;
};

class Counter : public Object
{
public:
    void receive(const ObjectMessage& m) override
    {
        // The expected number advances only on a match, so it reaches 200 only if 0 to 199 arrived
        // in order. After a gap it stays put and later messages count as out of order.
        if (m.mValue == expected.load())
            expected.fetch_add(1);
        else
            outOfOrder.fetch_add(1);
    }
    std::atomic<int32_t> expected{0};
    std::atomic<int32_t> outOfOrder{0};
};

template <class F>
bool waitFor(KitMainThread& main, F done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        // Draining here is what lets the game thread's blocked graphics request complete.
        main.queue().drain();
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(GameThreadRun, StartsGraphicsOnTheMainThreadRunsFramesAndTakesPosts)
{
    resetGameServices();
    Vyx::Kit::MainThreadQueue queue;
    KitMainThread main(queue);
    ThreadRender render;
    gameServices().mainThread = &main;
    gameServices().render = &render;
    Counter counter;
    ObjectMessenger::getInstance().initialise();
    // Subscribed before the thread starts, so no post can arrive without its receiver.
    ObjectMessenger::getInstance().subscribe(&counter, 19);
    {
        GameThread thread;
        ASSERT_TRUE(thread.start());
        ASSERT_TRUE(waitFor(main, [&] { return VQMain::isWorldInitialised(); }));
        EXPECT_EQ(render.initialisedOn, std::this_thread::get_id()); // the game thread waited on us
        thread.startMode(GameThreadState::kLoadFrontEnd);
        for (int32_t i = 0; i < 200; ++i)
            EXPECT_TRUE(ObjectMessenger::getInstance().post({19, i}));
        // The pass count shows that the loop went on beyond the mode switch.
        ASSERT_TRUE(waitFor(main, [&] { return counter.expected.load() == 200 && thread.getPassCount() > 3; }));
        thread.requestShutdown();
        thread.join();
        EXPECT_FALSE(thread.isRunning());
    }
    EXPECT_EQ(counter.outOfOrder.load(), 0);
    EXPECT_FALSE(VQMain::isWorldInitialised());
    EXPECT_FALSE(ObjectMessenger::getInstance().post({19, 0})); // shut down with the game
    // The messenger went down with the game, so it is brought up again to remove the counter
    // before that local is destroyed.
    ObjectMessenger::getInstance().initialise();
    ObjectMessenger::getInstance().unsubscribe(&counter, 19);
    resetGameServices();
}

TEST(GameThreadRun, AShutDownDuringGraphicsStartUpDoesNotHangTheMainThread)
{
    // The game thread waits on the main thread's run loop for graphics; the main thread
    // that ends the game then must keep that loop going, not just wait for the thread.
    resetGameServices();
    Vyx::Kit::MainThreadQueue queue;
    KitMainThread main(queue);
    gameServices().mainThread = &main;
    std::atomic<bool> finished{false}, rescued{false};
    // If the join hangs, this thread starts draining the queue after 10 seconds, so the test fails
    // through the rescued flag instead of blocking for ever.
    std::thread watchdog([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!finished.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!finished.load())
            if (queue.drain() > 0)
                rescued.store(true);
    });
    {
        GameThread thread;
        ASSERT_TRUE(thread.start());
        thread.requestShutdown();
        // Leaving the scope joins on this, the main thread.
    }
    finished.store(true);
    watchdog.join();
    EXPECT_FALSE(rescued.load());
    EXPECT_FALSE(VQMain::isWorldInitialised());
    ObjectMessenger::getInstance().initialise();
    resetGameServices();
}
