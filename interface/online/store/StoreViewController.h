#pragma once
// The store front: a paged strip of the catalogue's storefront banners (each opens its
// artist's details), the featured and popular artist buttons with their "new" markers, the
// pack browser, the store's help, and the loading / offline overlay. Its class operations are
// the store-menu counter that switches the store's sound set, and the closed, too-old and
// packs-for-sale tests the screens leading into the store ask. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Game {
struct StoreCatalogueLists;
}

namespace Vyx::Game::Data {
class HostedArtist;
class HostedContentPack;
} // namespace Vyx::Game::Data

namespace Vyx::Kit {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class PageControl;
class ScrollView;
class View;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class DownloadableImageButton;
}

namespace Vyx::Online {

class StoreViewController : public Shell::VQViewController, public Shell::StoreFrontSettings
{
public:
    static constexpr const char* kClass = "StoreViewController";
    static constexpr const char* kNib = "Store";
    static constexpr int32_t kBannerCategory = 4;
    static constexpr int32_t kStoreSoundSet = 2, kMenuSoundSet = 0;
    static constexpr int32_t kStoreHelpTutorial = 7;
    static constexpr int32_t kFrontEndMode = 2;
    static constexpr const char* kDefaultBanner = "Store_Banner_Default.png";
    static constexpr const char* kBannerHit = "Store_Banner_HIT.png";

    // ---- class operations ------------------------------------------------------------------
    static void pushStoreMenu();
    static void popStoreMenu();
    static int32_t storeMenuDepth();
    // Tests: back to no store screen.
    static void resetStoreMenuDepth();
    static bool isClosed();
    static bool isVersionTooOld();
    static bool hasContentPacksForSale(const Game::Data::HostedArtist* artist);
    // The rule itself, over a catalogue and a test of the platform store's products (the artist
    // lists ask it over their services): a pack on sale is free, or priced with its product known.
    using ProductKnown = std::function<bool(const std::string& productId)>;
    static bool packOnSale(const Game::Data::HostedContentPack* pack, const ProductKnown& productKnown);
    static bool hasContentPacksForSale(const std::shared_ptr<const Game::StoreCatalogueLists>& catalogue,
                                       const Game::Data::HostedArtist* artist, const ProductKnown& productKnown);
    // Both as one test: required "major.minor" against the application's.
    static bool versionTooOld(const std::string& application, const std::string& required);

    // ---- the screen --------------------------------------------------------------------------
    const char* className() const override { return kClass; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    bool firstMenu() const { return _firstMenu; }
    void setFirstMenu(bool on) override { _firstMenu = on; }

    void gotoFeaturedArtists();
    void gotoPopularArtistList();
    void gotoContentPackBrowser();
    void gotoStoreHelp();
    void storeBannerSelected(const Kit::Control& banner);
    void back() override;
    void closePopup();

    void handleOrbweaveStatusChange();
    void refreshBanners();
    void refreshNewItemNotifications();
    void scrollViewDidScroll();

    // What the player sees.
    enum class Overlay
    {
        Hidden,
        Loading,
        Offline
    };
    Overlay overlay() const { return _overlay; }
    const std::vector<std::shared_ptr<Shell::DownloadableImageButton>>& banners() const { return _banners; }
    const std::shared_ptr<Kit::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<Kit::View>& contentView() const { return _contentView; }
    const std::shared_ptr<Kit::PageControl>& pageControl() const { return _pageControl; }
    const std::shared_ptr<Kit::ImageView>& offlineBanner() const { return _offlineBanner; }
    const std::shared_ptr<Kit::Label>& overlayLabel() const { return _loadingLabel; }
    const std::shared_ptr<Kit::View>& overlayView() const { return _loadingView; }
    const std::shared_ptr<Kit::Button>& featuredArtistsButton() const { return _featured; }
    const std::shared_ptr<Kit::Button>& popularArtistsButton() const { return _popular; }
    const std::shared_ptr<Kit::ImageView>& newFeaturedMarker() const { return _newFeatured; }
    const std::shared_ptr<Kit::ImageView>& newPopularMarker() const { return _newPopular; }
    const std::shared_ptr<Kit::ImageView>& pageContainer(int32_t piece) const;

private:
    void showLoadingView();
    void showOfflineView();
    void hideOfflineLoadingView();
    void removeDownloadableBannerList();
    void updatePageControlContainer();
    void pushStoreScreen(const char* className, const char* nib, bool ownPush);

    bool _firstMenu = false;
    std::shared_ptr<Kit::ScrollView> _scrollView;
    std::shared_ptr<Kit::View> _contentView;
    std::shared_ptr<Kit::PageControl> _pageControl;
    std::vector<std::shared_ptr<Shell::DownloadableImageButton>> _banners;
    std::shared_ptr<Kit::ImageView> _offlineBanner;
    std::shared_ptr<Kit::View> _loadingView;
    std::shared_ptr<Kit::Label> _loadingLabel;
    std::shared_ptr<Kit::ActivityIndicator> _loadingIndicator;
    std::shared_ptr<Kit::ImageView> _containerLeft, _containerMiddle, _containerRight;
    std::shared_ptr<Kit::Button> _featured, _popular;
    std::shared_ptr<Kit::ImageView> _newFeatured, _newPopular;
    Overlay _overlay = Overlay::Hidden;
    // The catalogue the banners' tags index, held while they are shown.
    std::shared_ptr<const Game::StoreCatalogueLists> _catalogue;
    int32_t _observer = 0;
};

} // namespace Vyx::Online
