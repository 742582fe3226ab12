#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/SaveDataBridge.h"

using namespace Vyx::Shell;

namespace {

using Clock = std::chrono::steady_clock;

void spin(std::chrono::microseconds d)
{
    const auto until = Clock::now() + d;
    while (Clock::now() < until)
        std::this_thread::yield();
}

// Each save looks, at its start and after a moment, whether the game thread is at work in a
// pass (not merely waiting on the main thread).
class WatchingStore : public NullSaveStore
{
public:
    explicit WatchingStore(const std::atomic<bool>& working) : _working(working) {}
    void saveGameDataOnSongComplete() override { watch(); }
    void saveGameDataOnQuit() override { watch(); }
    void saveUserSpentTime() override { watch(); }
    std::atomic<int> saves{0}, insidePass{0};

private:
    void watch()
    {
        bool inside = _working.load();
        spin(std::chrono::microseconds(50));
        inside = inside || _working.load();
        insidePass.fetch_add(inside ? 1 : 0);
        saves.fetch_add(1);
    }
    const std::atomic<bool>& _working;
};

} // namespace

// The game thread's passes work, wait on the main thread (the game's view of it, and a save
// it waits for) and work again; the main thread meanwhile makes delayed and direct saves.
// None runs while a pass works, and neither side waits for the other for ever.
TEST(PassLock, MainThreadSavesRunBetweenPassesAndTheGameThreadsWaitsDoNotDeadlock)
{
    ManualMainQueue main;
    GameMainThread gameMain{main};
    std::atomic<bool> working{false};
    WatchingStore store{working};
    SaveDataBridge bridge{store, main};
    PassLock lock;
    bridge.setPassLock(&lock);
    bridge.setSavingBlocked(false);

    constexpr int kPasses = 300;
    std::atomic<bool> done{false};
    std::atomic<int> waitsAnswered{0};
    std::thread game([&] {
        for (int pass = 0; pass < kPasses; ++pass)
        {
            lock.beginPass();
            working = true;
            spin(std::chrono::microseconds(100));
            working = false;
            if (pass % 3 == 0)
                bridge.saveOnQuit(); // waited for
            else if (pass % 3 == 1)
                gameMain.performAndWait([&] { waitsAnswered.fetch_add(1); });
            working = true;
            spin(std::chrono::microseconds(100));
            working = false;
            lock.endPass();
        }
        done = true;
    });
    const auto until = Clock::now() + std::chrono::seconds(60);
    int round = 0;
    while (!done.load() && Clock::now() < until)
    {
        if (round % 2 == 0)
            bridge.saveOnSongComplete(false); // delayed: runs on a later pass of this thread
        else
        {
            PassLock::Held between(&lock); // a screen's direct call, as the shell's store makes it
            store.saveUserSpentTime();
        }
        main.runPending();
        ++round;
    }
    ASSERT_TRUE(done.load()) << "the game thread and the main thread waited on each other";
    game.join();
    main.runPending();
    EXPECT_EQ(store.insidePass.load(), 0);
    EXPECT_GE(store.saves.load(), kPasses / 3 + round / 2);
    EXPECT_EQ(waitsAnswered.load(), kPasses / 3);
}

// A game-thread wait on the main thread that did not let its pass go: the save waiting for the
// lock runs the work the game thread waits for, so the pass ends and the save follows.
TEST(PassLock, ASaveWaitingForAPassRunsTheWorkThatPassWaitsFor)
{
    ManualMainQueue main;
    PassLock lock;
    std::atomic<bool> ran{false}, passEnded{false};
    std::thread game([&] {
        lock.beginPass();
        main.kitQueue().performAndWait([&] { ran = true; });
        passEnded = true;
        lock.endPass();
    });
    while (main.pendingCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        PassLock::Held between(&lock);
        EXPECT_TRUE(ran.load());
        EXPECT_TRUE(passEnded.load());
        EXPECT_FALSE(lock.inPass());
    }
    game.join();
}

// The host's game thread holds the lock for each of its passes: while a save holds it, no pass
// runs, and the passes go on after.
TEST(PassLock, TheHostsPassesWaitWhileASaveHoldsTheLock)
{
    Vyx::Game::resetGameServices();
    ManualMainQueue main;
    GameMainThread gameMain{main};
    NullSaveStore store;
    SaveDataBridge bridge{store, main};
    {
        GameThreadHost host{main, &bridge};
        EXPECT_EQ(bridge.passLock(), &host.passLock());
        Vyx::Game::gameServices().mainThread = &gameMain;
        ASSERT_TRUE(host.init({"tunelark"}, nullptr));
        ASSERT_TRUE(host.start());
        const auto passesAfter = [&](int64_t n) {
            const auto until = Clock::now() + std::chrono::seconds(30);
            while (host.thread()->getPassCount() < n && Clock::now() < until)
            {
                main.runPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return host.thread()->getPassCount() >= n;
        };
        ASSERT_TRUE(passesAfter(3));
        int64_t held = 0;
        {
            PassLock::Held between(&host.passLock());
            held = host.thread()->getPassCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(host.thread()->getPassCount(), held);
            EXPECT_FALSE(host.passLock().inPass());
        }
        EXPECT_TRUE(passesAfter(held + 2));
        host.shutdown(true);
    }
    EXPECT_EQ(bridge.passLock(), nullptr);
    Vyx::Game::ObjectMessenger::getInstance().initialise();
    Vyx::Game::resetGameServices();
}

// The rest of a frame is slept outside the pass: a main-thread save taken while the game thread
// sleeps runs at once (the sleep here ends only once that save has run).
TEST(PassLock, ASaveRunsWhileTheGameThreadSleepsOutItsFrame)
{
    ManualMainQueue main;
    NullSaveStore store;
    SaveDataBridge bridge{store, main};
    std::atomic<bool> sleeping{false}, saved{false}, sleptThrough{false};
    Vyx::Game::GameSleep before = Vyx::Game::setGameSleep([&](float) {
        sleeping.store(true);
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!saved.load() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sleptThrough.store(saved.load());
    });
    {
        GameThreadHost host{main, &bridge};
        ASSERT_TRUE(host.init({"tunelark"}, nullptr));
        PassLock& lock = host.passLock();
        std::thread game([&] {
            lock.beginPass();
            Vyx::Game::gameSleep(0.5f);
            lock.endPass();
        });
        while (!sleeping.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            PassLock::Held between(&lock);
            saved.store(true);
        }
        game.join();
        EXPECT_TRUE(sleptThrough.load()) << "the save waited for the pass to end";
        host.shutdown(true);
    }
    // The game's own sleep is back after the host.
    Vyx::Game::GameSleep restored = Vyx::Game::setGameSleep(std::move(before));
    ASSERT_TRUE(restored);
    saved.store(true);
    sleeping.store(false);
    restored(0.0f);
    EXPECT_TRUE(sleeping.load());
}
