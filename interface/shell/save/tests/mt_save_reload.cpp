// The pause overlay's Quit and Restart wait for "gameLoadComplete": the reload they ask for
// must come to it whatever the bridge and the store find. A reload asked while the game
// thread's save holds the store is queued and runs after it (it was refused and never
// posted); a reload of a store with no root posts it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "interface/shell/MainQueue.h"
#include "interface/shell/SaveDataBridge.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell;
using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

namespace {

long completions(const SaveFixture& f)
{
    return std::count(f.notifications.begin(), f.notifications.end(), "gameLoadComplete");
}

} // namespace

TEST(SaveReload, ARestartsReloadBehindTheGameThreadsSaveRunsAfterIt)
{
    SaveFixture f;
    f.store->load();
    ManualMainQueue main;
    SaveDataBridge bridge(*f.store, main);
    bridge.setSavingBlocked(false);
    f.notifications.clear();
    std::atomic<bool> done{false};
    // The song mode's quit save, on the game thread, waits on the main thread for the store.
    std::thread game([&] {
        bridge.saveOnQuit();
        done = true;
    });
    ASSERT_TRUE(main.waitForWork());
    ASSERT_TRUE(bridge.busy());
    bridge.loadGameData(true); // the restart's reload, waiting: the store is taken
    EXPECT_EQ(completions(f), 0);
    EXPECT_EQ(bridge.queuedCount(), 1u);
    while (!done)
        if (main.pendingCount() > 0)
            main.runPending();
        else
            std::this_thread::yield();
    game.join();
    main.runPending();
    EXPECT_EQ(completions(f), 1);
    EXPECT_EQ(bridge.queuedCount(), 0u);
    // And the quit's reload, scheduled, the same way.
    bridge.loadGameData(false);
    main.runPending();
    EXPECT_EQ(completions(f), 2);
    bridge.shutdown();
}

TEST(SaveReload, AStoreWithNoRootStillAnnouncesTheReload)
{
    struct Case
    {
        const char* name;
        bool loadFirst; // a full load before: the first-run defaults are written
        bool dropRoot;  // then the root row is deleted outside the store
    } cases[] = {{"never loaded", false, false}, {"root deleted", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SaveFixture f;
        if (c.loadFirst)
            f.store->load();
        if (c.dropRoot)
        {
            f.store->removeContext();
            sql(f.store->storePath(), "DELETE FROM GameInfo");
        }
        f.game.experience[0] = 77;
        f.notifications.clear();
        ManualMainQueue main;
        SaveDataBridge bridge(*f.store, main);
        bridge.loadGameData(true);
        EXPECT_EQ(completions(f), 1);
        EXPECT_EQ(f.game.experience[0], 77); // nothing to read back: the game keeps its values
        bridge.shutdown();
    }
}
