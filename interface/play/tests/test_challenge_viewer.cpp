// The challenge viewer main screen and the Duro Ruredo over the sample data: counts, bars,
// the launch source, the messages, the smoke's steps, the suggestion's two roads, the input
// switched off through the forward and back delays, and the suggestion service's own Random.
#include <gtest/gtest.h>

#include <cmath>

#include "game/progress/ChallengeSuggestions.h"
#include "game/play/LoopingSoundPlayer.h"
#include "game/progress/ChallengeTracker.h"
#include "game/ui2d/Random.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/view/Label.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/play/challenges/ChallengeViewerMainViewController.h"
#include "interface/play/tests/support_challenge_world.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play {
namespace {

using Play::Test::ChallengeWorld;
using Progress = Game::Progress::ChallengeSuggestionManager;

// The label under the view with that text, or null.
Kit::Label* labelWithText(Kit::View* view, const std::string& text)
{
    // The view itself is checked before its children, and each child's subtree is searched to the
    // bottom before the next child. When two labels share a text, the first in that order wins.
    if (!view)
        return nullptr;
    if (auto* label = dynamic_cast<Kit::Label*>(view); label && label->text() == text)
        return label;
    for (const auto& child : view->subviews())
        if (Kit::Label* found = labelWithText(child.get(), text))
            return found;
    return nullptr;
}

// Base fixture. The sound hook and the suggestion service are shared by the whole process, so both
// the constructor and the destructor reset them; without that, one test's seed or service would
// reach the next.
struct ChallengeViewer : ::testing::Test
{
    ChallengeWorld world;
    // Filled through challengeSoundHook with roles such as "_duroRuredoSlideDown". It is a
    // separate list from world.sounds, where "select" and "back" arrive, so a test that checks
    // both must clear both.
    std::vector<std::string> sounds;

    ChallengeViewer()
    {
        // The hook captures this, so it must not outlive the fixture; the destructor sets it back
        // to null.
        challengeSoundHook() = [this](const std::string& role) { sounds.push_back(role); };
        Progress::setRandomSeed(std::nullopt);
        // Destroying the service makes the next getInstance() build a new one, which then starts
        // without a seed.
        Progress::destroyInstance();
    }
    ~ChallengeViewer() override
    {
        challengeSoundHook() = nullptr;
        Progress::setRandomSeed(std::nullopt);
        Progress::destroyInstance();
    }

