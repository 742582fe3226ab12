// The game thread's messages to the pause overlay and the results screens: each hands its
// work to the main thread, and "newGameModeLoaded" in mode 2 waits until the pop has happened.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameBaseViewController.h"
#include "interface/play/PostGameStatsViewController.h"
#include "interface/play/tests/support_postgame.h"

namespace Vyx::Play::Test {
namespace {

// Runs the main loop until the game-thread work is done.
void serveUntil(PlayStage& stage, const std::atomic<bool>& done)
{
    while (!done.load())
    {
        stage.loop.queue().drain();
        stage.passes(1);
        std::this_thread::yield();
    }
    stage.passes(2);
}

TEST(PauseOverlayThreads, AQuitsNewModeWaitsForThePopOnTheMainThread)
{
    PlayStage stage;
    auto pause = std::make_shared<PauseViewController>();
    stage.navigation->setViewControllers({std::make_shared<Named>("GameSettingViewController"), pause}, false);
    stage.passes(3);
    stage.threadMode = 2;
    std::atomic<bool> done{false};
    std::thread game([&] {
        stage.game("gamepaused");
        stage.game("newGameModeLoaded"); // returns once the overlay has been popped
        done.store(true);
    });
    serveUntil(stage, done);
    game.join();
    EXPECT_EQ(stage.stack().back(), "GameSettingViewController");
}

TEST(PauseOverlayThreads, TheResultsNextPopsWhenTheFrontEndHasLoaded)
{
    PlayStage stage;
    PostGameRecord::hold({});
    auto stats = std::make_shared<PostGameStatsViewController>();
    stage.navigation->setViewControllers({std::make_shared<Named>("MainMenuViewController"),
                                          std::make_shared<Named>("SongSelectionViewController"),
                                          std::make_shared<Named>("PauseViewController"), stats},
                                         false);
    stage.passes(3);
    stage.threadMode = 2;
    std::atomic<bool> done{false};
    std::thread game([&] {
        stage.game("newGameModeLoaded");
        done.store(true);
    });
    serveUntil(stage, done);
    game.join();
    EXPECT_EQ(stage.stack().back(), "SongSelectionViewController");
    PostGameRecord::release();
}

} // namespace
} // namespace Vyx::Play::Test
