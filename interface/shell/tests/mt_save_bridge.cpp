#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "interface/shell/SaveDataBridge.h"

using namespace Vyx::Shell;

namespace {

// Records each store call, and whether it ran on the main thread (the test's).
class RecordingSaveStore : public SaveStore
{
public:
    std::thread::id main = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::string> calls;
    bool offMain = false;
    std::map<std::string, std::function<void()>> during; // run inside the named call

    void load() override { note("load"); }
    bool isLoading() const override { return loading; }
    void loadGameData() override { note("loadGameData"); }
    void loadActiveAvatarData() override { note("loadActiveAvatarData"); }
    bool hasGenderAvatarPieces(int gender) override
    {
        note("hasGenderAvatarPieces");
        return gender == 1;
    }
    void saveAccountInfo() override { note("account"); }
    void saveAvatarData() override { note("avatar"); }
    void saveGameDataOnSongComplete() override { note("songComplete"); }
    void saveGameDataOnQuit() override { note("quit"); }
    void saveUserSpentTime() override { note("time"); }
    void saveMailData() override { note("mail"); }
    void removeContext() override { note("removeContext"); }

    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(calls, {});
    }
    std::atomic<bool> loading{false};

private:
    void note(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back(name);
            offMain = offMain || std::this_thread::get_id() != main;
        }
        auto hook = during.find(name);
        if (hook != during.end())
            hook->second();
    }
};

using Calls = std::vector<std::string>;

struct BridgeTest : ::testing::Test
{
    ManualMainQueue queue;
    RecordingSaveStore store;
    SaveDataBridge bridge{store, queue};

    // Runs the main thread's queue until the game thread's work is done.
    void runMainUntil(const std::atomic<bool>& done)
    {
        while (!done)
            if (queue.pendingCount() > 0)
                queue.runPending();
            else
                std::this_thread::yield();
        queue.runPending();
    }
};

} // namespace

TEST_F(BridgeTest, SavesWaitForTheAvatarRebuildLoadsDoNot)
{
    const std::function<void()> saves[] = {[&] { bridge.saveAccountInfo(); }, [&] { bridge.saveAvatarData(); },
                                           [&] { bridge.saveOnSongComplete(true); }, [&] { bridge.saveOnQuit(); },
                                           [&] { bridge.saveUserSpentTime(); },  [&] { bridge.saveMailData(); },
                                           [&] { bridge.saveAll(); }};
    ASSERT_TRUE(bridge.savingBlocked());
    for (const auto& save : saves)
        save();
    bridge.load();
    bridge.loadGameData(true);
    bridge.loadActiveAvatarData();
    bridge.removeContext();
    EXPECT_EQ(store.taken(), (Calls{"load", "loadGameData", "loadActiveAvatarData", "removeContext"}));

    bridge.setSavingBlocked(false);
    for (const auto& save : saves)
        save();
    EXPECT_EQ(store.taken(), (Calls{"account", "avatar", "songComplete", "quit", "time", "mail", "account",
                                    "avatar", "time", "mail", "quit"}));
    bridge.setAvatarSavingEnabled(false);
    bridge.saveAvatarData();
    bridge.saveAll();
    EXPECT_EQ(store.taken(), (Calls{"account", "time", "mail", "quit"}));
    EXPECT_FALSE(store.offMain);
}

TEST_F(BridgeTest, SaveAllSavesThePendingSongOnceThenTheQuitData)
{
    bridge.setSavingBlocked(false);
    bridge.setSongCompletePending(true);
    bridge.saveAll();
    EXPECT_FALSE(bridge.songCompletePending());
    bridge.saveAll();
    EXPECT_EQ(store.taken(), (Calls{"account", "avatar", "time", "mail", "songComplete", "account", "avatar", "time",
                                    "mail", "quit"}));
}