    Game::Progress::ChallengeTracker& tracker() { return world.profile().tracker(); }
    std::shared_ptr<ChallengeViewerMainViewController> openViewer()
    {
        return world.show(std::make_shared<ChallengeViewerMainViewController>(), "ChallengeViewerMain");
    }
    // Finds the row by its title label, takes that label's superview as the cell and reads the
    // count from the label tagged 4. If a step finds nothing it gives "(none)", so a comparison
    // fails with a readable text and not on a null pointer.
    std::string rowCount(ChallengeViewerMainViewController& viewer, const std::string& name)
    {
        Kit::Label* title = labelWithText(viewer.tableView().get(), name);
        Kit::View* cell = title ? title->superview() : nullptr;
        auto* count = cell ? dynamic_cast<Kit::Label*>(cell->viewWithTag(4)) : nullptr;
        return count ? count->text() : "(none)";
    }
    // A finger down and up on the view's centre, through the window.
    void tap(Kit::View* view)
    {
        // A failed ASSERT returns from this helper alone; the calling test runs on after it.
        ASSERT_NE(view, nullptr);
        const Kit::Rect f = view->frame();
        // A frame is in its superview's coordinates, so the superview does the conversion, and the
        // view must have one. A frame at (10, 20) of 40 x 60 gives the point (30, 50) before it is
        // converted.
        const Kit::Point at = view->superview()->convertToWindow({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
        // Sent through the window so that switched-off input counts. Calling a handler such as
        // duroRuredoPressed() directly goes past that check.
        world.window.touchBegan(1, at);
        world.window.touchEnded(1, at);
    }
    void tapLabel(Kit::View* root, const std::string& text) { tap(labelWithText(root, text)); }
    int32_t launchSource() { return world.profile().readPendingChallengeStartSource(); }
    std::vector<std::string> postsAfter(size_t from) const
    {
        // The caller takes world.posted.size() before the action and passes it here. With 5
        // messages before and 8 after, from is 5 and the last 3 come back. It must not be larger
        // than the present size.
        return std::vector<std::string>(world.posted.begin() + std::ptrdiff_t(from), world.posted.end());
    }
};

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// ---- the viewer ---------------------------------------------------------------------------

TEST_F(ChallengeViewer, AppearingPostsTheDemoMusicAndTheCrowdVolumeAndShowsTheSixCounts)
{
    // Taken before the screen opens, so messages posted while the world was set up are not counted
    // as the viewer's.
    const size_t before = world.posted.size();
    auto viewer = openViewer();
    const std::vector<std::string> posts = postsAfter(before);
    // The volume is read from the system data, so the expected message follows the data when that
    // value changes.
    const std::string crowd = "23,1," + std::to_string(Game::Data::SystemDataManager::get()->getData()->_crowdSfxVolumePercentSongSelect);
    ASSERT_TRUE(contains(posts, "24,0,3"));
    ASSERT_TRUE(contains(posts, crowd));
    // Compares positions, so the music must come before the crowd volume. The two ASSERTs above
    // are needed first: a missing crowd message would give end(), and the comparison would pass.
    EXPECT_LT(std::find(posts.begin(), posts.end(), "24,0,3"), std::find(posts.begin(), posts.end(), crowd));

    Game::Progress::ChallengeTracker& t = tracker();
    const int32_t total = t.getSongChallengeCount() + t.getInstrumentChallengeCount(0) + t.getInstrumentChallengeCount(1);
    // Without this check, sample data with no challenges would let the test pass on "0/0".
    EXPECT_GT(total, 0);
    EXPECT_EQ(viewer->challengeRatioLabel()->text(), "0/" + std::to_string(total));
    EXPECT_EQ(viewer->title(), "Challenge Viewer");
    EXPECT_EQ(rowCount(*viewer, "Songs"), "0/" + std::to_string(t.getSongChallengeCount()));
    EXPECT_EQ(rowCount(*viewer, "Guitar"), "0/" + std::to_string(t.getInstrumentChallengeCount(0)));
    EXPECT_EQ(rowCount(*viewer, "Bass"), "0/" + std::to_string(t.getInstrumentChallengeCount(1)));
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_FLOAT_EQ(viewer->progressShare(row), 0) << row;
    // The table has rows 0 to 2, so 3 is one past the last row and has to count as 0.
    EXPECT_EQ(viewer->totalCount(3), 0);
    EXPECT_EQ(viewer->numberOfRows(0), 3);
    EXPECT_FLOAT_EQ(viewer->heightForHeader(0), 0);
    EXPECT_TRUE(viewer->sectionIndexTitles().empty());
}

TEST_F(ChallengeViewer, CompletedChallengesShowInTheCountsTheBarsAndTheLabelOnTheNextAppearance)
{
    auto viewer = openViewer();
    tracker().completeAllChallenges();
    // The viewer is still the top screen, so no navigation makes it appear again; the two
    // appearance calls are made by hand to have it read the tallies anew.
    viewer->viewWillAppear(false);
    viewer->viewDidAppear(false);
    Game::Progress::ChallengeTracker& t = tracker();
    const int32_t done = t.getCompletedSongChallengeCount() + t.getCompletedInstrumentChallengeCount(0) +
                         t.getCompletedInstrumentChallengeCount(1);
    const int32_t total = t.getSongChallengeCount() + t.getInstrumentChallengeCount(0) + t.getInstrumentChallengeCount(1);
    EXPECT_EQ(viewer->challengeRatioLabel()->text(), std::to_string(done) + "/" + std::to_string(total));
    // The bar's target is compared, not the progress drawn so far, so the test need not wait for
    // the animation.
    EXPECT_FLOAT_EQ(viewer->progressBar()->animProgressTarget(), float(done) / float(total));
    EXPECT_FLOAT_EQ(viewer->progressShare(0), float(t.getCompletedSongChallengeCount()) / float(t.getSongChallengeCount()));
}

// A group, or every group, without challenges: 0/0, and the bars at 0 (not a share of 0/0).
TEST_F(ChallengeViewer, GroupsWithoutChallengesShowZeroOfZeroAndEmptyBars)
{
    // Emptied before the viewer opens, so its first appearance already meets groups with a total
    // of 0.
    tracker().unloadChallenges();
    tracker().resetTallies();
    auto viewer = openViewer();
    EXPECT_EQ(viewer->challengeRatioLabel()->text(), "0/0");
    EXPECT_EQ(rowCount(*viewer, "Bass"), "0/0");
    for (int32_t row = 0; row < 3; ++row)
    {
        EXPECT_FLOAT_EQ(viewer->progressShare(row), 0) << row;
        // In float arithmetic 0/0 is NaN, which is what dividing without a check for an empty
        // group would give.
        EXPECT_FALSE(std::isnan(viewer->progressShare(row))) << row;
    }
    EXPECT_FLOAT_EQ(viewer->progressBar()->animProgressTarget(), 0);
}

// One table row and the screen it must open. type and instrument are compared only when that
// screen casts to ChallengeListViewController.
struct ListCase
{
    const char* row;
    const char* screen;
    const char* nib;
    int32_t type, instrument;
};

TEST_F(ChallengeViewer, EachRowOpensItsListWithItsSettingsAndLaunchSourceTwo)
{
    const ListCase cases[] = {
        {"Songs", "ChallengeViewerSongListViewController", "ChallengeViewerSong", 0, -1},
        {"Guitar", "ChallengeListViewController", "ChallengeList", 2, 0},
        {"Bass", "ChallengeListViewController", "ChallengeList", 2, 1},
    };
    auto viewer = openViewer();
    for (const ListCase& c : cases)
    {
        world.sounds.clear();
        // Set back for each case, or the launch source left by the row before would satisfy the
        // check for this one.
        world.profile().setPendingChallengeStartSource(0);
        tapLabel(viewer->tableView().get(), c.row);
        world.passSeconds(1);
        // The root, the viewer and the opened list. A larger stack would mean that one tap pushed
        // twice.
        ASSERT_EQ(world.stack().size(), 3u) << c.row;
        EXPECT_STREQ(world.top()->className(), c.screen) << c.row;
        EXPECT_EQ(world.top()->nibName(), c.nib) << c.row;
        if (auto list = std::dynamic_pointer_cast<ChallengeListViewController>(world.top()))
        {
            EXPECT_EQ(list->type(), c.type) << c.row;
            EXPECT_EQ(list->instrument(), c.instrument) << c.row;
        }
        EXPECT_EQ(launchSource(), ChallengeViewerMainViewController::kLaunchList) << c.row;
        EXPECT_EQ(world.sounds.front(), "select") << c.row;
        // Back to the same viewer for the next case, with a second for it to settle before it is
        // tapped again.
        world.navigation->popToViewController(viewer.get(), false);
        world.passSeconds(1);
    }
    // The general list has no row among the three in the table, so its handler is called directly.
    viewer->generalPressed();
    world.passSeconds(1);
    auto general = std::dynamic_pointer_cast<ChallengeListViewController>(world.top());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->type(), 1);
}

TEST_F(ChallengeViewer, LeavingWithBackClearsTheLaunchSource)
{
    auto viewer = openViewer();
    // Set to a value other than kLaunchNone first, so the check below proves that back() cleared
    // it.
    world.profile().setPendingChallengeStartSource(2);
    viewer->back();
    world.passSeconds(1);
    EXPECT_EQ(launchSource(), ChallengeViewerMainViewController::kLaunchNone);
    EXPECT_NE(world.top(), viewer);
}

// The forward delay: the views slide out, the Duro Ruredo is pushed only after it, and taps on
// the rows and the ball meanwhile open nothing (they pushed a second screen under the move).
TEST_F(ChallengeViewer, TheDuroRuredoOpensAfterTheForwardDelayAndTapsMeanwhileDoNothing)
{
    auto viewer = openViewer();
    // Copied before the press, because the press changes both frames at once and the checks below
    // need the resting places.
    const Kit::Rect top = viewer->topView()->frame(), below = viewer->belowView()->frame();
    sounds.clear();
    world.sounds.clear();
    viewer->duroRuredoPressed();
    EXPECT_TRUE(viewer->visitingDuroRuredo());
    // The frame holds the end of the slide as soon as it begins, so no time has to pass. The top
    // view goes up by its own height; the lower view goes down by belowViewYMovementAmount().
    EXPECT_FLOAT_EQ(viewer->topView()->frame().origin.y, top.origin.y - top.size.height);
    EXPECT_FLOAT_EQ(viewer->belowView()->frame().origin.y, below.origin.y + viewer->belowViewYMovementAmount());
    EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
    EXPECT_EQ(sounds, std::vector<std::string>{"_duroRuredoSlideDown"});
    EXPECT_FALSE(viewer->smoke().on());
    EXPECT_FALSE(viewer->view()->isUserInteractionEnabled());

    tapLabel(viewer->tableView().get(), "Guitar");
    // Two passes stay well inside the forward delay. The viewer is still on top and the launch
    // source is not yet the Duro Ruredo's, so that value must not be set at the press.
    world.passes(2);
    EXPECT_EQ(world.top(), viewer);
    EXPECT_NE(launchSource(), ChallengeViewerMainViewController::kLaunchDuroRuredo);

    // Long enough for the delay to run out and the push to happen.
    world.passSeconds(1.5);
    auto suggestion = std::dynamic_pointer_cast<ChallengeSuggestionViewController>(world.top());
    ASSERT_NE(suggestion, nullptr);
    EXPECT_EQ(suggestion->nibName(), "ChallengeSuggestion");
    EXPECT_EQ(launchSource(), ChallengeViewerMainViewController::kLaunchDuroRuredo);
    // The root, the viewer and the Duro Ruredo. A list opened by the tap on "Guitar" would have
    // made this 4.
    EXPECT_EQ(world.stack().size(), 3u);
}

// The viewer left during the forward delay (the stack popped under it) pushes nothing later,
// and its next appearance brings its views back with input on.
TEST_F(ChallengeViewer, LeftDuringTheForwardDelayItOpensNothingAndComesBackWhole)
{
    auto viewer = openViewer();
    const Kit::Rect top = viewer->topView()->frame(), below = viewer->belowView()->frame();
    viewer->duroRuredoPressed();
    world.passes(2);
    // Takes the viewer off the stack while its push is still waiting. The test's own shared
    // pointer keeps the viewer alive, so the pending step could still run, and it must do nothing.
    world.navigation->popToRootViewController(false);
    world.passSeconds(2);
    EXPECT_EQ(world.stack().size(), 1u);
    EXPECT_NE(launchSource(), ChallengeViewerMainViewController::kLaunchDuroRuredo);
    // The same object goes back on the stack, not a new one, so views left slid out or input left
    // off would show here.
    world.navigation->pushViewController(viewer, false);
    world.passSeconds(2);
    EXPECT_EQ(world.top(), viewer);
    EXPECT_FALSE(viewer->visitingDuroRuredo());
    EXPECT_FLOAT_EQ(viewer->topView()->frame().origin.y, top.origin.y);
    EXPECT_FLOAT_EQ(viewer->belowView()->frame().origin.y, below.origin.y);
    EXPECT_TRUE(viewer->view()->isUserInteractionEnabled());
    EXPECT_TRUE(viewer->smoke().on());
}

// ---- the Duro Ruredo --------------------------------------------------------------------

struct DuroRuredo : ChallengeViewer
{
    // Kept so that a test can look at the screen under the Duro Ruredo, and at its state after the
    // return. It is null until open() or the test itself sets it.
    std::shared_ptr<ChallengeViewerMainViewController> viewer;
    // Opens the viewer, presses the ball and waits two seconds, which outlast the forward delay.
    // The result is null if another screen is on top, so callers assert on it before use.
    std::shared_ptr<ChallengeSuggestionViewController> open()
    {
        viewer = openViewer();
        viewer->duroRuredoPressed();
        world.passSeconds(2);
        return std::dynamic_pointer_cast<ChallengeSuggestionViewController>(world.top());
    }
};

TEST_F(DuroRuredo, AppearingStopsTheMusicFadesTheCrowdOutAndRaisesItsViews)
{
    // The steps of open() are written out here because the messages must be counted from after the
    // viewer appeared; its own appearance posts music and crowd messages too.
    viewer = openViewer();
    const size_t before = world.posted.size();
    sounds.clear();
    viewer->duroRuredoPressed();
    world.passSeconds(2);
    auto screen = std::dynamic_pointer_cast<ChallengeSuggestionViewController>(world.top());
    ASSERT_NE(screen, nullptr);
    const std::vector<std::string> posts = postsAfter(before);
    EXPECT_TRUE(contains(posts, "24,0,0"));
    EXPECT_TRUE(contains(posts, "23,3,0"));
    EXPECT_EQ(screen->title(), "Duro Ruredo");
    EXPECT_TRUE(contains(sounds, "_duroRuredoSlideUp"));
    // Laid out at (70, 64) and (20, 216): the oracle ends 30 higher, the panel back in place.
    EXPECT_FLOAT_EQ(screen->duroRuredoView()->frame().origin.y, 64 - ChallengeSuggestionViewController::kOracleRise);
    EXPECT_FLOAT_EQ(screen->suggestionView()->frame().origin.y, 216);
    EXPECT_FLOAT_EQ(screen->suggestionViewHeight(), 200);
    EXPECT_TRUE(screen->crystalBall()->hasTimer());
    EXPECT_GT(screen->crystalBall()->animationLength(), 1);
    EXPECT_TRUE(screen->smoke().on());
}

// The smoke's model positions as each step begins (D = 0.12 x the first image's height):
// image 2 stays where the nib put it through the intro (the first steps 1 and 2).
TEST_F(DuroRuredo, TheSmokeStepsMoveEachImageFourTimesWithTheSecondHalfACycleBehind)
{
    Kit::RunLoop& loop = world.loop;
    auto first = std::make_shared<Kit::View>(Kit::Rect(0, 100, 80, 80));
    auto second = std::make_shared<Kit::View>(Kit::Rect(0, 110, 80, 80));
    CrystalBallSmoke smoke;
    smoke.setLayers(first, second);
    // With a first image 80 high, d is 9.6. The first image goes from 100 to 90.4 in step 1 and
    // reaches 61.6 in step 4.
    const float d = 0.12f * 80;
    EXPECT_FLOAT_EQ(smoke.travelDistance(), d);
    struct Step
    {
        int32_t step;
        float y1, y2, alpha1, alpha2;
        bool intro;
    };
    // Each image fades out in its fourth move, so it is clear when its next cycle starts again
    // from the nib position. Image 2 makes its four moves in the third to sixth rows, ending at
    // 110 - 4 x 9.6 = 71.6, and begins again at 100.4 in the last row.
    const Step steps[] = {
        {1, 100 - d, 110, 1, 1, true},
        {2, 100 - 2 * d, 110, 1, 1, true},
        {3, 100 - 3 * d, 110 - d, 1, 1, false},
        {4, 100 - 4 * d, 110 - 2 * d, 0, 1, false},
        {1, 100 - d, 110 - 3 * d, 1, 1, false},
        {2, 100 - 2 * d, 110 - 4 * d, 1, 0, false},
        {3, 100 - 3 * d, 110 - d, 1, 1, false},
    };
    const double stepSeconds = Game::Data::SystemDataManager::get()->getData()->_duroRuredoSmokeStepDuration;
    smoke.start();
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& s = steps[i];
        // start() begins step 1 itself, so the first row is checked without running the loop. For
        // the others the pass count is limited, so a smoke that stalls fails the checks below and
        // does not hang the test.
        if (i > 0)
        {
            // Until the did-stop of the step in flight begins the next one.
            for (int n = 0; n < 200 && smoke.lastStep() != s.step; ++n)
                loop.runPass();
        }
        EXPECT_EQ(smoke.lastStep(), s.step) << i;
        // 0.12 has no exact float value, so the sums may differ in their last digits; the
        // tolerance allows for that.
        EXPECT_NEAR(first->frame().origin.y, s.y1, 1e-4) << i;
        EXPECT_NEAR(second->frame().origin.y, s.y2, 1e-4) << i;
        EXPECT_FLOAT_EQ(first->alpha(), s.alpha1) << i;
        EXPECT_FLOAT_EQ(second->alpha(), s.alpha2) << i;
        EXPECT_EQ(smoke.intro(), s.intro) << i;
    }
    EXPECT_GT(stepSeconds, 0);
}

TEST_F(DuroRuredo, FadingOutMidStepEndsTheCycleWithBothImagesClear)
{
    auto first = std::make_shared<Kit::View>(Kit::Rect(0, 100, 80, 80));
    auto second = std::make_shared<Kit::View>(Kit::Rect(0, 110, 80, 80));
    CrystalBallSmoke smoke;
    smoke.setLayers(first, second);
    smoke.start();
    // In step 3 the intro is over and both images are moving at alpha 1, so the fade has to stop
    // two moves and clear two visible images.
    for (int n = 0; n < 200 && smoke.lastStep() != 3; ++n)
        world.loop.runPass();
    world.passes(3); // mid-step
    smoke.fadeOut(0.2);
    EXPECT_FALSE(smoke.on());
    world.passSeconds(2);
    // Still 3 after two seconds: the end of the step that was in flight did not begin step 4.
    EXPECT_EQ(smoke.lastStep(), 3);
    EXPECT_FLOAT_EQ(first->alpha(), 0);
    EXPECT_FLOAT_EQ(second->alpha(), 0);
    // alpha is the value set on the view and shownAlpha the one on screen. Both must reach 0, or
    // the fade would have been set but not finished.
    EXPECT_FLOAT_EQ(first->shownAlpha(), 0);
    EXPECT_FLOAT_EQ(second->shownAlpha(), 0);
    smoke.fadeOut(0.2); // already off: nothing
    EXPECT_FALSE(smoke.on());
}

TEST_F(DuroRuredo, TheScreensSmokeTakesItsStartsFromTheNib)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->smoke().start1Y(), 10);
    EXPECT_FLOAT_EQ(screen->smoke().start2Y(), 20);
    // The screen's first image is 60 high, so the distance is 7.2 here, against 9.6 for the 80
    // high views in the tests above.
    EXPECT_FLOAT_EQ(screen->smoke().travelDistance(), 0.12f * 60);
}

