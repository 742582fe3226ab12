// The board screen over the sample song list: the window a read shows (around the player,
// from the top, pages), the player's own row, the header and footer, only the newest read,
// offline, the rock ranks, a row's profile, the name question and the write results.
#include <gtest/gtest.h>

#include "game/progress/RockRanks.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Control.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/BoardParts.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/tests/support_boards.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {
namespace {

using Online::Test::ladder;
using Online::Test::Row;

// ---- the window --------------------------------------------------------------------------

std::vector<std::string> namesOf(const std::vector<Row>& rows)
{
    std::vector<std::string> names;
    for (const Row& r : rows)
        names.push_back(r.name);
    return names;
}

TEST(BoardWindow, TheWindowOfARead)
{
    struct Case
    {
        const char* what;
        int32_t count, own;
        bool around;
        std::string user;
        int32_t first, size;
        std::optional<int32_t> ownRow;
        bool footer;
    } cases[] = {
        {"player at row 20 of 30", 30, 20, true, "me", 15, 10, 5, true},
        {"player at row 3", 30, 3, true, "me", 0, 10, 3, true},
        {"player absent", 30, -1, true, "me", 0, 10, std::nullopt, true},
        {"player at row 28: 7 rows left", 30, 28, true, "me", 23, 10, 5, false},
        {"a name differing in case only", 30, 20, true, "ME", 0, 10, std::nullopt, true},
        {"from the top, exactly 10", 10, -1, false, "me", 0, 10, std::nullopt, false},
        {"from the top, 11", 11, -1, false, "me", 0, 10, std::nullopt, true},
        {"from the top, the player's row is no window", 30, 20, false, "me", 0, 10, std::nullopt, true},
        {"3 rows", 3, 1, true, "me", 0, 3, 1, false},
        {"no rows", 0, -1, true, "me", 0, 0, std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        const BoardWindow w = boardWindow(namesOf(ladder(c.count, 1, c.own, "me")), 10, c.around, c.user);
        EXPECT_EQ(w.first, c.first) << c.what;
        EXPECT_EQ(w.size, c.size) << c.what;
        EXPECT_EQ(w.ownRow, c.ownRow) << c.what;
        EXPECT_EQ(w.showFooter, c.footer) << c.what;
    }
}

TEST(BoardWindow, RockRankBoardsOfTheInstruments)
{
    EXPECT_EQ(LeaderBoardViewController::getRockRankBoardIDForInstrument(0), 1u);
    EXPECT_EQ(LeaderBoardViewController::getRockRankBoardIDForInstrument(1), 8u);
}

// ---- the screen --------------------------------------------------------------------------

struct Boards : ::testing::Test
{
    Online::Test::BoardWorld world;

    std::shared_ptr<LeaderBoardViewController> open(const Play::LeaderBoardRequest& request)
    {
        auto screen = std::dynamic_pointer_cast<LeaderBoardViewController>(
            Play::PlayOnline::current().makeLeaderBoard(request, "test"));
        EXPECT_NE(screen, nullptr);
        return screen ? world.show(screen, "LeaderBoard") : nullptr;
    }
    std::shared_ptr<LeaderBoardViewController> openRockRank(int32_t instrument)
    {
        return open({"GUITAR RANK", -1, instrument, false});
    }
    // Each shown row as "rank name score".
    static std::vector<std::string> rows(LeaderBoardViewController& s)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < int32_t(s.entries().size()); ++i)
            if (std::shared_ptr<LeaderBoardEntry> e = s.entryAt(i))
                out.push_back(std::to_string(e->rank) + " " + e->name + " " + std::to_string(e->score));
        return out;
    }
    static std::vector<std::string> expected(const std::vector<Row>& rows, size_t from, size_t count)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < from + count && i < rows.size(); ++i)
            out.push_back(std::to_string(rows[i].rank) + " " + rows[i].name + " " + std::to_string(rows[i].score));
        return out;
    }
    // The cell on screen whose name label reads that name, or null.
    static LeaderBoardCell* cellNamed(LeaderBoardViewController& s, const std::string& name)
    {
        for (Kit::IndexPath path : s.tableView()->indexPathsForVisibleRows())
            if (auto* cell = dynamic_cast<LeaderBoardCell*>(s.tableView()->cellForRow(path)))
                if (auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(LeaderBoardViewController::kNameTag));
                    label && label->text() == name)
                    return cell;
        return nullptr;
    }
    static std::string tagText(Kit::View* cell, int32_t tag)
    {
        auto* label = cell ? dynamic_cast<Kit::Label*>(cell->viewWithTag(tag)) : nullptr;
        return label ? label->text() : "(none)";
    }
    void tap(Kit::View* view)
    {
        ASSERT_NE(view, nullptr);
        const Kit::Rect f = view->frame();
        const Kit::Point at =
            view->superview()->convertToWindow({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
        world.window.touchBegan(1, at);
        world.window.touchEnded(1, at);
    }
};

// A rock-rank board reads its instrument's board around the player on opening, the spinner
// turning and the table hidden until the result; its title is capitalised.
TEST_F(Boards, RockRankBoardsReadAroundThePlayerOnOpening)
{
    for (int32_t instrument : {0, 1})
    {
        world.reads.clear();
        auto screen = openRockRank(instrument);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(world.reads, std::vector<std::string>{"around " + std::to_string(instrument ? 8 : 1) + " player13"});
        EXPECT_EQ(screen->currentTaskId(), world.readIds.back());
        EXPECT_EQ(screen->currTab(), LeaderBoardViewController::kAroundPlayer);
        EXPECT_EQ(screen->title(), "Guitar Rank");
        EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
        EXPECT_TRUE(screen->tableView()->isHidden());
        EXPECT_EQ(screen->boardNameLabel()->text(), "AROUND ME");
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

// 25 rows with the player 13th: ranks 8 to 17, the player's row highlighted and scrolled to
// the middle, the previous-ten header and the next-ten footer.
TEST_F(Boards, AroundThePlayerShowsTenRowsWithTheOwnHighlighted)
{
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    const std::vector<Row> read = ladder(25, 1, 12, world.user);
    world.deliverRead(world.readIds.back(), read);
    world.passes(2);
    EXPECT_EQ(rows(*screen), expected(read, 7, 10));
    EXPECT_EQ(screen->totalEntriesQueried(), 25);
    EXPECT_EQ(screen->scrollingIndex(), (Kit::IndexPath{0, 5}));
    EXPECT_EQ(screen->scrollingPosition(), 2);
    EXPECT_TRUE(screen->showFooter());
    EXPECT_EQ(screen->shownHeader(), screen->headerView());
    EXPECT_EQ(screen->shownFooter(), screen->footerView());
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_FALSE(screen->tableView()->isHidden());
    LeaderBoardCell* own = cellNamed(*screen, world.user);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->ownRow());
    LeaderBoardCell* other = cellNamed(*screen, "rival12");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->ownRow());
    auto* ownName = dynamic_cast<Kit::Label*>(own->viewWithTag(LeaderBoardViewController::kNameTag));
    auto* ownScore = dynamic_cast<Kit::Label*>(own->viewWithTag(LeaderBoardViewController::kScoreTag));
    auto* otherName = dynamic_cast<Kit::Label*>(other->viewWithTag(LeaderBoardViewController::kNameTag));
    EXPECT_EQ(ownName->style().colour, ownScore->style().colour);
    EXPECT_NE(otherName->style().colour, ownScore->style().colour);
}

// Next reads from the last shown rank + 1; previous from the first shown rank - 10, or 1.
TEST_F(Boards, NextAndPreviousTenReadPages)
{
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    world.deliverRead(world.readIds.back(), ladder(25, 1, 12, world.user));
    world.passes(2);
    // The page buttons lie in the table's header and footer, out of view under a scrolled page.
    auto press = [](Kit::View* button) {
        ASSERT_NE(dynamic_cast<Kit::Control*>(button), nullptr);
        static_cast<Kit::Control*>(button)->sendActions(Kit::kTouchUpInside);
    };
    press(Play::Test::findLabelled(screen->footerView().get(), "loadNextEntries"));
    EXPECT_EQ(world.reads.back(), "rank 1 18");
    EXPECT_EQ(screen->currTab(), LeaderBoardViewController::kPage);
    EXPECT_EQ(screen->scrollingIndex(), (Kit::IndexPath{0, 0}));
    EXPECT_EQ(screen->scrollingPosition(), 1);
    const std::vector<Row> page = ladder(30, 25, -1, world.user);
    world.deliverRead(world.readIds.back(), page, "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    EXPECT_EQ(rows(*screen), expected(page, 0, 10));
    screen->loadPreviousEntries();
    EXPECT_EQ(world.reads.back(), "rank 1 15");
    world.deliverRead(world.readIds.back(), ladder(30, 8, -1, world.user), "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    press(Play::Test::findLabelled(screen->headerView().get(), "loadPreviousEntries"));
    EXPECT_EQ(world.reads.back(), "rank 1 1");
}

// From the top: rank 1 hides the header; exactly 10 rows hide the footer (the footer picture
// in its place), 11 show it.
TEST_F(Boards, FromTheTopHeaderAndFooter)
{
    auto screen = openRockRank(1);
    ASSERT_NE(screen, nullptr);
    screen->VQTabBarButton2Click();
    EXPECT_EQ(world.reads.back(), "rank 8 1");
    EXPECT_EQ(screen->boardNameLabel()->text(), "TOP");
    world.deliverRead(world.readIds.back(), ladder(10, 1, -1, world.user), "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    EXPECT_EQ(screen->entries().size(), 10u);
    EXPECT_EQ(screen->shownHeader(), nullptr);
    EXPECT_FALSE(screen->showFooter());
    EXPECT_EQ(screen->shownFooter(), screen->footerImageView());
    screen->VQTabBarButton2Click();
    world.deliverRead(world.readIds.back(), ladder(11, 1, -1, world.user), "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    EXPECT_EQ(screen->shownFooter(), screen->footerView());
}

// Only the newest read is shown; another task's result, another name, or a result without
// rows change nothing.
TEST_F(Boards, OnlyTheNewestReadIsShown)
{
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    const uint32_t first = world.readIds.back();
    screen->VQTabBarButton2Click();
    const uint32_t second = world.readIds.back();
    world.deliverRead(first, ladder(25, 1, 12, world.user));
    world.deliverRead(second, ladder(25, 1, -1, world.user), "OrbweaveSendMailTaskDone");
    world.deliverRead(second, {}, "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    EXPECT_TRUE(screen->entries().empty());
    EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
    const std::vector<Row> top = ladder(25, 1, -1, world.user);
    world.deliverRead(second, top, "OrbweaveGetReadLeaderboardByRankTaskDone");
    world.passes(2);
    EXPECT_EQ(rows(*screen), expected(top, 0, 10));
    world.deliverRead(second, {}, "OrbweaveGetReadLeaderboardByRankTaskDone");
    EXPECT_EQ(rows(*screen), expected(top, 0, 10));
}

// Offline no read starts: the spinner keeps turning, the table stays hidden, back leaves.
TEST_F(Boards, OfflineTheSpinnerStaysAndBackWorks)
{
    world.online = false;
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->currentTaskId(), 0u);
    world.passSeconds(5);
    EXPECT_TRUE(screen->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(screen->tableView()->isHidden());
    screen->back();
    world.passSeconds(2);
    EXPECT_EQ(world.stack(), std::vector<std::string>{"ViewController"});
}

// A rock-rank row shows the highest rank its experience reached, "NULL" below the first.
TEST_F(Boards, RockRankRowsShowTheRankReached)
{
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    Game::Progress::RockRankManager& ranks = Game::Progress::RockRankManager::getInstance();
    ASSERT_GT(ranks.getRankCount(0), 1);
    const Game::Data::RockRank* second = ranks.getRockRank(0, 1);
    std::vector<Row> read = {{"below", 1, -1}, {"second", 2, second->_xpRequired}};
    world.deliverRead(world.readIds.back(), read);
    world.passes(2);
    EXPECT_EQ(tagText(cellNamed(*screen, "below"), LeaderBoardViewController::kRockRankTag), "NULL");
    EXPECT_EQ(tagText(cellNamed(*screen, "second"), LeaderBoardViewController::kRockRankTag),
              std::to_string(second->_number));
}

// A song board reads the song's board of the instrument, shows the song over it and plays
// its preview while shown.
TEST_F(Boards, SongBoardReadsTheSongsBoard)
{
    const int32_t index = 0;
    const Game::Data::SongDefinition* song = world.songs().getSong(index);
    auto screen = open({"BASS SCORE", index, 1, true});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->boardID(), uint32_t(song->_scoreBoard[1]));
    EXPECT_EQ(world.reads.front(), "around " + std::to_string(song->_scoreBoard[1]) + " player13");
    EXPECT_EQ(screen->songHeaderSongLabel()->text(), Play::songTitle(song));
    EXPECT_EQ(screen->songHeaderArtistLabel()->text(), Play::songArtist(song));
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "24,0,4"), world.posted.end());
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "23,3,0"), world.posted.end());
    world.deliverRead(world.readIds.back(), ladder(3, 1, 1, world.user));
    world.passes(2);
    auto* own = dynamic_cast<Kit::ImageView*>(cellNamed(*screen, world.user)->viewWithTag(LeaderBoardViewController::kImageTag));
    auto* other = dynamic_cast<Kit::ImageView*>(cellNamed(*screen, "rival01")->viewWithTag(LeaderBoardViewController::kImageTag));
    EXPECT_EQ(own->image(), Shell::imageNamed("EasyBtnOn.png"));
    EXPECT_EQ(other->image(), Shell::imageNamed("EasyBtn.png"));
    const size_t before = world.posted.size();
    world.navigation->popViewController(false);
    world.passes(2);
    ASSERT_GE(world.posted.size(), before + 2);
    EXPECT_EQ(world.posted[before], "24,0,0");
}

// A song index without a song leaves the board 0 and the header empty, and still reads.
TEST_F(Boards, AMissingSongReadsBoardZero)
{
    auto screen = open({"GUITAR SCORE", 100000, 0, true});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->boardID(), 0u);
    EXPECT_EQ(world.reads, std::vector<std::string>{"around 0 player13"});
    EXPECT_EQ(screen->songHeaderSongLabel()->text(), "");
}