TEST_F(BridgeTest, ScheduledSongSaveClearsTheFlagAtOnce)
{
    bridge.setSavingBlocked(false);
    bridge.setSongCompletePending(true);
    bridge.saveOnSongComplete(false);
    EXPECT_FALSE(bridge.songCompletePending());
    EXPECT_EQ(store.taken(), Calls{});
    queue.runPending();
    EXPECT_EQ(store.taken(), Calls{"songComplete"});
    bridge.loadGameData(false);
    EXPECT_EQ(store.taken(), Calls{});
    queue.runPending();
    EXPECT_EQ(store.taken(), Calls{"loadGameData"});
}

TEST_F(BridgeTest, BlockingSavingBetweenStepsStopsTheRest)
{
    bridge.setSavingBlocked(false);
    store.during["avatar"] = [&] { bridge.setSavingBlocked(true); };
    std::atomic<bool> done{false};
    std::thread game([&] {
        bridge.saveAll();
        done = true;
    });
    runMainUntil(done);
    game.join();
    EXPECT_EQ(store.taken(), (Calls{"account", "avatar"}));
    EXPECT_FALSE(store.offMain);
}

// The fault: a game-thread request that found a call running was dropped (quit data lost).
TEST_F(BridgeTest, GameThreadRequestWaitsForTheRunningCall)
{
    bridge.setSavingBlocked(false);
    std::atomic<bool> done{false};
    std::thread game;
    store.during["mail"] = [&] {
        game = std::thread([&] {
            bridge.saveOnQuit();
            done = true;
        });
        while (!done && bridge.waitingCount() == 0)
            std::this_thread::yield();
    };
    bridge.saveMailData(); // on the main thread, holding the store while the game asks
    runMainUntil(done);
    game.join();
    EXPECT_EQ(store.taken(), (Calls{"mail", "quit"}));
    EXPECT_FALSE(store.offMain);
}

// The fault's other half: a main-thread request finding the game thread's call in flight was
// dropped; it now runs after it, and the main thread never waits for the game thread.
TEST_F(BridgeTest, MainThreadRequestQueuesBehindTheGameThreadsCall)
{
    bridge.setSavingBlocked(false);
    std::atomic<bool> done{false};
    std::thread game([&] {
        bridge.saveOnQuit();
        done = true;
    });
    ASSERT_TRUE(queue.waitForWork()); // the quit save waits on this thread now
    EXPECT_TRUE(bridge.busy());
    bridge.saveMailData();
    bridge.saveAll();
    EXPECT_EQ(bridge.queuedCount(), 2u);
    EXPECT_EQ(store.taken(), Calls{});
    runMainUntil(done);
    game.join();
    queue.runPending();
    EXPECT_EQ(store.taken(), (Calls{"quit", "mail", "account", "avatar", "time", "mail", "quit"}));
    EXPECT_EQ(bridge.queuedCount(), 0u);
    EXPECT_FALSE(bridge.busy());
}

// The fault: the game thread read the store itself; the store is the main thread's.
TEST_F(BridgeTest, GenderPiecesAreAskedOnTheMainThread)
{
    std::atomic<bool> done{false};
    bool female = false, male = true;
    std::thread game([&] {
        female = bridge.hasGenderAvatarPieces(1);
        male = bridge.hasGenderAvatarPieces(0);
        done = true;
    });
    runMainUntil(done);
    game.join();
    EXPECT_TRUE(female);
    EXPECT_FALSE(male);
    EXPECT_EQ(store.taken(), (Calls{"hasGenderAvatarPieces", "hasGenderAvatarPieces"}));
    EXPECT_FALSE(store.offMain);
}

// The avatar system's save ({30, 0, 0}, on the game thread) is the store's avatar save, run
// on the main thread; dropped, as the store's own, while the avatar changes (it did nothing).
TEST_F(BridgeTest, TheAvatarSystemsSaveIsTheStoresAvatarSave)
{
    bridge.setSavingBlocked(false);
    Vyx::Game::SaveBridge& game = bridge;
    for (bool enabled : {true, false})
    {
        bridge.setAvatarSavingEnabled(enabled);
        std::atomic<bool> done{false};
        std::thread thread([&] {
            game.saveAvatar();
            done = true;
        });
        runMainUntil(done);
        thread.join();
        EXPECT_EQ(store.taken(), enabled ? Calls{"avatar"} : Calls{}) << enabled;
    }
    EXPECT_FALSE(store.offMain);
}

