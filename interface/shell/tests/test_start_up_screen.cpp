#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/StartUpScreen.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;

namespace {

int promotionsMade = 0;

class Promotion : public Kit::ViewController
{
public:
    Promotion() { ++promotionsMade; }
    const char* className() const override { return "PromotionViewController"; }
};

// The start-up screen as the window's root screen, on a virtual kit clock.
struct StartUpRun
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Kit::ScopedMainRunLoop installed{loop};
    Kit::Window window{Kit::Rect(0, 0, 320, 480)};
    std::shared_ptr<StartUpViewController> screen = std::make_shared<StartUpViewController>();
    std::shared_ptr<Kit::NavigationController> navigation = std::make_shared<Kit::NavigationController>(screen);

    StartUpRun()
    {
        Kit::ClassRegistry::shared().registerController<Promotion>("PromotionViewController");
        promotionsMade = 0;
        Kit::setRootViewController(window, navigation);
    }
    // Passes until the kit clock reads at least `seconds`.
    void runTo(double seconds)
    {
        while (loop.now() < seconds - 1e-9)
            loop.runPass();
    }
    std::string top() const { return navigation->topViewController()->className(); }
    // The game thread's message.
    void frontEndLoaded()
    {
        std::thread game([this] { screen->gameMessage("newGameModeLoaded"); });
        game.join();
    }
};

} // namespace

TEST(StartUpScreen, AFrontEndLoadedEarlyHandsOverExactlyAtTheSequencesEnd)
{
    StartUpRun run;
    run.runTo(1.0);
    run.frontEndLoaded();
    run.runTo(2.4);
    EXPECT_TRUE(run.screen->gameLoaded());
    EXPECT_FALSE(run.screen->startUpInFinalState());
    EXPECT_EQ(run.top(), "StartUpViewController");
    run.runTo(2.55);
    EXPECT_TRUE(run.screen->startUpInFinalState());
    EXPECT_EQ(run.top(), "PromotionViewController");
    EXPECT_EQ(run.navigation->viewControllers().size(), 1u);
    EXPECT_EQ(promotionsMade, 1);
}

TEST(StartUpScreen, AFrontEndLoadedLateHandsOverWhenItArrivesAndOnlyOnce)
{
    StartUpRun run;
    run.runTo(4.0);
    EXPECT_TRUE(run.screen->startUpInFinalState());
    EXPECT_EQ(run.top(), "StartUpViewController");
    run.frontEndLoaded();
    run.frontEndLoaded();
    run.loop.runPass();
    EXPECT_EQ(run.top(), "PromotionViewController");
    run.runTo(5.0);
    EXPECT_EQ(promotionsMade, 1);
}

TEST(StartUpScreen, OtherGameEventsAreIgnored)
{
    StartUpRun run;
    std::thread game([&] { run.screen->gameMessage("newGameModeRequested"); });
    game.join();
    run.runTo(3.0);
    EXPECT_FALSE(run.screen->gameLoaded());
    EXPECT_EQ(run.top(), "StartUpViewController");
}

// The game thread's arrival is handed to the main thread; a screen freed before that runs
// (the stack replaced meanwhile) must not be touched by it.
TEST(StartUpScreen, AnArrivalQueuedForAFreedScreenIsDropped)
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Kit::ScopedMainRunLoop installed{loop};
    auto screen = std::make_shared<StartUpViewController>();
    std::thread game([&] { screen->gameMessage("newGameModeLoaded"); });
    game.join();
    std::weak_ptr<StartUpViewController> gone = screen;
    screen.reset();
    ASSERT_TRUE(gone.expired());
    loop.runPass(); // ASan: no write into the freed screen
    SUCCEED();
}
