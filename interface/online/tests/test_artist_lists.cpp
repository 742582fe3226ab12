/*
 * Checks how artists are given a status from their packs, and how the featured and popular lists
 * filter, count, sort and draw them. The catalogue and the set of installed packs feed
 * ArtistCellInfo, whose status then decides the sections and the look of the rows. Banner images
 * come later through callbacks, which lie at the same index as their requests, so tests deliver
 * them in an order of their choosing. Navigation is checked last, with a row opening its details
 * screen and a lost connection leading back to the store front. Some tests replace functions in
 * artistServices() with lambdas that refer to locals, so these must be replaced or reset before
 * they are used again.
 */
#include <gtest/gtest.h>

#include "interface/online/artists/ArtistDetailsViewControllers.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/tests/support_artist_world.h"
#include "interface/shell/Localization.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {
namespace {

using Test::ArtistWorld;
namespace Data = Game::Data;
using Test::CatalogueBuilder;
using Pack = CatalogueBuilder::PackSpec;

// Uses plain TEST, without the ArtistWorld fixture, so it makes its own game and sets and resets
// the services itself.
TEST(ArtistStatus, FollowsThePacksOnSaleAndWhichAreInstalled)
{
    Play::Test::SongGame game;
    // Only packs on sale count. A new one not yet installed gives NEW, any other not installed
    // gives AVAILABLE, and all installed gives INSTALLED. With pack 1 installed and pack 2 new but
    // not, the status is NEW; with pack 2 installed and pack 1 neither new nor installed, it is
    // AVAILABLE. An installed pack that is not on sale still leaves UNAVAILABLE. The numbers 0 to
    // 3 follow the order in which the list shows its sections.
    struct Case
    {
        const char* name;
        std::vector<Pack> packs;
        std::set<int32_t> installed;
        const char* status;
        int32_t number;
    } cases[] = {
        {"one installed, one new not installed", {{1, true, true, false}, {2, true, true, true}}, {1}, "NEW", 0},
        {"both installed", {{1, true, true, false}, {2, true, true, true}}, {1, 2}, "INSTALLED", 2},
        {"one not installed, not new", {{1, true, true, false}, {2}}, {2}, "AVAILABLE", 1},
        {"one pack not for sale", {{1, true, false, true}}, {}, "UNAVAILABLE", 3},
        {"installed but not for sale", {{1, true, false, false}}, {1}, "UNAVAILABLE", 3},
        {"no packs", {}, {}, "UNAVAILABLE", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CatalogueBuilder catalogue;
        Data::HostedArtist* artist = catalogue.featured("Artist");
        for (const Pack& p : c.packs)
            catalogue.pack(artist, p);
        // Both lambdas refer to this turn's locals, so they are set anew on each turn, before the
        // status is read.
        artistServices().catalogue = [&] { return std::shared_ptr<const Game::StoreCatalogueLists>(catalogue.lists); };
        artistServices().hasPack = [&](int32_t id) { return c.installed.count(id) != 0; };
        const ArtistCellInfo info(artist, "", false);
        EXPECT_EQ(info.newAsString(), c.status);
        EXPECT_EQ(info.newAsNumber(), c.number);
    }
    // Drops the lambdas, whose captured catalogue and case ended with the loop. Left in place,
    // they would be called by later tests with dangling references.
    resetArtistServices();
}

struct ArtistLists : ::testing::Test, ArtistWorld
{
    template <class T> std::shared_ptr<T> openList(const char* nib)
    {
        return show(std::make_shared<T>(), nib);
    }
    // The section titles and each section's titles.
    static std::vector<std::pair<std::string, std::vector<std::string>>> sections(const ArtistListViewController& list)
    {
        // Header and rows are gathered together, so one comparison covers the order of the
        // sections, which artist falls in which, and the order inside each.
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (int32_t s = 0; s < list.numberOfSections(); ++s)
        {
            std::vector<std::string> names;
            for (const auto& e : *list.sections()[size_t(s)])
                names.push_back(static_cast<const ArtistCellInfo&>(*e).title());
            out.emplace_back(list.titleForHeader(s), names);
        }
        return out;
    }
};

TEST_F(ArtistLists, ListOnlyArtistsWithAPackOnSaleButCountThemAll)
{
    products = {"known.product"};
    Data::HostedArtist* free = catalogue.featured("Free Band");
    catalogue.pack(free, {1});
    Data::HostedArtist* priced = catalogue.featured("Priced Band");
    catalogue.pack(priced, {2, false, true, false, "known.product"});
    // Neither free nor known to the purchase manager: not listed, still counted.
    Data::HostedArtist* unknown = catalogue.featured("Unknown Band");
    catalogue.pack(unknown, {3, false, true, false, "unknown.product"});
    Data::HostedArtist* popular = catalogue.popular("Popular Band");
    catalogue.pack(popular, {4});
    auto featured = openList<FeaturedArtistListViewController>("FeaturedArtistListView");
    // The count takes in all three featured artists, while the entries leave out the one whose
    // only pack cannot be had.
    EXPECT_EQ(featured->itemCount, 3);
    ASSERT_EQ(featured->entries().size(), 2u);
    EXPECT_EQ(featured->title(), Shell::localizedString("FeaturedArtists"));
    // The featured list records its visit under 0 and the popular list, further down, under 1,
    // both with the world's current time.
    EXPECT_EQ(visits.at(0), nowSeconds);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(storeMenuPushes, 1);
    // The same artist in both lists is listed twice on the popular list.
    catalogue.lists->popularArtists->append(free);
    auto list = openList<PopularArtistListViewController>("PopularArtistList");
    // Two popular artists, Popular Band and the appended Free Band, plus the three featured ones.
    // Unknown Band is counted among these five but is missing from the four entries below.
    EXPECT_EQ(list->itemCount, 2 + 3);
    // The flag is kept beside the name because Free Band appears twice, and only the flag tells
    // its popular entry from its featured one.
    std::vector<std::pair<std::string, bool>> names;
    for (const auto& e : list->entries())
        names.emplace_back(static_cast<const ArtistCellInfo&>(*e).title(), static_cast<const ArtistCellInfo&>(*e).featured());
    // The popular artists come first, then the featured ones, each in catalogue order.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Popular Band", false}, {"Free Band", false}, {"Free Band", true}, {"Priced Band", true}};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(visits.at(1), nowSeconds);
}

TEST_F(ArtistLists, TheThreeTabsSortByStatusNameAndPopularity)
{
    // The second argument is the popularity that the third tab sorts by. It is chosen so that its
    // order differs from the order by name.
    Data::HostedArtist* zebra = catalogue.popular("Zebra", 5);
    catalogue.pack(zebra, {1, true, true, true});
    Data::HostedArtist* alpha = catalogue.popular("alpha", 50);
    catalogue.pack(alpha, {2});
    Data::HostedArtist* lives = catalogue.popular("9 Lives", 20);
    catalogue.pack(lives, {3});
    Data::HostedArtist* article = catalogue.popular("The Band", 1);
    catalogue.pack(article, {4});
    // Makes 9 Lives the installed artist. Zebra has the new pack, and the other two are left as
    // available.
    installed = {3};
    auto list = openList<PopularArtistListViewController>("PopularArtistList");
    // The first tab, pressed without its sound as the list comes up.
    EXPECT_TRUE(played.empty());
    using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // The sections follow the status numbers 0, 1 and 2. No artist here is unavailable, so there
    // is no fourth section.
    EXPECT_EQ(sections(*list), (Sections{{"NEW", {"Zebra"}}, {"AVAILABLE", {"alpha", "The Band"}}, {"INSTALLED", {"9 Lives"}}}));
    EXPECT_TRUE(list->showSectionHeaders);
    // The name tab ignores case, so alpha goes under A, and passes over the leading article, so
    // The Band goes under B. A name that starts with a digit goes under the number sign.
    list->VQTabBarButton2Click();
    EXPECT_EQ(played, std::vector<std::string>{"_UISelect"});
    // The kit's English collation files "#" after the letters, as its side index does.
    EXPECT_EQ(sections(*list), (Sections{{"A", {"alpha"}}, {"B", {"The Band"}}, {"Z", {"Zebra"}}, {"#", {"9 Lives"}}}));
    EXPECT_FALSE(list->showSidebar);
    list->VQTabBarButton3Click();
    EXPECT_FALSE(list->showSectionHeaders);
    // Highest popularity first: 50, 20, 5, 1. All rows sit in one section, which still has a title
    // although its header is not shown.
    EXPECT_EQ(sections(*list), (Sections{{"#", {"alpha", "9 Lives", "Zebra", "The Band"}}}));
    // The last tab pressed is pressed again on the next appearance.
    navigation->pushViewController(std::make_shared<Play::Test::StandInScreen>("Above"), false);
    passes(2);
    // Coming back must restore the third tab. Falling back to the first would bring the status
    // sections again.
    navigation->popViewController(false);
    passes(2);
    EXPECT_EQ(sections(*list), (Sections{{"#", {"alpha", "9 Lives", "Zebra", "The Band"}}}));
}

TEST_F(ArtistLists, PopularRowsTakeTheirLookFromTheStatus)
{
    // One row for each of the three looks: new and not installed, installed, and neither new nor
    // installed.
    struct Case
    {
        Pack pack;
        std::set<int32_t> installed;
        const char* background;
    } cases[] = {
        {{1, true, true, true}, {}, "Store_Cell_New.png"},
        {{1}, {1}, "Store_Cell_Owned.png"},
        {{1}, {}, "Store_Cell_Dated.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.background);
        CatalogueBuilder built;
        Data::HostedArtist* artist = built.popular("Artist");
        built.pack(artist, c.pack);
        // Sets the world's own set of installed packs, while the catalogue is replaced by this
        // turn's builder below.
        installed = c.installed;
        const ArtistCellInfo info(artist, "", false);
        artistServices().catalogue = [&] { return std::shared_ptr<const Game::StoreCatalogueLists>(built.lists); };
        PopularArtistTableViewCell cell;
        cell.refreshWithArtist(info);
        EXPECT_EQ(cell.backgroundImageName(), c.background);
        // Cuts the four characters of ".png" and adds the new ending, so Store_Cell_New.png
        // becomes Store_Cell_New_HIT.png.
        const std::string highlighted = std::string(c.background).replace(std::string(c.background).size() - 4, 4, "_HIT.png");
        EXPECT_EQ(cell.highlightedImageName(), highlighted);
        EXPECT_EQ(cell.artistName(), "Artist");
    }
}

TEST_F(ArtistLists, BannerDownloadsAreKeptForElevenRowsAroundTheRowShown)
{
    // The window is the shown row with five on either side, cut off at the ends of the list. Row
    // 20 of 40 keeps 15 to 25, row 0 keeps 0 to 10, row 39 keeps 34 to 39, and a list of five
    // keeps all its rows.
    struct Case
    {
        int32_t rows, shown, first, last;
    } cases[] = {{40, 20, 15, 25}, {5, 2, 0, 4}, {40, 0, 0, 10}, {40, 39, 34, 39}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shown) + " of " + std::to_string(c.rows));
        CatalogueBuilder built;
        for (int32_t i = 0; i < c.rows; ++i)
        {
            char name[32];
            // The two digits make the order by name equal the order by number. Without the
            // padding, "Artist 10" would sort before "Artist 2" and the row numbers below would no
            // longer match.
            std::snprintf(name, sizeof name, "Artist %02d", i);
            built.pack(built.featured(name, 0, std::string("Banner") + std::to_string(i) + ".png"), {i + 1});
        }
        artistServices().catalogue = [&] { return std::shared_ptr<const Game::StoreCatalogueLists>(built.lists); };
        auto list = std::make_shared<FeaturedArtistListViewController>();
        list->setNibName("FeaturedArtistListView");
        // Loads the view without putting the list on the navigation stack, so the cache is driven
        // by the calls below.
        list->view();
        list->VQTabBarButton2Click(); // by name: row i is "Artist i"
        // Forgets what loading the list asked for, leaving the requests made by the two loops.
        requests.clear();
        // Scrolled down through every row, then the rows on screen around the one shown.
        for (int32_t i = 0; i < c.rows; ++i)
            EXPECT_TRUE(list->cacheBannerImage(i, list->entryAt(i)->title()));
        // The first loop ended at the last row, so the window then lay at the end of the list.
        // Asking again with the shown row moves it back: for row 20 of 40, the banners of 34 to 39
        // give way to those of 15 to 25.
        for (int32_t i = c.first; i <= c.last; ++i)
            EXPECT_TRUE(list->cacheBannerImage(c.shown, list->entryAt(i)->title()));
        std::vector<int32_t> kept;
        // Goes through the rows in order, so the kept rows come out ascending and can be compared
        // directly with the range first to last.
        for (int32_t i = 0; i < c.rows; ++i)
            if (list->bannerImageCacheDictionary().count(list->entryAt(i)->title()))
                kept.push_back(i);
        std::vector<int32_t> expected;
        for (int32_t i = c.first; i <= c.last; ++i)
            expected.push_back(i);
        EXPECT_EQ(kept, expected);
        for (const auto& [category, name] : requests)
            EXPECT_EQ(category, 5);
        // A key outside the window is not asked for.
        EXPECT_EQ(list->cacheBannerImage(c.shown, "Nobody"), false);
    }
}

TEST_F(ArtistLists, AFeaturedRowShowsItsPlaceholderUntilItsBannerComes)
{
    Data::HostedArtist* artist = catalogue.featured("Banner Band", 0, "BannerBand.png");
    catalogue.pack(artist, {1});
    auto list = openList<FeaturedArtistListViewController>("FeaturedArtistListView");
    ASSERT_NE(list->tableView(), nullptr);
    // Asks the list for the row directly, so the same cell can be watched before and after its
    // banner arrives.
    auto cell = std::dynamic_pointer_cast<FeaturedArtistTableViewCell>(list->cellForRow(*list->tableView(), {0, 0}));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->placeholder().altTextLabel(), nullptr);
    EXPECT_EQ(cell->placeholder().altTextLabel()->text(), "Banner Band");
    EXPECT_EQ(cell->placeholder().altTextLabel()->frame().origin.x, 32.0f);
    EXPECT_EQ(cell->placeholder().altTextLabel()->frame().origin.y, 96.0f);
    ASSERT_NE(cell->placeholder().activityIndicator(), nullptr);
    // Until the banner comes, the cell holds the shared loading picture. Later checks compare
    // against this same image to see whether a banner has been put in.
    EXPECT_EQ(cell->bannerImage(), Shell::imageNamed("Store_ImageLoading_BG.png"));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), (std::pair<int32_t, std::string>{5, "BannerBand.png"}));
    // The banner's arrival puts it in the row and takes the text and the spinner away.
    const std::string banner = std::string(VQ_SAMPLE_DATA) + "/Data/Interface/Store_FeaturedList_Cell_HIT.png";
    // Plays the end of the download by handing the callback a file path. The last callback belongs
    // to the last request, checked just above.
    callbacks.back()->call(banner);
    ASSERT_NE(cell->bannerImage(), nullptr);
    EXPECT_EQ(cell->bannerImage()->size().height, 137.0f);
    EXPECT_NE(cell->bannerImage(), Shell::imageNamed("Store_ImageLoading_BG.png"));
    // The text and the spinner are removed, not merely hidden, so both accessors give null
    // afterwards.
    EXPECT_EQ(cell->placeholder().altTextLabel(), nullptr);
    EXPECT_EQ(cell->placeholder().activityIndicator(), nullptr);
}

