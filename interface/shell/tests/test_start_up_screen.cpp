/*
 * Checks when the start-up screen gives way to the promotion screen, and that it copes with being
 * freed or losing its view. The hand-over needs two things, in either order: the end of a timed
 * sequence and the newGameModeLoaded message, sent here from another thread. StartUpRun makes the
 * screen the root of a navigation controller and steps a virtual clock, so tests read the outcome
 * from the top controller's class name and a count of promotion screens made. The last two tests
 * build the screen alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/StartUpScreen.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;

namespace {

// Shared by the whole process, so StartUpRun sets it back to zero for each test that counts.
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
    // Member order matters: the loop is built before the objects that run on it and destroyed
    // after them.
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
        // The small margin absorbs rounding in the clock's summed steps: at 2.3999999999 a run to
        // 2.4 stops instead of making one more pass.
        while (loop.now() < seconds - 1e-9)
            loop.runPass();
    }
    std::string top() const { return navigation->topViewController()->className(); }
    // The game thread's message.
    void frontEndLoaded()
    {
        // The join guarantees the message has been sent on return; its effect still waits for a
        // later pass of the loop.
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
    // 2.4 and 2.55 bracket the end of the sequence: at the first the load is known but the screen
    // must stay, at the second it must be gone.
    run.runTo(2.4);
    EXPECT_TRUE(run.screen->gameLoaded());
    EXPECT_FALSE(run.screen->startUpInFinalState());
    EXPECT_EQ(run.top(), "StartUpViewController");
    run.runTo(2.55);
    EXPECT_TRUE(run.screen->startUpInFinalState());
    EXPECT_EQ(run.top(), "PromotionViewController");
    // One controller on the stack means the start-up screen was replaced, not covered by a push.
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
    // Sent twice before any pass, so both arrivals are pending when the loop next runs.
    run.frontEndLoaded();
    run.loop.runPass();
    EXPECT_EQ(run.top(), "PromotionViewController");
    // Runs on for another second, so that a delayed second hand-over would show in the count.
    run.runTo(5.0);
    EXPECT_EQ(promotionsMade, 1);
}

TEST(StartUpScreen, OtherGameEventsAreIgnored)
{
    StartUpRun run;
    std::thread game([&] { run.screen->gameMessage("newGameModeRequested"); });
    game.join();
    // Past the 2.55 by which a loaded front end would have handed over, so staying put is due to
    // the ignored event.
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
    // Expiry also proves that the queued arrival holds no owning reference to the screen.
    ASSERT_TRUE(gone.expired());
    loop.runPass(); // ASan: no write into the freed screen
    SUCCEED();
}

// A memory warning that unloads the screen's view (it is out of the window) lets the outlets
// go with it; the next view comes from the nib again.
TEST(StartUpScreen, UnloadingTheViewLetsItsOutletsGo)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vyx_start_up_nib_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the nib is complete on
    // disk before the bundle reads it.
    std::ofstream(dir / "StartUpTest.kqx")
        << "<kqx>\n"
           "\t<object refname=\"root\" type=\"NibView\" root=\"true\"/>\n"
           "\t<object refname=\"logo\" type=\"NibImageView\" root=\"true\">\n"
           "\t\t<var name=\"_parent\" ref=\"this.root\"/>\n\t</object>\n"
           "\t<object refname=\"spinner\" type=\"NibActivityIndicator\" root=\"true\">\n"
           "\t\t<var name=\"_parent\" ref=\"this.root\"/>\n\t</object>\n"
           "\t<object refname=\"black\" type=\"NibView\" root=\"true\">\n"
           "\t\t<var name=\"_parent\" ref=\"this.root\"/>\n\t</object>\n"
           "\t<object refname=\"o0\" type=\"NibOutlet\" root=\"true\">\n"
           "\t\t<var name=\"_name\" value=\"view\"/>\n\t\t<var name=\"_destination\" ref=\"this.root\"/>\n\t</object>\n"
           "\t<object refname=\"o1\" type=\"NibOutlet\" root=\"true\">\n"
           "\t\t<var name=\"_name\" value=\"loadingView\"/>\n\t\t<var name=\"_destination\" ref=\"this.logo\"/>\n\t</object>\n"
           "\t<object refname=\"o2\" type=\"NibOutlet\" root=\"true\">\n"
           "\t\t<var name=\"_name\" value=\"activityIndicator\"/>\n\t\t<var name=\"_destination\" ref=\"this.spinner\"/>\n\t</object>\n"
           "\t<object refname=\"o3\" type=\"NibOutlet\" root=\"true\">\n"
           "\t\t<var name=\"_name\" value=\"theBlackness\"/>\n\t\t<var name=\"_destination\" ref=\"this.black\"/>\n\t</object>\n"
           "</kqx>\n";
    Kit::Bundle bundle(dir.string());
    Kit::Bundle::installMain(&bundle);
    auto screen = std::make_shared<StartUpViewController>();
    screen->setNibName("StartUpTest");
    // Called for its side effect: asking for the view loads the nib and fills the outlets.
    screen->view();
    EXPECT_NE(screen->loadingView(), nullptr);
    EXPECT_NE(screen->activityIndicator(), nullptr);
    EXPECT_NE(screen->theBlackness(), nullptr);
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_EQ(screen->loadingView(), nullptr);
    EXPECT_EQ(screen->activityIndicator(), nullptr);
    EXPECT_EQ(screen->theBlackness(), nullptr);
    screen->view(); // loaded again, outlets again
    EXPECT_NE(screen->loadingView(), nullptr);
    // The installed bundle is a local variable, so it is withdrawn before it goes out of scope.
    Kit::Bundle::installMain(nullptr);
    std::filesystem::remove_all(dir);
}
