/*
 * Runs the store's front screen: a paged strip of artist banners, the ways into the other store
 * screens, and the checks that decide whether the store can be used. Connection, catalogue and
 * product news all lead to handleOrbweaveStatusChange(), which picks the ready, loading or offline
 * state and then rebuilds the banners and "new" markers. The catalogue used for the banners is
 * kept in _catalogue, because a banner's tag is an index into it. A depth counter shared by all
 * instances changes the sound set on the first entry and last exit, so each pushStoreMenu() needs
 * its popStoreMenu().
 */
#include "interface/online/store/StoreViewController.h"

#include <cmath>
#include <cstdio>

#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqTimeOfDay.h"
#include "game/core/GameServices.h"
#include "game/data/StoreData.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/StoreManager.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/online/store/StoreServices.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {

namespace {

// Store entries not yet matched by an exit, shared by all instances. It never stays below 0,
// because popStoreMenu() resets it.
int32_t gStoreMenuDepth = 0;

// Returns shared ownership, so the raw record pointers read from the lists stay usable as long as
// the caller keeps the result.
std::shared_ptr<const Game::StoreCatalogueLists> catalogueNow()
{
    Game::StoreManager* store = Game::StoreManager::getInstance();
    return store ? store->catalogue() : nullptr;
}

// No catalogue and one that is not yet populated are treated alike: not ready.
bool catalogueReady(const std::shared_ptr<const Game::StoreCatalogueLists>& lists)
{
    return lists && lists->populated();
}

bool purchasesPopulated()
{
    Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
    return purchases && purchases->populated();
}

// Both numbers are zeroed first because sscanf leaves a field it can't match untouched: "2" gives
// 2 and 0, and text without a leading number gives 0 and 0.
void readMajorMinor(const std::string& text, int& major, int& minor)
{
    major = 0, minor = 0;
    std::sscanf(text.c_str(), "%d.%d", &major, &minor);
}

// A whole-second time since 1970 as the local calendar splits it.
Core::kqTimeOfDay timeOfDay(uint64_t seconds)
{
    Core::kqTimeOfDay t;
    t.setFromTime(time_t(seconds));
    return t;
}

// Strictly later counts: an artist dated exactly at the visit is not new. A missing list or a null
// entry counts as nothing new.
template <class List> bool anyLater(const List* artists, const Core::kqTimeOfDay& visit)
{
    if (artists)
        for (const Game::Data::HostedArtist* artist : *artists)
            if (artist && artist->_date.compare(visit) > 0)
                return true;
    return false;
}

// A kqStringRef may hold a null pointer, from which a std::string must not be built; it becomes an
// empty string here.
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

} // namespace

// ---- class operations ----------------------------------------------------------------------

void StoreViewController::pushStoreMenu()
{
    // Tests the old depth and raises it in one step. If another store screen enters before this
    // one leaves, the depth goes 1, 2, 1 and neither the visit counter nor the sound set is
    // touched.
    if (gStoreMenuDepth++ != 0)
        return;
    StoreServices& s = storeServices();
    s.setCounter(kStoreVisitsCounter, s.counter(kStoreVisitsCounter) + 1);
    Core::kqPrintf("Entering the store.\n");
    s.loadSoundSet(kStoreSoundSet);
    // The song preview stops, then the menu crowd loop fades out.
    const auto& post = Shell::VQViewController::services().post;
    // Posting is optional: without the service the sound set still changes, but neither message is
    // sent.
    if (post)
    {
        post(Game::ObjectMessage(24, 0));
        post(Game::ObjectMessage::withNumber(23, 3, 0));
    }
}

void StoreViewController::popStoreMenu()
{
    // Decides on the depth before the decrement: 1 means the last store screen is leaving, so the
    // menu sounds return. With 2 or more another store screen is still in, and nothing else
    // happens.
    const int32_t before = gStoreMenuDepth--;
    if (before == 1)
    {
        Core::kqPrintf("Exiting the store.\n");
        storeServices().loadSoundSet(kMenuSoundSet);
    }
    else if (before <= 0)
    {
        Core::kqPrintf("Left too many store menus!\n");
        // An exit without an entry would leave the depth negative, and the next pushStoreMenu()
        // would then not see 0 and would skip its entry work.
        gStoreMenuDepth = 0;
    }
}