// A row reused for another artist before its banner came kept the first artist's name.
TEST_F(ArtistLists, AReusedRowStillLoadingNamesItsOwnArtist)
{
    FeaturedArtistTableViewCell cell;
    cell.setAltText("First Band", {32, 96});
    const auto label = cell.placeholder().altTextLabel();
    ASSERT_NE(label, nullptr);
    // The second text is longer on purpose: the label has to be measured again, or the new name
    // would keep the width of the first.
    cell.setAltText("A Much Longer Second Band", {32, 96});
    EXPECT_EQ(cell.placeholder().altTextLabel(), label); // placed once
    EXPECT_EQ(label->text(), "A Much Longer Second Band");
    EXPECT_EQ(label->frame().origin, (Kit::Point{32, 96}));
    EXPECT_EQ(label->frame().size.width,
              Kit::TextRenderer::current().measure("A Much Longer Second Band", label->style(), 0).width);
    // Through the list: each row names its own artist.
    catalogue.pack(catalogue.featured("First Band", 0, "First.png"), {1});
    catalogue.pack(catalogue.featured("Second Band", 0, "Second.png"), {2});
    auto list = openList<FeaturedArtistListViewController>("FeaturedArtistListView");
    // No banner is delivered in this test, so both rows still show their placeholder text when it
    // is read.
    for (int32_t row = 0; row < 2; ++row)
    {
        auto made = std::dynamic_pointer_cast<FeaturedArtistTableViewCell>(list->cellForRow(*list->tableView(), {0, row}));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->placeholder().altTextLabel()->text(), list->entryAt(Kit::IndexPath{0, row})->title());
    }
}

