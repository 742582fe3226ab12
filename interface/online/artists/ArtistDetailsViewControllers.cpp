/*
 * Runs the two artist screens on one shared flow: each appearance empties the list view and stacks
 * it again from the top, with a running height that places the next piece and in the end sizes the
 * scroll view. Subclass hooks add the biography and footer after the cards, then the banner and
 * link buttons. Notifications drive the rest while the screen is showing: payments lock it,
 * downloads push the progress screen, failures refresh the cards, and a lost connection leads
 * through a pop-up back to the store front. The catalogue, sounds, counters and downloads are
 * reached through the artist services.
 */
#include "interface/online/artists/ArtistDetailsViewControllers.h"

#include <cmath>

#include "engine/core/system/kqReportHandler.h"
#include "game/online/StoreManager.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {

namespace {

const char* text(const Core::kqStringRef& ref) { return ref.c_str() ? ref.c_str() : ""; }

template <class F> void onMainAndWait(F work)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // On the main thread the work runs in place, as waiting there for the main queue would be
    // waiting for itself. From another thread the caller is held until the work is done, so what
    // the work captures by reference or pointer outlives it as long as the caller keeps it.
    if (!loop || loop->queue().isMainThread())
        work();
    else
        loop->queue().performAndWait(work);
}

// The root of a nib loaded with the owner, through its outlet; null (logged) when it did not load.
template <class Owner> bool loadOwnedNib(const char* nib, Owner& owner)
{
    Kit::NibContents contents;
    std::string error;
    if (Kit::Nib::load(nib, &owner, contents, error))
        return true;
    // A failed load is logged and not thrown, so the outlets may still be null afterwards and the
    // callers have to test them.
    Core::kqPrintf("ERROR:(%s) %s\n", owner.className(), error.c_str());
    return false;
}

} // namespace

// ---- the biography -----------------------------------------------------------------------

FeaturedArtistBioView::FeaturedArtistBioView(const Kit::Rect& frame) : Kit::View(frame) {}

void FeaturedArtistBioView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("contentView", _contentView);
    connections.outlet("topBorder", _topBorder);
    connections.outlet("artistBioLabel", _artistBioLabel);
}

bool FeaturedArtistBioView::loadNib() { return loadOwnedNib("FeaturedArtistBio", *this); }

void FeaturedArtistBioView::refreshWithArtist(const Game::Data::HostedArtist* artist)
{
    // The content view comes from the nib: until loadNib has succeeded there is nothing to fill,
    // and the frame stays as it was constructed.
    if (!_contentView)
        return;
    if (artist && _artistBioLabel)
    {
        _artistBioLabel->setText(text(artist->_bio));
        const Kit::Rect label = _artistBioLabel->frame();
        // The height is measured at the label's present width, so the text wraps in the
        // measurement as it will on the screen.
        const float measured =
            Kit::TextRenderer::current().measure(_artistBioLabel->text(), _artistBioLabel->style(), label.size.width).height;
        _artistBioLabel->setFrame(Kit::Rect(label.origin.x, label.origin.y, label.size.width, measured));
        // The content view grows by the same amount as the label, which keeps the space around the
        // text. With a label of 100 and a measured 250.6 the difference is 150.6 and the content
        // gains 150; a shorter text gives a negative difference and shrinks it. The old label
        // height is still in the local copy, although the label itself has already been resized.
        Kit::Rect content = _contentView->frame();
        // Whole points: the fraction is dropped.
        content.size.height += std::trunc(measured - label.size.height);
        _contentView->setFrame(content);
    }
    // This view takes its content's size but keeps its own origin, so the place it was given in
    // the list holds. The caller reads the new height from the frame afterwards.
    const Kit::Rect own = frame();
    setFrame(Kit::Rect(own.origin.x, own.origin.y, _contentView->frame().size.width, _contentView->frame().size.height));
    addSubview(_contentView);
}

// ---- both screens ------------------------------------------------------------------------

void ArtistDetailsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("scrollView", _scrollView);
    connections.outlet("overlay", _overlay);
    // The two nibs name the list outlet differently, so the subclass's answer picks the name. This
    // is why isFeatured must already be right while the nib is being connected.
    connections.outlet(isFeatured() ? "songPackListAndBio" : "songPackList", _listView);
}

