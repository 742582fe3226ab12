// The bridge over the real store: saves are dropped until the stored avatar is complete.
#include <gtest/gtest.h>

#include "interface/shell/MainQueue.h"
#include "interface/shell/SaveDataBridge.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell;
using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

TEST(SaveBridgeStore, SavesDroppedUntilAvatarCompletelyLoaded)
{
    SaveFixture f;
    // A stored outfit of two pieces.
    f.store->load();
    f.avatar->applyPending();
    f.avatar->worn() = {{"Avatar.Hat", 1, 2}, {"Avatar.Boots", 3, 4}};
    f.store->saveAvatarData();
    f.store->removeContext();
    f.gameMessages.clear();

    ManualMainQueue main;
    SaveDataBridge bridge(*f.store, main);
    f.avatar->setSavingBlocked = [&bridge](bool on) { bridge.setSavingBlocked(on); };
    bridge.load(); // on the main thread: runs at once
    f.game.experience[0] = 321;
    bridge.saveOnSongComplete(true);
    EXPECT_TRUE(f.notifications.empty()); // dropped: no save ran
    f.avatar->applyPending(); // set gender: the hand-shake queues the colours and wears
    bridge.saveOnSongComplete(true);
    EXPECT_TRUE(f.notifications.empty());
    f.avatar->applyPending(); // the two wears: the last unblocks
    EXPECT_FALSE(bridge.savingBlocked());
    EXPECT_EQ(std::count(f.gameMessages.begin(), f.gameMessages.end(), "AvatarCompletelyLoaded"), 1);
    bridge.saveOnSongComplete(true);
    EXPECT_EQ(f.notifications, std::vector<std::string>{"gameSaveComplete"});
    bridge.shutdown();
    main.runPending();
}