// A row opens the profile of exactly its player.
TEST_F(Boards, ARowOpensItsPlayersProfile)
{
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    world.deliverRead(world.readIds.back(), ladder(25, 1, 12, world.user));
    world.passes(2);
    tap(cellNamed(*screen, "rival14"));
    world.passSeconds(2);
    auto profile = std::dynamic_pointer_cast<PlayerProfileViewController>(world.top());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->playerNameLabel()->text(), "rival14");
    EXPECT_EQ(profile->title(), "Player Profile");
}

// An anonymous account is asked for a name on each appearance: yes opens the name screen,
// no goes back.
TEST_F(Boards, AnAnonymousAccountIsAskedForAName)
{
    world.anonymous = true;
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.popUps[0], "You need a name to identify your entries on the Leaderboards. Would you like to "
                               "enter a Leaderboard name now?");
    world.yesActions[0]();
    world.passSeconds(2);
    EXPECT_EQ(world.top()->className(), std::string("LeaderboardNameViewController"));
    world.navigation->popViewController(false);
    world.passSeconds(1);
    ASSERT_EQ(world.popUps.size(), 2u);
    world.noActions[1]();
    world.passSeconds(2);
    EXPECT_EQ(world.stack(), std::vector<std::string>{"ViewController"});
}

// With no read of its own the screen hears the upload queue's writes to its board: a done
// write reads the tab again, a failed one is told; another board's are not.
TEST_F(Boards, WritesToTheBoardWhileNoReadIsOut)
{
    world.online = false;
    auto screen = openRockRank(0);
    ASSERT_NE(screen, nullptr);
    auto write = [](uint32_t board, const char* name) {
        Game::VQStatInfo row;
        row.m_leaderboardID = board;
        Game::OrbweaveStatsWriteRemoteTask task(nullptr, nullptr, 0, 0);
        task.mRows.push_back(&row);
        Online::Test::BoardWorld::post(name, 7, &task);
        task.mRows.clear();
    };
    const size_t reads = world.reads.size();
    write(8, "OrbweaveWriteToLeaderboardTaskDone");
    write(8, "OrbweaveWriteToLeaderboardTaskFailed");
    EXPECT_EQ(world.reads.size(), reads);
    EXPECT_TRUE(world.popUps.empty());
    write(1, "OrbweaveWriteToLeaderboardTaskDone");
    EXPECT_EQ(world.reads.size(), reads + 1);
    write(1, "OrbweaveWriteToLeaderboardTaskFailed");
    EXPECT_EQ(world.popUps, std::vector<std::string>{"Failed to write to Leader Board."});
}

} // namespace
} // namespace Vyx::Online
