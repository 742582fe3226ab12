/*
 * Checks the challenge viewer's song list by opening it in a ListWorld and comparing it with
 * expectations worked out from the same song store and tracker. The table is flattened into
 * strings such as "Open Strings 1/2", so one comparison covers order, titles and counts together.
 * Completed challenges or reset tallies are put in place before the screen opens, so that its rows
 * are built from them. Where a test looks at one later action, it clears the recorded posts or
 * sounds first, since opening the screen leaves entries of its own.
 */
#include <gtest/gtest.h>

#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/Song.h"
#include "interface/play/challenges/ChallengeViewerSongListViewController.h"
#include "interface/play/tests/support_challenge_lists.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play {
namespace {

using Play::Test::ListWorld;
using Viewer = ChallengeViewerSongListViewController;

struct ViewerSongs : ::testing::Test
{
    ListWorld world;

    // Makes the controller by its registered name, so the registration is tested along with the
    // screen. A failed lookup is recorded here and handed on as null, and the tests that open a
    // screen therefore assert on the result before using it.
    std::shared_ptr<Viewer> open()
    {
        auto screen = std::dynamic_pointer_cast<Viewer>(
            Kit::ClassRegistry::shared().makeController("ChallengeViewerSongListViewController"));
        EXPECT_NE(screen, nullptr);
        return screen ? world.show(screen, "ChallengeViewerSong") : nullptr;
    }
    // Each row as "title done/total", in the table's order.
    static std::vector<std::string> rows(Viewer& s)
    {
        std::vector<std::string> out;
        // Sections are walked in turn and joined end to end, so the result can be compared with a
        // flat list whether the current tab splits the rows into many sections or one.
        for (int32_t section = 0; section < s.numberOfSections(); ++section)
            for (int32_t row = 0; row < s.numberOfRows(section); ++row)
            {
                std::shared_ptr<SongChallengeData> r = s.rowAt({section, row});
                out.push_back(r->songTitle() + " " + std::to_string(r->challengesComplete) + "/" +
                              std::to_string(r->totalChallenges));
            }
        return out;
    }
    // Starts from the song store and not from the screen's entries. A song the screen dropped or
    // listed twice would otherwise be wrong on both sides and go unnoticed.
    std::vector<std::string> expectedByTitle()
    {
        std::vector<std::pair<Song, std::string>> songs;
        for (int32_t i = 0; i < world.songs().getSongCount(); ++i)
        {
            const Game::Data::SongDefinition* d = world.songs().getSong(i);
            // Title and artist are the real values here and the rest are fixed fillers. The row
            // text is paired with its Song so that it moves along when the pairs are sorted.
            songs.push_back({Song(songTitle(d), songArtist(d), "", 0, 0, "0", "Easy", ""),
                             songTitle(d) + " " + std::to_string(world.tracker().countCompletedSongChallenges(d)) + "/" +
                                 std::to_string(world.tracker().countSongChallenges(d))});
        }
        // Songs that compare equal by title keep their store order, which gives the expectation
        // one definite order.
        std::stable_sort(songs.begin(), songs.end(),
                         [](const auto& a, const auto& b) { return a.first.compareByTitle(b.first) < 0; });
        std::vector<std::string> out;
        for (auto& s : songs)
            out.push_back(s.second);
        return out;
    }
    // The "(none)" text turns an absent label into a readable mismatch instead of a null
    // dereference.
    static std::string label(Viewer& s) { return s.challengeRatioLabel() ? s.challengeRatioLabel()->text() : "(none)"; }
};

// Every song a row in title order, its counts from the tracker, songs without challenges 0/0
// with progress 0; the messages of appearing; no tab sound on opening.
TEST_F(ViewerSongs, EverySongIsARowInTitleOrderWithItsCounts)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(rows(*screen), expectedByTitle());
    EXPECT_EQ(int32_t(screen->entries().size()), world.songs().getSongCount());
    // From here this local hides the fixture's open(), so the screen has to be opened above it.
    const int32_t open = world.songs().findSongIndex("Open Strings");
    // The zero-progress check below sits inside a condition and would pass unnoticed if no song
    // met it; this flag proves that at least one did.
    bool sawEmpty = false;
    for (const auto& e : screen->entries())
    {
        const auto& row = static_cast<const SongChallengeData&>(*e);
        if (row.totalChallenges == 0)
        {
            sawEmpty = true;
            // An unguarded 0/0 in floating point gives NaN, which is unequal to everything, so
            // this comparison would catch it.
            EXPECT_EQ(row.song()->challengeProgress(), 0.0f) << row.songTitle();
        }
        if (row.songDef() == world.songs().getSong(open))
        {
            EXPECT_EQ(row.totalChallenges, 2); // Open and Shut, Feel It
        }
    }
    EXPECT_TRUE(sawEmpty); // the sample has songs without song challenges
    ASSERT_GE(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[0], "24,0,0");
    // With a start position of 0, rfind can match at the very beginning only, which makes this a
    // prefix test: "23,1,5" passes and "123,1," does not. The last number is left open.
    EXPECT_EQ(world.posted[1].rfind("23,1,", 0), 0u);
    EXPECT_TRUE(world.sounds.empty());
    EXPECT_EQ(screen->title(), "Challenge Viewer");
    const int32_t total = world.tracker().getSongChallengeCount();
    EXPECT_EQ(label(*screen), "0/" + std::to_string(total));
    EXPECT_EQ(screen->progressBar()->animProgressTarget(), 0.0f);
}

