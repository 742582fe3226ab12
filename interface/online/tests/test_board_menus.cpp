// The leaderboard menu and song list over the sample song list: the menu's sections and
// order, the player's name, the boards they open; the songs' score texts, the score tab's
// order and the songs without boards.
#include <gtest/gtest.h>

#include <algorithm>

#include "interface/kit/view/Label.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/boards/LeaderBoardViewerViewControllers.h"
#include "interface/online/tests/support_boards.h"
#include "interface/play/PostGameSupport.h"

namespace Vyx::Online {
namespace {

struct BoardMenus : ::testing::Test
{
    Online::Test::BoardWorld world;
    // The sample songs carry no boards: each is given a pair of its own.
    BoardMenus()
    {
        for (int32_t i = 0; i < world.songs().getSongCount(); ++i)
            world.songs().getSong(i)->_scoreBoard[0] = 100 + i, world.songs().getSong(i)->_scoreBoard[1] = 200 + i;
    }

    std::shared_ptr<LeaderBoardViewerMainViewController> openMenu()
    {
        auto screen = std::dynamic_pointer_cast<LeaderBoardViewerMainViewController>(
            Kit::ClassRegistry::shared().makeController("LeaderBoardViewerMainViewController"));
        EXPECT_NE(screen, nullptr);
        return screen ? world.show(screen, "LeaderBoardViewerMain") : nullptr;
    }
    std::shared_ptr<LeaderBoardViewerSongViewController> openSongs(int32_t instrument)
    {
        auto screen = std::make_shared<LeaderBoardViewerSongViewController>();
        screen->setInstrument(instrument);
        return world.show(screen, "LeaderBoardViewerSong");
    }
    // "SECTION: name" for every row, in the table's order.
    static std::vector<std::string> menuRows(LeaderBoardViewerMainViewController& s)
    {
        std::vector<std::string> out;
        for (int32_t section = 0; section < s.numberOfSections(); ++section)
            for (int32_t row = 0; row < s.numberOfRows(section); ++row)
                out.push_back(s.titleForHeader(section) + ": " + s.rowAt({section, row})->name);
        return out;
    }
    static std::vector<std::shared_ptr<LeaderBoardViewerSongEntry>> songRows(LeaderBoardViewerSongViewController& s)
    {
        std::vector<std::shared_ptr<LeaderBoardViewerSongEntry>> out;
        for (int32_t section = 0; section < s.numberOfSections(); ++section)
            for (int32_t row = 0; row < s.numberOfRows(section); ++row)
                out.push_back(s.rowAt({section, row}));
        return out;
    }
    void setPlayed(int32_t song, int32_t instrument, int32_t score, int32_t times)
    {
        Game::Data::PersistentData* best = world.songs().getSong(song)->getPersistentData(instrument, 1);
        best->_score = score, best->_timesPlayed = times;
    }
    // The text the song's cell shows under tag 3 (its row made on screen).
    static std::string scoreText(LeaderBoardViewerSongViewController& s, const std::string& title)
    {
        for (int32_t section = 0; section < s.numberOfSections(); ++section)
            for (int32_t row = 0; row < s.numberOfRows(section); ++row)
                if (s.rowAt({section, row})->song() == title)
                {
                    std::shared_ptr<Kit::TableViewCell> cell = s.cellForRow(*s.tableView(), {section, row});
                    auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(3));
                    return label ? label->text() : "(none)";
                }
        return "(no row)";
    }
};

// GUITAR then BASS, each "Songs" before "Rock Ranks"; the player's name over them.
TEST_F(BoardMenus, TheMenuListsBothBoardsPerInstrument)
{
    auto menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuRows(*menu), (std::vector<std::string>{"GUITAR: Songs", "GUITAR: Rock Ranks", "BASS: Songs",
                                                         "BASS: Rock Ranks"}));
    EXPECT_EQ(menu->title(), "Leaderboards");
    EXPECT_EQ(menu->playerNameLabel()->text(), "player13");
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "24,0,3"), world.posted.end());
    EXPECT_TRUE(world.popUps.empty());
}

// Each entry opens its board or song list for its instrument, the back button disabled.
TEST_F(BoardMenus, TheMenuEntriesOpenTheirScreens)
{
    struct Case
    {
        Kit::IndexPath row;
        std::string screen;
        int32_t instrument;
    } cases[] = {{{0, 0}, "LeaderBoardViewerSongViewController", 0},
                 {{0, 1}, "LeaderBoardViewController", 0},
                 {{1, 0}, "LeaderBoardViewerSongViewController", 1},
                 {{1, 1}, "LeaderBoardViewController", 1}};
    for (const Case& c : cases)
    {
        auto menu = openMenu();
        ASSERT_NE(menu, nullptr);
        menu->didSelectRow(*menu->tableView(), c.row);
        world.passSeconds(2);
        EXPECT_EQ(world.top()->className(), c.screen);
        if (auto board = std::dynamic_pointer_cast<LeaderBoardViewController>(world.top()))
        {
            EXPECT_FALSE(board->isSongLeaderBoard());
            EXPECT_EQ(board->instrument(), c.instrument);
            EXPECT_EQ(board->titleOfLeaderBoard(), c.instrument ? "BASS RANK" : "GUITAR RANK");
        }
        if (auto songs = std::dynamic_pointer_cast<LeaderBoardViewerSongViewController>(world.top()))
        {
            EXPECT_EQ(songs->instrument(), c.instrument);
        }
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);
    }
}

// An anonymous account: the name question, no name shown.
TEST_F(BoardMenus, AnAnonymousAccountIsAskedOnTheMenu)
{
    world.anonymous = true;
    auto menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(menu->playerNameLabel()->text(), "");
    world.yesActions[0]();
    world.passSeconds(2);
    EXPECT_EQ(world.top()->className(), std::string("LeaderboardNameViewController"));
}

