/*
 * Drives the results screens after a song: the rating prompt, Next, Retry, the tabs, the
 * statistics, bragging and the leaderboard. ResultsStage points the profile, front-end and online
 * hooks at its own lists, and show() builds a navigation stack with the statistics screen on top.
 * Leaving that screen takes several steps which a test must supply in order: the tap starts a
 * save, "gameSaveComplete" lets the screen go on, and for Next "newGameModeLoaded" must follow
 * before the stack is popped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameBaseViewController.h"
#include "interface/play/PostGameSkillViewController.h"
#include "interface/play/PostGameStatsViewController.h"
#include "interface/play/tests/support_postgame.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play::Test {
namespace {

using Calls = std::vector<std::string>;

// For tests where one call matters and its neighbours do not. Where the order counts, a test
// compares the whole list instead.
bool has(const Calls& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The hooks installed here capture this stage, so they must not outlive it; the destructor takes
// them out again.
struct ResultsStage : PlayStage
{
    bool rated = false;
    int32_t songsCompleted = 0;
    // Counter names and the "rated" mark share the profile list, so a test can check their order
    // against each other. Addresses handed to openURL go to the other list.
    Calls profile, opened;
    std::shared_ptr<RecordingPlayOnline> online = std::make_shared<RecordingPlayOnline>();

    ResultsStage()
    {
        PostGameProfile& p = postGameProfile();
        // The hooks read the members at the time of the call, so a test can still set rated or
        // songsCompleted after the stage has been built.
        p.currentVersionRated = [this] { return rated; };
        p.songsCompleted = [this] { return songsCompleted; };
        // Setting the flag as well as logging the call lets a second press of Next see that the
        // question was answered.
        p.markRateAppAnswered = [this] {
            rated = true;
            profile.push_back("rated");
        };
        p.bumpCounter = [this](const std::string& name) { profile.push_back(name); };
        Shell::frontEnd().openURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        Shell::frontEnd().closePopUp = [] {};
        PlayOnline::install(online);
        // A default record is held from the start, for the tests that set none. A test that needs
        // its own values calls hold() again before show().
        hold({});
    }
    // Puts back the shared hooks and drops the record, so that the next stage does not begin with
    // this one's state.
    ~ResultsStage()
    {
        PlayOnline::install(nullptr);
        PostGameRecord::release();
        resetPostGameProfile();
        Shell::resetFrontEnd();
    }
    static void hold(PostGameRecord r) { PostGameRecord::hold(std::move(r)); }

    // The screens by class name, the results screen on top.
    std::shared_ptr<PostGameStatsViewController> show(std::vector<const char*> below)
    {
        // The names are given from the root upwards. The screens under test look for their targets
        // by class name, so a named screen is enough for each entry below the results.
        std::vector<std::shared_ptr<Kit::ViewController>> screens;
        for (const char* name : below)
            screens.push_back(std::make_shared<Named>(name));
        auto stats = std::make_shared<PostGameStatsViewController>();
        screens.push_back(stats);
        navigation->setViewControllers(screens, false);
        passes(3);
        return stats;
    }
};

// Four screens, so the stack has five entries once the results screen is on top.
const std::vector<const char*> kSongListStack = {"MainMenuViewController", "SongSelectionViewController",
                                                  "GameSettingViewController", "PauseViewController"};

TEST(PostGameRatePrompt, ComesOncePerVersionAfterThreeSongsWithFourStars)
{
    // Three conditions must hold together: not yet rated, at least 3 songs and at least 4 stars.
    // The rows sit on the limits: 2 songs with 4 stars fails, 3 with 4 passes, and 5 with 3 stars
    // fails. Six stars count as enough, and a version already rated is not asked about again.
    struct Case
    {
        bool rated;
        int32_t songs, stars;
        bool due;
    } cases[] = {
        {false, 2, 4, false}, {false, 3, 4, true}, {false, 5, 3, false}, {false, 5, 4, true},
        {false, 5, 6, true},  {true, 5, 5, false}, {false, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRatePromptDue(c.rated, c.songs, c.stars), c.due) << c.rated << " " << c.songs << " " << c.stars;
}

TEST(PostGameRatePrompt, TheReviewPageIsAnHttpsAddressOnTheSettingsHost)
{
    EXPECT_EQ(reviewPageURL("store.example.test", "123456"),
              "https://store.example.test/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=123456&pageNumber=0&"
              "sortOrdering=1&type=Purple+Software&mt=8");
    // If either part is missing the result is an empty string, not a partial address, so a caller
    // can test for it.
    EXPECT_EQ(reviewPageURL("", "1"), "");
    EXPECT_EQ(reviewPageURL("host", ""), "");
}

TEST(PostGameRatePrompt, EitherAnswerMarksTheVersionAndGoesOnToNext)
{
    for (bool yes : {true, false})
    {
        ResultsStage stage;
        // Together with the 4 stars below, this is the smallest result for which the prompt is
        // due.
        stage.songsCompleted = 3;
        PostGameRecord r;
        r.stars = 4;
        ResultsStage::hold(r);
        auto stats = stage.show(kSongListStack);
        // take() hands over the calls logged so far and starts afresh, so those made while the
        // screen appeared stay out of the next comparison.
        stage.take();
        stats->startNextScreen();
        // The press stops at the question: neither the loading screen nor the save has started
        // yet.
        EXPECT_EQ(stage.take(), (Calls{"sound _UISelect", "yesno Enjoying the game? Would you rate it in the store?"}));
        (yes ? stage.yes : stage.no)();
        EXPECT_EQ(stage.profile, (Calls{"rated"}));
        // Either answer closes the pop-up and then runs the usual Next steps, so the player does
        // not have to press the button again.
        EXPECT_EQ(stage.take(), (Calls{"close", "sound _UISelect", "notify showLoadingScreen", "save nowait"}));
        EXPECT_TRUE(stage.opened.empty()); // no review host in the sample settings
        // Asked again: no longer due.
        stats->startNextScreen();
        EXPECT_FALSE(has(stage.take(), "yesno Enjoying the game? Would you rate it in the store?"));
    }
}

TEST(PostGameNext, TheTargetIsTheNearestChallengeDetailsElseTheSongListElseTheRoot)
{
    // The stack is popped down to the target, so leftOnStack is the target's position counted from
    // the root: 3 for the challenge details, 2 for the song list. The first row contains both, and
    // the details win because they are nearer the top. With neither there is no target, and just
    // the root remains.
    struct Case
    {
        std::vector<const char*> below;
        const char* target;
        const char* title;
        size_t leftOnStack;
    } cases[] = {
        {{"MainMenuViewController", "SongSelectionViewController", "ChallengeDetailsViewController",
          "GameSettingViewController", "PauseViewController"},
         "ChallengeDetailsViewController", "Challenges", 3},
        {kSongListStack, "SongSelectionViewController", "Song list", 2},
        {{"MainMenuViewController", "GameSettingViewController", "PauseViewController"}, nullptr, "ERROR", 1},
    };
    for (const Case& c : cases)
    {
        ResultsStage stage;
        auto stats = stage.show(c.below);
        ASSERT_NE(stats->nextScreenButton(), nullptr);
        EXPECT_EQ(stats->nextScreenButton()->titleForState(Kit::kStateNormal), c.title);
        if (c.target)
            EXPECT_EQ(std::string(stats->nextScreenController()->className()), c.target);
        else
            EXPECT_EQ(stats->nextScreenController(), nullptr);
        stage.take();
        stats->startNextScreen();
        // The press has only begun the save. The change of mode is asked for after the
        // notification below.
        EXPECT_TRUE(stats->waitingForSave());
        Kit::NotificationCentre::defaultCentre().post("gameSaveComplete");
        stage.passes(1);
        EXPECT_TRUE(has(stage.take(), "mode 2"));
        // Reports that the requested mode is loaded; the pop and the hiding of the loading screen
        // follow from this event.
        stage.game("newGameModeLoaded");
        stage.passes(2);
        EXPECT_EQ(stage.stack().size(), c.leftOnStack) << c.title;
        EXPECT_TRUE(has(stage.take(), "notify hideLoadingScreen"));
        // Leaving the results also gives up the record they were showing.
        EXPECT_FALSE(PostGameRecord::held());
    }
}

TEST(PostGameNext, OtherEventsAndOtherModesChangeNothing)
{
    ResultsStage stage;
    auto stats = stage.show(kSongListStack);
    // Set after show(), because appearing while a song runs would stop it. The loaded event then
    // arrives in a mode other than the one Next waits for, and the stack keeps its four screens
    // plus the results.
    stage.threadMode = 1;
    stage.game("newGameModeLoaded");
    stage.game("gamepaused");
    stage.passes(2);
    EXPECT_EQ(stage.stack().size(), 5u);
}

TEST(PostGameRetry, SavesThenPopsToThePauseOverlayOrWithoutOneHidesTheLoadingScreen)
{
    {
        ResultsStage stage;
        auto stats = stage.show(kSongListStack);
        stage.take();
        stats->startRetry();
        EXPECT_TRUE(stats->retryButton()->isSelected());
        // Retry saves first, as Next does, and the pop waits for the save to complete.
        EXPECT_EQ(stage.take(), (Calls{"sound _UISelect", "notify showLoadingScreen", "save nowait"}));
        Kit::NotificationCentre::defaultCentre().post("gameSaveComplete");
        stage.passes(2);
        EXPECT_EQ(stage.stack().back(), "PauseViewController");
    }
    {
        ResultsStage stage;
        // No pause screen in this stack, so there is nothing to pop to. The results screen stays,
        // and it must take the loading screen down and deselect the button, or the player would be
        // stuck behind it.
        auto stats = stage.show({"MainMenuViewController", "SongSelectionViewController"});
        stats->startRetry();
        // Drops the calls of the press itself, so that the comparison below sees what the
        // completed save caused.
        stage.take();
        Kit::NotificationCentre::defaultCentre().post("gameSaveComplete");
        stage.passes(2);
        EXPECT_EQ(stage.take(), (Calls{"notify hideLoadingScreen"}));
        EXPECT_EQ(stage.stack().back(), "PostGameStatsViewController");
        EXPECT_FALSE(stats->retryButton()->isSelected());
    }
}

TEST(PostGameTabs, SkillPointsPopsBackToTheRockRankScreenJustBelow)
{
    ResultsStage stage;
    std::vector<const char*> below = kSongListStack;
    below.push_back("SongOverViewController");
    below.push_back("PostGameSkillViewController");
    auto stats = stage.show(below);
    EXPECT_TRUE(stats->statsButton()->isSelected());
    stats->gotoStatsScreen(); // its own tab: nothing
    // Four song list screens, the two pushed here and the results make seven.
    EXPECT_EQ(stage.stack().size(), 7u);
    stats->gotoSkillPointsScreen();
    stage.passes(2);
    EXPECT_EQ(stage.stack().back(), "PostGameSkillViewController");
}

// Under the shown navigation bar a pushed screen has 436 points: its bar ends at the window's foot.
TEST(PostGameTabs, ThePushedScreensBarLiesInsideTheWindowAndTakesItsTaps)
{
    for (bool skill : {true, false})
    {
        ResultsStage stage;
        std::shared_ptr<PostGameBaseViewController> screen;
        if (skill)
            screen = std::make_shared<PostGameSkillViewController>();
        else
            screen = std::make_shared<PostGameStatsViewController>();
        std::vector<std::shared_ptr<Kit::ViewController>> screens;
        for (const char* name : kSongListStack)
            screens.push_back(std::make_shared<Named>(name));
        screens.push_back(screen);
        stage.navigation->setViewControllers(screens, false);
        stage.passes(3);
        for (Kit::Button* b : {screen->retryButton(), screen->skillPointsButton(), screen->statsButton(), screen->nextScreenButton()})
        {
            ASSERT_NE(b, nullptr);
            // A button's frame is relative to its parent, so both corners are converted before
            // they are compared with the 320 by 480 window.
            const Kit::Point topLeft = b->convertToWindow({0, 0});
            const Kit::Point foot = b->convertToWindow({b->frame().size.width, b->frame().size.height});
            EXPECT_GE(topLeft.x, 0) << skill;
            EXPECT_GE(topLeft.y, 0) << skill;
            EXPECT_LE(foot.x, 320) << skill;
            EXPECT_LE(foot.y, 480) << skill;
            const Kit::Point centre{(topLeft.x + foot.x) / 2, (topLeft.y + foot.y) / 2};
            Kit::View* hit = stage.window.hitTest(centre);
            // The hit may be a view inside the button, so the walk goes up through the parents
            // until it meets the button. Ending at null means that something else takes the tap,
            // or that nothing does.
            while (hit && hit != b)
                hit = hit->superview();
            EXPECT_EQ(hit, b) << skill << " at " << centre.x << "," << centre.y;
        }
    }
}

TEST(PostGameStats, StarsScoreAccuracyAndThePercentSign)
{
    // The rating runs to 6 although there are five images. With 3, the first three are full and
    // the rest empty; 6 shows all five with the perfect image.
    struct Case
    {
        int32_t stars;
        const char* images[5];
    } cases[] = {
        {3, {"StarRatingFull.png", "StarRatingFull.png", "StarRatingFull.png", "StarRatingEmpty.png", "StarRatingEmpty.png"}},
        {6,
         {"Star_Fill_Perfect_Medium.png", "Star_Fill_Perfect_Medium.png", "Star_Fill_Perfect_Medium.png",
          "Star_Fill_Perfect_Medium.png", "Star_Fill_Perfect_Medium.png"}},
        {0, {"StarRatingEmpty.png", "StarRatingEmpty.png", "StarRatingEmpty.png", "StarRatingEmpty.png", "StarRatingEmpty.png"}},
    };
    for (const Case& c : cases)
    {
        ResultsStage stage;
        PostGameRecord r;
        r.stars = c.stars;
        r.score = 1234567;
        r.accuracy = 7;
        r.bestStreak = 88;
        r.newBestScore = true;
        ResultsStage::hold(r);
        auto stats = stage.show(kSongListStack);
        // star() counts from 1 and the table from 0.
        for (int32_t k = 1; k <= 5; ++k)
            EXPECT_EQ(stats->star(k)->image(), Shell::imageNamed(c.images[k - 1])) << c.stars << " star " << k;
        EXPECT_EQ(stats->score()->text(), "1,234,567");
        EXPECT_EQ(stats->accuracy()->text(), "7");
        EXPECT_EQ(stats->noteStreakLabel()->text(), "88");
        // The record marks a new best for the score alone, so the other two badges stay hidden.
        EXPECT_FALSE(stats->bestScoreImage()->isHidden());
        EXPECT_TRUE(stats->bestAccuracyImage()->isHidden());
        EXPECT_TRUE(stats->bestNoteStreakImage()->isHidden());
        const Kit::Rect a = stats->accuracy()->frame();
        const float digit = Kit::TextRenderer::current().measure("7", stats->accuracy()->style(), 0).width;
        // The sign follows the digits, not the label's edge: from the label's middle, half the
        // text's width and then 3 points. A label at 100 with width 60 and a digit 10 wide would
        // put it at 100 + 30 + 5 + 3 = 138.
        EXPECT_FLOAT_EQ(stats->percentSign()->frame().origin.x, a.origin.x + a.size.width / 2 + digit / 2 + 3);
    }
}

TEST(PostGameStats, OfflineThereIsNoBragAndNoLeaderboardComingOnlineBringsBoth)
{
    ResultsStage stage;
    auto stats = stage.show(kSongListStack);
    EXPECT_FALSE(stats->bragButtonShown());
    EXPECT_TRUE(stats->leaderBoardButton()->isHidden());
    stage.online->isConnected = true;
    Kit::NotificationCentre::defaultCentre().post("OrbweaveConnected");
    stage.passes(1);
    // Facebook is still not connected here: the brag button needs the online connection alone.
    EXPECT_TRUE(stats->bragButtonShown());
    EXPECT_FALSE(stats->leaderBoardButton()->isHidden());
    EXPECT_FALSE(stats->leaderBoardButton()->isEnabled()); // no song: no leaderboard for it
}

TEST(PostGameStats, TheBragOfAGoldenFiveAndTheLeaderboardPush)
{
    ResultsStage stage;
    stage.online->isConnected = true;
    stage.online->isFacebookConnected = true;
    PostGameRecord r;
    r.stars = 6;
    r.score = 98765;
    ResultsStage::hold(r);
    auto stats = stage.show(kSongListStack);
    stage.take();
    stats->brag();
    // The counter goes up at the press, before the question is answered.
    EXPECT_EQ(stage.profile, (Calls{"facebookPostGameStatsSelectCount"}));
    EXPECT_TRUE(has(stage.take(), "yesno Share your high score for this song with your friends?"));
    stage.yes();
    ASSERT_EQ(stage.online->brags.size(), 1u);
    EXPECT_EQ(stage.online->brags[0].kind, PlayOnline::kBragHighScore);
    ASSERT_EQ(stage.online->brags[0].args.size(), 6u);
    // Six stars in the record read as "a golden five" in the message, and the score is passed as
    // formatted text.
    EXPECT_EQ(stage.online->brags[0].args[2], "a golden five");
    EXPECT_EQ(stage.online->brags[0].args[4], "98,765");
    EXPECT_FALSE(stats->bragButtonShown());
    EXPECT_TRUE(has(stage.take(), "ok Your high score has been shared."));
    // Without Facebook the brag offers the set-up.
    stage.online->isFacebookConnected = false;
    // Called directly, since the button is hidden after the first share. Confirming now opens the
    // log-in dialog.
    stats->brag();
    stage.yes();
    EXPECT_EQ(stage.online->logInDialogs, 1);
    stats->gotoEmailTellAFriend();
    EXPECT_EQ(stage.online->tellAFriendMails, 1);
    EXPECT_EQ(stage.profile.back(), "tellAFriendPostGameCount");
    stats->gotoLeaderboard();
    ASSERT_EQ(stage.online->leaderBoards.size(), 1u);
    EXPECT_TRUE(stage.online->leaderBoards[0].isSongLeaderBoard);
    EXPECT_EQ(stage.online->leaderBoards[0].instrument, 0);
}

TEST(PostGameStats, AppearingOverARunningSongStopsItOnce)
{
    ResultsStage stage;
    // Set before show(), so the screen appears while a song is running.
    stage.threadMode = 1;
    auto stats = stage.show(kSongListStack);
    Calls calls = stage.take();
    // Exactly one stop, although show() runs three passes: a later pass must not post it again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "post 0,2"), 1);
    EXPECT_EQ(stage.threadMode, 0);
}

} // namespace
} // namespace Vyx::Play::Test
