/*
 * Opens the song list in a SongWorld and checks its rows, sections, sounds, messages, pop-ups and
 * the screens it leads to. A test sets up the world first, opens the screen through the fixture,
 * presses tabs or rows and lets time pass before it looks at the navigation stack. The world keeps
 * a record of sounds and messages, so a test that asks about later ones clears it first. The last
 * test needs no world: it fills one row and reads back the values it reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/Song.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/widgets/DownloadableImages.h"

namespace Vyx::Play {
namespace {

using Play::Test::SongWorld;

// GoogleTest makes a new fixture for each test, so store flags, best scores and recorded sounds do
// not carry over through the world.
struct SongSelection : ::testing::Test
{
    SongWorld world;

    std::shared_ptr<SongSelectionViewController> open(std::shared_ptr<GameRestrictions> restrictions = nullptr)
    {
        auto screen = std::make_shared<SongSelectionViewController>();
        // Read before the next line moves the pointer away; after the move it could be null, and a
        // restricted list would open as quick play.
        screen->setQuickPlay(!restrictions);
        screen->setRestrictions(std::move(restrictions));
        return world.show(screen, "SongSelection");
    }
    static std::shared_ptr<GameRestrictions> named(std::initializer_list<const char*> names)
    {
        auto r = std::make_shared<GameRestrictions>();
        for (const char* n : names)
            r->addSong(n, true);
        return r;
    }
    static std::vector<std::string> rows(SongSelectionViewController& s)
    {
        std::vector<std::string> titles;
        for (int32_t i = 0;; ++i)
        {
            // No count is asked for: the walk ends at the first index that gives no Song. It
            // relies on a null entry past the last row, and an entry of another type would end the
            // list early.
            auto entry = std::dynamic_pointer_cast<const Song>(s.getSortedEntryByGlobalIndex(i));
            if (!entry)
                return titles;
            titles.push_back(entry->songTitle());
        }
    }
    std::string countLabel(SongSelectionViewController& s)
    {
        auto* label = dynamic_cast<Kit::Label*>(Play::Test::findLabelled(s.view(), "songCountLabel"));
        // A label that is missing gives "(none)", so a failed check tells it apart from a label
        // with an empty text.
        return label ? label->text() : "(none)";
    }
};

TEST_F(SongSelection, QuickPlayListsEverySongAndAppearsInTheFrontEndMode)
{
    auto screen = open();
    EXPECT_EQ(screen->songCount(), world.songs().getSongCount());
    EXPECT_EQ(countLabel(*screen), std::to_string(world.songs().getSongCount()));
    EXPECT_EQ(world.modes, std::vector<int32_t>{2});
    // ASSERT leaves the test here, as the two lines below would otherwise read past the end of the
    // list.
    ASSERT_GE(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[0], "24,0,0");
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // last field of the message open.
    EXPECT_EQ(world.posted[1].rfind("23,1,", 0), 0u);
    EXPECT_EQ(screen->title(), "Choose Song");
    // Tab 1 on appearing, without its sound.
    EXPECT_TRUE(world.sounds.empty());
    // Tabs are numbered from 0 here, so the first tab gives 0 and the second gives 1.
    EXPECT_EQ(screen->lastTouchedTabNo(), 0);
}

// Three named songs: exactly those rows, the count 3, and the second row starts the second.
TEST_F(SongSelection, ThreeRestrictedNamesListThreeRowsAndTheSecondStartsTheSecondSong)
{
    auto screen = open(named({"Fret Runner", "Midnight Strum", "Open Strings"}));
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fret Runner", "Midnight Strum", "Open Strings"}));
    EXPECT_EQ(countLabel(*screen), "3");
    // Section 0, row 1: the second of the three rows.
    screen->didSelectRow(*screen->tableView(), {0, 1});
    // The new screen is looked for only after a second, which gives the change of screen time to
    // finish.
    world.passSeconds(1);
    EXPECT_EQ(world.play().getSongIndex(), world.songs().findSongIndex("Midnight Strum"));
    auto setUp = std::dynamic_pointer_cast<GameSettingViewController>(world.top());
    ASSERT_NE(setUp, nullptr);
    // Compares pointers: the next screen must hold the very same restrictions object, not an equal
    // copy.
    EXPECT_EQ(setUp->restrictions(), screen->restrictions());
}

TEST_F(SongSelection, UnmatchedNamesAreLeftOutAndAllUnmatchedGiveAnEmptyList)
{
    auto some = open(named({"No Such Song", "Open Strings"}));
    EXPECT_EQ(rows(*some), std::vector<std::string>{"Open Strings"});
    // The first list is taken off the stack before the second opens, so only one list screen is on
    // it at a time.
    world.navigation->popViewController(false);
    world.passes(2);
    auto none = open(named({"No Such Song", "Nor This"}));
    EXPECT_TRUE(rows(*none).empty());
    EXPECT_EQ(countLabel(*none), "0");
    none->chooseRandomSong(); // the empty list: nothing opens
    world.passSeconds(1);
    EXPECT_EQ(world.top(), none);
}

TEST_F(SongSelection, RandomPicksOnlyAmongTheListedAndNothingWhileDragging)
{
    auto screen = open(named({"Open Strings", "Midnight Strum"}));
    // These are indexes into the whole catalogue, not row numbers, because that is what
    // getSongIndex() gives.
    const std::set<int32_t> listed{world.songs().findSongIndex("Open Strings"), world.songs().findSongIndex("Midnight Strum")};
    for (uint32_t r = 0; r < 6; ++r)
    {
        // The numbers run from 0 to 39595, far beyond two rows, so the pick has to bring them into
        // range. As 7919 is odd they alternate between even and odd.
        world.nextRandom = r * 7919;
        // Cleared each round, so a choice left from the round before cannot pass the check.
        world.play().setSongIndex(-1);
        screen->chooseRandomSong();
        EXPECT_EQ(listed.count(world.play().getSongIndex()), 1u) << r;
        world.passSeconds(1);
        world.navigation->popToViewController(screen.get(), false);
        world.passSeconds(1);
    }
    world.sounds.clear();
    world.play().setSongIndex(-1);
    // No end of the drag is reported, so the press below falls within it. The select sound still
    // plays, but no song is set and no screen opens.
    screen->scrollViewWillBeginDragging();
    screen->chooseRandomSong();
    world.passSeconds(1);
    EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
    EXPECT_EQ(world.play().getSongIndex(), -1);
    EXPECT_EQ(world.top(), screen);
}

TEST_F(SongSelection, TheGoldenSectionComesAfterFiveOnTheStarTab)
{
    // A best of 6 stars is filed under "Golden" and one of 5 under "5". Both are set before the
    // screen opens, so its entries can be made with them.
    world.setBest(0, 0, 0, 6, 12345);
    world.setBest(1, 0, 0, 5, 9000);
    world.play().setInstrument(0, 2), world.play().setDifficulty(0, 2);
    auto screen = open();
    screen->VQTabBarButton3Click();
    const std::vector<std::string>& titles = screen->sectionTitles();
    // Without this check a list shorter than two would make size() - 2 wrap round to a huge index.
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "5");
    EXPECT_EQ(titles.back(), "Golden");
    EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
}

TEST_F(SongSelection, TitlesSectionByFirstLetterWithHashForTheRestAndArtistsWithoutTheArticle)
{
    auto screen = open();
    // A reference to the screen's own list, so the two songs join it directly; they reach a
    // section when the tab press below sorts again.
    Shell::VQTableViewController::Entries& entries = screen->entries();
    entries.push_back(std::make_shared<Song>("99 Frets", "Zed", "0", 0, 0, "0", "Easy", ""));
    entries.push_back(std::make_shared<Song>("(Live) Encore", "Zed", "0", 0, 0, "0", "Easy", ""));
    screen->VQTabBarButton1Click();
    EXPECT_EQ(screen->sectionTitles().back(), "#");
    // "9" and "(" share the last section, and the size of 2 means no song of the world's catalogue
    // may start with anything but a letter.
    ASSERT_EQ(screen->sections().back()->size(), 2u);
    screen->VQTabBarButton2Click();
    const std::vector<std::string>& titles = screen->sectionTitles();
    auto t = std::find(titles.begin(), titles.end(), "T");
    ASSERT_NE(t, titles.end());
    // Titles and sections run in parallel, so the position of "T" among the titles is also the
    // index of its section.
    const auto& section = *screen->sections()[size_t(t - titles.begin())];
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(static_cast<const Song&>(*section.front()).songArtist(), "The Tuning Forks");
}

TEST_F(SongSelection, ReturningReappliesTheLastTabWithoutItsSound)
{
    auto screen = open();
    screen->VQTabBarButton2Click();
    screen->didSelectRow(*screen->tableView(), {0, 0});
    world.passSeconds(1);
    // Drops the sounds of the tab press and the row, so anything recorded after this comes from
    // the return.
    world.sounds.clear();
    world.navigation->popToViewController(screen.get(), false);
    world.passSeconds(1);
    EXPECT_EQ(screen->lastTouchedTabNo(), 1);
    EXPECT_TRUE(world.sounds.empty());
}

TEST_F(SongSelection, NoCatalogueNoBannerAndTwoArtistsForSaleAlternate)
{
    auto plain = open();
    EXPECT_EQ(plain->banner(), nullptr);
    world.navigation->popViewController(false);
    world.passes(2);
    // Only the addresses of these ints matter, as three distinct artists. No HostedArtist lies
    // behind them, so nothing may read through the pointers.
    int a = 0, b = 0, c = 0;
    auto* artistA = reinterpret_cast<const Game::Data::HostedArtist*>(&a);
    auto* artistB = reinterpret_cast<const Game::Data::HostedArtist*>(&b);
    auto* artistC = reinterpret_cast<const Game::Data::HostedArtist*>(&c);
    world.online->isStorePopulated = true;
    // C stands between the other two but has no packs, so the choice has to pass over it.
    world.online->banners = {{artistA, "a.png"}, {artistC, "c.png"}, {artistB, "b.png"}};
    world.online->artistsWithPacks = {artistA, artistB};
    auto first = open();
    ASSERT_NE(first->banner(), nullptr);
    // The index is static and so shared by every list screen. It goes to 1 and then back to 0,
    // which fits two candidates, A and B.
    EXPECT_EQ(SongSelectionViewController::bannerIndex(), 1);
    first->viewWillAppear(false); // shown again: the next artist with packs
    EXPECT_EQ(SongSelectionViewController::bannerIndex(), 0);
    // No artist with packs: no banner.
    world.online->artistsWithPacks.clear();
    world.navigation->popViewController(false);
    world.passes(2);
    EXPECT_EQ(open()->banner(), nullptr);
}

TEST_F(SongSelection, ABannerWhileTheStoreLoadsSaysSoAndAClosedStoreSaysThat)
{
    int a = 0;
    auto* artist = reinterpret_cast<const Game::Data::HostedArtist*>(&a);
    world.online->isStorePopulated = true;
    world.online->banners = {{artist, "a.png"}};
    world.online->artistsWithPacks = {artist};
    auto screen = open();
    // Each press meets a single obstacle: first the purchases, then the closed store, then the old
    // version. Which message wins when several apply is not settled here.
    world.online->isConnected = true; // populated, but the purchases are not yet
    screen->bannerClicked();
    world.online->arePurchasesPopulated = true;
    world.online->isStoreClosed = true;
    screen->bannerClicked();
    world.online->isStoreClosed = false;
    world.online->isVersionTooOld = true;
    screen->bannerClicked();
    EXPECT_EQ(world.popUps, (std::vector<std::string>{"The store is still loading. Please try again in a moment.",
                                                      "The store is closed for now. Please try again later.",
                                                      "The store needs a newer version of the game. Please update it."}));
    // Before its picture has arrived the press does nothing.
    world.online->isVersionTooOld = false;
    screen->bannerClicked();
    EXPECT_EQ(world.online->featuredArtistScreens, 0);
}

// A row draws itself: what it shows goes to a UI script's dump by name.
TEST(SongSelectionRow, ShowsItsTitleArtistAndStarsToTheDump)
{
    SongSelectionCell row;
    EXPECT_TRUE(row.shownValues().empty()); // no song: only the background
    using V = Kit::View::ShownValues;
    const struct
    {
        int32_t rank;
        bool golden;
    } cases[] = {{0, false}, {3, false}, {5, false}, {6, true}};
    for (const auto& c : cases)
    {
        // The same row takes each song in turn, as a reused table row does, so nothing of the song
        // before may linger. The ranks 5 and 6 mark the edge where golden begins.
        auto song = std::make_shared<Song>("Open Strings", "The Tuning Forks", "3095", c.rank, 0, "2", "Easy", "");
        row.setSong(song);
        // The strings and the 64-bit number are spelled out so that each value has the type the
        // row reports.
        EXPECT_EQ(row.shownValues(), (V{{"title", std::string("Open Strings")},
                                        {"artist", std::string("The Tuning Forks")},
                                        {"starRank", int64_t(c.rank)},
                                        {"golden", c.golden}}))
            << c.rank;
    }
}

} // namespace
} // namespace Vyx::Play