// A row scrolled away and reused for another artist kept the first artist's download
// pointed at it: that banner, arriving late, went into the row showing someone else.
TEST_F(ArtistLists, AReusedRowTakesOnlyItsOwnArtistsBanner)
{
    // Twelve rows, enough for scrolling to push some out of view so that their cells are used
    // again.
    for (int32_t i = 0; i < 12; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Artist %02d", i);
        catalogue.pack(catalogue.featured(name, 0, "Banner" + std::to_string(i) + ".png"), {i + 1});
    }
    auto list = openList<FeaturedArtistListViewController>("FeaturedArtistListView");
    list->VQTabBarButton2Click(); // by name: row i is "Artist i"
    passes(2);
    Kit::TableView& table = *list->tableView();
    const std::shared_ptr<const Kit::KitImage> loading = Shell::imageNamed("Store_ImageLoading_BG.png");
    // Scrolled down a few rows at a time: the rows that left are reused below.
    for (float offset : {0.0f, 300.0f, 600.0f, 900.0f})
    {
        SCOPED_TRACE(offset);
        table.setContentOffset(Kit::Point{0, offset}, false);
        passes(2);
    }
    // Keyed by the cell and not by the row, because it is the cell that is reused and might still
    // be tied to an earlier artist's download.
    std::map<const Kit::TableViewCell*, std::string> shows; // a row's cell: its artist's banner
    // Every name begins with "Artist", so the name tab has a single section, and path.row alone
    // gives the number in the banner's name.
    for (Kit::IndexPath path : table.indexPathsForVisibleRows())
        shows[table.cellForRow(path)] = "Banner" + std::to_string(path.row) + ".png";
    ASSERT_FALSE(shows.empty());
    // Every banner asked for arrives, those of the rows in view last.
    const std::string file = std::string(VQ_SAMPLE_DATA) + "/Data/Interface/Store_FeaturedList_Cell_HIT.png";
    std::set<std::string> own;
    for (const auto& [cell, banner] : shows)
        own.insert(banner);
    // First come the banners of artists out of view. A reused cell that still listened to its
    // former artist's download would change its picture here, which the next loop would catch.
    for (size_t i = 0; i < requests.size(); ++i)
        if (!own.count(requests[i].second))
            callbacks[i]->call(file);
    for (const auto& [cell, banner] : shows)
    {
        SCOPED_TRACE(banner);
        EXPECT_EQ(static_cast<const FeaturedArtistTableViewCell*>(cell)->bannerImage(), loading);
    }
    // Now the banners of the rows in view arrive. This shows that the cells do still take their
    // own, so the check before did not pass merely because they took none.
    for (size_t i = 0; i < requests.size(); ++i)
        if (own.count(requests[i].second))
            callbacks[i]->call(file);
    for (const auto& [cell, banner] : shows)
        EXPECT_NE(static_cast<const FeaturedArtistTableViewCell*>(cell)->bannerImage(), loading);
}