TEST_F(DuroRuredo, WithoutASentenceTheNibTextStaysAndGoTakesTheStoreRoad)
{
    // Done before open(), because the sentence and the challenge are already settled when the
    // screen is handed back.
    Progress::getInstance()->adopt(nullptr, nullptr);
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->suggestedChallenge(), nullptr);
    EXPECT_EQ(screen->challengeSuggestionText()->text(), "The mists are silent today.");

    // One state of the store. A null popUp means that no message is expected and the road leads on
    // to the store screen.
    struct StoreCase
    {
        bool closed, populated, tooOld;
        const char* popUp;
    };
    // The last case is too old but not populated, and still gets no message: the version counts
    // only once the store is populated.
    const StoreCase cases[] = {
        {true, false, false, "The store is closed for now. Please try again later."},
        {false, true, true, "The store needs a newer version of the game. Please update it."},
        {false, false, true, nullptr},
    };
    for (const StoreCase& c : cases)
    {
        world.popUps.clear();
        world.online->isStoreClosed = c.closed;
        world.online->isStorePopulated = c.populated;
        world.online->isVersionTooOld = c.tooOld;
        // The log is the proof of the last case: the store's class cannot be found, so the top
        // screen stays the same and only the printed error shows that the store road was taken.
        testing::internal::CaptureStdout();
        screen->gotoChallengeDetails();
        world.passSeconds(1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(world.top(), screen);
        if (c.popUp)
        {
            EXPECT_EQ(world.popUps, std::vector<std::string>{c.popUp});
            EXPECT_EQ(log.find("no class StoreViewController"), std::string::npos);
            world.sounds.clear();
            // Runs the action behind the message's button, which must close the message once and
            // play "select".
            world.yesActions.back()();
            EXPECT_EQ(world.popUpsClosed, 1);
            EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
            // Counted from 0 again, so the next case with a message also expects exactly 1.
            world.popUpsClosed = 0;
        }
        else
        {
            EXPECT_TRUE(world.popUps.empty());
            EXPECT_NE(log.find("ERROR:(ChallengeSuggestionViewController) no class StoreViewController"), std::string::npos);
        }
    }
}

