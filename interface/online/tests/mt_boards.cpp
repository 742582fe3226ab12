// The board and name screens with their task results posted on another thread, as the game
// thread posts them: the read's rows and the creation's result reach the screens through the
// main thread's perform-and-wait while the main thread runs its loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/online/tests/support_boards.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Online {
namespace {

// Runs the main loop until the poster thread has finished its work.
template <class Work> void postFromAnotherThread(Online::Test::BoardWorld& world, Work work)
{
    std::atomic<bool> done{false};
    std::thread poster([&] {
        work();
        done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i)
        world.passes(1);
    poster.join();
    world.passes(1);
}

TEST(BoardThreads, AReadPostedOnTheGameThreadFillsTheTable)
{
    Online::Test::BoardWorld world;
    auto board = std::make_shared<LeaderBoardViewController>();
    board->setTitleOfLeaderBoard("GUITAR RANK");
    board->setIsSongLeaderBoard(false);
    world.show(board, "LeaderBoard");
    const uint32_t id = world.readIds.back();
    const std::vector<Online::Test::Row> rows = Online::Test::ladder(25, 1, 12, world.user);
    postFromAnotherThread(world, [&] { world.deliverRead(id, rows); });
    ASSERT_EQ(board->entries().size(), 10u);
    EXPECT_EQ(board->entryAt(5)->name, world.user);
    EXPECT_FALSE(board->tableView()->isHidden());
}

// The name screen's Done for NAME, then the screen gone with its creation pending; its task.
uint32_t leaveWithACreationPending(Online::Test::BoardWorld& world, const char* name)
{
    auto screen = std::make_shared<LeaderboardNameViewController>();
    world.show(screen, "LeaderboardName");
    screen->accountNameTextField()->setText(name);
    screen->emailBoxChanged();
    screen->doneButton()->sendActions(Kit::kTouchUpInside);
    const uint32_t id = screen->currOrbweaveTask();
    world.navigation->popViewController(false);
    world.passes(2);
    return id;
}

TEST(BoardThreads, ACreationEndingOnTheGameThreadAfterTheScreenWent)
{
    Online::Test::BoardWorld world;
    Online::Test::CredentialsUse credentials;
    const uint32_t id = leaveWithACreationPending(world, "Thread_Name");
    ASSERT_EQ(PendingNameChange::pendingCount(), 1u);
    postFromAnotherThread(world, [id] { Online::Test::BoardWorld::post("OrbweaveCreateAccountTaskDone", id, nullptr); });
    EXPECT_EQ(PendingNameChange::pendingCount(), 0u);
    EXPECT_EQ(world.deleted, std::vector<std::string>{"20260101123456"});
    EXPECT_EQ(world.reUploads, 1);
}

// The creation's Done posted inside a game pass after the screen went: the helper saves the
// account on the main thread, and a save runs between passes. The poster waited on the main
// thread without letting its pass go, so the save waited for a pass that waited for it (the
// game froze).
TEST(BoardThreads, APendingCreationsDoneInAPassSavesOnTheMainThread)
{
    Online::Test::BoardWorld world;
    Online::Test::CredentialsUse credentials;
    Shell::PassLock pass;
    int betweenPasses = 0;
    boardServices().saveAccountInfo = [&] {
        Shell::PassLock::Held between(&pass);
        ++betweenPasses;
    };
    const uint32_t id = leaveWithACreationPending(world, "Pass_Name");
    ASSERT_EQ(PendingNameChange::pendingCount(), 1u);
    postFromAnotherThread(world, [&pass, id] {
        pass.beginPass();
        Online::Test::BoardWorld::post("OrbweaveCreateAccountTaskDone", id, nullptr);
        pass.endPass();
    });
    EXPECT_EQ(betweenPasses, 1);
    EXPECT_EQ(PendingNameChange::pendingCount(), 0u);
    EXPECT_EQ(world.deleted, std::vector<std::string>{"20260101123456"});
}

} // namespace
} // namespace Vyx::Online
