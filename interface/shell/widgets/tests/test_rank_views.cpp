// The rock-rank card, the rock-rank header and the three-picture progress bar, from their
// nibs in the source tree's interface folder and ranks in a data folder of their own.
#include <gtest/gtest.h>

#include "game/data/ChallengeData.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/LevelUpSubView.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/tests/support_rank_data.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx;
using namespace Vyx::Shell;
namespace ST = Vyx::Shell::Test;

namespace {

// Gives each test's rank data a name of its own. GoogleTest knows the current test only while one
// is running, so this may not be called during static initialisation.
std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Each rank is the points it starts at and its title, in rising order. The mixed case of the
// titles makes the change to capitals visible.
const std::vector<std::pair<int32_t, std::string>> kRanks = {
    {0, "Garage"}, {1000, "club Star"}, {2000, "Arena legend"}};

} // namespace

TEST(LevelUpSubView, TheBarFillsBetweenThisRankAndTheNext)
{
    ST::RankData data(kRanks, testName());
    // Ranks are indexed from 0, so this is "club Star", running from 1000 to 2000; the card shows
    // the index plus one, "2".
    LevelUpSubView card(data.rank(1));
    ASSERT_NE(card.subView(), nullptr);
    EXPECT_EQ(card.xpRequiredForCurrRank(), 1000);
    EXPECT_EQ(card.xpRequiredForNextRank(), 2000);
    EXPECT_EQ(card.rockRankNumber()->text(), "2");
    EXPECT_EQ(card.rockRankTitle()->text(), "CLUB STAR");
    EXPECT_EQ(card.frame(), card.subView()->frame());
    // The width is (xp - 1000) x 150 / 1000 cut to whole points, and the marker stands at 56 plus
    // that width. 1500 gives 75 and 131; 1999 gives 149.85, so 149 and 205. At exactly 1000 the
    // three pieces are hidden, while at 1001 they show with a width of 0.
    const struct
    {
        int32_t xp;
        bool shown;
        float width, marker;
    } cases[] = {{900, false, 0, 0}, {1000, false, 0, 0}, {1500, true, 75, 131}, {1001, true, 0, 56},
                 {1999, true, 149, 205}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xp);
        // One card takes all rows in turn, so going from 1500 to 1001 also checks that the bar
        // shrinks again.
        card.setXpProgress(c.xp);
        EXPECT_EQ(!card.progressBarImage()->isHidden(), c.shown);
        EXPECT_EQ(!card.progressStartImage()->isHidden(), c.shown);
        EXPECT_EQ(!card.progressPointImage()->isHidden(), c.shown);
        if (c.shown)
        {
            EXPECT_EQ(card.progressBarImage()->frame().size.width, c.width);
            EXPECT_EQ(card.progressPointImage()->frame().origin.x, c.marker);
        }
    }
    EXPECT_FALSE(card.hasFullProgress());
}

TEST(LevelUpSubView, AFullBarIsDrawnOnceAndTheLastRankIsFullAtOnce)
{
    ST::RankData data(kRanks, testName());
    LevelUpSubView card(data.rank(1));
    // Reaching the next rank's points exactly counts as full: 150 wide, with the marker at 56 +
    // 150.
    card.setXpProgress(2000);
    EXPECT_TRUE(card.hasFullProgress());
    EXPECT_EQ(card.progressBarImage()->frame().size.width, 150);
    EXPECT_EQ(card.progressPointImage()->frame().origin.x, 206);
    // Later calls in that range change nothing: the bar set by hand stays.
    card.progressBarImage()->setFrame({56, 36, 10, 10});
    card.setXpProgress(5000);
    EXPECT_EQ(card.progressBarImage()->frame().size.width, 10);

    LevelUpSubView last(data.rank(2));
    // The last rank has no next one and answers with its own 2000. Its range is therefore empty,
    // and 2001 must count as full without being divided by that range.
    EXPECT_EQ(last.xpRequiredForNextRank(), 2000);
    last.setXpProgress(2001);
    EXPECT_TRUE(last.hasFullProgress());
    EXPECT_EQ(last.progressBarImage()->frame().size.width, 150);
}