TEST_F(DuroRuredo, AChallengeSuggestionOpensItsDetailsWithPlayOnRewardsOffAndMusicOn)
{
    Progress::setRandomSeed(1);
    Progress::destroyInstance();
    Game::Data::ChallengeDesc* expected = nullptr;
    // The service's first answer from Random(1), asked by a helper of its own.
    {
        Progress* service = Progress::getInstance();
        service->sources().tracker = &tracker();
        std::optional<std::string> sentence;
        // Attempt 0 asks with seed 1, attempt 1 with seed 2, and so on to seed 20 at attempt 19.
        // The loop ends at the first seed whose answer has a challenge.
        for (int attempt = 0; attempt < 20 && !expected; ++attempt)
        {
            sentence = service->suggest(&expected);
            if (!expected)
            {
                // A service takes its seed when it is built, so after a new seed the old one is
                // destroyed and fetched again. The old pointer is dead by then, and the new
                // service needs its tracker set once more.
                Progress::setRandomSeed(2 + attempt);
                Progress::destroyInstance();
                service = Progress::getInstance();
                service->sources().tracker = &tracker();
            }
        }
        ASSERT_NE(expected, nullptr);
        // Started again from the same seed, the screen gets the same answer.
        const int32_t seed = *Progress::randomSeed();
        // The helper's service has already drawn numbers. Only a new one with the same seed begins
        // the sequence again and gives the screen the answer found above.
        Progress::destroyInstance();
        Progress::setRandomSeed(seed);
    }
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->suggestedChallenge(), expected);
    world.sounds.clear();
    screen->gotoChallengeDetails();
    // Input goes off at the call itself, before the details are pushed, so a second tap on go
    // cannot push them twice.
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    world.passSeconds(1);
    auto details = std::dynamic_pointer_cast<ChallengeDetailsViewController>(world.top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->nibName(), "ChallengeDetails");
    EXPECT_EQ(details->challenge().mpChallenge(), expected);
    EXPECT_TRUE(details->playButtonEnabled());
    EXPECT_FALSE(details->rewardButtonsEnabled());
    EXPECT_TRUE(details->playBackgroundMusic());
    EXPECT_EQ(world.sounds.front(), "select");
    // The root, the viewer, the Duro Ruredo and the details: the Duro Ruredo stays on the stack
    // beneath them.
    EXPECT_EQ(world.stack().size(), 4u);
}

