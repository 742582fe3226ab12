/*
 * Checks the time and percentage helpers, then the general, instrument and career statistics
 * screens, and the flow for sharing a rock rank. Tests write counters into the profile record or
 * the songs, open a screen and compare its captions and texts. Sharing runs in steps: brag()
 * raises a pop-up, the test calls the stored yes action, and the held outcome is released with
 * endBrags. Connection state is set before a screen is shown, because the brag button and the
 * player's name depend on it at that moment.
 */
#include <gtest/gtest.h>

#include <limits>

#include "game/data/SystemData.h"
#include "game/online/AccountCredentials.h"
#include "interface/play/PostGameSupport.h"
#include "interface/kit/view/Label.h"
#include "interface/profile/stats/CareerStatsViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"
#include "interface/profile/stats/StatsValues.h"
#include "interface/profile/tests/support_stats_world.h"
#include "interface/shell/Localization.h"

namespace Vyx::Profile {
namespace {

using Shell::localizedString;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Durations through 64-bit integers: a float made 33 556 999 ms 33 557 s and a time just under
// 100 days 100 days.
TEST(StatsValues, DurationsKeepEveryWholeSecond)
{
    // Each time is given in both formats. 90061 seconds is 86400 + 3600 + 60 + 1, one of each unit
    // on the day clock but 25 hours in a row. The row text stops at 999h 59m 59s, while the clock
    // goes on and lets the days grow to three digits: 8640000 / 86400 = 100.
    struct Case
    {
        uint64_t ms;
        int64_t seconds;
        const char* clock; // the career screen's
        const char* row;   // a duration row's
    } cases[] = {
        {0, 0, "00:00:00:00", "0h 0m 0s"},
        {999, 0, "00:00:00:00", "0h 0m 0s"},
        {90061000, 90061, "01:01:01:01", "25h 1m 1s"},
        {33556999, 33556, "00:09:19:16", "9h 19m 16s"},
        {8639999999, 8639999, "99:23:59:59", "999h 59m 59s"},
        {8640000000, 8640000, "100:00:00:00", "999h 59m 59s"}, // 100 days
        {3599999000, 3599999, "41:15:59:59", "999h 59m 59s"},
        {3600000000, 3600000, "41:16:00:00", "999h 59m 59s"},
    };
    // dayClockText takes milliseconds and durationText takes seconds, so only the second one needs
    // wholeSeconds in front of it. Milliseconds are cut off, not rounded: 33556999 gives 33556.
    for (const Case& c : cases)
    {
        EXPECT_EQ(wholeSeconds(c.ms), c.seconds) << c.ms;
        EXPECT_EQ(dayClockText(c.ms), c.clock) << c.ms;
        EXPECT_EQ(StatsDetailsCell::durationText(wholeSeconds(c.ms)), c.row) << c.ms;
    }
}

// The second argument is the divisor; when it is 0 the result is 0, even with 5 hits, and no
// division result such as infinity reaches a row.
TEST(StatsValues, APercentageOfNothingSeenIsZero)
{
    EXPECT_EQ(hitPercentage(0, 0), 0.0f);
    EXPECT_EQ(hitPercentage(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(hitPercentage(1, 3), 100.0f / 3.0f);
    EXPECT_FLOAT_EQ(hitPercentage(3, 2), 150.0f); // above 100 as computed
}

struct StatsScreens : ::testing::Test
{
    Profile::Test::StatsWorld world;

    // Gives the live record of the profile, so a test must write its counters here before it opens
    // the screen that reads them.
    Game::Progress::ProgressRecord& record() { return world.profile().record(); }
    std::string fraction(int32_t a, int32_t b) { return std::to_string(a) + "/" + std::to_string(b); }
    // The instrument is set before the screen is shown, because the title, the rows and the menu
    // number posted on entry all depend on it.
    std::shared_ptr<InstrumentStatsViewController> instrumentScreen(int32_t instrument)
    {
        auto screen = std::make_shared<InstrumentStatsViewController>();
        screen->setInstrument(instrument);
        return world.show(screen, "InstrumentStats");
    }
};

// A new profile: 0 for the counts, 0.00% for every percentage, 0 over the total for the
// fractions, no time at all.
TEST_F(StatsScreens, GeneralStatisticsOfANewProfile)
{
    auto screen = world.show(std::make_shared<GeneralStatsViewController>(), "GeneralStats");
    EXPECT_EQ(screen->title(), "General Stats");
    EXPECT_EQ(screen->rowHeight(), 49);
    EXPECT_EQ(screen->numberOfSections(), 1);
    // The totals are asked of the world, so the test does not depend on how many challenges or
    // outfit pieces the game data holds.
    const int32_t challenges = world.profile().tracker().countChallenges(true);
    const int32_t pieces = world.avatars->countOutfitPieces();
    // Some pieces can be available to a new profile, so this numerator is counted too and not
    // taken as 0.
    const int32_t available = world.avatars->countAvailableOutfitPieces();
    // With a total of 0 the fraction rows would compare as "0/0" and prove nothing.
    ASSERT_GT(challenges, 0);
    ASSERT_GT(pieces, 0);
    auto s = [](const char* key) { return localizedString(key); };
    const Rows expected = {
        {s("STATS_totalPlaySessions"), "0"},
        {s("STATS_totalPlaySessionsCompleted"), "0"},
        {s("STATS_totalTimeInGame"), "0h 0m 0s"},
        {s("STATS_songCount"), std::to_string(world.songs().getSongCount())},
        {s("STATS_challengesCompleted"), fraction(0, challenges)},
        {s("STATS_avatarPartsUnlocked"), fraction(available, pieces)},
        {s("STATS_timeSpentInGameplay"), "0h 0m 0s"},
        {s("STATS_numberOfBrags"), "0"},
        {s("STATS_percentTotalNotesHit"), "0.00%"},
        {s("STATS_percentTapGemsHit"), "0.00%"},
        {s("STATS_percentStrumGemsHit"), "0.00%"},
        {s("STATS_percentTapChordsHit"), "0.00%"},
        {s("STATS_percentHoldNotesHit"), "0.00%"},
        {s("STATS_percentHoldNotesWhammied"), "0.00%"},
        {s("STATS_percentAccentNotesHit"), "0.00%"},
        {s("STATS_percentSlideNotesHit"), "0.00%"},
        {s("STATS_percentStarSequence"), "0.00%"},
        {s("STATS_starPowerMetersFilled"), "0"},
        {s("STATS_starPowerMetersUsed"), "0"},
        {s("STATS_percentStarPowerUsed"), "0.00%"},
        {s("STATS_timeChallengeViewer"), "0h 0m 0s"},
        {s("STATS_timeAvatarEditor"), "0h 0m 0s"},
        {s("STATS_timePhotobooth"), "0h 0m 0s"},
        {s("STATS_timeLeaderboard"), "0h 0m 0s"},
        {s("STATS_timeStore"), "0h 0m 0s"},
        {s("STATS_timeHelp"), "0h 0m 0s"},
        {s("STATS_timeStats"), "0h 0m 0s"},
    };
    // Compares the whole list at once, so a row that is missing, extra or out of order fails as
    // well as a wrong value.
    EXPECT_EQ(Profile::Test::StatsWorld::shown(*screen), expected);
    // The small captions: rows 2, 14, 17 and 21.
    std::vector<int32_t> small;
    const auto rows = screen->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->useSmallFont)
            small.push_back(int32_t(i) + 1);
    // The numbers count from 1, as i + 1 above: 2 is the completed play sessions and 21 the time
    // in the challenge viewer.
    EXPECT_EQ(small, (std::vector<int32_t>{2, 14, 17, 21}));
}

TEST_F(StatsScreens, GeneralStatisticsFromTheCounters)
{
    Game::Progress::ProgressRecord& r = record();
    // The play sessions are the sum of both starting points, 4 + 3 = 7.
    r.songsStartedFromQuickPlay = 4;
    r.songsStartedFromChallengeViewer = 3;
    // Both percentages divide by the 8 notes seen: 6 / 8 is 75% and 2 / 8 is 25%. Dividing the
    // whammied notes by the 6 hit would show 33.33%.
    r.holdNotesSeen = 8, r.holdNotesHit = 6, r.holdNotesWhammied = 2;
    r.starPowerMetersFilled = 2;
    // Use is counted per instrument but meters filled are not, so the row adds 2 + 1 = 3 and
    // divides by 2, which gives 150%.
    world.profile().setCounter(Game::Progress::GC_StarPowerUsedGuitar, 2);
    world.profile().setCounter(Game::Progress::GC_StarPowerUsedBass, 1);
    r.gamePlayTime = 33556999;
    r.menuTimes[40].total = 90061000; // the photo booth
    // Two menus share the help row: 1000 + 2500 ms is 3500 ms, shown as 3 seconds.
    r.menuTimes[8].total = 1000, r.menuTimes[9].total = 2500;
    world.profile().bumpBragCount(5);
    auto screen = world.show(std::make_shared<GeneralStatsViewController>(), "GeneralStats");
    const Rows rows = Profile::Test::StatsWorld::shown(*screen);
    // Looks a row up by its caption, so the test does not depend on row order. A missing caption
    // gives "(no row)", which fails with a clear text.
    auto value = [&rows](const char* key) {
        for (const auto& [caption, text] : rows)
            if (caption == localizedString(key))
                return text;
        return std::string("(no row)");
    };
    EXPECT_EQ(value("STATS_totalPlaySessions"), "7");
    EXPECT_EQ(value("STATS_percentHoldNotesHit"), "75.00%");
    EXPECT_EQ(value("STATS_percentHoldNotesWhammied"), "25.00%"); // of those seen, not of those hit
    EXPECT_EQ(value("STATS_starPowerMetersUsed"), "3");
    EXPECT_EQ(value("STATS_percentStarPowerUsed"), "150.00%"); // above 100% as computed
    EXPECT_EQ(value("STATS_numberOfBrags"), "5");
    EXPECT_EQ(value("STATS_timeSpentInGameplay"), "9h 19m 16s"); // 33 556 999 ms: 33 556 s
    EXPECT_EQ(value("STATS_timePhotobooth"), "25h 1m 1s");
    EXPECT_EQ(value("STATS_timeHelp"), "0h 0m 3s");
    // Game play and every menu time added before the seconds are taken.
    EXPECT_EQ(value("STATS_totalTimeInGame"),
              StatsDetailsCell::durationText((33556999 + 90061000 + 3500) / 1000));
}

// Counters at their largest: the star power used of both instruments is added in 64 bits for
// its percentage too, as for its count (the 32-bit sum overflowed).
TEST_F(StatsScreens, GeneralStatisticsOfTheLargestCounters)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    record().starPowerMetersFilled = kMost;
    world.profile().setCounter(Game::Progress::GC_StarPowerUsedGuitar, kMost);
    world.profile().setCounter(Game::Progress::GC_StarPowerUsedBass, kMost);
    // Half the unsigned range still fits a signed 64-bit number and leaves room for the menu times
    // to be added. In seconds it is far beyond 1000 hours, so the row shows its longest text.
    record().gamePlayTime = std::numeric_limits<uint64_t>::max() / 2;
    auto screen = world.show(std::make_shared<GeneralStatsViewController>(), "GeneralStats");
    const Rows rows = Profile::Test::StatsWorld::shown(*screen);
    auto value = [&rows](const char* key) {
        for (const auto& [caption, text] : rows)
            if (caption == localizedString(key))
                return text;
        return std::string("(no row)");
    };
    EXPECT_EQ(value("STATS_starPowerMetersUsed"), "4294967294");
    EXPECT_EQ(value("STATS_percentStarPowerUsed"), "200.00%");
    EXPECT_EQ(value("STATS_timeSpentInGameplay"), "999h 59m 59s");
    // The cast comes before the multiplication; kMost * 2 in 32 bits would overflow before the
    // call.
    EXPECT_EQ(hitPercentage(int64_t(kMost) * 2, kMost), 200.0f);
}

// Rows of each instrument, its caption keys, and the menu identity it announces.
TEST_F(StatsScreens, InstrumentStatisticsOfGuitarAndBass)
{
    world.setBest(0, 1, 3, 4, 1200);
    // Set after setBest, so the play count is 2 whatever setBest stored there. Only song 0 has
    // bass results, which lets each total below be traced to one entry.
    world.songs().getSong(0)->getPersistentData(1, 3)->_timesCompleted = 2;
    // The first index is the statistic and the second the instrument. The two values differ, so a
    // screen that reads the wrong instrument is noticed.
    world.profile().record().perInstrument[Game::Progress::PI_NotesHit][1] = 321;
    world.profile().record().perInstrument[Game::Progress::PI_NotesHit][0] = 5;
    // Instrument 7 stands for a number that is neither guitar nor bass: it gets no title, but the
    // captions, values and menu number of bass.
    struct Case
    {
        int32_t instrument;
        const char* title;
        const char* firstKey;
        const char* notes;
        int32_t menu;
    } cases[] = {{0, "Guitar Stats", "STATS_numberGuitarPlays", "5", 38},
                 {1, "Bass Stats", "STATS_numberBassPlays", "321", 39},
                 {7, "", "STATS_numberBassPlays", "321", 39}};
    for (const Case& c : cases)
    {
        // The log is emptied for each instrument, since bass and 7 post the same menu number and
        // an old message would satisfy the search.
        world.posted.clear();
        auto screen = instrumentScreen(c.instrument);
        EXPECT_EQ(screen->title(), c.title);
        const Rows rows = Profile::Test::StatsWorld::shown(*screen);
        ASSERT_EQ(rows.size(), 22u);
        EXPECT_EQ(rows[0].first, localizedString(c.firstKey));
        EXPECT_EQ(rows[5].second, c.notes);
        // Rows 17 to 20 are the average stars per difficulty. Easy has no plays on either
        // instrument, so its average is 0.0 and nothing is divided by a count of 0.
        EXPECT_EQ(rows[17].second, "0.0");
        for (int32_t i = 17; i < 21; ++i)
            EXPECT_TRUE(screen->rows()[size_t(i)]->useSmallFont) << i;
        EXPECT_EQ(screen->rows()[21]->type, kStatsFraction);
        EXPECT_FALSE(screen->hasBragButton()) << "offline at view load";
        ASSERT_NE(screen->headerView(), nullptr);
        // Offline there is no brag button, and the header holds a single view.
        EXPECT_EQ(screen->headerView()->subviews().size(), 1u);
        EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "0,10," + std::to_string(c.menu)),
                  world.posted.end());
        // The message with 11 is posted when the screen leaves, so it is looked for after the pop
        // and two more passes.
        world.navigation->popViewController(false);
        world.passes(2);
        EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "0,11," + std::to_string(c.menu)),
                  world.posted.end());
    }
    // Opens bass again to follow the one song through the rows: its 2 plays appear in the total
    // and in the expert row, while the easy row stays 0. One song with 4 stars makes both the star
    // total of 4 and the average of 4.0.
    auto bass = instrumentScreen(1);
    const Rows rows = Profile::Test::StatsWorld::shown(*bass);
    EXPECT_EQ(rows[0].second, "2");       // plays
    EXPECT_EQ(rows[1].second, "1");       // songs
    EXPECT_EQ(rows[2].second, "1200");    // best scores
    EXPECT_EQ(rows[4].second, "4");       // stars
    EXPECT_EQ(rows[16].second, "2");      // expert plays
    EXPECT_EQ(rows[20].second, "4.0");    // expert average stars
    EXPECT_EQ(rows[13].second, "0");      // easy plays
}