int32_t StoreViewController::storeMenuDepth() { return gStoreMenuDepth; }
void StoreViewController::resetStoreMenuDepth() { gStoreMenuDepth = 0; }

// Closed means known to be closed. A populated catalogue without a settings record, or with one
// that isn't open, closes the store at once. While the products are still unknown the answer is
// false, so that waiting isn't taken for closure; once they are known, having none for sale closes
// it.
bool StoreViewController::isClosed()
{
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogueNow();
    if (catalogueReady(lists) && (!lists->storeSettings || !lists->storeSettings->_isOpen))
        return true;
    Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
    if (!purchases || !purchases->populated())
        return false;
    return !purchases->hasProductsForSale();
}

// Compares the parts as numbers, not as text: "1.9" against a required "1.10" has equal majors and
// 9 < 10, so it is too old, while "2.0" passes because its major is higher. Anything after the
// second number is ignored.
bool StoreViewController::versionTooOld(const std::string& application, const std::string& required)
{
    int appMajor, appMinor, major, minor;
    readMajorMinor(application, appMajor, appMinor);
    readMajorMinor(required, major, minor);
    return appMajor < major || (appMajor == major && appMinor < minor);
}

bool StoreViewController::isVersionTooOld()
{
    const std::string application = storeServices().appVersion();
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogueNow();
    // Without a settings record the application's own version is the requirement.
    const Game::Data::StoreSettings* settings = lists ? lists->storeSettings : nullptr;
    // With no settings the application's version is compared with itself, which is never too old.
    return versionTooOld(application, settings ? text(settings->_minimumVersion) : application);
}

// A free pack needs only its for-sale flag. A priced one must also have a product that
// productKnown recognises; an empty productKnown counts as recognising none.
bool StoreViewController::packOnSale(const Game::Data::HostedContentPack* pack, const ProductKnown& productKnown)
{
    return pack && pack->_forSale && (pack->_isFree || (productKnown && productKnown(text(pack->_productId))));
}

// One pack on sale is enough to answer true. Without an artist or a populated catalogue the answer
// is false. The product lookup is passed in, so this form doesn't depend on the purchase manager.
bool StoreViewController::hasContentPacksForSale(const std::shared_ptr<const Game::StoreCatalogueLists>& catalogue,
                                                 const Game::Data::HostedArtist* artist,
                                                 const ProductKnown& productKnown)
{
    if (!artist || !catalogueReady(catalogue))
        return false;
    for (const Game::Data::HostedContentPack* pack : catalogue->getContentPacksForArtist(artist))
        if (packOnSale(pack, productKnown))
            return true;
    return false;
}

// Supplies the current catalogue and the purchase manager's products to the form above. Without a
// purchase manager no priced pack counts, but a free one still does.
bool StoreViewController::hasContentPacksForSale(const Game::Data::HostedArtist* artist)
{
    return hasContentPacksForSale(artist ? catalogueNow() : nullptr, artist, [](const std::string& productId) {
        const Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
        return purchases && purchases->getProductById(productId);
    });
}

// ---- the screen ----------------------------------------------------------------------------

