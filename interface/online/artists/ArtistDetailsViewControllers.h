#pragma once
// An artist's details, where packs are bought: the featured artist's banner, its packs on
// sale as song pack cards, its biography and a footer of two link buttons; the popular
// artist's packs alone. Both lock the screen while a payment runs, push the download
// progress screen when a download starts, refresh their cards when it ends, and go back to
// the store front (found by class) when the connection is lost. Main thread; the connection
// notifications are moved there and waited for.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/containers/kqContainerRef.h"
#include "game/data/StoreData.h"
#include "interface/play/PlayOnline.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ActionSheet;
class Button;
class ImageView;
class Label;
class NavigationController;
class ScrollView;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class DownloadableImageView;
}

namespace Vyx::Online {

// The biography: the nib "FeaturedArtistBio" (its owner this view), its label grown to the
// text's measured height and the view with it.
class FeaturedArtistBioView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr float kMeasureHeight = 9999;

    explicit FeaturedArtistBioView(const Kit::Rect& frame);
    const char* className() const override { return "FeaturedArtistBioView"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    const char* nibClassName() const override { return className(); }
    // False (logged) when the nib did not load.
    bool loadNib();
    void refreshWithArtist(const Game::Data::HostedArtist* artist);

    const std::shared_ptr<Kit::View>& contentView() const { return _contentView; }
    const std::shared_ptr<Kit::ImageView>& topBorder() const { return _topBorder; }
    const std::shared_ptr<Kit::Label>& artistBioLabel() const { return _artistBioLabel; }
    Kit::NavigationController* navigation() const { return _navigation; }
    void setNavigation(Kit::NavigationController* navigation) { _navigation = navigation; }

private:
    std::shared_ptr<Kit::View> _contentView;
    std::shared_ptr<Kit::ImageView> _topBorder;
    std::shared_ptr<Kit::Label> _artistBioLabel;
    Kit::NavigationController* _navigation = nullptr;
};

// What both details screens share.
class ArtistDetailsViewController : public Shell::VQViewController, public Play::HostedArtistSettings
{
public:
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void back() override;

    // Held by counted reference until the screen goes or another is set.
    void setHostedArtist(const Game::Data::HostedArtist* artist) override;
    const Game::Data::HostedArtist* hostedArtist() const { return _artist.get(); }

    void buildContentPackList();
    void showOverlay();
    void hideOverlay();
    void handleNotification(const Kit::Notification& notification);
    void handleOrbweaveStatusChange();
    void handleGoingOffline();
    void popGoingOffline();

    int32_t height() const { return _height; }
    const std::shared_ptr<Kit::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<Kit::View>& overlay() const { return _overlay; }
    // The view holding the cards (and on the featured screen the biography and footer).
    const std::shared_ptr<Kit::View>& listView() const { return _listView; }
    const std::vector<std::shared_ptr<Kit::View>>& cards() const { return _cards; }

protected:
    virtual bool isFeatured() const = 0;
    // The featured screen's additions to the list, after the cards.
    virtual void buildAfterCards() {}
    virtual void afterAppear() {}

    Core::kqTRef<Game::Data::HostedArtist> _artist;
    int32_t _height = 0;
    std::shared_ptr<Kit::ScrollView> _scrollView;
    std::shared_ptr<Kit::View> _overlay, _listView;
    std::vector<std::shared_ptr<Kit::View>> _cards;

private:
    int32_t _observer = 0;
};

class FeaturedArtistDetailsViewController : public ArtistDetailsViewController
{
public:
    static constexpr int32_t kBannerCategory = 5;
    static constexpr float kBannerSpace = 141;

    const char* className() const override { return "FeaturedArtistDetailsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidUnload() override;

    void buildBioView();
    void musicStoreButtonPress();
    void weblinkButtonPress();
    void actionSheetClickedButtonAtIndex(int32_t index);
    void openSafari();

    const std::shared_ptr<Shell::DownloadableImageView>& featuredBanner() const { return _featuredBanner; }
    const std::shared_ptr<Kit::Button>& musicStoreButton() const { return _musicStoreButton; }
    const std::shared_ptr<Kit::Button>& weblinkButton() const { return _weblinkButton; }
    const std::shared_ptr<FeaturedArtistBioView>& bioView() const { return _bioView; }
    const std::shared_ptr<Kit::View>& bioFooter() const { return _bioFooter; }
    const std::string& urlString() const { return _urlString; }
    Kit::ActionSheet* actionSheet() const { return _actionSheet.get(); }

protected:
    bool isFeatured() const override { return true; }
    void buildAfterCards() override { buildBioView(); }
    void afterAppear() override;

private:
    void offerLink(int32_t counter, const Core::kqStringRef& link, const char* buttonKey);

    std::shared_ptr<Shell::DownloadableImageView> _featuredBanner;
    std::shared_ptr<Kit::Button> _musicStoreButton, _weblinkButton;
    std::shared_ptr<Kit::View> _bioFooter;
    std::shared_ptr<FeaturedArtistBioView> _bioView;
    std::shared_ptr<Kit::ActionSheet> _actionSheet;
    std::string _urlString;
};

class PopularArtistDetailsViewController : public ArtistDetailsViewController
{
public:
    const char* className() const override { return "PopularArtistDetailsViewController"; }

protected:
    bool isFeatured() const override { return false; }
};

} // namespace Vyx::Online