// The game's account save (the account handler's, the account screens') is the store's
// account save: it did nothing. From the game thread it runs at once, waited for; from the
// main thread it runs after the work running there now, which a game thread waiting on it
// may hold its pass for. Refused while saving is blocked.
TEST_F(BridgeTest, TheAccountEntitySaveIsTheStoresAccountSave)
{
    Vyx::Game::SaveBridge& game = bridge;
    game.writeAccount({});
    queue.runPending();
    EXPECT_EQ(store.taken(), Calls{});
    bridge.setSavingBlocked(false);
    std::atomic<bool> done{false};
    std::thread thread([&] {
        game.writeAccount({});
        done = true;
    });
    runMainUntil(done);
    thread.join();
    EXPECT_EQ(store.taken(), Calls{"account"});
    game.writeAccount({});
    EXPECT_EQ(store.taken(), Calls{});
    queue.runPending();
    EXPECT_EQ(store.taken(), Calls{"account"});
    EXPECT_FALSE(store.offMain);
}

TEST_F(BridgeTest, BackgroundSaveAllWhileTheGameThreadSaves)
{
    bridge.setSavingBlocked(false);
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int i = 0; i < 50; ++i)
        {
            bridge.saveUserSpentTime();
            bridge.requestQuitSave();
        }
        done = true;
    });
    int rounds = 0;
    while (!done)
    {
        bridge.saveAll(); // the delegate's move to the background
        ++rounds;
        queue.runPending();
    }
    game.join();
    queue.runPending();
    const Calls calls = store.taken();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "account"), rounds); // none dropped
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "quit"), rounds + 50);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "time"), rounds + 50);
    EXPECT_FALSE(store.offMain);
}

TEST_F(BridgeTest, ShutdownEndsAGameThreadWaitingInABridgeCall)
{
    bridge.setSavingBlocked(false);
    std::atomic<int> returned{0};
    std::thread inCall([&] {
        bridge.saveOnQuit(); // waits for the main thread, which never runs it
        ++returned;
    });
    ASSERT_TRUE(queue.waitForWork());
    std::thread behind([&] {
        bridge.saveUserSpentTime(); // waits for the call above
        ++returned;
    });
    while (bridge.waitingCount() == 0)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    bridge.shutdown();
    inCall.join();
    behind.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(returned, 2);
    queue.runPending(); // the abandoned save never starts
    bridge.saveOnQuit();
    bridge.load();
    EXPECT_FALSE(bridge.hasGenderAvatarPieces(1));
    EXPECT_EQ(store.taken(), Calls{});
}

// The fault: terminate's saveAll, queued behind the game thread's call, was dropped by the
// shut-down that came straight after it.
TEST_F(BridgeTest, TerminateWhileTheGameThreadIsInABridgeCallStillSaves)
{
    bridge.setSavingBlocked(false);
    std::thread game([&] { bridge.saveOnQuit(); });
    ASSERT_TRUE(queue.waitForWork()); // the quit save holds the store, waiting on this thread
    ASSERT_TRUE(bridge.busy());
    bridge.saveAllThenShutdown(); // the delegate's terminate
    game.join();
    EXPECT_TRUE(bridge.isShutDown());
    EXPECT_EQ(store.taken(), (Calls{"quit", "account", "avatar", "time", "mail", "quit"}));
    EXPECT_FALSE(store.offMain);
}

TEST(SaveDataBridgeNull, TheNullStoreNeverUnblocksSaving)
{
    ManualMainQueue queue;
    NullSaveStore store;
    SaveDataBridge bridge(store, queue);
    bridge.load();
    EXPECT_FALSE(bridge.isLoading());
    EXPECT_FALSE(bridge.hasGenderAvatarPieces(0));
    Vyx::Game::SavedProgress progress;
    EXPECT_FALSE(bridge.readProgress(progress));
    EXPECT_TRUE(bridge.savingBlocked());
}