// The brag flow: the pop-up follows what came of the share, which the screen waits for.
TEST_F(StatsScreens, TheRockRankBragFollowsItsOutcome)
{
    // The connection can be lost between the question and the answer, which is why offlineAtYes is
    // separate from the state at opening. The outcome matters only in the first three cases; in
    // the other two no share is sent, so it is never delivered.
    struct Case
    {
        const char* what;
        bool facebook;
        bool offlineAtYes;
        Game::BragOutcome outcome;
        const char* message; // null: no message pop-up
        bool buttonKept;
        int32_t brags, logIns;
    } cases[] = {
        {"posted", true, false, Game::BragOutcome::Posted, "POPUP_rockRankShared", false, 1, 0},
        {"failed", true, false, Game::BragOutcome::Failed, "POPUP_shareFailed", true, 1, 0},
        {"nothing sent", true, false, Game::BragOutcome::NothingSent, "POPUP_shareFailed", true, 1, 0},
        {"offline at the answer", true, true, Game::BragOutcome::Posted, "POPUP_connectionLost", true, 0, 0},
        {"no social account", false, false, Game::BragOutcome::Posted, nullptr, true, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The world serves every case, so its flags and logs are reset first. It has to be online
        // before the screen opens, or there would be no brag button to press.
        world.online->isConnected = true;
        world.online->isFacebookConnected = c.facebook;
        world.online->brags.clear();
        world.online->logInDialogs = 0;
        // Outcomes are held back until endBrags, which makes the time between sending and answer
        // visible to the checks.
        world.online->holdBragOutcomes = true;
        world.popUps.clear(), world.yesActions.clear(), world.noActions.clear();
        auto screen = instrumentScreen(1);
        ASSERT_TRUE(screen->hasBragButton());
        screen->brag();
        ASSERT_EQ(world.popUps.size(), 1u);
        EXPECT_EQ(world.popUps[0],
                  localizedString(c.facebook ? "Share your Rock Rank on Facebook?"
                                             : "To brag, you must setup a valid Facebook account. Setup account?"));
        // Changed after the pop-up is up, so the screen has to look at the connection again when
        // Yes is chosen.
        world.online->isConnected = !c.offlineAtYes;
        world.yesActions[0]();
        // Only here is a share under way: sharing() is true and no second pop-up may appear until
        // the outcome arrives.
        if (c.facebook && !c.offlineAtYes)
        {
            EXPECT_EQ(world.popUps.size(), 1u) << "nothing told before the answer";
            EXPECT_TRUE(screen->sharing());
            world.online->endBrags(c.outcome);
        }
        EXPECT_FALSE(screen->sharing());
        // Asserted before popUps[1] is read. The log-in case has no message, so its only pop-up is
        // the question.
        ASSERT_EQ(world.popUps.size(), c.message ? 2u : 1u);
        if (c.message)
        {
            EXPECT_EQ(world.popUps[1], localizedString(c.message));
        }
        // The button goes away only after a share that was posted; after a failure or a lost
        // connection it stays, so the player can try again. The item in the navigation bar follows
        // it.
        EXPECT_EQ(screen->hasBragButton(), c.buttonKept);
        EXPECT_EQ(screen->navigationItem().rightItem != nullptr, c.buttonKept);
        // A share that failed or sent nothing still counts as one request, because it was handed
        // to the online service before its outcome was known.
        ASSERT_EQ(world.online->brags.size(), size_t(c.brags));
        if (c.brags)
        {
            EXPECT_EQ(world.online->brags[0].kind, 3); // the bass rock rank
        }
        EXPECT_EQ(world.online->logInDialogs, c.logIns);
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

// A share answered after the screen went finds nothing to tell.
TEST_F(StatsScreens, AShareAnsweredAfterTheScreenWentTellsNothing)
{
    world.online->isConnected = world.online->isFacebookConnected = true;
    world.online->holdBragOutcomes = true;
    {
        // Held in an inner block, so the test's own pointer is gone before the outcome is
        // delivered.
        auto screen = instrumentScreen(0);
        screen->brag();
        world.yesActions.back()();
        EXPECT_EQ(world.online->brags.at(0).kind, 2); // the guitar rock rank
        // Replaces the whole stack, so navigation lets go of the screen while its share is still
        // waiting.
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);
    }
    // Counted after the screen has gone, so the question itself is included and only a pop-up
    // raised by the answer would change the number.
    const size_t shown = world.popUps.size();
    world.online->endBrags(Game::BragOutcome::Posted);
    EXPECT_EQ(world.popUps.size(), shown);
}

// A pop-up answered after the screen went finds no screen to act for: no brag, no log-in.
TEST_F(StatsScreens, APopUpAnsweredAfterTheScreenWentDoesNothing)
{
    // With a social account the pop-up offers to share, without one it offers to set one up; both
    // kinds of answer must cope with a screen that no longer exists.
    for (const bool facebook : {true, false})
    {
        SCOPED_TRACE(facebook ? "share" : "set up an account");
        world.online->isConnected = true;
        world.online->isFacebookConnected = facebook;
        world.online->brags.clear();
        world.online->logInDialogs = 0;
        world.yesActions.clear(), world.noActions.clear();
        std::weak_ptr<InstrumentStatsViewController> gone;
        {
            auto screen = instrumentScreen(0);
            gone = screen;
            screen->brag();
            world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
            world.passes(2);
        }
        // The pop-up's actions are still stored in the world here, so an expired pointer also
        // shows that they do not keep the screen alive. Without this the calls below could act on
        // a living screen and the test would miss its case.
        ASSERT_TRUE(gone.expired());
        ASSERT_EQ(world.yesActions.size(), 1u);
        // Both answers are run, though a player could give only one, because each is a separate
        // callback that outlives the screen.
        world.yesActions[0]();
        world.noActions[0]();
        EXPECT_TRUE(world.online->brags.empty());
        EXPECT_EQ(world.online->logInDialogs, 0);
    }
}

TEST_F(StatsScreens, CareerStatisticsFillTheLabelsAndOpenTheOthers)
{
    Game::Progress::ProgressRecord& r = record();
    // The indices are instrument and difficulty. The label adds over both: 2 on guitar expert and
    // 1 on bass easy make 3.
    r.songsCompleted[0][3] = 2, r.songsCompleted[1][0] = 1;
    r.notesHit = 4567;
    r.gamePlayTime = 90061000;
    // The time in this menu fills the avatar label; 33556999 ms is cut to 33556 seconds, 9h 19m
    // 16s on the day clock.
    r.menuTimes[3].total = 33556999;
    auto screen = world.show(std::make_shared<CareerStatsViewController>(), "CareerStats");
    EXPECT_EQ(screen->title(), "Career Stats");
    struct Case
    {
        const std::shared_ptr<Kit::Label>& label;
        std::string text;
    } cases[] = {
        {screen->songsCompleted(), "3"},
        {screen->totalNotesHit(), "4567"},
        {screen->gameplayTime(), "01:01:01:01"},
        {screen->avatarCustomizationTime(), "00:09:19:16"},
        {screen->avatarPiecesAvailable(), std::to_string(world.avatars->countAvailableOutfitPieces())},
        {screen->avatarPiecesTotal(), std::to_string(world.avatars->countOutfitPieces())},
        {screen->challengesCompleted(), "0"},
        {screen->challengesTotal(), std::to_string(world.profile().tracker().countChallenges(true))},
    };
    for (const Case& c : cases)
    {
        // A label that was not loaded stops the test here, before its text is read.
        ASSERT_NE(c.label, nullptr) << c.text;
        EXPECT_EQ(c.label->text(), c.text);
    }
    ASSERT_NE(screen->playerNameLabel(), nullptr);
    EXPECT_TRUE(screen->playerNameLabel()->isHidden()) << "offline, no account";
    const std::string crowd =
        "23,1," + std::to_string(Play::systemData()->_crowdSfxVolumePercentSongSelect);
    // The second search starts at the first message found, so the crowd message must come after
    // it; one posted earlier would not count.
    const auto demo = std::find(world.posted.begin(), world.posted.end(), "24,0,3");
    ASSERT_NE(demo, world.posted.end());
    EXPECT_NE(std::find(demo, world.posted.end(), crowd), world.posted.end());
    // The guitar and bass buttons open one class, told apart by its instrument.
    struct Push
    {
        void (CareerStatsViewController::*button)();
        const char* pushed;
        int32_t instrument;
    } pushes[] = {{&CareerStatsViewController::gotoGuitarStats, "InstrumentStatsViewController", 0},
                  {&CareerStatsViewController::gotoBassStats, "InstrumentStatsViewController", 1},
                  {&CareerStatsViewController::gotoGeneralStats, "GeneralStatsViewController", -1}};
    for (const Push& p : pushes)
    {
        world.sounds.clear();
        (screen.get()->*p.button)();
        // Lets the push finish before the stack is read; the pop at the end of the loop puts the
        // career screen back on top for the next button.
        world.passSeconds(1);
        ASSERT_EQ(world.stack().back(), p.pushed);
        EXPECT_EQ(world.sounds, (std::vector<std::string>{"select"}));
        if (auto* instrument = dynamic_cast<InstrumentStatsViewController*>(world.top().get()))
        {
            EXPECT_EQ(instrument->instrument(), p.instrument);
        }
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // The song statistics by class name: pushed when the class is there.
    world.registerStandIn("SongStatsViewController");
    screen->gotoSongStats();
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "SongStatsViewController");
    world.navigation->popViewController(false);
    world.passSeconds(1);
    // Drops the sounds of opening the song statistics, so that "back" is the only one left to
    // compare.
    world.sounds.clear();
    screen->back();
    world.passSeconds(1);
    EXPECT_NE(world.stack().back(), "CareerStatsViewController");
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"back"}));
}

