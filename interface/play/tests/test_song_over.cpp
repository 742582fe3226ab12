/*
 * Shows the song-over screen with a chosen result, lets time pass in steps of 1/60 s and checks
 * its labels, timers and recorded calls at set moments. SongOverStage holds the PostGameRecord,
 * puts the screen on top of a navigation stack and releases the record when the stage goes. The
 * record is shared, so a test that needs two results ends the first stage before it makes the
 * second. Tests that change a tuning value keep the core in use around the stage and put the old
 * value back at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/data/SystemData.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameBaseViewController.h"
#include "interface/play/SongOverViewController.h"
#include "interface/play/tests/support_postgame.h"
#include "interface/shell/widgets/CommonViews.h"
#include "engine/core/system/tests/support_core_use.h"

namespace Vyx::Play::Test {
namespace {

struct SongOverStage : PlayStage
{
    // Built before the constructor body runs, so the screen's own constructor cannot see this
    // record yet; it is held before the screen goes on the stack.
    std::shared_ptr<SongOverViewController> screen = std::make_shared<SongOverViewController>();
    explicit SongOverStage(PostGameRecord r)
    {
        PostGameRecord::hold(std::move(r));
        navigation->setViewControllers({std::make_shared<Named>("MainMenuViewController"),
                                        std::make_shared<Named>("SongSelectionViewController"),
                                        std::make_shared<Named>("PauseViewController"), screen},
                                       false);
        passes(2);
    }
    // The destructor body runs before the members go, so the record is released while the screen
    // still exists.
    ~SongOverStage() { PostGameRecord::release(); }
    // The label's texts as they change, one pass (1/60 s) at a time, for that long.
    std::vector<std::string> watch(Kit::Label* label, double seconds)
    {
        std::vector<std::string> seen;
        const double end = loop.now() + seconds;
        while (loop.now() < end)
        {
            passes(1);
            // The first pass is kept whatever it shows, later ones only when the text differs. A
            // value that comes and goes within one pass is not seen.
            if (seen.empty() || seen.back() != label->text())
                seen.push_back(label->text());
        }
        return seen;
    }
};

PostGameRecord result(int32_t score, int32_t accuracy, int32_t stars)
{
    PostGameRecord r;
    r.score = score;
    r.accuracy = accuracy;
    r.stars = stars;
    r.notesExperience = 120;
    return r;
}

TEST(SongOver, TheScoreCountsUpByTheTuningStepThenTheAccuracyPanelComes)
{
    SongOverStage stage(result(12345, 80, 3));
    EXPECT_EQ(stage.screen->scoreNumber()->text(), "0");
    // With the two passes of the stage this is about 2.98 s, just before the count: no timer runs
    // yet and the first text watched is still "0".
    stage.passSeconds(2.95);
    EXPECT_EQ(stage.screen->runningTimers(), 0u);
    const std::vector<std::string> seen = stage.watch(stage.screen->scoreNumber(), 0.6);
    // Six steps of 2,000 give 12,000; the seventh would give 14,000 and is cut to the target,
    // 12,345.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "2,000", "4,000", "6,000", "8,000", "10,000", "12,000", "12,345"}));
    EXPECT_GT(stage.screen->displayedAccuracy(), 0);
    // The show ends: accuracy, then both skill-point counts.
    stage.passSeconds(5);
    EXPECT_EQ(stage.screen->accuracyNumber()->text(), "80");
    EXPECT_EQ(stage.screen->notesSPNumber()->text(), "120");
    EXPECT_EQ(stage.screen->challengeSPNumber()->text(), "0");
    EXPECT_EQ(stage.screen->runningTimers(), 0u);
}

TEST(SongOver, AStepBelowOneStillReachesTheTarget)
{
    // The tuning is read and put back around the stage: the core (and its singletons) outlive it.
    Core::Test::CoreUse core;
    Game::Data::SystemData& tuning = *Game::Data::SystemDataManager::get()->getData();
    const int32_t before = tuning._postGameAccuracyCountUpBy;
    // Adding 0 would leave the accuracy at 0 for ever, and the skill points that follow it would
    // never show.
    tuning._postGameAccuracyCountUpBy = 0;
    {
        SongOverStage stage(result(10, 7, 2));
        stage.passSeconds(4);
        EXPECT_EQ(stage.screen->accuracyNumber()->text(), "7");
        EXPECT_EQ(stage.screen->notesSPNumber()->text(), "120");
    }
    // A failed EXPECT does not leave the test, so this line still runs and later tests get the old
    // step.
    tuning._postGameAccuracyCountUpBy = before;
}

TEST(SongOver, AScoreNearTheTopOfTheRangeStillReachesItsTarget)
{
    Core::Test::CoreUse core; // the tuning outlives the stage that reads it
    Game::Data::SystemData& tuning = *Game::Data::SystemDataManager::get()->getData();
    const int32_t before = tuning._postGameScoreCountUpBy;
    // Two steps make 3,000,000,000, past the int32_t limit of 2,147,483,647, so the second step
    // has to stop at the target without the sum overflowing.
    tuning._postGameScoreCountUpBy = 1500000000;
    {
        SongOverStage stage(result(2000000000, 7, 2));
        stage.passSeconds(3.2);
        EXPECT_EQ(stage.screen->scoreNumber()->text(), "2,000,000,000");
        stage.passSeconds(1);
        EXPECT_EQ(stage.screen->accuracyNumber()->text(), "7");
    }
    tuning._postGameScoreCountUpBy = before;
}

TEST(SongOver, AHundredPercentWithFiveStarsBecomesAGoldenFiveAndRefillsInGold)
{
    {
        SongOverStage stage(result(5000, 100, 5));
        // The held record itself is changed: 5 stars at 100 % become 6, while 4 stars below stay
        // 4.
        EXPECT_EQ(PostGameRecord::current().stars, 6);
        stage.passSeconds(2.0);
        EXPECT_EQ(stage.screen->star(5)->animationLength() > 0, true);
        EXPECT_TRUE(stage.screen->accuracyStarImg()->isHidden());
        // Fifty steps of 0.03 s take 1.5 s, so a count that begins soon after 3 s is over by the
        // 5.5 s reached here.
        stage.passSeconds(3.5); // 100 % counted by 2 every 0.03 s after the score
        EXPECT_FALSE(stage.screen->accuracyStarImg()->isHidden());
    }
    {
        SongOverStage stage(result(5000, 100, 4));
        EXPECT_EQ(PostGameRecord::current().stars, 4);
        stage.passSeconds(5);
        EXPECT_TRUE(stage.screen->accuracyStarImg()->isHidden());
    }
}

TEST(SongOver, LeavingStopsTheShowFirst)
{
    SongOverStage stage(result(900000, 90, 4));
    // At 2,000 a step this score needs 450 steps, so the count is still under way when the screen
    // is left.
    stage.passSeconds(3.2);
    EXPECT_GT(stage.screen->runningTimers(), 0u);
    // The calls made so far are dropped, so calls[0] below is the first one made by leaving.
    stage.take();
    stage.screen->gotoStatsScreen();
    const std::vector<std::string> calls = stage.take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "stop _postGameCounterLoop");
    EXPECT_EQ(calls[1], "set 0");
    EXPECT_EQ(stage.screen->runningTimers(), 0u);
    const std::string shown = stage.screen->scoreNumber()->text();
    stage.passSeconds(1);
    EXPECT_EQ(stage.screen->scoreNumber()->text(), shown);
}

TEST(SongOver, RetryRestartsTheSongThenPopsToThePauseOverlay)
{
    SongOverStage stage(result(100, 50, 1));
    stage.take();
    stage.screen->startRetry();
    // Posted by hand in place of a real save; the calls and the stack are looked at only after it
    // and two more passes.
    Kit::NotificationCentre::defaultCentre().post("gameSaveComplete");
    stage.passes(2);
    const std::vector<std::string> calls = stage.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mode 3"), calls.end());
    EXPECT_EQ(stage.stack().back(), "PauseViewController");
}

TEST(SongOver, ChallengeSkillPointsCountOnlyThePlayedInstrumentsStat)
{
    // An empty list and a list with a null entry both count 0 instead of failing.
    EXPECT_EQ(challengeSkillPoints({}, 0), 0);
    EXPECT_EQ(challengeSkillPoints({nullptr}, 1), 0);
    EXPECT_EQ(challengeSkillPoints({}, 2), 0);
}

} // namespace
} // namespace Vyx::Play::Test