TEST_F(ArtistLists, ARowOpensItsArtistsDetailsScreen)
{
    // One artist in both lists gives two entries with the same name, packs and popularity.
    Data::HostedArtist* both = catalogue.popular("Both Lists");
    catalogue.lists->featuredArtists->append(both);
    catalogue.pack(both, {1});
    auto list = openList<PopularArtistListViewController>("PopularArtistList");
    // The popularity tab puts everything in one section, so an entry's index is also its row in
    // section 0.
    list->VQTabBarButton3Click();
    ASSERT_EQ(list->entries().size(), 2u);
    // The featured copy opens the featured details screen.
    int32_t featuredRow = list->entryAt(0)->featured() ? 0 : 1;
    list->didSelectRow(*list->tableView(), {0, featuredRow});
    passSeconds(1);
    auto featured = std::dynamic_pointer_cast<FeaturedArtistDetailsViewController>(top());
    ASSERT_NE(featured, nullptr);
    EXPECT_EQ(featured->hostedArtist(), both);
    navigation->popViewController(false);
    passSeconds(1);
    list->didSelectRow(*list->tableView(), {0, 1 - featuredRow});
    passSeconds(1);
    auto popular = std::dynamic_pointer_cast<PopularArtistDetailsViewController>(top());
    ASSERT_NE(popular, nullptr);
    // Both screens show the same artist. Only the kind of screen differs, and the entry's flag
    // decides that.
    EXPECT_EQ(popular->hostedArtist(), both);
}

TEST_F(ArtistLists, ALostConnectionLeadsBackToTheStoreFrontFoundByClass)
{
    catalogue.pack(catalogue.featured("Band"), {1});
    registerStandIn("StoreViewController");
    auto store = Play::PlayOnline::screenByClass("StoreViewController", "Store", "test");
    navigation->pushViewController(store, false);
    passes(2);
    auto list = openList<FeaturedArtistListViewController>("FeaturedArtistListView");
    post("OrbweaveDisconnected");
    ASSERT_EQ(popUps, std::vector<std::string>{Shell::localizedString("POPUP_lostInternetConnection")});
    // Counts from here, so the one clear checked below belongs to the player's answer and not to
    // opening the list.
    clears = 0;
    yesActions.back()();
    passSeconds(1);
    // Goes straight back to the store front that was already in the stack, the very same object,
    // and not to a newly made one.
    EXPECT_EQ(top(), store);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(popUpsClosed, 1);
}

} // namespace
} // namespace Vyx::Online
