/*
 * Runs a real PauseViewController on a navigation stack and checks what it does to the game as an
 * ordered log of short strings, such as "mode 1" or "post 0,4". PauseStage supplies the stack and
 * the log; take() hands over what was logged since the last take, so tests call it before an
 * action to compare that action's entries exactly. Game events are sent in with game(), and load
 * completion arrives as a notification. Quit and restart run in steps, each waiting for one of
 * these, so the order in which a test sends them matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/tests/support_postgame.h"
#include "interface/shell/GlView.h"
#include "interface/shell/SaveDataBridge.h"

namespace Vyx::Play::Test {
namespace {

using Calls = std::vector<std::string>;

bool has(const Calls& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Looks at direct children only; each successful cast adds 1 to the count.
size_t inputViews(Kit::View& root)
{
    size_t n = 0;
    for (const auto& v : root.subviews())
        n += dynamic_cast<Shell::InputView*>(v.get()) != nullptr;
    return n;
}

struct PauseStage : PlayStage
{
    // Held by the stage as well as the stack, so it can still be examined after being popped.
    std::shared_ptr<PauseViewController> pause = std::make_shared<PauseViewController>();
    // Pushed over the set-up screen, as the set-up pushes it.
    void start(const char* under = "MainMenuViewController")
    {
        // The under name becomes the root of a stack of three, and the pause screen is pushed as
        // the fourth. That root is what decides how a start is counted.
        navigation->setViewControllers({std::make_shared<Named>(under), std::make_shared<Named>("SongSelectionViewController"),
                                        std::make_shared<Named>("GameSettingViewController")},
                                       false);
        passes(2);
        navigation->pushViewController(pause, false);
        passes(3);
    }
};

TEST(PauseOverlay, AppearingStartsTheSongAndCountsWhereItWasStartedFrom)
{
    // The same start is reported as "19,0" from the main menu, as "19,1" from a challenge and not
    // at all from a promotion.
    struct Case
    {
        const char* under;
        std::vector<std::string> posts;
    } cases[] = {
        {"MainMenuViewController", {"post 19,0"}},
        {"ChallengeDetailsViewController", {"post 19,1"}},
        {"PromotionViewController", {}},
    };
    for (const Case& c : cases)
    {
        // A new stage for each case keeps the log and the pause screen free of the previous one.
        PauseStage stage;
        stage.start(c.under);
        const Calls calls = stage.take();
        EXPECT_TRUE(has(calls, "mode 1")) << c.under;
        Calls posts;
        for (const std::string& s : calls)
            if (s.rfind("post 19,", 0) == 0)
                posts.push_back(s);
        EXPECT_EQ(posts, c.posts) << c.under;
        ASSERT_TRUE(stage.pause->pauseMenu() && stage.pause->pauseView());
        EXPECT_TRUE(stage.pause->pauseMenu()->isHidden());
        EXPECT_TRUE(stage.pause->pauseView()->isHidden());
        EXPECT_EQ(stage.pause->pauseView()->contentSize().width, 320);
        EXPECT_EQ(stage.pause->pauseView()->contentSize().height, 800);
    }
}

TEST(PauseOverlay, WithoutProgrammableShadersTheScreensBelowReleaseFirst)
{
    PauseStage stage;
    stage.programmable = false;
    stage.start();
    Calls calls = stage.take();
    // Both positions come from one copy of the log, since iterators can be compared for order only
    // within the same vector.
    auto warning = std::find(calls.begin(), calls.end(), "warning");
    auto mode = std::find(calls.begin(), calls.end(), "mode 1");
    ASSERT_NE(warning, calls.end());
    EXPECT_LT(warning, mode);
}

TEST(PauseOverlay, ARetryAppearanceReplacesTheTouchViewInsteadOfAddingOne)
{
    PauseStage stage;
    stage.start();
    Kit::View& root = *stage.pause->view();
    ASSERT_EQ(inputViews(root), 1u);
    Shell::InputView* first = stage.pause->inputView();
    EXPECT_EQ(root.subviews().back().get(), first); // on top of the screen's views
    // Each round covers the screen and comes back to it, which makes it appear again. If the old
    // touch view were left in place, the count would go 2, 3, 4 and touches would meet stacked
    // views.
    for (int retry = 0; retry < 3; ++retry)
    {
        stage.navigation->pushViewController(std::make_shared<Named>("SongOverViewController"), false);
        stage.passes(2);
        stage.navigation->popToViewController(stage.pause.get(), false);
        stage.passes(2);
        EXPECT_EQ(inputViews(root), 1u) << "retry " << retry;
    }
    EXPECT_NE(stage.pause->inputView(), first);
}

TEST(PauseOverlay, PauseAndResumeReportTheMenuTimeAndResumeOnlyWithSound)
{
    PauseStage stage;
    stage.start();
    stage.take();
    stage.game("gamepaused");
    stage.passes(1);
    EXPECT_FALSE(stage.pause->pauseMenu()->isHidden());
    EXPECT_EQ(stage.take(), (Calls{"post 0,10,16"}));
    // The sound system is down (an interruption): the menu stays, the time keeps running.
    stage.soundUp = false;
    // With the sound down nothing at all may be logged, not even the select sound, so the test for
    // sound has to come before the other steps of resuming.
    stage.pause->pauseOffPressed();
    EXPECT_TRUE(stage.take().empty());
    EXPECT_FALSE(stage.pause->pauseMenu()->isHidden());
    stage.soundUp = true;
    stage.pause->pauseOffPressed();
    EXPECT_EQ(stage.take(), (Calls{"sound _UISelect", "post 0,11,16", "post 0,4"}));
    EXPECT_TRUE(stage.pause->pauseMenu()->isHidden());
}

TEST(PauseOverlay, TheLowMemoryNoticeComesOncePerInterruption)
{
    PauseStage stage;
    stage.start();
    stage.memoryLow = true;
    // Memory is low from here to the end, so the interruption below is what makes the difference:
    // this pause shows no notice, the first one after the interruption does, and the next does
    // not.
    stage.pause->pauseOn();
    EXPECT_FALSE(has(stage.take(), "ok " + std::string("The device is low on memory. Close other programs for the best play.")));
    stage.game("interruptionStarted");
    stage.pause->pauseOn();
    EXPECT_TRUE(has(stage.take(), "ok The device is low on memory. Close other programs for the best play."));
    stage.pause->pauseOn();
    EXPECT_TRUE(stage.take().empty());
}

TEST(PauseOverlay, QuitSavesReloadsLoadsTheFrontEndThenPopsBackToTheSetUp)
{
    PauseStage stage;
    stage.start();
    stage.take();
    stage.pause->quitPressed();
    EXPECT_EQ(stage.take(), (Calls{"sound _UISelect", "yesno Quit this song? Your progress in it will be lost."}));
    stage.yes();
    // The loading screen goes up before the load is asked for. The load does not wait, so the flow
    // stops here and goes on when the completion arrives.
    EXPECT_EQ(stage.take(), (Calls{"post 0,11,16", "close", "sound _UISelect", "notify showLoadingScreen", "post 0,5",
                                   "load nowait"}));
    EXPECT_TRUE(stage.pause->waitingForLoad());
    // Sent by hand, as the stage's loader only logs the request. The new mode may be asked for now
    // and not earlier; the pop back to the set-up waits for "newGameModeLoaded" in turn.
    Kit::NotificationCentre::defaultCentre().post("gameLoadComplete");
    EXPECT_EQ(stage.take(), (Calls{"mode 2"}));
    EXPECT_FALSE(stage.pause->waitingForLoad());
    stage.game("newGameModeLoaded");
    stage.passes(2);
    EXPECT_EQ(stage.take(), (Calls{"notify hideLoadingScreen"}));
    EXPECT_EQ(stage.stack().back(), "GameSettingViewController");
}

TEST(PauseOverlay, RestartReloadsAtOnceRestartsAndHidesTheLoadingScreenOnTheNewMode)
{
    PauseStage stage;
    stage.start();
    // Posts the completion from inside the load call, so the screen must already be listening when
    // it asks. A flow that set up its waiting afterwards would miss it and never reach "mode 3".
    playFlow().loadGameData = [&stage](bool wait) {
        stage.calls.push_back(wait ? "load wait" : "load nowait");
        Kit::NotificationCentre::defaultCentre().post("gameLoadComplete");
    };
    stage.take();
    stage.pause->restartLevel();
    EXPECT_EQ(stage.take(), (Calls{"sound _UISelect", "yesno Restart this song? Your progress in it will be lost."}));
    stage.yes();
    // Unlike quitting, this load is asked to wait, and the new mode and the "19,2" count follow in
    // the same step. The loading screen stays up until the mode reports itself loaded.
    EXPECT_EQ(stage.take(), (Calls{"close", "sound _UISelect", "post 0,11,16", "notify showLoadingScreen", "load wait",
                                   "mode 3", "post 19,2"}));
    stage.game("newGameModeLoaded");
    stage.passes(1);
    EXPECT_EQ(stage.take(), (Calls{"notify hideLoadingScreen"}));
    EXPECT_EQ(stage.stack().back(), "PauseViewController");
}

// The store call the bridge runs meanwhile: a reload asked then is queued, not refused, and
// still ends with "gameLoadComplete".
struct ReloadingStore : Shell::NullSaveStore
{
    int loads = 0;
    void loadGameData() override
    {
        ++loads;
        Kit::NotificationCentre::defaultCentre().post("gameLoadComplete");
    }
};

TEST(PauseOverlay, ARestartAskedWhileTheStoreIsBusyStillTakesTheLoadingScreenDown)
{
    PauseStage stage;
    stage.start();
    Shell::ManualMainQueue main;
    ReloadingStore store;
    Shell::SaveDataBridge bridge(store, main);
    // Sends the screen's reload through the bridge, so that it meets the bridge's own queueing.
    playFlow().loadGameData = [&](bool wait) { bridge.loadGameData(wait); };
    stage.take();
    // The player's Yes lands while another store call runs on the main thread.
    bridge.performOnMain([&](Shell::SaveStore&) { stage.pause->beginRestart(); }, true);
    // Queued work runs only when pumped. The limit of five rounds turns a lost reload into a
    // failed check below instead of an endless loop.
    for (int i = 0; i < 5 && store.loads == 0; ++i)
        main.runPending();
    EXPECT_EQ(store.loads, 1);
    Calls calls = stage.take();
    EXPECT_TRUE(has(calls, "mode 3"));
    stage.game("newGameModeLoaded");
    stage.passes(1);
    EXPECT_EQ(stage.take(), (Calls{"notify hideLoadingScreen"}));
}

TEST(PauseOverlay, TheSongsEndPushesTheSongOverScreen)
{
    PauseStage stage;
    // The song over screen is made by its class name, so a class must be registered under it
    // before the event arrives.
    Kit::ClassRegistry::shared().registerController<Named>("SongOverViewController");
    stage.start();
    stage.game("songOver");
    stage.passes(3);
    // Three screens below, the pause screen and the song over screen make five.
    ASSERT_EQ(stage.stack().size(), 5u);
    EXPECT_EQ(stage.navigation->viewControllers().back()->nibName(), "SongOver");
}

TEST(PauseOverlay, EachDebugSwitchWritesItsSettingAndShowsIt)
{
    PauseStage stage;
    stage.start();
    const int32_t tags[] = {8, 9, 10, 20, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
    // Both values are tried on every switch, so one that ignores the change cannot pass just
    // because it already had the right value.
    for (bool on : {true, false})
        for (int32_t tag : tags)
        {
            stage.pause->switchChanged(tag, on);
            EXPECT_EQ(PauseViewController::settingOf(tag), on) << tag;
            // Writing a setting and showing it are separate steps: the control is checked after
            // this refresh, the stored value before it.
            stage.pause->updateSwitches();
            auto* control = dynamic_cast<Kit::Control*>(stage.pause->pauseView()->viewWithTag(tag));
            ASSERT_NE(control, nullptr) << tag;
            EXPECT_EQ(control->isSelected(), on) << tag;
        }
    // Of the 28 changes made by 14 tags in two rounds, two log this entry. It is counted before
    // the last loop, which changes the switches again.
    EXPECT_EQ(std::count(stage.calls.begin(), stage.calls.end(), "debug status"), 2);
    for (int32_t tag : tags)
        stage.pause->switchChanged(tag, tag == 8 || tag == 9 || tag == 10 || tag == 20 || tag == 24 || tag == 25);
}

TEST(PauseOverlay, TheCheatsChangeTheRecordsThenSave)
{
    PauseStage stage;
    stage.start();
    // The cheats write to this list and the saves to the stage's log, so the records changed and
    // the number of saves are checked apart.
    Calls done;
    PauseCheats& c = pauseCheats();
    c.addExperience = [&](int32_t instrument, int32_t amount) {
        done.push_back("xp " + std::to_string(instrument) + " " + std::to_string(amount));
    };
    c.unlockAllRewards = [&] { done.push_back("unlock"); };
    c.jumpToLastRanks = [&] { done.push_back("last"); };
    c.completeAllChallenges = [&] { done.push_back("complete"); };
    c.resetRanks = [&] { done.push_back("ranks"); };
    c.resetCompletedChallenges = [&] { done.push_back("completed"); };
    c.resetTracker = [&] { done.push_back("tracker"); };
    c.relockRewards = [&] { done.push_back("relock"); };
    c.resetSongProgress = [&] { done.push_back("songs"); };
    stage.take();
    // Experience goes to instrument 0 with the amount unchanged, and it does not save, unlike the
    // cheats that follow.
    stage.pause->addXp(1000);
    stage.pause->addXp(100000);
    EXPECT_TRUE(stage.take().empty()); // nothing saved
    stage.pause->unlockAllRewards();
    stage.pause->jumpToLastRockRanks();
    stage.pause->completeAllChallenges();
    EXPECT_EQ(stage.take(), (Calls{"save wait", "save wait", "save wait"}));
    // Five resets run in a fixed order but share one save, and the post comes after it. Saving
    // after each reset would show here as extra entries.
    stage.pause->resetGame();
    EXPECT_EQ(stage.take(), (Calls{"save wait", "post 15,5"}));
    EXPECT_EQ(done, (Calls{"xp 0 1000", "xp 0 100000", "unlock", "last", "complete", "ranks", "completed", "tracker",
                           "relock", "songs"}));
}

} // namespace
} // namespace Vyx::Play::Test