void StoreViewController::registerNibConnections(Kit::NibConnections& connections)
{
    // The base class registers its own connections first. The names below are the keys for the
    // nib's outlets and actions, so renaming one here without the nib breaks that link.
    VQViewController::registerNibConnections(connections);
    connections.outlet("scrollView", _scrollView);
    connections.outlet("contentView", _contentView);
    connections.outlet("pageControl", _pageControl);
    connections.outlet("offlineLoadingView", _loadingView);
    connections.outlet("offlineLoadingLabel", _loadingLabel);
    connections.outlet("offlineLoadingActivityIndicator", _loadingIndicator);
    connections.outlet("pageControlContainerLeft", _containerLeft);
    connections.outlet("pageControlContainerMiddle", _containerMiddle);
    connections.outlet("pageControlContainerRight", _containerRight);
    connections.outlet("featuredArtistsButton", _featured);
    connections.outlet("popularArtistsButton", _popular);
    connections.outlet("newFeaturedArtistImg", _newFeatured);
    connections.outlet("newPopularArtistImg", _newPopular);
    connections.action("gotoFeaturedArtists", [this](Kit::Control&) { gotoFeaturedArtists(); });
    connections.action("gotoPopularArtistList", [this](Kit::Control&) { gotoPopularArtistList(); });
    connections.action("gotoContentPackBrowser", [this](Kit::Control&) { gotoContentPackBrowser(); });
    connections.action("gotoStoreHelp", [this](Kit::Control&) { gotoStoreHelp(); });
}

// 0 is the left piece and 1 the middle; any other number gives the right one.
const std::shared_ptr<Kit::ImageView>& StoreViewController::pageContainer(int32_t piece) const
{
    return piece == 0 ? _containerLeft : piece == 1 ? _containerMiddle : _containerRight;
}

void StoreViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    if (_scrollView)
    {
        _scrollView->setShowsHorizontalScrollIndicator(false);
        _scrollView->setBounces(true);
        _scrollView->setScrollEnabled(true);
        _scrollView->setPagingEnabled(true);
        // The scroll view keeps this handler, so it holds the screen weakly: a strong pointer
        // would make the two keep each other alive.
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _scrollView->delegate().didScroll = [weak](Kit::ScrollView&) {
            if (auto s = std::static_pointer_cast<StoreViewController>(weak.lock()))
                s->scrollViewDidScroll();
        };
    }
    // Made once per loaded view; viewDidUnload() drops it so that a reload builds a new one in the
    // new content view. It is centred across the strip: with a width of 320 and an image 256 wide,
    // x is 32. It starts hidden until the first status check decides.
    if (!_offlineBanner)
    {
        std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(kDefaultBanner);
        const Kit::Size size = image ? image->size() : Kit::Size{};
        const float width = _scrollView ? _scrollView->frame().size.width : 0;
        _offlineBanner = std::make_shared<Kit::ImageView>(
            Kit::Rect(std::trunc((width - size.width) * 0.5f), 0, size.width, size.height));
        _offlineBanner->setImage(std::move(image));
        _offlineBanner->setHidden(true);
        if (_contentView)
            _contentView->addSubview(_offlineBanner);
    }
    updatePageControlContainer();
    for (const auto& marker : {_newFeatured, _newPopular})
        if (marker)
            marker->setHidden(true);
}

void StoreViewController::viewDidUnload()
{
    // The banners go first, while the content view is still held, and before _catalogue, which
    // their tags index.
    removeDownloadableBannerList();
    if (_offlineBanner)
        _offlineBanner->removeFromSuperview();
    _offlineBanner.reset();
    _scrollView.reset();
    _contentView.reset();
    _pageControl.reset();
    _loadingView.reset();
    _loadingLabel.reset();
    _loadingIndicator.reset();
    _containerLeft.reset();
    _containerMiddle.reset();
    _containerRight.reset();
    _featured.reset();
    _popular.reset();
    _newFeatured.reset();
    _newPopular.reset();
    _catalogue.reset();
    VQViewController::viewDidUnload();
}

void StoreViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    setTitle(Shell::localizedString("Store"));
    // Sets the overlay, the buttons and the banners from the present state, since news that came
    // while the screen wasn't observing would otherwise be missed.
    handleOrbweaveStatusChange();
    Play::playMenu().startMode(kFrontEndMode);
    pushStoreMenu();
    // Guards against a second registration if the screen appears again without having disappeared.
    if (!_observer)
    {
        // Connection and catalogue news may come from the game thread: the refresh runs on
        // the main thread, waited for. The screen is removed before it goes (viewWillDisappear).
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _observer = Kit::NotificationCentre::defaultCentre().addObserver("", [weak](const Kit::Notification& n) {
            static const char* const kNames[] = {"OrbweaveConnected", "OrbweaveConnecting", "OrbweaveDisconnected",
                                                 "OrbweaveOffline",   "OrbweaveOnline",     "StoreManagerPopulated",
                                                 "ProductsPopulated"};
            // The names are checked on the notifying thread, so unrelated notifications return
            // here without making that thread wait for the main one.
            bool wanted = false;
            for (const char* name : kNames)
                wanted = wanted || n.name == name;
            if (!wanted)
                return;
            Game::gameServices().mainThread->performAndWait([weak] {
                // The weak pointer is locked only on the main thread, so a screen that has gone by
                // then is skipped.
                if (auto s = std::static_pointer_cast<StoreViewController>(weak.lock()))
                    s->handleOrbweaveStatusChange();
            });
        });
    }
    scrollViewDidScroll();
    refreshNewItemNotifications();
}

void StoreViewController::viewDidAppear(bool animated)
{
    VQViewController::viewDidAppear(animated);
    // The start-up sound belongs to the first appearance; clearing the flag keeps it from playing
    // on the way back from a pushed screen.
    if (_firstMenu)
    {
        storeServices().playSound(StoreSound::StartUp);
        _firstMenu = false;
    }
    Shell::LaunchRequest& request = Shell::launchRequest();
    if (request.pending)
    {
        // Cleared before the pop-up is shown, so one launch request produces one message however
        // often the screen appears.
        request.pending = false;
        std::string message = Shell::localizedString("MAIL_storeURLPopup");
        // The search goes on behind the inserted value, so a song title that itself contains
        // %SONG_NAME% can't make the loop run forever. Each placeholder is replaced wherever it
        // occurs in the message.
        for (auto [key, value] : {std::pair<std::string, std::string>{"%SONG_NAME%", request.song},
                                  std::pair<std::string, std::string>{"%ARTIST_NAME%", request.artist}})
            for (size_t at = message.find(key); at != std::string::npos; at = message.find(key, at + value.size()))
                message.replace(at, key.size(), value);
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        Play::playMenu().showOkPopUp(message, [weak] {
            if (auto s = std::static_pointer_cast<StoreViewController>(weak.lock()))
                s->closePopup();
        });
    }
}

void StoreViewController::viewWillDisappear(bool animated)
{
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    // 0 stands for no observer, so the next viewWillAppear() registers a new one.
    _observer = 0;
    VQViewController::viewWillDisappear(animated);
}

void StoreViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    // Balances the pushStoreMenu() of viewWillAppear(). Dropping either call would leave the depth
    // wrong for every later store screen.
    popStoreMenu();
}

// ---- readiness -----------------------------------------------------------------------------

void StoreViewController::handleOrbweaveStatusChange()
{
    const Play::PlayOnline& online = Play::PlayOnline::current();
    const bool connected = online.connected();
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogueNow();
    const bool populated = catalogueReady(lists);
    const bool products = purchasesPopulated();
    // isClosed() and isVersionTooOld() are asked last, when the connection, catalogue and products
    // are all there, so their answers rest on loaded data.
    const bool ready = connected && populated && products && !isClosed() && !isVersionTooOld();
    if (_offlineBanner)
        _offlineBanner->setHidden(ready);
    for (const auto& button : {_featured, _popular})
        if (button)
            button->setEnabled(ready);
    if (ready)
        hideOfflineLoadingView();
    else
    {
        const int32_t phase = online.connectionPhase();
        const bool connecting = phase == Play::PlayOnline::kPhaseAuthenticating ||
                                phase == Play::PlayOnline::kPhaseConnectingLobby;
        // Loading is shown while something is still on its way: the connection, then the
        // catalogue, then the products. Connected without a catalogue is therefore loading, but
        // connected with everything loaded and the store closed, or the application too old, falls
        // to the offline view.
        if (connecting || (connected && !populated) || (connected && populated && !products))
            showLoadingView();
        else
            showOfflineView();
    }
    // Runs in every state, because a lost connection must also take the old banners away.
    refreshBanners();
    refreshNewItemNotifications();
}