// Title, artist then title, progress then title; the progress tab without section headers.
TEST_F(ViewerSongs, TheThreeTabOrders)
{
    world.completeCounted(world.named("Open and Shut"));
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    // Sorts a copy of the screen's entries with the given comparison and formats them as rows()
    // does. The sort is stable, so rows that tie keep the order entries() has at the time of the
    // call, and the table has to agree on ties too.
    auto order = [&screen](auto less) {
        std::vector<std::shared_ptr<SongChallengeData>> sorted;
        for (const auto& e : screen->entries())
            sorted.push_back(std::static_pointer_cast<SongChallengeData>(e));
        std::stable_sort(sorted.begin(), sorted.end(), less);
        std::vector<std::string> out;
        for (auto& r : sorted)
            out.push_back(r->songTitle() + " " + std::to_string(r->challengesComplete) + "/" + std::to_string(r->totalChallenges));
        return out;
    };
    world.sounds.clear();
    screen->VQTabBarButton2Click();
    EXPECT_EQ(rows(*screen), order([](auto& a, auto& b) { return a->compareByArtistThenTitle(*b) < 0; }));
    EXPECT_TRUE(screen->showSectionHeaders);
    screen->VQTabBarButton3Click();
    // Kept in a variable because the whole order and the last row are both checked. Progress sorts
    // upwards: 1 of 2 is 0.5 and comes after the songs at 0.
    const std::vector<std::string> byProgress = rows(*screen);
    EXPECT_EQ(byProgress, order([](auto& a, auto& b) { return a->compareByProgress(*b) < 0; }));
    // Open Strings is the one song with any of its challenges done: last.
    ASSERT_FALSE(byProgress.empty());
    EXPECT_EQ(byProgress.back(), "Open Strings 1/2");
    EXPECT_FALSE(screen->showSectionHeaders);
    EXPECT_EQ(screen->sectionTitles(), std::vector<std::string>{"#"});
    // Going back to the first tab must rebuild the title order from whatever the progress tab left
    // behind.
    screen->VQTabBarButton1Click();
    EXPECT_EQ(rows(*screen), expectedByTitle());
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"select", "select", "select"}));
    EXPECT_TRUE(screen->sectionIndexTitles().empty());
}

// No song challenges at all: the large bar shows 0, not a share of 0 (a division by zero).
TEST_F(ViewerSongs, WithoutSongChallengesTheLargeBarShowsZero)
{
    // Has to come before opening, so that the screen reads a total of 0 and its label becomes
    // "0/0".
    world.tracker().resetTallies();
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(label(*screen), "0/0");
    EXPECT_EQ(screen->progressBar()->progress(), 0.0f);
    EXPECT_EQ(screen->progressBar()->animProgressTarget(), 0.0f);
}