// Back from the details the Duro Ruredo opened skips it: the viewer comes up again, its views
// slide back with the whoosh and its smoke starts again.
TEST_F(DuroRuredo, BackFromTheSuggestedDetailsReturnsToTheViewerWithItsViewsSlidBack)
{
    Progress::setRandomSeed(4); // a sentence with a challenge over the fresh profile
    Progress::destroyInstance();
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    // Without a challenge, go would take the store road and there would be no details to come back
    // from.
    ASSERT_NE(screen->suggestedChallenge(), nullptr);
    screen->gotoChallengeDetails();
    world.passSeconds(1);
    auto details = std::dynamic_pointer_cast<ChallengeDetailsViewController>(world.top());
    ASSERT_NE(details, nullptr);
    // Cleared after the way in, so a whoosh found below belongs to the return.
    sounds.clear();
    details->back();
    world.passSeconds(2);
    EXPECT_EQ(world.top(), viewer);
    // Down from 4 to 2: the details and the Duro Ruredo both leave the stack in one step back.
    EXPECT_EQ(world.stack().size(), 2u);
    EXPECT_TRUE(contains(sounds, "_postGameMenuWhoosh"));
    EXPECT_FALSE(viewer->visitingDuroRuredo());
    EXPECT_FLOAT_EQ(viewer->topView()->frame().origin.y, 0);
    EXPECT_FLOAT_EQ(viewer->belowView()->frame().origin.y, 204);
    EXPECT_TRUE(viewer->smoke().on());
}