// Loading and offline share one view and one label; what differs is the text and whether the
// indicator turns. _overlay records which of them is up.
void StoreViewController::showLoadingView()
{
    _overlay = Overlay::Loading;
    if (_loadingIndicator)
        _loadingIndicator->startAnimating();
    if (_loadingLabel)
        _loadingLabel->setText(Shell::localizedString("Loading..."));
    if (_loadingView)
        _loadingView->setHidden(false);
}

void StoreViewController::showOfflineView()
{
    _overlay = Overlay::Offline;
    if (_loadingIndicator)
        _loadingIndicator->stopAnimating();
    if (_loadingLabel)
        _loadingLabel->setText(Shell::localizedString("Offline"));
    if (_loadingView)
        _loadingView->setHidden(false);
}

void StoreViewController::hideOfflineLoadingView()
{
    _overlay = Overlay::Hidden;
    if (_loadingView)
        _loadingView->setHidden(true);
}

// ---- the banner strip ------------------------------------------------------------------------

void StoreViewController::removeDownloadableBannerList()
{
    for (const auto& banner : _banners)
        banner->removeFromSuperview();
    _banners.clear();
}

// Rebuilds the strip from nothing: back to the first page, old buttons out, then one page for each
// banner whose artist has a pack on sale. Offline or without a banner list it stays at one page,
// which leaves room for the offline banner.
void StoreViewController::refreshBanners()
{
    if (_pageControl)
        _pageControl->setCurrentPage(0);
    removeDownloadableBannerList();
    const float width = _scrollView ? _scrollView->frame().size.width : 320;
    const float height = _scrollView ? _scrollView->frame().size.height : 0;
    int32_t pages = 1;
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogueNow();
    // Keeps the lists the tags are counted in, so a tap still finds the right record if the store
    // manager has taken a newer catalogue since.
    _catalogue = lists;
    const Game::Data::StorefrontBannerList* list = catalogueReady(lists) ? lists->storefrontBanners : nullptr;
    if (Play::PlayOnline::current().connected() && list && list->size() > 0)
    {
        std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(kDefaultBanner);
        std::shared_ptr<const Kit::KitImage> hit = Shell::imageNamed(kBannerHit);
        const Kit::Size size = image ? image->size() : Kit::Size{};
        // Counts the banners shown, while i counts the catalogue's. If the second of three is
        // skipped, the others get tags 0 and 2 but stand on pages 0 and 1.
        int32_t n = 0;
        for (int32_t i = 0; i < list->size(); ++i)
        {
            const Game::Data::Banner* record = (*list)[i];
            if (!record || !hasContentPacksForSale(record->_artist))
                continue;
            // Each banner is centred within its own page: with a width of 320 and an image 256
            // wide, the second one lies at 32 + 320 = 352.
            auto button = std::make_shared<Shell::DownloadableImageButton>(
                Kit::Rect(std::trunc((width - size.width) * 0.5f) + width * float(n), 0, size.width, size.height));
            button->setExclusiveTouch(true);
            button->setBackgroundImage(hit, Kit::kStateHighlighted);
            button->setBackgroundImage(image, Kit::kStateNormal);
            button->setActivityIndicatorAt({128, 96});
            button->setAltText(text(record->_artist->_name), {32, 176});
            // The tag is the banner's index in the catalogue this screen holds.
            button->setTag(i);
            button->setAccessibilityLabel("banner" + std::to_string(n));
            std::weak_ptr<Kit::ViewController> weak = weak_from_this();
            button->addTarget(Kit::kTouchUpInside, [weak](Kit::Control& sender, Kit::ControlEvent) {
                if (auto s = std::static_pointer_cast<StoreViewController>(weak.lock()))
                    s->storeBannerSelected(sender);
            });
            // The callback gets its target before the request is made, so it already knows its
            // button whenever the file arrives.
            auto callback = std::make_shared<Shell::DownloadableImageCallback>();
            callback->setTarget(button);
            storeServices().requestPublisherFile(kBannerCategory, text(record->_fileName), callback);
            if (_contentView)
                _contentView->addSubview(button);
            _banners.push_back(button);
            ++n;
        }
        pages = n;
    }
    if (_pageControl)
        _pageControl->setNumberOfPages(pages);
    // The content view and the scroll view's content size must agree: three pages of 320 make both
    // 960 wide.
    if (_contentView)
        _contentView->setFrame(Kit::Rect(0, 0, width * float(pages), height));
    if (_scrollView)
        _scrollView->setContentSize(Kit::Size{width * float(pages), height});
}