// The row from the row nib: the tagged views in a list cell, the count and a small bar.
TEST_F(ViewerSongs, ARowShowsTheSongsCountAndSmallBar)
{
    world.completeCounted(world.named("Open and Shut"));
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    world.passSeconds(3); // the large bar has filled
    ASSERT_TRUE(screen->progressBar()->animDone());
    // A section of -1 means not found; the check after the loops stops the test before a bad path
    // reaches cellForRow.
    Kit::IndexPath at{-1, -1};
    for (int32_t section = 0; section < screen->numberOfSections(); ++section)
        for (int32_t row = 0; row < screen->numberOfRows(section); ++row)
            if (screen->rowAt({section, row})->songTitle() == "Open Strings")
                at = {section, row};
    ASSERT_GE(at.section, 0);
    std::shared_ptr<Kit::TableViewCell> cell = screen->cellForRow(*screen->tableView(), at);
    ASSERT_NE(dynamic_cast<ChallengeSelectionCell*>(cell.get()), nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "ChallengeSongSelectionCell");
    // Looks the view up by tag and also checks its class, so a tag that sits on something other
    // than a label reads as "(none)".
    auto text = [&cell](int32_t tag) {
        auto* l = dynamic_cast<Kit::Label*>(cell->viewWithTag(tag));
        return l ? l->text() : "(none)";
    };
    EXPECT_EQ(text(Viewer::kTitleTag), "Open Strings");
    EXPECT_EQ(text(Viewer::kCountTag), "1/2");
    for (int32_t tag : {5, 6})
        EXPECT_NE(cell->viewWithTag(tag), nullptr) << tag;
    Kit::View* holder = cell->viewWithTag(Viewer::kBarTag);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->subviews().size(), 1u);
    auto* bar = dynamic_cast<Shell::UIVQProgressView*>(holder->subviews()[0].get());
    ASSERT_NE(bar, nullptr);
    // Built after the large bar filled: static, at the song's share.
    EXPECT_EQ(bar->progress(), 0.5f);
    EXPECT_FALSE(bar->isAnimating());
    // While the large bar fills, a row's bar fills in step with it; a reused cell gets a fresh
    // bar in place of the old.
    Shell::UIVQProgressView& large = *screen->progressBar();
    // Starts the large bar again by hand. After 0.3 seconds it must still be under way, which is
    // asserted before the second cell is built, as a finished bar would give a static small bar
    // again.
    large.setProgress(0.8f);
    large.setAnimRate(1.0f);
    large.startAnimating();
    world.passSeconds(0.3);
    ASSERT_FALSE(large.animDone());
    std::shared_ptr<Kit::TableViewCell> again = screen->cellForRow(*screen->tableView(), at);
    Kit::View* againHolder = again->viewWithTag(Viewer::kBarTag);
    ASSERT_EQ(againHolder->subviews().size(), 1u);
    auto* filling = dynamic_cast<Shell::UIVQProgressView*>(againHolder->subviews()[0].get());
    ASSERT_NE(filling, nullptr);
    EXPECT_TRUE(filling->isAnimating());
    // It is the share of the animation that must match, not the progress shown: the large bar
    // heads for 0.8 and the small one for 0.5, yet both should be equally far along, within 0.02.
    EXPECT_NEAR(filling->percentAnimDone(), large.percentAnimDone(), 0.02);
    EXPECT_FLOAT_EQ(filling->animProgressTarget(), 0.5f);
}

// A song opens its challenge list (kind 3, that song), which plays the song: {24, 0, 4}.
TEST_F(ViewerSongs, ASongOpensItsChallengeList)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    // Here the path starts at the first row, so a failed search would open another song's list and
    // show up in the songDef check below.
    Kit::IndexPath at{0, 0};
    for (int32_t section = 0; section < screen->numberOfSections(); ++section)
        for (int32_t row = 0; row < screen->numberOfRows(section); ++row)
            if (screen->rowAt({section, row})->songTitle() == "Open Strings")
                at = {section, row};
    // Drops what opening the screen recorded, so that index 0 below is the first message caused by
    // the selection.
    world.posted.clear();
    world.sounds.clear();
    screen->didSelectRow(*screen->tableView(), at);
    world.passSeconds(2);
    auto list = std::dynamic_pointer_cast<ChallengeListViewController>(world.top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type(), ChallengeListViewController::kSong);
    EXPECT_EQ(list->songDef(), world.songs().getSong(world.songs().findSongIndex("Open Strings")));
    EXPECT_EQ(list->nibName(), "ChallengeList");
    ASSERT_GE(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[0], "24,0,4");
    EXPECT_EQ(world.posted[1], "23,3,0");
    EXPECT_EQ(world.sounds.front(), "select");
}

// The static list has to equal the per-song lists joined in store order. Checking that the
// expectation is not empty keeps two empty lists from passing as equal.
TEST_F(ViewerSongs, AllSongChallengesComeInSongListOrder)
{
    std::vector<std::string> expected;
    for (int32_t i = 0; i < world.songs().getSongCount(); ++i)
        for (const auto& c : ChallengeListViewController::getSongChallenges(world.songs().getSong(i)->_songString.c_str()))
            expected.push_back(c->title());
    EXPECT_EQ(ListWorld::titles(Viewer::getAllSongChallenges()), expected);
    EXPECT_FALSE(expected.empty());
}

} // namespace
} // namespace Vyx::Play
