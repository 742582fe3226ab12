#include <gtest/gtest.h>

#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/online/artists/ArtistDetailsViewControllers.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/store/SongPackView.h"
#include "interface/online/tests/support_artist_world.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {
namespace {

using Test::ArtistWorld;
namespace Data = Game::Data;
using Test::StandInCard;

struct ArtistDetails : ::testing::Test, ArtistWorld
{
    // The artist is set before show, so the screen already knows whose packs to list when it comes
    // up. Packs, biography and links a test needs at opening therefore go into the catalogue
    // before this call.
    template <class T> std::shared_ptr<T> openDetails(const Data::HostedArtist* artist, const char* nib)
    {
        auto screen = std::make_shared<T>();
        screen->setHostedArtist(artist);
        return show(screen, nib);
    }
    // The ids come in the order of the cards on the screen, so a comparison checks order as well
    // as choice. The static_cast is unchecked: it holds only while the world's card maker builds
    // StandInCard, so a test that installs the store's own cards must not call this.
    std::vector<int32_t> cardIds(const ArtistDetailsViewController& screen) const
    {
        std::vector<int32_t> ids;
        for (const auto& card : screen.cards())
            ids.push_back(static_cast<const StandInCard&>(*card).packId);
        return ids;
    }
};

TEST_F(ArtistDetails, ShowOnlyThePacksOnSaleThatCanBeHad)
{
    // A priced pack counts as obtainable only if its product id is in this set. The pack fields
    // below are, in order, the id, whether it is free, whether it is on sale, whether it is new,
    // and the product id.
    products = {"known.product"};
    Data::HostedArtist* artist = catalogue.popular("Band");
    catalogue.pack(artist, {1});                                        // free
    catalogue.pack(artist, {2, false, true, false, "unknown.product"}); // priced, unknown product
    catalogue.pack(artist, {3, false, true, false, "known.product"});   // priced, known
    catalogue.pack(artist, {4, true, false});                           // not for sale
    auto screen = openDetails<PopularArtistDetailsViewController>(artist, "PopularArtistDetails");
    EXPECT_EQ(cardIds(*screen), (std::vector<int32_t>{1, 3}));
    // Packs 1 and 3 get cards, so the height is two card heights. Packs 2 and 4 leave no gap
    // behind.
    EXPECT_EQ(screen->height(), 2 * int32_t(kCardHeight));
    ASSERT_NE(screen->scrollView(), nullptr);
    EXPECT_EQ(screen->scrollView()->contentSize().height, 2 * kCardHeight);
    EXPECT_EQ(screen->listView()->frame().size.height, 2 * kCardHeight);
    EXPECT_EQ(screen->title(), "Band");
    // Each appearance builds the list again from nothing.
    navigation->pushViewController(std::make_shared<Play::Test::StandInScreen>("Above"), false);
    passes(2);
    navigation->popViewController(false);
    passes(2);
    // A rebuild that added to the old list would give 1, 3, 1, 3 here and four subviews below.
    EXPECT_EQ(cardIds(*screen), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(screen->listView()->subviews().size(), 2u);
}

TEST_F(ArtistDetails, ABiographyThirtyPointsTallerMakesTheListThirtyTaller)
{
    Data::HostedArtist* artist = catalogue.featured("Band");
    catalogue.pack(artist, {1});
    // Measures with the label's own style and current width, so the expected height comes from the
    // same font and wrapping as the screen's.
    auto measureOf = [](const std::string& bio, const Kit::Label& label) {
        return Kit::TextRenderer::current().measure(bio, label.style(), label.frame().size.width).height;
    };
    // One line, then as many lines as make it 30 points taller than the nib's label.
    artist->_bio = "A short line.";
    auto screen = openDetails<FeaturedArtistDetailsViewController>(artist, "FeaturedArtistDetailsView");
    ASSERT_NE(screen->bioView(), nullptr);
    ASSERT_NE(screen->bioView()->artistBioLabel(), nullptr);
    ASSERT_NE(screen->bioFooter(), nullptr);
    // The biography view is expected to be 100 high for a 76 point label, and to change by the
    // truncated difference in text height. A text 20 points high would give 100 + trunc(20 - 76) =
    // 44, so a short biography shrinks the view.
    const float nibLabel = 76, nibContent = 100;
    const float shortHeight = measureOf("A short line.", *screen->bioView()->artistBioLabel());
    EXPECT_EQ(screen->bioView()->frame().size.height, nibContent + std::trunc(shortHeight - nibLabel));
    std::string bio;
    Kit::Label probe;
    probe.setFont(screen->bioView()->artistBioLabel()->style().font);
    while (true)
    {
        std::string more = bio.empty() ? "Line" : bio + "\nLine";
        if (Kit::TextRenderer::current().measure(more, screen->bioView()->artistBioLabel()->style(), 296).height >
            nibLabel + 30)
            break;
        bio = more;
    }
    const float measured = Kit::TextRenderer::current().measure(bio, screen->bioView()->artistBioLabel()->style(), 296).height;
    artist->_bio = bio.c_str();
    // Taken while the screen still shows the short biography. The new text is already on the
    // artist, but the layout takes it up only at the next appearance, which the push and pop below
    // bring about.
    const int32_t before = screen->height();
    navigation->pushViewController(std::make_shared<Play::Test::StandInScreen>("Above"), false);
    passes(2);
    navigation->popViewController(false);
    passes(2);
    // Truncation is towards zero and is applied to each text's difference separately, before any
    // subtraction: 29.7 becomes 29 and -56.4 becomes -56. Truncating the difference of the two
    // heights instead could be a point off.
    const float grown = std::trunc(measured - nibLabel);
    EXPECT_EQ(screen->bioView()->frame().size.height, nibContent + grown);
    EXPECT_EQ(screen->bioView()->artistBioLabel()->frame().size.height, measured);
    // The card and the footer are the same before and after, so only the biography's change
    // remains. With the figures 29 and -56 that is 85 points.
    EXPECT_EQ(screen->height() - before, int32_t(grown - std::trunc(shortHeight - nibLabel)));
    // Cards, then the biography, then the footer; the scroll view has the banner's room too.
    EXPECT_EQ(screen->height(), int32_t(kCardHeight) + int32_t(nibContent + grown) + 64);
    EXPECT_EQ(screen->scrollView()->contentSize().height, float(screen->height()) + 141);
    // The footer's position counts from the top of the first card, so the 141 points added to the
    // scroll content do not appear in it.
    EXPECT_EQ(screen->bioFooter()->frame().origin.y, kCardHeight + nibContent + grown);
}

TEST_F(ArtistDetails, TheLinkButtonsFollowTheArtistsLinks)
{
    // A null link means the artist's field is left as the catalogue made it. The four rows cover
    // each button enabled and disabled independently of the other.
    struct Case
    {
        const char* musicStore;
        const char* web;
    } cases[] = {{"https://music.example/band", "https://band.example"}, {nullptr, "https://band.example"},
                 {"https://music.example/band", nullptr}, {nullptr, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.musicStore ? "store " : "") + (c.web ? "web" : ""));
        // A new artist for each case, so that a link set in one turn cannot enable a button in the
        // next.
        Data::HostedArtist* artist = catalogue.featured("Band");
        if (c.musicStore)
            artist->_iTunesLink = c.musicStore;
        if (c.web)
            artist->_webLink = c.web;
        auto screen = openDetails<FeaturedArtistDetailsViewController>(artist, "FeaturedArtistDetailsView");
        ASSERT_NE(screen->musicStoreButton(), nullptr);
        EXPECT_EQ(screen->musicStoreButton()->isEnabled(), c.musicStore != nullptr);
        EXPECT_EQ(screen->weblinkButton()->isEnabled(), c.web != nullptr);
        // Takes the screen off again, so each case opens on the same stack.
        navigation->popViewController(false);
        passes(2);
    }
}

TEST_F(ArtistDetails, ALinkIsOfferedCountedAndOpenedOnlyWhenTheSystemTakesIt)
{
    Data::HostedArtist* artist = catalogue.featured("Band");
    artist->_webLink = "https://band.example";
    artist->_iTunesLink = "https://music.example/band";
    auto screen = openDetails<FeaturedArtistDetailsViewController>(artist, "FeaturedArtistDetailsView");
    screen->weblinkButtonPress();
    ASSERT_NE(screen->actionSheet(), nullptr);
    EXPECT_EQ(screen->actionSheet()->buttonTitle(0), Shell::localizedString("OpenInBrowser"));
    EXPECT_EQ(screen->actionSheet()->buttonTitle(1), Shell::localizedString("Cancel"));
    // The counter goes up with the press that brings up the sheet, before any button on the sheet
    // is chosen.
    EXPECT_EQ(counters, std::vector<int32_t>{kCounterWebSelected});
    // With the system refusing the link, choosing the open button must leave the stored address in
    // place.
    canOpen = false;
    screen->actionSheetClickedButtonAtIndex(0);
    EXPECT_EQ(screen->urlString(), "https://band.example"); // ignored, kept
    canOpen = true;
    screen->actionSheetClickedButtonAtIndex(1); // cancel
    EXPECT_EQ(opened.size(), 1u);
    screen->musicStoreButtonPress();
    EXPECT_EQ(counters, (std::vector<int32_t>{kCounterWebSelected, kCounterItunesSelected}));
    screen->actionSheetClickedButtonAtIndex(0);
    EXPECT_EQ(opened.back(), "https://music.example/band");
    // An address that was opened is cleared, unlike the refused one above, which stayed.
    EXPECT_TRUE(screen->urlString().empty());
}

TEST_F(ArtistDetails, APaymentLocksTheScreenAndItsOutcomeRefreshesTheCards)
{
    Data::HostedArtist* artist = catalogue.popular("Band");
    catalogue.pack(artist, {1});
    auto screen = openDetails<PopularArtistDetailsViewController>(artist, "PopularArtistDetails");
    ASSERT_NE(screen->overlay(), nullptr);
    EXPECT_TRUE(screen->overlay()->isHidden());
    // From here until an outcome is posted, the overlay covers the screen and the back button is
    // hidden, so the player cannot leave in the middle of a payment.
    post("PaymentStarted");
    EXPECT_FALSE(screen->overlay()->isHidden());
    EXPECT_TRUE(screen->hidesBackButton());
    post("TransactionFailed");
    EXPECT_TRUE(screen->overlay()->isHidden());
    // One refresh in total: the failed transaction refreshes the card, while the start of the
    // payment does not.
    EXPECT_EQ(static_cast<const StandInCard&>(*screen->cards()[0]).refreshes, 1);
    // A failure while connected brings no pop-up of its own, which is what sets it apart from the
    // next case.
    EXPECT_TRUE(popUps.empty());
    // The connection went meanwhile: the lost-connection pop-up follows.
    isConnected = false;
    post("ContentPackDownloadFailed");
    EXPECT_EQ(popUps, std::vector<std::string>{Shell::localizedString("POPUP_lostInternetConnection")});
}

TEST_F(ArtistDetails, ADownloadStartedPushesTheProgressScreenAfterTheMoveOut)
{
    Data::HostedArtist* artist = catalogue.featured("Band", 0, "Band.png");
    catalogue.pack(artist, {1});
    auto screen = openDetails<FeaturedArtistDetailsViewController>(artist, "FeaturedArtistDetailsView");
    EXPECT_EQ(requests.back(), (std::pair<int32_t, std::string>{5, "Band.png"}));
    // Opening the screen may have counted already, so the count starts again just before the
    // notification.
    clears = 0;
    post("ContentPackDownloadStarted");
    EXPECT_EQ(played.back(), "_storeConfirmBuy");
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(top(), screen); // the base screen moves out first
    // The progress screen is pushed only once the move out has had its time. Checking for it right
    // after the notification would still find the details screen on top.
    passSeconds(1);
    ASSERT_NE(std::dynamic_pointer_cast<DownloadProgressViewController>(top()), nullptr);
    EXPECT_EQ(previewStops, 1);
    // The download installed: the progress screen goes and this screen builds its list again.
    post("ReloadedSaveData");
    passSeconds(1);
    EXPECT_EQ(top(), screen);
    // One card for one pack: the list was replaced, not added to.
    EXPECT_EQ(screen->cards().size(), 1u);
}

TEST_F(ArtistDetails, ALostConnectionWithNoStoreFrontPopsTheFeaturedScreenOnly)
{
    Data::HostedArtist* artist = catalogue.featured("Band");
    // A screen of another class than the store front, so a search of the stack for
    // StoreViewController finds nothing in this first half.
    auto under = std::make_shared<Play::Test::StandInScreen>("SongSelectionViewController");
    navigation->pushViewController(under, false);
    auto popular = openDetails<PopularArtistDetailsViewController>(artist, "PopularArtistDetails");
    post("OrbweaveOffline");
    ASSERT_EQ(yesActions.size(), 1u);
    // Stands for the player answering the pop-up. The screen moves only through this action, not
    // through the notification alone.
    yesActions.back()();
    passSeconds(1);
    EXPECT_EQ(top(), popular);
    // The popular screen stayed, so it is removed by hand. Otherwise the featured screen would lie
    // on top of it, and popping that would uncover the popular screen instead of the one checked
    // for.
    navigation->popViewController(false);
    passes(2);
    auto featured = openDetails<FeaturedArtistDetailsViewController>(artist, "FeaturedArtistDetailsView");
    post("OrbweaveDisconnected");
    ASSERT_EQ(yesActions.size(), 2u);
    yesActions.back()();
    passSeconds(1);
    EXPECT_EQ(top(), under);
    // With the store front below, both go back to it.
    registerStandIn("StoreViewController");
    auto store = Play::PlayOnline::screenByClass("StoreViewController", "Store", "test");
    navigation->pushViewController(store, false);
    passes(2);
    popular = openDetails<PopularArtistDetailsViewController>(artist, "PopularArtistDetails");
    post("OrbweaveOffline");
    yesActions.back()();
    passSeconds(1);
    // The same notification left the popular screen in place earlier. The store front now in the
    // stack makes the difference.
    EXPECT_EQ(top(), store);
}

} // namespace
} // namespace Vyx::Online