void StoreViewController::scrollViewDidScroll()
{
    if (!_scrollView || !_pageControl)
        return;
    const float width = _scrollView->frame().size.width;
    // A width of 0 would make the division below meaningless.
    if (width <= 0)
        return;
    // Rounds to the nearest page, so the dot changes halfway: at a width of 320 an offset of 150
    // is still page 0 and 170 is page 1.
    const int32_t page = int32_t(std::lround(_scrollView->contentOffset().x / width));
    if (page != _pageControl->currentPage())
        _pageControl->setCurrentPage(page);
}

// Fits the three-piece frame around the page dots, allowing 16 points a page, centred on the
// control. With the control at x 100 and 120 wide, three pages and a left piece 10 wide, the left
// piece goes to 100 + 60 - 10 - 24 = 126, the middle spans 136 to 184 and the right one starts at
// 184. All four views must be there, or nothing moves.
void StoreViewController::updatePageControlContainer()
{
    if (!_pageControl || !_containerLeft || !_containerMiddle || !_containerRight)
        return;
    const float pages = float(_pageControl->numberOfPages());
    const Kit::Rect control = _pageControl->frame();
    Kit::Rect left = _containerLeft->frame(), middle = _containerMiddle->frame(), right = _containerRight->frame();
    // Positions are cut to whole points, and each piece starts from the end of the one before, so
    // the pieces meet without a gap.
    left.origin.x = std::trunc(control.origin.x + control.size.width * 0.5f - left.size.width - pages * 8);
    left.origin.y = std::trunc(left.origin.y);
    middle.origin = {std::trunc(left.origin.x + left.size.width), left.origin.y};
    middle.size.width = pages * 16;
    right.origin = {std::trunc(middle.origin.x + middle.size.width), left.origin.y};
    _containerLeft->setFrame(left);
    _containerMiddle->setFrame(middle);
    _containerRight->setFrame(right);
}

// ---- "new" markers ---------------------------------------------------------------------------

void StoreViewController::refreshNewItemNotifications()
{
    // Both markers are hidden first, so the early returns below can't leave an old one showing.
    for (const auto& marker : {_newFeatured, _newPopular})
        if (marker)
            marker->setHidden(true);
    if (!purchasesPopulated())
        return;
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogueNow();
    if (!lists)
        return;
    // The marker compares the artists' dates with the stored visit; nothing here changes that
    // visit, so the marker comes back on each refresh until it is updated elsewhere.
    if (_newFeatured && anyLater(lists->featuredArtists, timeOfDay(storeServices().featuredVisit())))
        _newFeatured->setHidden(false);
    if (_newPopular && anyLater(lists->popularArtists, timeOfDay(storeServices().popularVisit())))
        _newPopular->setHidden(false);
}

// ---- navigation ------------------------------------------------------------------------------

void StoreViewController::pushStoreScreen(const char* className, const char* nib, bool ownPush)
{
    Play::playMenu().playSelectSound();
    storeServices().clearPendingDownloads();
    std::shared_ptr<Shell::VQViewController> next = Play::PlayOnline::screenByClass(className, nib, kClass);
    if (!next)
        return;
    if (ownPush)
        pushViewController(next, true);
    else if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(next, true);
    enableBackButton(false);
}

// The featured list goes straight onto the navigation controller; the others through the
// screen's own push (its panel slides out first).
void StoreViewController::gotoFeaturedArtists()
{
    pushStoreScreen("FeaturedArtistListViewController", "FeaturedArtistListView", false);
}