// Score texts: the best score when played, "UNPLAYED" when not, "INVALID LB" without both
// boards (such a song opens nothing).
TEST_F(BoardMenus, SongRowsShowTheBestScoreOrTheirState)
{
    ASSERT_GE(world.songs().getSongCount(), 3);
    const std::string played = Play::songTitle(world.songs().getSong(0));
    const std::string unplayed = Play::songTitle(world.songs().getSong(1));
    const std::string invalid = Play::songTitle(world.songs().getSong(2));
    setPlayed(0, 0, 4321, 2);
    setPlayed(1, 0, 0, 0);
    world.songs().getSong(2)->_scoreBoard[1] = 0;
    auto songs = openSongs(0);
    ASSERT_NE(songs, nullptr);
    EXPECT_EQ(scoreText(*songs, played), "4321");
    EXPECT_EQ(scoreText(*songs, unplayed), "UNPLAYED");
    EXPECT_EQ(scoreText(*songs, invalid), "INVALID LB");
    for (int32_t section = 0; section < songs->numberOfSections(); ++section)
        for (int32_t row = 0; row < songs->numberOfRows(section); ++row)
            if (songs->rowAt({section, row})->song() == invalid)
                songs->didSelectRow(*songs->tableView(), {section, row});
    world.passSeconds(2);
    EXPECT_EQ(world.top().get(), songs.get());
}

// The score tab: higher best scores first, then the unscored by times played, the never
// played last; one section without headers.
TEST_F(BoardMenus, TheScoreTabOrdersByScoreThenTimesPlayed)
{
    ASSERT_GE(world.songs().getSongCount(), 3);
    for (int32_t i = 0; i < world.songs().getSongCount(); ++i)
        setPlayed(i, 1, 0, 0);
    setPlayed(2, 1, 9000, 1);
    setPlayed(0, 1, 0, 4);
    auto songs = openSongs(1);
    ASSERT_NE(songs, nullptr);
    songs->VQTabBarButton3Click();
    EXPECT_EQ(songs->numberOfSections(), 1);
    EXPECT_FALSE(songs->showSectionHeaders);
    const auto rows = songRows(*songs);
    ASSERT_GE(rows.size(), 3u);
    std::vector<std::string> firstThree;
    for (size_t i = 0; i < 3; ++i)
        firstThree.push_back(rows[i]->song());
    EXPECT_EQ(firstThree, (std::vector<std::string>{Play::songTitle(world.songs().getSong(2)),
                                                    Play::songTitle(world.songs().getSong(0)),
                                                    Play::songTitle(world.songs().getSong(1))}));
    for (size_t i = 3; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->timesPlayed, 0) << rows[i]->song();
}

// A song opens its board: the instrument's name upper-cased and "Score", its song index.
TEST_F(BoardMenus, ASongOpensItsBoard)
{
    auto songs = openSongs(1);
    ASSERT_NE(songs, nullptr);
    const std::shared_ptr<LeaderBoardViewerSongEntry> first = songs->rowAt({0, 0});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(LeaderBoardViewerSongViewController::songEntryHasValidLeaderBoards(*first));
    songs->didSelectRow(*songs->tableView(), {0, 0});
    world.passSeconds(2);
    auto board = std::dynamic_pointer_cast<LeaderBoardViewController>(world.top());
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isSongLeaderBoard());
    EXPECT_EQ(board->instrument(), 1);
    EXPECT_EQ(board->songIndex(), world.songs().findSongIndex(first->song().c_str()));
    EXPECT_EQ(board->titleOfLeaderBoard(), "BASS Score");
}

// Two songs of the same title are two rows, each with its own boards: the second one's row
// was checked against, and opened, the first one's (found again by its title).
TEST_F(BoardMenus, SongsOfTheSameTitleOpenTheirOwnBoards)
{
    ASSERT_GE(world.songs().getSongCount(), 2);
    Game::Data::SongDefinition* first = world.songs().getSong(0);
    Game::Data::SongDefinition* second = world.songs().getSong(1);
    const std::string title = Play::songTitle(first);
    second->_songString = title.c_str();
    second->_artistString = "Second Of The Title";
    first->_scoreBoard[1] = 0; // the first has no bass board
    auto songs = openSongs(1);
    ASSERT_NE(songs, nullptr);
    Kit::IndexPath secondRow{-1, -1};
    int32_t rowsOfTitle = 0;
    for (int32_t section = 0; section < songs->numberOfSections(); ++section)
        for (int32_t row = 0; row < songs->numberOfRows(section); ++row)
            if (songs->rowAt({section, row})->song() == title)
            {
                ++rowsOfTitle;
                if (songs->rowAt({section, row})->artist() == "Second Of The Title")
                    secondRow = {section, row};
            }
    ASSERT_EQ(rowsOfTitle, 2);
    ASSERT_GE(secondRow.section, 0);
    const std::shared_ptr<LeaderBoardViewerSongEntry> entry = songs->rowAt(secondRow);
    EXPECT_TRUE(LeaderBoardViewerSongViewController::songEntryHasValidLeaderBoards(*entry));
    std::shared_ptr<Kit::TableViewCell> cell = songs->cellForRow(*songs->tableView(), secondRow);
    auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(3));
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->text(), "INVALID LB");
    songs->didSelectRow(*songs->tableView(), secondRow);
    world.passSeconds(2);
    auto board = std::dynamic_pointer_cast<LeaderBoardViewController>(world.top());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->songIndex(), 1);
    EXPECT_EQ(board->boardID(), uint32_t(second->_scoreBoard[1]));
}

} // namespace
} // namespace Vyx::Online