// The fault: (x - c) x 150 was worked in 32 bits and overflowed past ~14 million points.
TEST(LevelUpSubView, TheBarWidthIsWorkedIn64Bits)
{
    // 20000000 x 150 is 3000000000, above the 32-bit limit of 2147483647; divided by 30000000 it
    // gives 100. In the last row even n - c, 4200000000, does not fit: 100000000 x 150 over it is
    // 3.57, cut to 3.
    const struct
    {
        int32_t x, c, n, width;
    } cases[] = {{1500, 1000, 2000, 75},
                 {20000000, 0, 30000000, 100},
                 {2000000000, 0, 2100000000, 142},
                 {-2000000000, -2100000000, 2100000000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelUpSubView::barWidth(c.x, c.c, c.n), c.width) << c.x;
}

TEST(LevelUpSubView, TheHolderBlinksAndIsLitWhenActive)
{
    ST::RankData data(kRanks, testName());
    ST::VirtualLoop run;
    LevelUpSubView card(data.rank(1));
    card.playPreActiveAnim();
    ASSERT_NE(card.rankHolderImage(), nullptr);
    EXPECT_EQ(card.rankHolderImage()->animationLength(), 4);
    EXPECT_TRUE(card.rankHolderImage()->loop());
    EXPECT_TRUE(card.rankHolderImage()->hasTimer());
    run.runFor(0.5); // at 0.05 s a frame it has gone round
    // Ten steps over four frames: an animation that did not loop would have lost its timer by now.
    EXPECT_TRUE(card.rankHolderImage()->hasTimer());
    // Stopping the timer matters as much as the lit picture, since a later step would put a
    // blinking frame over it.
    card.setActive();
    EXPECT_FALSE(card.rankHolderImage()->hasTimer());
    EXPECT_EQ(card.rankHolderImage()->image(), imageNamed("LevelHolder_Lit.png"));
    EXPECT_EQ(card.rockRankTitle()->style().colour, Kit::Colour::white());
}

TEST(RockRankHeader, AMiddleRankShowsTheNextWithWhatIsStillNeeded)
{
    ST::RankData data({{0, "Garage"}, {10000, "Club"}, {20000, "Arena"}}, testName());
    // Set before the header is made, because the header is filled in from the current points when
    // it is constructed. 12345 lies in "Club", and 20000 - 12345 leaves 7655 to the next rank.
    data.setExperience(12345);
    RockRankHeaderView header(0);
    ASSERT_NE(header.subView(), nullptr);
    EXPECT_EQ(header.currRockRankSP()->text(), "12,345 SP");
    EXPECT_EQ(header.nextRockRankSP()->text(), "7,655 SP");
    EXPECT_FALSE(header.nextRockRankSP()->isHidden());
    EXPECT_EQ(header.toNextLabel()->text(), "To next rank");
    ASSERT_EQ(header.currRockRankView()->subviews().size(), 1u);
    ASSERT_EQ(header.nextRockRankView()->subviews().size(), 1u);
    // The header's holders contain plain views; the cast gives null if the one inside is not a
    // rank card.
    auto* now = dynamic_cast<LevelUpSubView*>(header.currRockRankView()->subviews()[0].get());
    auto* next = dynamic_cast<LevelUpSubView*>(header.nextRockRankView()->subviews()[0].get());
    ASSERT_TRUE(now && next);
    EXPECT_EQ(now->rockRankTitle()->text(), "CLUB");
    EXPECT_EQ(next->rockRankTitle()->text(), "ARENA");
    // 2345 x 150 / 10000 is 35.175, cut to 35. The next card gets no bar, as 12345 is below its
    // start of 20000.
    EXPECT_EQ(now->progressBarImage()->frame().size.width, 35); // 2345 of 10000
    EXPECT_TRUE(next->progressBarImage()->isHidden());
    EXPECT_EQ(header.instrumentIcon()->image(), imageNamed("LevelUp_GuitarIcon.png"));
}

TEST(RockRankHeader, TheTopRankHidesTheFigureToTheNext)
{
    ST::RankData data(kRanks, testName());
    // Past the last threshold of 2000, so there is no next rank to name or count toward.
    data.setExperience(2500);
    RockRankHeaderView header(0);
    EXPECT_TRUE(header.nextRockRankSP()->isHidden());
    EXPECT_TRUE(header.toNextLabel()->isHidden());
    EXPECT_TRUE(header.nextRockRankView()->subviews().empty());
    EXPECT_EQ(header.currRockRankSP()->text(), "2,500 SP");
    // The argument picks the instrument: 0 gave the guitar icon above, 1 gives the bass.
    RockRankHeaderView bass(1);
    EXPECT_EQ(bass.instrumentIcon()->image(), imageNamed("LevelUp_BassIcon.png"));
}

// The fault: an empty rank list (or an index past it) made a view of no rank.
TEST(RockRankHeader, AnEmptyRankListGivesNoRankViewsAndNoFigures)
{
    // With no ranks at all, the header must still load its nib and labels but make no card.
    ST::RankData data({}, testName());
    RockRankHeaderView header(0);
    EXPECT_TRUE(header.currRockRankView()->subviews().empty());
    EXPECT_TRUE(header.nextRockRankView()->subviews().empty());
    for (const auto& label : {header.currRockRankSP(), header.nextRockRankSP(), header.toNextLabel()})
        EXPECT_TRUE(label->isHidden());
}

namespace {

// A progress bar inside a parent view. The pictures are passed as left end, right end, middle,
// which is also the order of the bar's subviews.
struct Bar
{
    Kit::View container{Kit::Rect(0, 0, 200, 20)};
    std::shared_ptr<UIVQProgressView> bar = std::make_shared<UIVQProgressView>(
        "ProgressBarLrg_LeftEnd.png", "ProgressBarLrg_RightEnd.png", "ProgressBarLrg_Mid.png");
    Bar() { container.addSubview(bar); }
};

} // namespace

TEST(ProgressBar, TheCapsAndMiddleFollowTheFillOf200Points)
{
    ST::RankData data(kRanks, testName());
    Bar b;
    UIVQProgressView& bar = *b.bar;
    EXPECT_EQ(bar.frame(), Kit::Rect(0, 0, 0, 0));
    ASSERT_EQ(bar.subviews().size(), 3u);
    EXPECT_EQ(bar.subviews()[0], bar.leftCap());
    EXPECT_EQ(bar.subviews()[1], bar.rightCap());
    EXPECT_EQ(bar.subviews()[2], bar.middle());
    EXPECT_EQ(bar.leftCap()->frame(), Kit::Rect(0, 0, 6, 14));
    // The fill is progress x 200. At 0.5 it is 100: the left cap, 6 wide, runs from -5 to 1, the
    // middle from 1 to 99, and the right cap starts at 99. Under one point, as with 0.004 (0.8),
    // nothing shows. Fills of 1 and 2 points show the caps alone, the right one held at 1.
    // Progress is stored clamped to 0 to 1.
    const struct
    {
        float progress, stored;
        bool left, middle, right;
        float leftX, middleX, middleWidth, rightX;
    } cases[] = {
        {0.5f, 0.5f, true, true, true, -5, 1, 98, 99},    {0.004f, 0.004f, false, false, false, 0, 0, 0, 0},
        {0.006f, 0.006f, true, false, true, -5, 0, 0, 1}, {0.011f, 0.011f, true, false, true, -5, 1, 0, 1},
        {1.7f, 1.0f, true, true, true, -5, 1, 198, 199},  {-0.2f, 0.0f, false, false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.progress);
        // The rows share one bar, so pieces hidden by one row have to come back in the next.
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.progress(), c.stored);
        EXPECT_EQ(!bar.leftCap()->isHidden(), c.left);
        EXPECT_EQ(!bar.middle()->isHidden(), c.middle);
        EXPECT_EQ(!bar.rightCap()->isHidden(), c.right);
        if (c.left)
        {
            EXPECT_EQ(bar.leftCap()->frame().origin.x, c.leftX);
            EXPECT_EQ(bar.rightCap()->frame().origin.x, c.rightX);
        }
        if (c.middle)
        {
            EXPECT_EQ(bar.middle()->frame().origin.x, c.middleX);
            EXPECT_EQ(bar.middle()->frame().size.width, c.middleWidth);
        }
    }
}

