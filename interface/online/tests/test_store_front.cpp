// The store front over the real catalogue and purchase manager: readiness, the version and
// closed tests, packs for sale, the banner pages, the "new" markers, the store-menu counter,
// the help (its mended missing tutorial), a banner's details and the way back.
#include <gtest/gtest.h>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "game/data/StoreData.h"
#include "interface/online/GamePlayOnline.h"
#include "interface/online/tests/support_store_world.h"
#include "interface/profile/ProfileScreens.h"
#include "interface/profile/TutorialViewControllers.h"
#include "interface/shell/widgets/DownloadableImages.h"

namespace Vyx::Online {
namespace {

using StoreTest::CatalogueSpec;
using Overlay = StoreViewController::Overlay;

// Three artists: one with a free pack, one with a priced pack, one with a priced pack whose
// product the platform store does not know; a banner each.
CatalogueSpec threeArtists()
{
    // Artists are named by their index here: each song, each banner and the two lists below refer
    // to 0, 1 or 2, so a reordering of the artists must be carried through all of them.
    CatalogueSpec c;
    c.artists = {{"Late Shift", ""}, {"Paper Kites", ""}, {"Glass Harbour", ""}};
    // A pack is its id, whether it is free, whether it is for sale, its product and its songs.
    // Several tests depend on exactly one free pack and two priced ones.
    c.packs = {{1, true, true, "sample.pack0001", {{0, "Night Bus"}, {0, "Last Train"}}},
               {2, false, true, "sample.pack0002", {{1, "Folded"}, {1, "Creased"}}},
               {3, false, true, "sample.pack0003", {{2, "Lantern"}, {2, "Tide"}}}};
    c.banners = {{0, "late_shift.png"}, {1, "paper_kites.png"}, {2, "glass_harbour.png"}};
    // The third artist is popular only, so artist() below, which reads the featured list, cannot
    // reach it.
    c.featured = {0, 1};
    c.popular = {2};
    return c;
}

struct StoreFront : ::testing::Test
{
    StoreTest::StoreWorld world;