void ArtistDetailsViewController::viewDidUnload()
{
    // The view's parts are let go with it. The artist is kept, so a view loaded again can be
    // filled from viewWillAppear.
    _scrollView.reset();
    _overlay.reset();
    _listView.reset();
    _cards.clear();
    VQViewController::viewDidUnload();
}

void ArtistDetailsViewController::setHostedArtist(const Game::Data::HostedArtist* artist)
{
    // The cast serves the counted reference, whose type takes a non-const record; the screen
    // itself just reads the artist.
    _artist = const_cast<Game::Data::HostedArtist*>(artist);
}

void ArtistDetailsViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    setTitle(_artist ? text(_artist->_name) : Shell::localizedString("ArtistDetails"));
    // Walks a copy of the child list, because removing a child changes the list it is in and would
    // upset the loop.
    if (_listView)
        for (const std::shared_ptr<Kit::View>& child : std::vector<std::shared_ptr<Kit::View>>(_listView->subviews()))
            child->removeFromSuperview();
    _cards.clear();
    // The height restarts at 0 together with the emptied list. Otherwise a second appearance, such
    // as coming back from the progress screen, would place its cards below the space of the old
    // ones.
    _height = 0;
    // The order matters: the cards come first, then the subclass's additions placed at the height
    // the cards reached. The scroll and list sizes below need the final height, so they come last.
    buildContentPackList();
    buildAfterCards();
    hideOverlay();
    afterAppear();
    if (_scrollView)
    {
        // The featured screen has its banner in the scrolled area as well, so its space is added:
        // a list of 500 gives a content height of 641 there and of 500 on the popular screen.
        const float banner = isFeatured() ? FeaturedArtistDetailsViewController::kBannerSpace : 0;
        _scrollView->setContentSize(Kit::Size{320, float(_height) + banner});
    }
    if (_listView)
    {
        const Kit::Rect list = _listView->frame();
        _listView->setFrame(Kit::Rect(list.origin.x, list.origin.y, list.size.width, float(_height)));
    }
    // Paired with the pop in viewDidDisappear; an appearance without its disappearance would leave
    // one menu too many.
    artistServices().pushStoreMenu();
    // An id of 0 means not observing. The test keeps a repeated appearance from registering twice,
    // and the handler holds a bare pointer to the screen, so viewWillDisappear has to take it out
    // again.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            "", [this](const Kit::Notification& n) { handleNotification(n); });
}

void ArtistDetailsViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
    artistServices().stopPreview();
}

void ArtistDetailsViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    artistServices().popStoreMenu();
}

void ArtistDetailsViewController::back()
{
    // Sets the offset the view already has, without animation, so the list stays where it stands
    // as the screen leaves.
    if (_scrollView)
        _scrollView->setContentOffset(_scrollView->contentOffset(), false);
    if (isFeatured())
        artistServices().clearPendingDownloads();
    VQViewController::back();
}

void ArtistDetailsViewController::buildContentPackList()
{
    ArtistServices& s = artistServices();
    // Without an artist the catalogue is not even asked for, and the list stays empty.
    const auto catalogue = _artist ? s.catalogue() : nullptr;
    if (!catalogue || !_listView)
        return;
    const Kit::Size list = _listView->frame().size;
    for (const Game::Data::HostedContentPack* pack : catalogue->getContentPacksForArtist(_artist.get()))
    {
        if (!StoreViewController::packOnSale(pack, s.productKnown))
            continue;
        // The running height is the card's top edge: two cards of 90 points land at 0 and 90 and
        // leave the height at 180 for what follows.
        std::shared_ptr<Kit::View> card =
            s.makeHostedPackCard(pack, Kit::Rect(0, float(_height), list.width, list.height));
        // A pack without a card leaves no gap, since the height moves on after a card has really
        // been added.
        if (!card)
            continue;
        _listView->addSubview(card);
        _cards.push_back(card);
        // The height is a whole number, so a card of 90.5 points counts as 90 and the next one
        // starts at that point.
        _height += int32_t(card->frame().size.height);
    }
}

void ArtistDetailsViewController::showOverlay()
{
    // The back button goes away together with the overlay's appearance, so the player cannot leave
    // in the middle of a payment. hideOverlay undoes both.
    setHidesBackButton(true);
    if (_overlay)
        _overlay->setHidden(false);
}