namespace Vyx::Online {
namespace {

// The store's own cards: a free pack of two songs gets a two-song card, a pack of four none.
TEST_F(ArtistDetails, TheStoresCardsStandForThePacksThatFitOne)
{
    // Borrows just the default card maker: save the world's services, reset to the defaults, copy
    // the one function, then put the rest back. The copy must be taken between the reset and the
    // restore, as the restore overwrites it; without the restore the screen would lose the test
    // catalogue.
    const ArtistServices kept = artistServices();
    resetArtistServices();
    const auto makeCard = artistServices().makeHostedPackCard;
    artistServices() = kept;
    artistServices().makeHostedPackCard = makeCard;
    Data::HostedArtist* artist = catalogue.popular("Band");
    catalogue.pack(artist, {1});
    Online::Test::CatalogueBuilder::PackSpec four(2);
    four.songs = 4;
    catalogue.pack(artist, four);
    auto screen = openDetails<PopularArtistDetailsViewController>(artist, "PopularArtistDetails");
    ASSERT_EQ(screen->cards().size(), 1u);
    auto* card = dynamic_cast<SongPackView*>(screen->cards()[0].get());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->contentPackId(), 1);
    EXPECT_GT(screen->height(), 0);
    EXPECT_EQ(float(screen->height()), card->frame().size.height);
}

} // namespace
} // namespace Vyx::Online