void StoreViewController::gotoPopularArtistList()
{
    pushStoreScreen("PopularArtistListViewController", "PopularArtistList", true);
}

void StoreViewController::gotoContentPackBrowser()
{
    pushStoreScreen("ContentPackBrowserViewController", "ContentPackBrowser", true);
}

void StoreViewController::gotoStoreHelp()
{
    Play::playMenu().playSelectSound();
    StoreServices& s = storeServices();
    s.clearPendingDownloads();
    std::shared_ptr<Shell::VQViewController> next =
        Play::PlayOnline::screenByClass("TutorialSlideshowViewController", "TutorialSlideshow", kClass);
    // The cast gives null both for a missing screen and for one without the tutorial settings, so
    // the single test below covers the two cases.
    auto* slides = dynamic_cast<Shell::TutorialSlideshowSettings*>(next.get());
    if (!slides)
        return;
    // The mended fault: a tutorial list without the store's help handed on a null entry;
    // now nothing is pushed and the gap is logged.
    if (!slides->setTutorialFromList(kStoreHelpTutorial, s.counter(kHelpVisitsCounter) == 0))
    {
        Core::kqPrintf("ERROR:(%s) the tutorial list has no store help (entry %d)\n", kClass, kStoreHelpTutorial);
        return;
    }
    pushViewController(next, true);
    // Raised after the tutorial has been set, which was told whether the count was still 0. A
    // failed attempt returns earlier and isn't counted, so the next one is still the first visit.
    s.setCounter(kHelpVisitsCounter, s.counter(kHelpVisitsCounter) + 1);
    enableBackButton(false);
}

void StoreViewController::storeBannerSelected(const Kit::Control& banner)
{
    StoreServices& s = storeServices();
    // Counts the tap itself, even if no record or details screen is found below.
    s.setCounter(kBannerSelectedCounter, s.counter(kBannerSelectedCounter) + 1);
    Play::playMenu().playSelectSound();
    s.clearPendingDownloads();
    const Game::Data::StorefrontBannerList* list = _catalogue ? _catalogue->storefrontBanners : nullptr;
    const int32_t i = banner.tag();
    // The tag is checked against the held list, so a missing catalogue or an index outside it
    // gives no record and the tap ends there.
    const Game::Data::Banner* record = list && i >= 0 && i < list->size() ? (*list)[i] : nullptr;
    if (!record)
        return;
    std::shared_ptr<Shell::VQViewController> next = Play::PlayOnline::current().makeFeaturedArtistDetails(kClass);
    if (!next)
        return;
    // The artist is set before the push, so the details screen has it by the time it appears.
    if (auto* settings = dynamic_cast<Play::HostedArtistSettings*>(next.get()))
        settings->setHostedArtist(record->_artist);
    pushViewController(next, true);
    enableBackButton(false);
}

void StoreViewController::closePopup()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

// Returns to the screen just below, except when the store was reached by way of a challenge
// suggestion: then it goes back past that to the challenge viewer.
void StoreViewController::back()
{
    Play::playMenu().playBackSound();
    storeServices().clearPendingDownloads();
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    int32_t self = -1;
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].get() == this)
            self = int32_t(i);
    // Covers both a screen that isn't on the stack (-1) and the bottom one (0): neither has
    // anything below to return to.
    if (self <= 0)
        return;
    const Kit::ViewController* target = stack[size_t(self - 1)].get();
    bool suggestion = false;
    // Walks down to the nearest challenge viewer, noting any suggestion screen passed. For a stack
    // of menu, viewer, suggestion, store, the target starts as the suggestion at 2 and becomes the
    // viewer at 1. With no suggestion in between, the screen just below stays the target.
    for (int32_t i = self - 1; i >= 0; --i)
    {
        const std::string name = stack[size_t(i)]->className();
        if (name == "ChallengeViewerMainViewController")
        {
            if (suggestion)
                target = stack[size_t(i)].get();
            break;
        }
        suggestion = suggestion || name == "ChallengeSuggestionViewController";
    }
    navigation->popToViewController(target, true);
}

} // namespace Vyx::Online