void ArtistDetailsViewController::hideOverlay()
{
    setHidesBackButton(false);
    if (_overlay)
        _overlay->setHidden(true);
}

void ArtistDetailsViewController::handleNotification(const Kit::Notification& notification)
{
    const std::string& name = notification.name;
    ArtistServices& s = artistServices();
    if (name == "OrbweaveDisconnected" || name == "OrbweaveOffline")
        onMainAndWait([this] { handleOrbweaveStatusChange(); });
    else if (name == "ContentPackDownloadFailed" || name == "TransactionFailed" || name == "ReloadedSaveData")
    {
        // A failed purchase or reloaded save data can change what a card's button should offer, so
        // the cards already built are refreshed in place without rebuilding the list.
        for (const std::shared_ptr<Kit::View>& card : _cards)
            s.refreshCardButtonState(*card);
        hideOverlay();
        // The failure may itself come from a lost connection, in which case the player is told and
        // led out as for the connection notifications.
        if (!s.connected())
            handleOrbweaveStatusChange();
    }
    else if (name == "ContentPackDownloadStarted")
    {
        s.playSound("_storeConfirmBuy");
        // Leaves out the popular screen, which requests no banner of its own.
        if (isFeatured())
            s.clearPendingDownloads();
        auto progress = std::make_shared<DownloadProgressViewController>();
        progress->setNibName("DownloadProgress");
        pushViewControllerWithDelay(progress, true);
    }
    else if (name == "PaymentStarted")
        showOverlay();
}

void ArtistDetailsViewController::handleOrbweaveStatusChange()
{
    artistServices().showOkPopUp(Shell::localizedString("POPUP_lostInternetConnection"),
                                 [this] { handleGoingOffline(); });
}

void ArtistDetailsViewController::handleGoingOffline()
{
    ArtistServices& s = artistServices();
    s.playSound("_UISelect");
    if (isFeatured())
        s.clearPendingDownloads();
    // The pop-up is closed before the screens are popped, so it does not stay over the store
    // front.
    s.closePopUp();
    popGoingOffline();
}

void ArtistDetailsViewController::popGoingOffline()
{
    // Reached from the song-selection banner there is no store front below: the featured
    // screen goes itself, the popular one stays.
    if (!popToStoreFront(*this) && isFeatured())
        pop();
}

// ---- the featured screen -----------------------------------------------------------------

void FeaturedArtistDetailsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    // The base's outlets come first; both sets are filled from the same nib.
    ArtistDetailsViewController::registerNibConnections(connections);
    connections.outlet("featuredBanner", _featuredBanner);
    connections.outlet("musicStoreButton", _musicStoreButton);
    connections.outlet("weblinkButton", _weblinkButton);
    connections.outlet("bioFooter", _bioFooter);
    connections.action("musicStoreButtonPress", [this](Kit::Control&) { musicStoreButtonPress(); });
    connections.action("weblinkButtonPress", [this](Kit::Control&) { weblinkButtonPress(); });
}

void FeaturedArtistDetailsViewController::viewDidUnload()
{
    _featuredBanner.reset();
    _musicStoreButton.reset();
    _weblinkButton.reset();
    _bioFooter.reset();
    _bioView.reset();
    _actionSheet.reset();
    ArtistDetailsViewController::viewDidUnload();
}

void FeaturedArtistDetailsViewController::buildBioView()
{
    if (!_listView)
        return;
    const Kit::Size list = _listView->frame().size;
    // Starts at the height the cards reached. The height given here is provisional:
    // refreshWithArtist replaces it with the content's, and that is what is added to the running
    // height.
    _bioView = std::make_shared<FeaturedArtistBioView>(Kit::Rect(0, float(_height), list.width, list.height));
    _bioView->loadNib();
    _bioView->setNavigation(navigationController());
    _bioView->refreshWithArtist(_artist.get());
    _height += int32_t(_bioView->frame().size.height);
    _listView->addSubview(_bioView);
    // The footer arrives through this screen's own outlet while its nib loads. Clearing the outlet
    // first makes the null test below tell of this load and not of an earlier one.
    _bioFooter.reset();
    loadOwnedNib("FeaturedArtistBioFooter", *this);
    if (!_bioFooter)
        return;
    translateView(nullptr, _bioFooter.get());
    // Reaches the footer's direct children alone; a button nested deeper would not get the
    // setting.
    for (const std::shared_ptr<Kit::View>& child : _bioFooter->subviews())
        if (dynamic_cast<Kit::Button*>(child.get()))
            child->setExclusiveTouch(true);
    const Kit::Size footer = _bioFooter->frame().size;
    // The nib's position is dropped and its size kept, so the footer sits right under the
    // biography.
    _bioFooter->setFrame(Kit::Rect(0, float(_height), footer.width, footer.height));
    _height += int32_t(footer.height);
    _listView->addSubview(_bioFooter);
}

