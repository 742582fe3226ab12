#pragma once
// The store's two artist lists: the featured artists as banner rows (banner downloads kept
// for a window of 11 rows around the row shown) and the popular artists then the featured
// ones as name rows coloured by status. Both list only artists with a pack on sale, sort by
// status, name or popularity, and open the artist's details screen. Main thread; the
// connection notifications are moved there and waited for.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "interface/online/artists/ArtistCellInfo.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class KitImage;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Online {

// The lists' shared behaviour: entries, the three sort tabs, the store-menu counter, the
// visit time and the lost connection.
class ArtistListViewController : public Shell::VQTableViewController
{
public:
    static constexpr int32_t kBannerCategory = 5;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    void handleNotification(const Kit::Notification& notification);
    void handleOrbweaveStatusChange();
    virtual void handleGoingOffline();
    bool playButtonSounds() const { return _playButtonSounds; }
    // The entry of a global row index of the sorted sections; null outside them.
    std::shared_ptr<ArtistCellInfo> entryAt(int32_t globalIndex) const;
    std::shared_ptr<ArtistCellInfo> entryAt(Kit::IndexPath path) const;

protected:
    // 0 featured, 1 popular: the visit recorded and the title key.
    virtual int32_t listKind() const = 0;
    virtual void buildEntries() = 0;
    // The details screen of the entry, set up (null when its class is missing).
    std::shared_ptr<Shell::VQViewController> detailsFor(const ArtistCellInfo& entry) const;
    void sortTab(int32_t tab);
    // Adds every artist of the list that has a pack on sale.
    template <class List> void addArtists(const List* list, bool featured, bool withBanner, Entries& into) const;

    bool _playButtonSounds = true;

private:
    int32_t _observer = 0;
};

class FeaturedArtistTableViewCell : public Shell::HyperTableViewCell
{
public:
    explicit FeaturedArtistTableViewCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "FeaturedArtistTableViewCell"; }
    // Placed once; a reused row still loading takes the new text (it kept the last artist's name).
    void setAltText(const std::string& text, Kit::Point at);
    void setActivityIndicatorAt(Kit::Point at) { _placeholder.setActivityIndicatorAt(*this, at); }
    // The banner has come: drawn from now on; the text and the spinner go.
    void setImage(std::shared_ptr<const Kit::KitImage> image);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    void handleReturnFromBackground() { _placeholder.handleReturnFromBackground(); }

    const std::shared_ptr<const Kit::KitImage>& bannerImage() const { return _bannerImage; }
    void setBannerImage(std::shared_ptr<const Kit::KitImage> image);
    const std::shared_ptr<const Kit::KitImage>& highlightedImage() const { return _highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Kit::KitImage> image) { _highlightedImage = std::move(image); }
    const Shell::DownloadPlaceholder& placeholder() const { return _placeholder; }

private:
    std::shared_ptr<const Kit::KitImage> _bannerImage, _highlightedImage;
    Shell::DownloadPlaceholder _placeholder;
};

// The banner download's answer for a featured row (the cell is not one of the kit's
// downloadable views).
class ArtistBannerCallback : public Shell::DownloadableImageCallback
{
protected:
    void updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path) override;
};

class FeaturedArtistListViewController : public ArtistListViewController
{
public:
    static constexpr float kRowHeight = 137;
    static constexpr int32_t kWindowBefore = 5, kWindowRows = 11;

    const char* className() const override { return "FeaturedArtistListViewController"; }
    void viewDidUnload() override;
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    float heightForRow(Kit::IndexPath) const override { return kRowHeight; }
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;
    void back() override;
    void handleGoingOffline() override;

    // Keeps the banner downloads of the rows around the global index; true when the key's
    // row has its banner asked for (or has none to ask).
    bool cacheBannerImage(int32_t globalIndex, const std::string& key);
    std::shared_ptr<FeaturedArtistTableViewCell> makeTableCell(Kit::TableView& table, const ArtistCellInfo& info);
    const std::map<std::string, std::shared_ptr<Shell::DownloadableDataCallback>>& bannerImageCacheDictionary() const
    {
        return _bannerCache;
    }

protected:
    int32_t listKind() const override { return 0; }
    void buildEntries() override;

private:
    std::map<std::string, std::shared_ptr<Shell::DownloadableDataCallback>> _bannerCache;
};

class PopularArtistTableViewCell : public Shell::HyperTableViewCell
{
public:
    explicit PopularArtistTableViewCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "PopularArtistTableViewCell"; }
    void refreshWithArtist(const ArtistCellInfo& info);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;

    const std::string& backgroundImageName() const { return _backgroundName; }
    const std::string& highlightedImageName() const { return _highlightedName; }
    const std::string& artistName() const { return _artistName; }

private:
    std::string _backgroundName, _highlightedName, _artistName;
};

class PopularArtistListViewController : public ArtistListViewController
{
public:
    static constexpr float kRowHeight = 57;

    const char* className() const override { return "PopularArtistListViewController"; }
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    float heightForRow(Kit::IndexPath) const override { return kRowHeight; }

protected:
    int32_t listKind() const override { return 1; }
    void buildEntries() override;
};

// Pops to the store front in the stack (found by class); none: false, nothing popped.
bool popToStoreFront(Shell::VQViewController& from);

} // namespace Vyx::Online
