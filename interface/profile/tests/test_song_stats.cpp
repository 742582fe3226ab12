/*
 * Opens the song statistics list and its details screen in a test world and checks what they show,
 * post and play. Each test first changes the settings or the songs' saved data, then opens a
 * screen, and reads back sections, rows, posted messages and sounds. Taps are made by calling the
 * screen's handlers directly; where a tap changes the navigation stack, time is passed before the
 * stack is read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/data/SongList.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/Song.h"
#include "interface/profile/stats/SongStatsViewControllers.h"
#include "interface/profile/tests/support_stats_world.h"

namespace Vyx::Profile {
namespace {

struct SongStats : ::testing::Test
{
    Profile::Test::StatsWorld world;
    std::vector<const Game::Data::SongDefinition*> previews;

    SongStats()
    {
        // The hook keeps the pointer it is given and plays nothing, so a test can count the
        // previews and compare them by identity.
        Play::gameSetting().setPreviewSong = [this](Game::Data::SongDefinition* s) { previews.push_back(s); };
    }
    std::shared_ptr<SongStatsViewController> open()
    {
        return world.show(std::make_shared<SongStatsViewController>(), "SongStats");
    }
    // The song number goes in as text because the screen has to turn it into a list index itself,
    // which lets a test pass one that is no index. The song is set before the screen is shown.
    std::shared_ptr<SongStatsDetailsViewController> details(std::string songNumber, std::string title = "T")
    {
        auto screen = std::make_shared<SongStatsDetailsViewController>();
        screen->setSong(std::make_shared<Play::Song>(title, "A", "0", 0, 0, std::move(songNumber), "Easy", ""));
        return world.show(screen, "SongStatsDetails");
    }
    // Flattens the sections in their display order. The cast is unchecked, so it holds only while
    // the entries of the list are Play::Song objects.
    static std::vector<std::string> titles(const SongStatsViewController& s)
    {
        std::vector<std::string> out;
        for (const auto& section : s.sections())
            for (const auto& e : *section)
                out.push_back(static_cast<const Play::Song&>(*e).songTitle());
        return out;
    }
    // A row's value as its cell shows it.
    static std::string shown(const StatsCellInfo& row)
    {
        // valueText has no text for a star rank, which a cell draws as images, so the rank is
        // spelled out here. Another kind without text becomes "(none)" and fails its comparison
        // with a readable value.
        if (row.type == kStatsStarRank)
            return "stars " + std::to_string(row.arg1.integerValue());
        return StatsDetailsCell::valueText(row.type, row.arg1, row.arg2).value_or("(none)");
    }
};

TEST_F(SongStats, EnteringStopsPreviewsFadesTheCrowdInAndSortsByTitleWithoutASound)
{
    world.play().setInstrument(1, 2), world.play().setDifficulty(2, 2);
    auto screen = open();
    EXPECT_EQ(screen->title(), "Song Stats");
    ASSERT_GE(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[0], "24,0,0");
    // Only the start of this message is compared: rfind from position 0 can match nowhere later.
    // Its last field is left open.
    EXPECT_EQ(world.posted[1].rfind("23,1,", 0), 0u);
    EXPECT_EQ(screen->instrument(), 1);
    EXPECT_EQ(screen->difficulty(), 2);
    EXPECT_EQ(screen->songCount(), world.songs().getSongCount());
    EXPECT_EQ(int32_t(titles(*screen).size()), world.songs().getSongCount());
    // The first sort counts as tab 0 but is silent, although button sounds are on once the screen
    // is open.
    EXPECT_EQ(screen->lastTouchedTabNo(), 0);
    EXPECT_TRUE(world.sounds.empty());
    EXPECT_TRUE(screen->playButtonSounds());
    // Title sections are first letters, in order.
    const std::vector<std::string>& sections = screen->sectionTitles();
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end())) << ::testing::PrintToString(sections);
}

// The three tabs: by title, by artist (then title), by star rank (one section per rank text);
// each press plays the select sound; the ranks are those of the list's instrument and difficulty.
TEST_F(SongStats, TheThreeTabsSortByTitleArtistAndStarRank)
{
    world.play().setInstrument(0, 2), world.play().setDifficulty(3, 2);
    // Song 0 has six stars and song 1 three, both on guitar expert. The sections therefore run
    // from "0" for songs without a rank to "3" and "Golden". If the bass five below were counted,
    // its section would come between those two and the check at size - 2 would not find "3".
    world.setBest(0, 0, 3, 6, 5000);
    world.setBest(1, 0, 3, 3, 4000);
    world.setBest(2, 1, 3, 5, 4000); // bass: not this list's
    auto screen = open();
    screen->VQTabBarButton2Click();
    EXPECT_EQ(screen->lastTouchedTabNo(), 1);
    for (size_t s = 0; s < screen->sections().size(); ++s)
        for (const auto& e : *screen->sections()[s])
            EXPECT_EQ(std::string(1, static_cast<const Play::Song&>(*e).songArtistToCompare()[0]), screen->sectionTitles()[s]);
    screen->VQTabBarButton3Click();
    EXPECT_EQ(screen->lastTouchedTabNo(), 2);
    const std::vector<std::string>& ranks = screen->sectionTitles();
    ASSERT_GE(ranks.size(), 3u);
    EXPECT_EQ(ranks.front(), "0");
    EXPECT_EQ(ranks[ranks.size() - 2], "3");
    EXPECT_EQ(ranks.back(), "Golden");
    EXPECT_EQ(static_cast<const Play::Song&>(*screen->sections().back()->front()).songTitle(),
              world.songs().getSong(0)->_songString.c_str());
    screen->VQTabBarButton1Click();
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"select", "select", "select"}));
}

TEST_F(SongStats, ChoosingASongSetsThePlayIndexAndOpensItsDetailsAndReturningKeepsTheTab)
{
    auto screen = open();
    screen->VQTabBarButton2Click();
    world.sounds.clear();
    const std::shared_ptr<const Play::Song> first = screen->songAt({0, 0});
    ASSERT_NE(first, nullptr);
    // Clears the index, so the check after the tap cannot pass on a value left from before.
    world.play().setSongIndex(-1);
    screen->didSelectRow(*screen->tableView(), {0, 0});
    world.passSeconds(1);
    EXPECT_EQ(world.play().getSongIndex(), std::stoi(first->songNumber()));
    auto shown = std::dynamic_pointer_cast<SongStatsDetailsViewController>(world.top());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->song()->songTitle(), first->songTitle());
    EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
    world.sounds.clear();
    // Coming back must neither sort again from the first tab nor play a sound.
    world.navigation->popToViewController(screen.get(), false);
    world.passSeconds(1);
    EXPECT_EQ(screen->lastTouchedTabNo(), 1);
    EXPECT_TRUE(world.sounds.empty());
    screen->goBack();
    EXPECT_EQ(world.sounds, std::vector<std::string>{"back"});
}

// A song never played: zero counts and scores, 0/20 ranks, empty stars; a perfect rank shows
// as rank 6; accuracy a float number; the preview set and the crowd faded out.
TEST_F(SongStats, TheDetailsAreFiftyRowsOfTheSongsValues)
{
    // The data is changed in the song list itself, before details() runs, because the screen
    // builds its rows from it.
    Game::Data::SongDefinition* song = world.songs().getSong(1);
    Game::Data::PersistentData* expert = song->getPersistentData(0, 3);
    // A perfect rank of 6 adds only five stars to the total: four difficulties of five stars make
    // 20, so guitar shows "5/20" and bass "3/20". Plays add up over both instruments, 2 + 1 = 3.
    expert->_timesCompleted = 2, expert->_score = 91000, expert->_starRank = 6, expert->_accuracy = 97,
    expert->_noteStreak = 250;
    song->getPersistentData(1, 0)->_timesCompleted = 1;
    song->getPersistentData(1, 0)->_starRank = 3;
    auto screen = details("1", "Second");
    const auto rows = screen->rows();
    ASSERT_EQ(rows.size(), 50u);
    // Rows 0 to 6 are totals, then each difficulty takes five rows: guitar starts at 7, so its
    // expert block starts at 7 + 3 * 5 = 22 and its average is row 27. Bass repeats this from 28
    // to 48, and the times quit come last.
    struct Expect
    {
        size_t row;
        const char* title;
        std::string value;
    } expected[] = {
        {0, "Total Play Count", "3"},
        {1, "Best Guitar Score", "91000"},
        {2, "Guitar Play Count", "2"},
        {3, "Total Guitar Rank", "5/20"},
        {5, "Bass Play Count", "1"},
        {6, "Total Bass Rank", "3/20"},
        {7, "Easy Guitar Play Count", "0"},
        {9, "Best Easy Guitar Ranking", "stars 0"},
        {22, "Expert Guitar Play Count", "2"},
        {23, "Best Expert Guitar Score", "91000"},
        {24, "Best Expert Guitar Ranking", "stars 6"},
        {25, "Best Expert Guitar Accuracy", "97"},
        {26, "Best Expert Guitar Streak", "250"},
        {27, "Average Guitar Multiplier", "0.0"},
        {28, "Easy Bass Play Count", "1"},
        {30, "Best Easy Bass Ranking", "stars 3"},
        {48, "Average Bass Multiplier", "0.0"},
        {49, "Times Quit", "0"},
    };
    for (const Expect& e : expected)
    {
        EXPECT_EQ(rows[e.row]->title, e.title) << e.row;
        EXPECT_EQ(shown(*rows[e.row]), e.value) << e.row;
    }
    EXPECT_TRUE(rows[24]->useSmallFont);
    EXPECT_FALSE(rows[23]->useSmallFont);
    // The accuracy is held as a float though it shows as "97", since a whole float prints without
    // a fraction.
    EXPECT_TRUE(rows[25]->arg1.isReal());
    EXPECT_EQ(previews, std::vector<const Game::Data::SongDefinition*>{song});
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "24,0,4"), world.posted.end());
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "23,3,0"), world.posted.end());
    EXPECT_EQ(screen->title(), "Song Stats");
    EXPECT_EQ(screen->numberOfSections(), 1);
    EXPECT_TRUE(screen->sectionIndexTitles().empty());
}

// The mended fault: the list may be shorter than when the entry was made (a pack refresh);
// an index past it, or a number that is no index, has no song: no rows, no preview.
TEST_F(SongStats, AnEntryPastTheSongListShowsNoRowsAndPlaysNoPreview)
{
    // The song count is the first index past the end. "1x" begins with a valid index, so it tells
    // a parse of the whole text from one that stops at the first bad character.
    for (const std::string& number : {std::to_string(world.songs().getSongCount()), std::string("-1"),
                                     std::string("9999"), std::string("1x"), std::string("")})
    {
        world.posted.clear();
        previews.clear();
        auto screen = details(number, "Gone");
        EXPECT_TRUE(screen->rows().empty()) << number;
        EXPECT_TRUE(previews.empty()) << number;
        EXPECT_EQ(std::find(world.posted.begin(), world.posted.end(), "24,0,4"), world.posted.end()) << number;
        // Takes the screen off the stack before the next number is tried in the same world.
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

} // namespace
} // namespace Vyx::Profile