void FeaturedArtistDetailsViewController::afterAppear()
{
    if (_artist && _featuredBanner)
    {
        // The plain picture: the downloadable one's setImage takes the placeholder away.
        _featuredBanner->Kit::ImageView::setImage(Shell::imageNamed("Store_ImageLoading_BG.png"));
        // The spinner and the artist's name stand in for the banner until it arrives. An artist
        // without a banner record keeps them, as no file is requested.
        _featuredBanner->setActivityIndicatorAt(Kit::Point{148, 48});
        _featuredBanner->setAltText(text(_artist->_name), Kit::Point{32, 96});
        if (_artist->_featuredBanner)
        {
            // The target is set before the request, so the file has its view however soon it is
            // delivered.
            auto callback = std::make_shared<Shell::DownloadableImageCallback>();
            callback->setTarget(_featuredBanner);
            artistServices().requestPublisherFile(kBannerCategory, text(_artist->_featuredBanner->_fileName),
                                                  std::move(callback));
        }
    }
    // A null string pointer means the artist has no such link, and the button is then disabled.
    if (_musicStoreButton)
        _musicStoreButton->setEnabled(_artist && _artist->_iTunesLink.c_str());
    if (_weblinkButton)
        _weblinkButton->setEnabled(_artist && _artist->_webLink.c_str());
}

void FeaturedArtistDetailsViewController::offerLink(int32_t counter, const Core::kqStringRef& link,
                                                    const char* buttonKey)
{
    ArtistServices& s = artistServices();
    s.bumpCounter(counter);
    s.playSound("_UISelect");
    // The link is kept in the screen because the choice comes later, when the sheet's handler
    // calls back. A null link becomes empty, which openSafari does not open.
    _urlString = link.c_str() ? link.c_str() : "";
    _actionSheet = std::make_shared<Kit::ActionSheet>("");
    // Added first, so this is index 0, the one actionSheetClickedButtonAtIndex opens the link for.
    // The cancel button's index is taken from what addButton returns.
    _actionSheet->addButton(Shell::localizedString(buttonKey));
    _actionSheet->setCancelButtonIndex(_actionSheet->addButton(Shell::localizedString("Cancel")));
    // The screen owns the sheet and the sheet owns the handler, so a strong reference here would
    // keep all three alive for good. If the screen has gone by the time of the choice, nothing
    // happens.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    _actionSheet->delegate().clickedButtonAtIndex = [self](int32_t index) {
        if (auto screen = std::static_pointer_cast<FeaturedArtistDetailsViewController>(self.lock()))
            screen->actionSheetClickedButtonAtIndex(index);
    };
    _actionSheet->show(view() ? view()->window() : nullptr);
}

void FeaturedArtistDetailsViewController::musicStoreButtonPress()
{
    if (_artist)
        offerLink(kCounterItunesSelected, _artist->_iTunesLink, "OpenInMusicStore");
}

void FeaturedArtistDetailsViewController::weblinkButtonPress()
{
    if (_artist)
        offerLink(kCounterWebSelected, _artist->_webLink, "OpenInBrowser");
}

void FeaturedArtistDetailsViewController::actionSheetClickedButtonAtIndex(int32_t index)
{
    if (index == 0)
        openSafari();
}

void FeaturedArtistDetailsViewController::openSafari()
{
    // A link that cannot be opened is ignored.
    if (!_urlString.empty() && artistServices().openURL(_urlString))
        _urlString.clear();
}

} // namespace Vyx::Online