// The back delay: the views fall back, taps are off until the return, and the viewer gets the
// ball's next frame, slides its views back with the whoosh and starts its smoke again.
TEST_F(DuroRuredo, BackFallsThePanelsAndReturnsToTheViewerAfterTheDelayWithInputOff)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    // Shows that the viewer's views really are away from 0 and 204, so finding them there after
    // the return proves that they moved.
    EXPECT_NE(viewer->topView()->frame().origin.y, 0); // slid out
    EXPECT_NE(viewer->belowView()->frame().origin.y, 204);
    world.sounds.clear();
    sounds.clear();
    screen->back();
    EXPECT_EQ(world.sounds, std::vector<std::string>{"back"});
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->smoke().on());
    // Both falls are read at once from the frames' end values. The oracle loses its rise and is at
    // 64 again; the panel drops by its height of 200, from 216 to 416.
    EXPECT_FLOAT_EQ(screen->duroRuredoView()->frame().origin.y, 64);
    EXPECT_FLOAT_EQ(screen->suggestionView()->frame().origin.y, 216 + 200);
    world.passSeconds(2);
    EXPECT_EQ(world.top(), viewer);
    EXPECT_EQ(world.stack().size(), 2u);
    EXPECT_FALSE(viewer->visitingDuroRuredo());
    EXPECT_TRUE(contains(sounds, "_postGameMenuWhoosh"));
    EXPECT_FLOAT_EQ(viewer->topView()->frame().origin.y, 0);
    EXPECT_FLOAT_EQ(viewer->belowView()->frame().origin.y, 204);
    EXPECT_TRUE(viewer->smoke().on());
    EXPECT_TRUE(viewer->view()->isUserInteractionEnabled());
}