TEST_F(StatsScreens, TheNameShowsForANamedAccountOnline)
{
    // The account is reached through static create and destroy calls and does not belong to the
    // fixture, so the test has to remove it itself.
    Game::AccountCredentials* account = Game::AccountCredentials::create();
    ASSERT_TRUE(account->setAccountName("RiffMaker"));
    struct Case
    {
        bool anonymous, online, shown;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    // Both conditions are needed: the anonymous account has a name and is online, and the named
    // one is offline in the last case, yet neither shows it. The flags are set before each new
    // screen, which decides on the label as it opens.
    for (const Case& c : cases)
    {
        account->mAnonymousAccount = c.anonymous;
        world.online->isConnected = c.online;
        auto screen = world.show(std::make_shared<CareerStatsViewController>(), "CareerStats");
        EXPECT_EQ(!screen->playerNameLabel()->isHidden(), c.shown) << c.anonymous << c.online;
        if (c.shown)
        {
            EXPECT_EQ(screen->playerNameLabel()->text(), "RiffMaker");
        }
        world.navigation->popViewController(false);
        world.passes(2);
    }
    // Other tests count on there being no account, such as the career test that expects a hidden
    // name. The pointer from create() must not be used after this.
    Game::AccountCredentials::destroy();
}

} // namespace
} // namespace Vyx::Profile