TEST(ProgressBar, ACountUpStepsToItsTargetExactlyThenStopsWithItsSound)
{
    ST::RankData data(kRanks, testName());
    ST::VirtualLoop run;
    std::vector<std::string> sounds;
    // The sound calls are shared by all bars, so a copy is kept and put back at the end of the
    // test.
    UIVQProgressView::SoundCalls saved = UIVQProgressView::soundCalls();
    UIVQProgressView::soundCalls() = {[&](Game::Data::Sound*) { sounds.push_back("play"); },
                                      [&](Game::Data::Sound*) { sounds.push_back("stop"); }};
    // Not a real object: the replaced calls ignore their argument, so the pointer only has to be
    // non-null and must not be followed.
    Game::Data::Sound* loop = reinterpret_cast<Game::Data::Sound*>(uintptr_t(0x10));
    {
        // The inner scope destroys the bar while the recording calls are still installed.
        Bar b;
        UIVQProgressView& bar = *b.bar;
        int ended = 0;
        bar.setAnimEndAction([&] { ++ended; });
        EXPECT_EQ(bar.percentAnimDone(), 1.0f);
        bar.setProgress(0.8f);
        // Setting the duration turns the current progress into the target and starts again from 0,
        // so setProgress has to come first. The step is 0.8 / (1.2 / 0.03) = 0.02.
        bar.setAnimRate(1.2f);
        EXPECT_EQ(bar.progress(), 0.0f);
        EXPECT_EQ(bar.animInc(), 0.8f / (1.2f / 0.03f));
        bar.setLoopingSound(loop);
        bar.startAnimating();
        EXPECT_EQ(sounds, std::vector<std::string>{"play"});
        float expected = 0;
        int steps = 0;
        // The limit of 100 ends the test if the count-up never does.
        while (bar.isAnimating() && steps < 100)
        {
            bar.updateAnimation(); // the timer's step, by hand
            // The call that finds the bar already at its target only ends the count-up, so it is
            // not counted as a step.
            if (!bar.isAnimating())
                break;
            // Repeats the bar's own single-precision sum and cap, which is why the values can be
            // compared exactly.
            expected = std::min(expected + bar.animInc(), 0.8f);
            EXPECT_EQ(bar.progress(), expected);
            EXPECT_FLOAT_EQ(bar.percentAnimDone(), expected / 0.8f);
            ++steps;
        }
        // Forty single-precision steps of 0.02 fall just short: the 41st lands on 0.8.
        EXPECT_EQ(steps, 41);
        EXPECT_EQ(bar.progress(), 0.8f);
        EXPECT_TRUE(bar.animDone());
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(sounds, (std::vector<std::string>{"play", "stop"}));
        EXPECT_EQ(bar.percentAnimDone(), 1.0f);
        // On the run loop's timer: 0.03 s steps, done in 1.2 s and a tick.
        bar.setProgress(0.8f);
        bar.setAnimRate(1.2f);
        bar.startAnimating();
        // After 1.0 s about 33 steps have passed, near 0.66. The 42 calls needed, 41 steps and the
        // one that ends it, take 1.26 s, within the 1.3 s reached below.
        run.runFor(1.0);
        EXPECT_TRUE(bar.isAnimating());
        EXPECT_LT(bar.progress(), 0.8f);
        run.runFor(0.3);
        EXPECT_FALSE(bar.isAnimating());
        EXPECT_EQ(bar.progress(), 0.8f);
        EXPECT_EQ(ended, 2);
        // A zero or negative duration changes nothing.
        bar.setProgress(0.3f);
        // Both durations are refused before they touch anything: the progress stays 0.3 and the
        // target is still the 0.8 of the last run.
        bar.setAnimRate(0);
        bar.setAnimRate(-1);
        EXPECT_EQ(bar.progress(), 0.3f);
        EXPECT_EQ(bar.animProgressTarget(), 0.8f);
        bar.setAnimToPercentageDone(0.5f);
        // The share is taken of the target, not of the whole bar: half of 0.8.
        EXPECT_EQ(bar.progress(), 0.4f);
    }
    UIVQProgressView::soundCalls() = saved;
}

// The fault: toward a target of 0 the running count-up answered 0 / 0.
TEST(ProgressBar, ACountUpTowardZeroIsDone)
{
    ST::RankData data(kRanks, testName());
    ST::VirtualLoop run;
    Bar b;
    b.bar->setProgress(0);
    // With a target of 0 the step is 0 as well, so the bar stands at its target from the start.
    b.bar->setAnimRate(1);
    b.bar->startAnimating(); // no looping sound: none plays
    EXPECT_TRUE(b.bar->isAnimating());
    EXPECT_EQ(b.bar->percentAnimDone(), 1.0f);
    // Long enough for one 0.03 s step, which finds the target reached and stops the timer.
    run.runFor(0.05);
    EXPECT_FALSE(b.bar->isAnimating());
}