TEST_F(DuroRuredo, TapsOnGoDuringTheBackDelayOpenNothing)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    screen->back();
    // No time passes between back() and this tap, so it lands inside the delay. It goes through
    // the window, where the switched-off input must stop it.
    tap(Play::Test::findLabelled(screen->view(), "go"));
    world.passSeconds(2);
    EXPECT_EQ(world.top(), viewer);
    EXPECT_EQ(world.stack().size(), 2u);
}

TEST_F(DuroRuredo, WithoutGlobalSoundsTheHumTimerStopsItself)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->humPlayer(), nullptr);
    EXPECT_EQ(screen->humPlayer()->getState(), Game::LoopingSoundPlayer::kIdle);
    // open() has already let two seconds pass, enough for the timer to have found nothing to play
    // and cleared itself.
    EXPECT_EQ(screen->humUpdateTimer(), nullptr);
}

TEST_F(DuroRuredo, TheBallFrameIsSetOnlyOnceTheViewIsLoaded)
{
    auto fresh = std::make_shared<ChallengeSuggestionViewController>();
    fresh->setCrystalBallFrame(3); // no view: nothing, and no crash
    // Setting the frame must not load the view as a side effect either.
    EXPECT_FALSE(fresh->isViewLoaded());
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    // A running animation could move on to another frame before the check, so it is stopped first.
    screen->crystalBall()->stopAnimating();
    screen->setCrystalBallFrame(3);
    EXPECT_EQ(screen->crystalBall()->currentFrame(), 3);
}