    // Connected, the catalogue loaded and the products answered.
    void ready(const CatalogueSpec& spec = threeArtists())
    {
        // The connection is set first because the store front reads it as it opens. An ASSERT that
        // fails in this helper ends only the helper, not the test that called it.
        world.online->isConnected = true;
        ASSERT_TRUE(world.loadCatalogue(spec));
        // The answer leaves out sample.pack0003 on purpose: the third artist's priced pack then
        // has no known product and is not for sale.
        world.answerProducts({{"sample.pack0001", "$0.00"}, {"sample.pack0002", "$0.99"}});
    }
    static const Game::Data::HostedArtist* artist(int32_t index)
    {
        // The index is a position in the featured list, not in the artists of the file. Without a
        // featured list, or with an index past its end, the result is null.
        auto lists = Game::StoreManager::getInstance()->catalogue();
        return lists->featuredArtists && index < lists->featuredArtists->size() ? (*lists->featuredArtists)[index] : nullptr;
    }
};

TEST_F(StoreFront, ReadinessPicksTheOverlayAndTheArtistButtons)
{
    // Each row is one combination of lobby state, catalogue and product answer. The store opens
    // fully only when all of them are there, the catalogue is open and its minimum version is met.
    // A lobby still being reached reads as Loading, one not being reached as Offline, even with
    // everything loaded (last row).
    struct Case
    {
        const char* what;
        bool connected;
        int32_t phase;
        // The open flag and the minimum version reach the store only through a catalogue, so they
        // have no effect in the rows where catalogue is false.
        bool catalogue, products, open;
        const char* minimum;
        Overlay overlay;
        const char* label;
    } cases[] = {
        {"offline", false, 0, false, false, true, "1.0", Overlay::Offline, "Offline"},
        {"authenticating", false, 4, false, false, true, "1.0", Overlay::Loading, "Loading..."},
        {"connecting the lobby", false, 5, false, false, true, "1.0", Overlay::Loading, "Loading..."},
        {"connected, no catalogue yet", true, 6, false, false, true, "1.0", Overlay::Loading, "Loading..."},
        {"connected, no products yet", true, 6, true, false, true, "1.0", Overlay::Loading, "Loading..."},
        {"ready", true, 6, true, true, true, "1.0", Overlay::Hidden, ""},
        {"closed", true, 6, true, true, false, "1.0", Overlay::Offline, "Offline"},
        {"too old", true, 6, true, true, true, "2.1", Overlay::Offline, "Offline"},
        {"a catalogue without the lobby (demo)", false, 0, true, true, true, "1.0", Overlay::Offline, "Offline"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoreTest::StoreWorld& w = world;
        w.online->isConnected = c.connected;
        w.online->phase = c.phase;
        // Both managers outlast a pass of the loop. Clearing one and reopening the other starts
        // each row with no catalogue and no product answer, whatever the row before it loaded.
        Game::StoreManager::getInstance()->clear();
        Game::InAppPurchaseManager::close();
        Game::InAppPurchaseManager::Settings s;
        s.paymentQueue = &w.queue;
        Game::InAppPurchaseManager::open(s);
        if (c.catalogue)
        {
            CatalogueSpec spec = threeArtists();
            spec.isOpen = c.open;
            spec.minimumVersion = c.minimum;
            ASSERT_TRUE(w.loadCatalogue(spec));
        }
        if (c.products)
            w.answerProducts({{"sample.pack0001", "$0.00"}, {"sample.pack0002", "$0.99"}});
        // The screen is opened after the state is complete, so this checks what it picks on
        // opening, without any notification to prompt it.
        auto store = w.openStore();
        EXPECT_EQ(store->overlay(), c.overlay);
        // Loading and Offline differ only in the overlay's value and its label: both show the
        // default banner and disable the two artist buttons.
        const bool shown = c.overlay != Overlay::Hidden;
        EXPECT_EQ(store->overlayView()->isHidden(), !shown);
        if (shown)
        {
            EXPECT_EQ(store->overlayLabel()->text(), c.label);
        }
        EXPECT_EQ(store->offlineBanner()->isHidden(), !shown);
        EXPECT_EQ(store->featuredArtistsButton()->isEnabled(), !shown);
        EXPECT_EQ(store->popularArtistsButton()->isEnabled(), !shown);
        // The screen is taken off and given a second to leave, so that the next row opens its
        // store on the same stack as this one did.
        w.navigation->popViewController(false);
        w.passSeconds(1);
    }
}

TEST_F(StoreFront, TheMinorVersionsCompareAsWholeNumbers)
{
    // Major numbers decide first, then minor ones as integers. 2.9 against 2.10 is too old because
    // 9 < 10, where a comparison as text or as a decimal would say the opposite. 3.0 against 2.10
    // is not, although 0 < 10, and 1.9 against 2.0 is, although 9 > 0.
    struct Case
    {
        const char* application;
        const char* required;
        bool tooOld;
    } cases[] = {{"2.0", "2.1", true}, {"2.0", "2.0", false}, {"2.0", "1.9", false}, {"2.9", "2.10", true},
                 {"1.9", "2.0", true}, {"3.0", "2.10", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StoreViewController::versionTooOld(c.application, c.required), c.tooOld)
            << c.application << " needs " << c.required;
    // Through the catalogue's settings; without any the application's own version holds.
    world.appVersion = "2.9";
    CatalogueSpec spec = threeArtists();
    spec.minimumVersion = "2.10";
    ASSERT_TRUE(world.loadCatalogue(spec));
    EXPECT_TRUE(StoreViewController::isVersionTooOld());
    // The spec still carries the minimum 2.10 that was too new a moment ago, so the changed answer
    // comes from the missing settings alone.
    spec.settings = false;
    world.loadCatalogue(spec);
    EXPECT_FALSE(StoreViewController::isVersionTooOld());
}

TEST_F(StoreFront, ClosedAndPacksForSaleFollowTheCatalogueAndTheProducts)
{
    // Closed is a positive finding: as long as the catalogue or the product answer is outstanding
    // the answer is no, which lets the store front show Loading rather than Offline.
    EXPECT_FALSE(StoreViewController::isClosed()) << "nothing known yet";
    // A null artist is a valid argument and has nothing for sale.
    EXPECT_FALSE(StoreViewController::hasContentPacksForSale(nullptr));
    CatalogueSpec spec = threeArtists();
    // This pack belongs to the third artist and gets a known product below, so only its own flag
    // keeps it from being for sale. The artist's other pack is marked for sale but has no product.
    // Each of the two conditions is thus tested by one pack.
    spec.packs.push_back({4, false, false, "sample.pack0004", {{2, "Unsold"}, {2, "Unsold too"}}});
    ASSERT_TRUE(world.loadCatalogue(spec));
    EXPECT_FALSE(StoreViewController::isClosed()) << "products not answered yet";
    // A free pack needs no product from the platform store, so it counts before any answer has
    // come.
    EXPECT_TRUE(StoreViewController::hasContentPacksForSale(artist(0))) << "free";
    EXPECT_FALSE(StoreViewController::hasContentPacksForSale(artist(1))) << "priced, product unknown";
    world.answerProducts({{"sample.pack0002", "$0.99"}, {"sample.pack0004", "$0.99"}});
    EXPECT_TRUE(StoreViewController::hasContentPacksForSale(artist(1))) << "priced, product known";
    auto lists = Game::StoreManager::getInstance()->catalogue();
    const Game::Data::HostedArtist* third = (*lists->popularArtists)[0];
    EXPECT_FALSE(StoreViewController::hasContentPacksForSale(third)) << "unknown product, and a pack not for sale";
    EXPECT_FALSE(StoreViewController::isClosed());
    // An empty answer is still an answer. Unlike the unanswered state above it closes the store,
    // although the catalogue is open and still lists a free pack.
    world.answerProducts({});
    EXPECT_TRUE(StoreViewController::isClosed()) << "no products for sale";
    spec.isOpen = false;
    world.loadCatalogue(spec);
    // A product is known again here, so that the catalogue's own flag is the only remaining reason
    // for the store to be closed.
    world.answerProducts({{"sample.pack0002", "$0.99"}});
    EXPECT_TRUE(StoreViewController::isClosed()) << "the catalogue closes it";
    Game::StoreManager::getInstance()->clear();
    EXPECT_FALSE(StoreViewController::hasContentPacksForSale(third)) << "no catalogue";
}

TEST_F(StoreFront, BannerPagesAreTheArtistsWithPacksForSale)
{
    ready();
    auto store = world.openStore();
    ASSERT_EQ(store->banners().size(), 2u) << "the artist whose only pack has no product is left out";
    EXPECT_EQ(store->pageControl()->numberOfPages(), 2);
    // Each page is as wide as the scroll view, whatever the width of the banner on it, so content
    // width divided by page width gives the number of pages.
    const float width = store->scrollView()->frame().size.width;
    EXPECT_FLOAT_EQ(store->contentView()->frame().size.width, 2 * width);
    EXPECT_FLOAT_EQ(store->scrollView()->contentSize().width, 2 * width);
    // Images are requested in catalogue order and only for pages that are made: glass_harbour.png
    // is never asked for.
    EXPECT_EQ(world.bannersAsked, (std::vector<std::string>{"4:late_shift.png", "4:paper_kites.png"}));
    // Tags are the banners' indices in the catalogue; pages side by side, centred.
    EXPECT_EQ(store->banners()[0]->tag(), 0);
    EXPECT_EQ(store->banners()[1]->tag(), 1);
    const float x0 = store->banners()[0]->frame().origin.x;
    EXPECT_FLOAT_EQ(store->banners()[1]->frame().origin.x, x0 + width);
    // The margin is cut to a whole number. With a page 320 wide and a banner 301 wide, for
    // example, (320 - 301) * 0.5 = 9.5 would place it at 9.
    EXPECT_FLOAT_EQ(x0, std::trunc((width - store->banners()[0]->frame().size.width) * 0.5f));
    EXPECT_TRUE(store->offlineBanner()->isHidden());
    // Scrolled to the second page: the dots follow.
    store->scrollView()->setContentOffset({width * 0.9f, 0});
    // At 0.9 of a page the second one already counts as current, so the offset cannot simply be
    // cut down to a whole page, which would give 0.
    store->scrollViewDidScroll();
    EXPECT_EQ(store->pageControl()->currentPage(), 1);
}

TEST_F(StoreFront, NoArtistForSaleGivesAnEmptyStripAndOfflineOneDefaultPage)
{
    // Only the pack whose product ready() leaves unanswered remains, so none of the three artists
    // has anything for sale.
    CatalogueSpec none = threeArtists();
    none.packs = {{3, false, true, "sample.pack0003", {{2, "Lantern"}, {2, "Tide"}}}};
    ready(none);
    auto store = world.openStore();
    EXPECT_TRUE(store->banners().empty());
    EXPECT_EQ(store->pageControl()->numberOfPages(), 0);
    EXPECT_FLOAT_EQ(store->contentView()->frame().size.width, 0);
    // An empty strip is not a reason to lock the store: it is connected, open and answered, so the
    // overlay stays away and the artist lists can still be entered.
    EXPECT_EQ(store->overlay(), Overlay::Hidden);
    EXPECT_TRUE(store->featuredArtistsButton()->isEnabled());
    // The lobby goes: one page, the default banner, "Offline".
    world.online->isConnected = false;
    // The flag alone changes nothing on screen. The store reads it again when this notification
    // arrives, so the flag has to be set before it is sent.
    world.announce("OrbweaveDisconnected");
    EXPECT_EQ(store->pageControl()->numberOfPages(), 1);
    EXPECT_FALSE(store->offlineBanner()->isHidden());
    EXPECT_EQ(store->overlay(), Overlay::Offline);
    EXPECT_FALSE(store->featuredArtistsButton()->isEnabled());
    // Other notifications change nothing.
    world.online->isConnected = true;
    world.announce("SomethingElse");
    EXPECT_EQ(store->overlay(), Overlay::Offline);
    world.announce("OrbweaveConnected");
    EXPECT_EQ(store->overlay(), Overlay::Hidden);
}

// A featured artist dated one second after the last visit of the list shows the marker; one
// dated at it, or a second before, does not. Popular likewise against its own visit.
TEST_F(StoreFront, NewMarkersAtOneSecondEitherSide)
{
    const uint64_t visit = 1700000000;
    struct Case
    {
        int64_t offset;
        bool shown;
    } cases[] = {{-1, false}, {0, false}, {1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        CatalogueSpec spec = threeArtists();
        // The sum is made in signed arithmetic because the offset can be negative, then turned
        // back for the date text. Artist 0 stands for the featured list and artist 2 for the
        // popular one.
        spec.artists[0].date = StoreTest::dateText(uint64_t(int64_t(visit) + c.offset));
        spec.artists[2].date = StoreTest::dateText(uint64_t(int64_t(visit) + c.offset));
        world.featuredVisit = visit;
        world.popularVisit = visit;
        ready(spec);
        auto store = world.openStore();
        EXPECT_EQ(!store->newFeaturedMarker()->isHidden(), c.shown);
        // The popular artist has no pack for sale here, yet its marker follows the date: the
        // markers do not depend on what can be bought.
        EXPECT_EQ(!store->newPopularMarker()->isHidden(), c.shown);
        // Each list against its own visit.
        world.popularVisit = visit + 10;
        store->refreshNewItemNotifications();
        EXPECT_EQ(!store->newFeaturedMarker()->isHidden(), c.shown);
        EXPECT_TRUE(store->newPopularMarker()->isHidden());
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // Before the products are answered no marker shows.
    Game::InAppPurchaseManager::close();
    Game::InAppPurchaseManager::Settings s;
    s.paymentQueue = &world.queue;
    Game::InAppPurchaseManager::open(s);
    world.popularVisit = 0;
    auto store = world.openStore();
    EXPECT_TRUE(store->newFeaturedMarker()->isHidden());
    EXPECT_TRUE(store->newPopularMarker()->isHidden());
}

TEST_F(StoreFront, TheStoreMenuCounterEntersOnceAndLeavesWithTheLastStoreScreen)
{
    ready();
    // The capture starts before the store opens, because the first of the three counted lines is
    // logged by the opening itself.
    testing::internal::CaptureStdout();
    auto store = world.openStore();
    EXPECT_EQ(StoreViewController::storeMenuDepth(), 1);
    EXPECT_EQ(world.soundSets, std::vector<int32_t>{2});
    EXPECT_EQ(world.counters[kStoreVisitsCounter], 1);
    EXPECT_EQ(world.storeSounds, std::vector<std::string>{"startUp"});
    EXPECT_FALSE(store->firstMenu());
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "24,0,0"), world.posted.end());
    EXPECT_NE(std::find(world.posted.begin(), world.posted.end(), "23,3,0"), world.posted.end());
    EXPECT_EQ(world.modes, std::vector<int32_t>{StoreViewController::kFrontEndMode});
    // Another store screen on top: its push before the front's pop keeps the counter up.
    StoreViewController::pushStoreMenu();
    // The depth goes 1, 2, 1 here. Sound set, entry and exit are tied to the steps between 0 and
    // 1, so a change of screens within the store leaves them alone.
    StoreViewController::popStoreMenu();
    EXPECT_EQ(world.soundSets, std::vector<int32_t>{2});
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(StoreViewController::storeMenuDepth(), 0);
    EXPECT_EQ(world.soundSets, (std::vector<int32_t>{2, 0}));
    // One pop too many is held at 0 and logged. A negative depth would make the next entry go
    // unnoticed, since the push would not lead from 0 to 1.
    StoreViewController::popStoreMenu();
    EXPECT_EQ(StoreViewController::storeMenuDepth(), 0);
    const std::string log = testing::internal::GetCapturedStdout();
    // Counts each place where the line occurs in the log. The search resumes one character after
    // the last find, so it always moves on and ends.
    auto count = [&log](const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Entering the store."), 1u);
    EXPECT_EQ(count("Exiting the store."), 1u);
    EXPECT_EQ(count("Left too many store menus!"), 1u);
}

// A stand-in slideshow whose tutorial list lacks the store's help.
class NoHelpSlides : public Shell::VQViewController, public Shell::TutorialSlideshowSettings
{
public:
    const char* className() const override { return "TutorialSlideshowViewController"; }
    // Notes which entry was asked for and reports it as missing. The store has to take false as a
    // reason not to push the screen.
    bool setTutorialFromList(int32_t index, bool) override
    {
        asked = index;
        return false;
    }
    // Static, because the store has the registry create the slideshow and then drops it unpushed,
    // so the test never holds an object it could ask. -1 means no request was made.
    static inline int32_t asked = -1;
};

TEST_F(StoreFront, TheHelpOpensTheStoreTutorialAndWithoutItPushesNothing)
{
    ready();
    // Registers the real slideshow, so that this first half runs against the tutorial list the
    // program uses.
    Profile::registerProfileClasses();
    auto store = world.openStore();
    store->gotoStoreHelp();
    world.passSeconds(1);
    auto slides = std::dynamic_pointer_cast<Profile::TutorialSlideshowViewController>(world.top());
    ASSERT_NE(slides, nullptr);
    ASSERT_NE(slides->tutorial(), nullptr);
    EXPECT_EQ(slides->tutorial()->name, "Song Store");
    EXPECT_TRUE(slides->showFirstTutorialPopup());
    EXPECT_EQ(world.counters[kHelpVisitsCounter], 1);
    EXPECT_GE(world.clears, 1);
    world.navigation->popViewController(false);
    world.passSeconds(1);
    // The mended fault: a list without entry 7 pushes nothing, and says so.
    Kit::ClassRegistry::shared().registerController<NoHelpSlides>("TutorialSlideshowViewController");
    testing::internal::CaptureStdout();
    store->gotoStoreHelp();
    world.passSeconds(1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(NoHelpSlides::asked, StoreViewController::kStoreHelpTutorial);
    EXPECT_EQ(world.top(), store);
    // Still 1 from the first half: a visit to the help is counted only when its screen is really
    // shown.
    EXPECT_EQ(world.counters[kHelpVisitsCounter], 1);
    EXPECT_NE(log.find("ERROR:(StoreViewController) the tutorial list has no store help"), std::string::npos);
    Profile::registerProfileClasses();
}

// The details screen a banner opens, standing in for the artists' own.
class DetailsStandIn : public Shell::VQViewController, public Play::HostedArtistSettings
{
public:
    const char* className() const override { return "FeaturedArtistDetailsViewController"; }
    // The store hands the artist over through this interface before the screen shows. The pointer
    // is only borrowed from the catalogue.
    void setHostedArtist(const Game::Data::HostedArtist* a) override { artist = a; }
    const Game::Data::HostedArtist* artist = nullptr;
};

TEST_F(StoreFront, ABannerOpensItsArtistsDetails)
{
    ready();
    Kit::ClassRegistry::shared().registerController<DetailsStandIn>("FeaturedArtistDetailsViewController");
    auto store = world.openStore();
    ASSERT_EQ(store->banners().size(), 2u);
    // Sends the event of a real press, so the path from the button through its tag to the artist
    // is tested. The banner at 1 has tag 1, the catalogue's banner for Paper Kites.
    store->banners()[1]->sendActions(Kit::kTouchUpInside);
    world.passSeconds(1);
    auto details = std::dynamic_pointer_cast<DetailsStandIn>(world.top());
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->artist, nullptr);
    EXPECT_STREQ(details->artist->_name.c_str(), "Paper Kites");
    EXPECT_EQ(world.counters[kBannerSelectedCounter], 1);
    EXPECT_EQ(world.online->featuredArtistScreens, 1);
}

TEST_F(StoreFront, BackReturnsToTheChallengeViewerOnlyThroughTheSuggestion)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> below; // bottom first, above the root
        // For the suggestion case the stack is root 0, viewer 1, suggestion 2, store 3. Back goes
        // to 1 and drops the suggestion as well, leaving target + 1 = 2 screens. In the other two
        // cases just the store is popped.
        size_t target;                  // index in the stack after the pop (top)
    } cases[] = {
        {"from the main menu", {"MainMenuViewController"}, 1},
        {"viewer, suggestion", {"ChallengeViewerMainViewController", "ChallengeSuggestionViewController"}, 1},
        {"viewer, other", {"ChallengeViewerMainViewController", "SongSelectionViewController"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<Kit::ViewController>> stack{std::make_shared<Kit::ViewController>()};
        for (const std::string& name : c.below)
            stack.push_back(std::make_shared<Play::Test::StandInScreen>(name));
        world.navigation->setViewControllers(stack, false);
        world.passes(2);
        auto store = world.openStore(false);
        store->back();
        world.passSeconds(1);
        EXPECT_EQ(world.navigation->viewControllers().size(), c.target + 1);
        EXPECT_EQ(world.top(), stack[c.target]);
        EXPECT_EQ(world.sounds.back(), "back");
    }
}

TEST_F(StoreFront, AStoreLinkForASongNotInstalledShowsItsPopUp)
{
    ready();
    Shell::LaunchRequest& request = Shell::launchRequest();
    // The request is filled in before the store opens, as the store looks for it while opening.
    request.pending = true;
    // The fields are fixed arrays: the size given to snprintf cuts a longer name to fit and keeps
    // it terminated.
    std::snprintf(request.song, sizeof request.song, "%s", "Night Bus");
    std::snprintf(request.artist, sizeof request.artist, "%s", "Late Shift");
    world.openStore();
    // Cleared on being handled, so the same link is not answered again at the next opening.
    EXPECT_FALSE(request.pending);
    ASSERT_EQ(world.popUps.size(), 1u);
    // The song is part of a pack in the loaded catalogue. Being on offer does not count as
    // installed.
    EXPECT_EQ(world.popUps[0], "Night Bus by Late Shift is not installed. Look for it in the store.");
    world.yesActions[0]();
    EXPECT_EQ(world.popUpsClosed, 1);
}

// The program's play-online form answers the store's queries from the same catalogue and
// purchase manager.
TEST_F(StoreFront, ThePlayOnlineFormAsksTheStore)
{
    // One form is used throughout, made before anything is loaded. Its answers must change with
    // the managers, so it may not keep a copy of what it saw first.
    GamePlayOnline form;
    EXPECT_FALSE(form.storePopulated());
    EXPECT_TRUE(form.songListBanners().empty());
    EXPECT_FALSE(form.purchasesPopulated());
    CatalogueSpec spec = threeArtists();
    spec.songListBanners = true;
    spec.minimumVersion = "9.0";
    ASSERT_TRUE(world.loadCatalogue(spec));
    world.answerProducts({{"sample.pack0002", "$0.99"}});
    EXPECT_TRUE(form.storePopulated());
    EXPECT_TRUE(form.purchasesPopulated());
    const std::vector<Play::SongListBanner> banners = form.songListBanners();
    // All three banners are listed, also the one whose artist has nothing for sale. Unlike the
    // store front's pages this list is not filtered, and the caller has to ask
    // hasContentPacksForSale itself.
    ASSERT_EQ(banners.size(), 3u);
    EXPECT_EQ(banners[1].fileName, "paper_kites.png");
    EXPECT_TRUE(form.hasContentPacksForSale(banners[0].artist));
    EXPECT_TRUE(form.hasContentPacksForSale(banners[1].artist));
    EXPECT_FALSE(form.hasContentPacksForSale(banners[2].artist));
    // Too old and closed are separate answers: the minimum of 9.0 makes the first true while the
    // open catalogue with a known product keeps the second false.
    EXPECT_TRUE(form.storeVersionTooOld());
    EXPECT_FALSE(form.storeClosed());
    world.answerProducts({});
    EXPECT_TRUE(form.storeClosed());
}

} // namespace
} // namespace Vyx::Online
