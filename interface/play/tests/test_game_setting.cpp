/*
 * Checks the screen where a song's instrument and difficulty are chosen before it starts, inside a
 * SongWorld that records posts, pop-ups, loading screens and the navigation stack. The screen
 * reads and writes the shared play settings, so most tests set the song, choice, best score or
 * connection first and then open it. Pop-up answers are run by calling the stored yes and no
 * actions. A start counts as done when a loading screen was shown and "PauseViewController" is on
 * top of the stack. Time is moved on by hand with passes and passSeconds, which lets a test stop
 * halfway through a waiting start.
 */
#include <gtest/gtest.h>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Play {
namespace {

using Play::Test::SongWorld;

struct GameSetting : ::testing::Test
{
    SongWorld world;

    // The song must be chosen before a screen opens, as the screen shows whatever the settings'
    // index names. The pause screen is registered by name so that a start has something to push.
    void SetUp() override
    {
        world.play().setSongIndex(world.songs().findSongIndex("Open Strings"));
        world.registerStandIn("PauseViewController");
    }
    // Restrictions are handed over before the screen is shown, because the buttons and the current
    // choice are expected to reflect them once it is up. Null means the screen opens without any.
    std::shared_ptr<GameSettingViewController> open(std::shared_ptr<GameRestrictions> restrictions = nullptr)
    {
        auto screen = std::make_shared<GameSettingViewController>();
        screen->setRestrictions(std::move(restrictions));
        return world.show(screen, "GameSetting");
    }
    // Writes both instruments and all four difficulties, the refused ones as well, so nothing
    // depends on how a new GameRestrictions is filled. For example, {1} and {2, 3} turn instrument
    // 0 and difficulties 0 and 1 off and the other three on.
    static std::shared_ptr<GameRestrictions> allowing(std::vector<int32_t> instruments, std::vector<int32_t> difficulties)
    {
        auto r = std::make_shared<GameRestrictions>();
        for (int32_t i = 0; i < 2; ++i)
            r->setInstrument(i, std::find(instruments.begin(), instruments.end(), i) != instruments.end());
        for (int32_t d = 0; d < 4; ++d)
            r->setDifficulty(d, std::find(difficulties.begin(), difficulties.end(), d) != difficulties.end());
        return r;
    }
};

TEST_F(GameSetting, ShowsTheSongAndAsksForItsPreview)
{
    // The best is stored for instrument 0 and difficulty 2, with 3 stars and 12345 points. The
    // settings on the next line must name the same pair, or the screen would look up a different
    // score.
    world.setBest(world.songs().findSongIndex("Open Strings"), 0, 2, 3, 12345);
    world.play().setInstrument(0, 2), world.play().setDifficulty(2, 2);
    auto screen = open();
    EXPECT_EQ(screen->currentSong()->text(), "Open Strings");
    EXPECT_EQ(screen->currentSongArtist()->text(), "The Tuning Forks");
    EXPECT_EQ(screen->songLength()->text(), "0:20");
    EXPECT_EQ(screen->highScore()->text(), "12,345");
    EXPECT_EQ(screen->starRank(), 3);
    // Stars 3 and 4 lie on either side of the limit for a rank of 3: the third is the last one
    // lit.
    EXPECT_EQ(screen->starView(3)->image(), Shell::imageNamed("StarON.png"));
    EXPECT_EQ(screen->starView(4)->image(), Shell::imageNamed("StarOFF.png"));
    EXPECT_EQ(world.posted, (std::vector<std::string>{"24,0,4", "23,3,0"}));
    EXPECT_TRUE(screen->startButton()->isEnabled());
    EXPECT_EQ(screen->title(), "Game Settings");
}

// The restrictions: the allowed instruments and difficulties, the current choice moved onto
// an allowed one.
TEST_F(GameSetting, RestrictionsDisableButtonsAndMoveTheChoice)
{
    // The choice moves only when it has to. Bass only takes instrument 0 to 1, and Hard and Expert
    // take difficulty 0 to 2, the first one allowed. Empty lists are the edge cases: with no
    // difficulty allowed, 1 ends at 3, while with no instrument allowed, 1 stays 1.
    struct Case
    {
        const char* name;
        std::vector<int32_t> instruments, difficulties;
        int32_t instrumentBefore, difficultyBefore, instrumentAfter, difficultyAfter;
    } cases[] = {
        {"bass only", {1}, {0, 1, 2, 3}, 0, 1, 1, 1},
        {"Hard and Expert from Easy", {0, 1}, {2, 3}, 0, 0, 0, 2},
        {"no difficulty", {0, 1}, {}, 1, 1, 1, 3},
        {"no instrument", {}, {1}, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        // The settings belong to the world and outlive the screen, so each case writes its own
        // starting choice over what the case before it left.
        world.play().setInstrument(c.instrumentBefore, 2), world.play().setDifficulty(c.difficultyBefore, 2);
        auto screen = open(allowing(c.instruments, c.difficulties));
        EXPECT_EQ(world.play().getInstrument(2), c.instrumentAfter) << c.name;
        EXPECT_EQ(world.play().getDifficulty(2), c.difficultyAfter) << c.name;
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(screen->choiceButton(i)->enabled(),
                      std::find(c.instruments.begin(), c.instruments.end(), i) != c.instruments.end())
                << c.name << " instrument " << i;
        // The six choice buttons share one numbering: 0 and 1 are the instruments and the
        // difficulties follow from 2, so difficulty 3 is button 5.
        for (int32_t d = 0; d < 4; ++d)
            EXPECT_EQ(screen->choiceButton(2 + d)->enabled(),
                      std::find(c.difficulties.begin(), c.difficulties.end(), d) != c.difficulties.end())
                << c.name << " difficulty " << d;
        // Takes the screen off again so that the next case opens on the same stack.
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

TEST_F(GameSetting, BassOnlyShowsTheGuitarTabDisabledAndBassChosen)
{
    // The settings start on the guitar, so the screen has to move the choice as well as grey out
    // the left tab.
    world.play().setInstrument(0, 2);
    auto screen = open(allowing({1}, {0, 1, 2, 3}));
    EXPECT_EQ(screen->rockRankGuitarImage()->image(), Shell::imageNamed("SongSettings_RankLeft_TabDisabled.png"));
    EXPECT_EQ(screen->rockRankBassImage()->image(), Shell::imageNamed("SongSettings_RankRight_TabON.png"));
    // The chosen button is marked by using its highlight image as its active one, which is why the
    // two pairs are compared.
    EXPECT_EQ(screen->choiceButton(1)->activePair().image, screen->choiceButton(1)->highlightPair().image);
}

// A removed pack leaves the settings' index naming no song: nothing to show, play or start.
TEST_F(GameSetting, NoSongAtTheIndexShowsEmptyLabelsNoPreviewAndCannotStart)
{
    // One index lies below the list and one beyond its end, so both bounds are tried.
    for (int32_t index : {-1, 1000})
    {
        world.posted.clear();
        world.play().setSongIndex(index);
        auto screen = open();
        EXPECT_FALSE(screen->hasSong()) << index;
        EXPECT_EQ(screen->currentSong()->text(), "") << index;
        EXPECT_EQ(screen->currentSongArtist()->text(), "") << index;
        EXPECT_EQ(screen->songLength()->text(), "") << index;
        EXPECT_EQ(screen->highScore()->text(), "") << index;
        // With a valid song a "24,0,4" comes before this message; here its absence shows that no
        // preview was asked for.
        EXPECT_EQ(world.posted, std::vector<std::string>{"23,3,0"}) << index;
        EXPECT_FALSE(screen->startButton()->isEnabled()) << index;
        // Calls the handler directly, past the disabled button, so the handler itself must refuse
        // to act without a song. It must do so before the first-run prompt, as no pop-up may
        // appear either.
        screen->rockoutPressed();
        world.passSeconds(1);
        EXPECT_TRUE(world.popUps.empty());
        EXPECT_EQ(world.top(), screen);
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

TEST_F(GameSetting, TheFirstRunPromptComesOncePerLaunchAndNotAfterASongWasStarted)
{
    auto first = open();
    first->rockoutPressed();
    ASSERT_EQ(world.popUps, std::vector<std::string>{"Is this your first time? Would you like to watch the tutorials first?"});
    world.noActions.back()(); // No: the song
    world.passSeconds(1);
    EXPECT_EQ(world.loadingScreens, 1);
    EXPECT_EQ(world.stack().back(), "PauseViewController");
    EXPECT_EQ(world.uncaches, 1);
    // Goes back to the same screen object, so the second press meets whatever state the first
    // start left in it.
    world.navigation->popToViewController(first.get(), false);
    world.passSeconds(1);
    first->rockoutPressed(); // the same launch: no prompt again
    world.passSeconds(1);
    EXPECT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.loadingScreens, 2);

    // A new launch after a song from quick play: none either.
    GameSettingViewController::firstRunPromptShown() = false;
    // The shown flag was just cleared, so this count alone has to hold the prompt back.
    world.profile().record().songsStartedFromQuickPlay = 1;
    world.navigation->popToViewController(first.get(), false);
    world.passSeconds(1);
    first->rockoutPressed();
    world.passSeconds(1);
    EXPECT_EQ(world.popUps.size(), 1u);
}

TEST_F(GameSetting, YesToTheTutorialsOpensTheirListAndMarksTheProfile)
{
    auto screen = open();
    screen->rockoutPressed();
    // Yes must lead away from the song: the tutorial list opens, the profile remembers it, and no
    // loading screen appears.
    world.yesActions.back()();
    world.passSeconds(1);
    EXPECT_TRUE(world.profile().readFlag(Game::Progress::SF_ViewedTutorialFromPrompt));
    EXPECT_EQ(world.online->tutorialListScreens, 1);
    EXPECT_EQ(world.loadingScreens, 0);
}

// The start waits for the preview to fade out with the loop serving, then hands over.
TEST_F(GameSetting, TheStartWaitsForTheSongAudioToGoIdle)
{
    // A count above zero skips the first-run prompt, so the press below leads straight to the
    // start.
    world.profile().record().songsStartedFromQuickPlay = 1;
    auto screen = open();
    world.posted.clear();
    world.audioIdle = false;
    screen->rockoutPressed();
    world.passSeconds(0.5);
    // The "24,0,0" goes out at once while the loading screen still waits. The same single entry is
    // expected at the end, so the second press may not send it again.
    EXPECT_EQ(world.posted, std::vector<std::string>{"24,0,0"});
    EXPECT_EQ(world.loadingScreens, 0);
    screen->rockoutPressed(); // pressed again while it waits: the same start
    world.audioIdle = true;
    world.passSeconds(0.5);
    EXPECT_EQ(world.loadingScreens, 1);
    EXPECT_EQ(world.posted, std::vector<std::string>{"24,0,0"});
    EXPECT_EQ(world.stack().back(), "PauseViewController");
}

TEST_F(GameSetting, LeftWhileTheStartWaitsForTheAudioTheSongDoesNotStart)
{
    world.profile().record().songsStartedFromQuickPlay = 1;
    auto screen = open(); // kept, as the precache store keeps its screens
    world.audioIdle = false;
    screen->rockoutPressed();
    world.passSeconds(0.2);
    // The local pointer keeps the screen alive after the pop, so the start cannot end merely
    // because its object is gone. Leaving the stack has to cancel it before the audio turns idle.
    world.navigation->popViewController(false);
    world.passes(2);
    world.audioIdle = true;
    world.passSeconds(0.5);
    EXPECT_EQ(world.loadingScreens, 0);
    EXPECT_EQ(world.uncaches, 0);
    EXPECT_NE(world.stack().back(), "PauseViewController");
}

TEST_F(GameSetting, BragOfAGoldenFiveSharesItsWordWhileOnline)
{
    // A rank of 6 is one above five ordinary stars: it gets the perfect star image here and the
    // words "a golden five" in the shared message.
    world.setBest(world.songs().findSongIndex("Open Strings"), 1, 3, 6, 1234567);
    world.play().setInstrument(1, 2), world.play().setDifficulty(3, 2);
    world.online->isConnected = true;
    world.online->isFacebookConnected = true;
    auto screen = open();
    EXPECT_EQ(screen->starRank(), 6);
    EXPECT_EQ(screen->starView(1)->image(), Shell::imageNamed("Star_Fill_Perfect_Small.png"));
    // Asks first; nothing is sent until the yes action runs. The arguments are checked as one
    // ordered list, with the score already grouped as "1,234,567".
    screen->brag();
    ASSERT_EQ(world.popUps.back(), "Share your high score for this song with your friends?");
    world.yesActions.back()();
    ASSERT_EQ(world.online->brags.size(), 1u);
    EXPECT_EQ(world.online->brags[0].kind, PlayOnline::kBragHighScore);
    EXPECT_EQ(world.online->brags[0].args, (std::vector<std::string>{"The Tuning Forks", "Open Strings", "a golden five",
                                                                     instrumentName(1), "1,234,567", difficultyName(3)}));
    EXPECT_EQ(world.popUps.back(), "Your high score has been shared.");
}

TEST_F(GameSetting, BragWithoutAccountOrPlayOrConnection)
{
    world.online->isConnected = true;
    auto screen = open();
    screen->brag(); // no linked account: offer to link one
    EXPECT_EQ(world.popUps.back(), "To brag, you need a linked social account. Link one now?");
    world.yesActions.back()();
    EXPECT_EQ(world.online->logInDialogs, 1);
    world.online->isFacebookConnected = true;
    screen->brag(); // never played
    EXPECT_EQ(world.popUps.back(), "You need to play this song before you can share your high score.");
    world.online->isConnected = false;
    // Enters at the answer, as if the connection had dropped while the question was open. The
    // connection is therefore tested again at this point and not just when brag is pressed.
    screen->bragPopUpYes();
    EXPECT_EQ(world.popUps.back(), "The connection was lost. Please try again once you are online.");
    EXPECT_TRUE(world.online->brags.empty());
}

TEST_F(GameSetting, TheBragButtonOnlyWhenOnlineAtLoadAndGoneAfterOneBrag)
{
    auto offline = open();
    EXPECT_EQ(offline->navigationItem().rightItem, nullptr);
    world.navigation->popViewController(false);
    world.passes(2);
    world.online->isConnected = true;
    auto online = open();
    EXPECT_NE(online->navigationItem().rightItem, nullptr);
    world.online->isFacebookConnected = true;
    world.setBest(world.songs().findSongIndex("Open Strings"), 0, 0, 2, 500);
    world.play().setInstrument(0, 2), world.play().setDifficulty(0, 2);
    // The score and choice were written after the screen opened, so it is made to appear again to
    // take them in; without a score there would be nothing to share.
    online->viewWillAppear(false);
    online->bragPopUpYes(); // one brag: the button goes
    EXPECT_EQ(online->navigationItem().rightItem, nullptr);
}

TEST_F(GameSetting, TheSongLinkNoticeComesOnceOnTheFirstArrival)
{
    // This is a reference to the shared request, so the screen sees what is written here and
    // clears pending in the same object. That cleared flag is what keeps the second opening
    // silent.
    Shell::LaunchRequest& link = Shell::launchRequest();
    link.pending = true;
    // The size limit cuts off a longer text and still ends it with a null, so the fixed arrays
    // cannot overflow.
    std::snprintf(link.song, sizeof link.song, "%s", "Open Strings");
    std::snprintf(link.artist, sizeof link.artist, "%s", "The Tuning Forks");
    auto screen = open();
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.popUps[0], "A friend sent you Open Strings by The Tuning Forks. Pick your instrument and difficulty, then rock out!");
    EXPECT_FALSE(link.pending);
    world.navigation->popViewController(false);
    world.passes(2);
    open();
    EXPECT_EQ(world.popUps.size(), 1u);
}

TEST_F(GameSetting, TheFocusModeNoticeOnlyOnTheFixedFunctionPipelineAndOnce)
{
    open();
    EXPECT_TRUE(world.popUps.empty());
    world.navigation->popViewController(false);
    world.passes(2);
    // The hook keeps answering false for both openings below, so the single notice must come from
    // the screen remembering it. The opening above, with the hook as it was, must not use the
    // notice up.
    gameSetting().isProgrammablePipeline = [] { return false; };
    open();
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.popUps[0], "Focus mode hides the stage while you play, for a smoother game on this device.");
    world.navigation->popViewController(false);
    world.passes(2);
    open();
    EXPECT_EQ(world.popUps.size(), 1u);
}

TEST_F(GameSetting, ChoicesWriteTheSettingsAndFocusModeToggles)
{
    auto screen = open();
    screen->bassPressed();
    EXPECT_EQ(world.play().getInstrument(2), 1);
    screen->difficultyPressed(3);
    EXPECT_EQ(world.play().getDifficulty(2), 3);
    // Read beforehand so that the test holds whichever way the flag starts; the button must then
    // show the same new value as the setting.
    const bool before = world.play().getFlag();
    screen->focusModePressed();
    EXPECT_EQ(world.play().getFlag(), !before);
    EXPECT_EQ(screen->focusModeButton()->isSelected(), !before);
}

} // namespace
} // namespace Vyx::Play