// ---- the seed ---------------------------------------------------------------------------

// A seeded service draws from a Random of its own: the game thread's draws between two
// services started from the same seed do not change the sentence.
TEST_F(ChallengeViewer, TheSeededServiceDrawsFromItsOwnRandom)
{
    // Builds a new service from the present seed, makes the given number of draws from the game's
    // Random, then asks once. The draws come after the service is built and before it answers, so
    // a service that shared the game's Random would answer differently.
    auto ask = [this](int32_t draws) {
        Progress::destroyInstance();
        Progress* service = Progress::getInstance();
        service->sources().tracker = &tracker();
        for (int32_t i = 0; i < draws; ++i)
            Game::gameRandom().next();
        Game::Data::ChallengeDesc* challenge = nullptr;
        std::optional<std::string> sentence = service->suggest(&challenge);
        // The challenge is compared by address. That works because the tracker that owns it lives
        // through all the calls.
        return std::make_pair(sentence.value_or("(none)"), challenge);
    };
    // Seed 4 over the fresh sample profile gives a sentence with a challenge; seed 1 none.
    for (int32_t seed : {4, 1})
    {
        Progress::setRandomSeed(seed);
        const auto first = ask(0);
        // getInstance() gives the service that ask() has just left alive, so this looks at the
        // Random behind the answer.
        EXPECT_NE(Progress::getInstance()->sources().random, &Game::gameRandom());
        EXPECT_NE(Progress::getInstance()->sources().random, nullptr);
        for (int32_t draws : {1, 7, 100})
            EXPECT_EQ(ask(draws), first) << seed << " " << draws;
        // Holds the two seeds to their outcomes, so the comparisons cover an answer with a
        // sentence and one without.
        EXPECT_EQ(first.first != "(none)", seed == 4) << seed;
    }

    // The song kinds' song too is drawn from the service's Random: over seeds whose sentences
    // name a song's challenge, the game's draws change nothing either.
    int32_t songSentences = 0;
    for (int32_t seed = 1; seed <= 16; ++seed)
    {
        Progress::setRandomSeed(seed);
        const auto first = ask(0);
        // Adds 1 when the sentence is either of the two that name a song's challenge. The check
        // after the loop fails if none of the 16 seeds gave one, since the comparisons would then
        // have missed the song draw.
        songSentences += first.first == "Give this one another try." || first.first == "You have not played this yet.";
        for (int32_t draws : {1, 2, 3})
            EXPECT_EQ(ask(draws), first) << seed << " " << draws;
    }
    EXPECT_GT(songSentences, 0);

    Progress::setRandomSeed(std::nullopt);
    // The service from the last ask() still holds its own Random; clearing the seed changes
    // nothing until a new one is built.
    Progress::destroyInstance();
    EXPECT_EQ(Progress::getInstance()->sources().random, nullptr); // the game's numbers
}

} // namespace
} // namespace Vyx::Play
