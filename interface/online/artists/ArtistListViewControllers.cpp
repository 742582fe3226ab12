/*
 * Builds, sorts and shows the two artist lists, and opens an artist's details from a row. Entries
 * are made when the view loads, from the catalogue's artists with something on sale; the tabs then
 * order them by status, title or popularity, and table rows are looked up in that sorted order.
 * The featured list also fetches banners for a window of rows around the one being drawn, with a
 * cache keyed by artist title that links a download to its row. Both lists record the visit, and
 * both go back to the store front when the connection is lost.
 */
#include "interface/online/artists/ArtistListViewControllers.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "game/online/StoreManager.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/play/PlayOnline.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {

namespace {

// The cast is unchecked. It holds because addArtists, which fills both lists, makes nothing but
// ArtistCellInfo; an entry of another type would need a checked cast here.
const ArtistCellInfo& info(const Shell::TableEntry& e) { return static_cast<const ArtistCellInfo&>(e); }

const char* text(const Core::kqStringRef& ref) { return ref.c_str() ? ref.c_str() : ""; }

// Runs the work on the main thread, waiting for it when called from another.
template <class F> void onMainAndWait(F work)
{
    // Without a main loop, or when already on the main thread, the work runs in place; waiting for
    // the main queue from its own thread would never end.
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop || loop->queue().isMainThread())
        work();
    else
        loop->queue().performAndWait(work);
}

} // namespace

// Tells the caller whether a store front was found below, so that a screen reached another way can
// choose what to do instead.
bool popToStoreFront(Shell::VQViewController& from)
{
    Kit::NavigationController* navigation = from.navigationController();
    if (!navigation)
        return false;
    // By class: the title "Store" is a translated text another screen may carry too.
    for (const std::shared_ptr<Kit::ViewController>& screen : navigation->viewControllers())
        if (std::string(screen->className()) == "StoreViewController")
        {
            // Returns right after the pop, since popping may change the list of screens being
            // walked.
            navigation->popToViewController(screen.get(), true);
            return true;
        }
    return false;
}

// ---- the shared list ---------------------------------------------------------------------

void ArtistListViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    sectionHeaderHeight = kSectionHeaderHeight;
    // The entries are made once for each loading of the view, not at each appearance. Their
    // statuses are still current, because an entry works its status out when asked.
    buildEntries();
    // The visit clears the store front's "new" marker of this list at its next refresh.
    ArtistServices& s = artistServices();
    s.recordListVisit(listKind(), s.now());
    // Saved at once, so the recorded visit is not lost if the game ends before another save.
    s.saveGame();
}

void ArtistListViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    setTitle(Shell::localizedString(listKind() == 0 ? "FeaturedArtists" : "PopularArtists"));
    // Paired with the pop in viewDidDisappear.
    artistServices().pushStoreMenu();
    // The id is 0 while not observing, which keeps a second appearance from registering the
    // handler twice.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            "", [this](const Kit::Notification& n) { handleNotification(n); });
    // The last tab is pushed again by code to restore the order the player left. With the flag
    // down sortTab plays no sound; it has to go up again afterwards, or the player's own taps
    // would be silent too.
    _playButtonSounds = false;
    pushLastPushedbutton();
    _playButtonSounds = true;
}

void ArtistListViewController::viewWillDisappear(bool animated)
{
    VQTableViewController::viewWillDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    // Back to 0, so the next appearance registers again.
    _observer = 0;
}

void ArtistListViewController::viewDidDisappear(bool animated)
{
    VQTableViewController::viewDidDisappear(animated);
    artistServices().popStoreMenu();
}

template <class List>
void ArtistListViewController::addArtists(const List* list, bool featured, bool withBanner, Entries& into) const
{
    // No catalogue, or a catalogue without this list, comes here as null and adds no rows.
    if (!list)
        return;
    for (const Game::Data::HostedArtist* artist : *list)
    {
        // An artist with nothing to buy gets no row, although itemCount still counts its record.
        if (!artist || !hasContentPacksForSale(artist))
            continue;
        std::string banner;
        // The name stays empty for a list that shows no banners or an artist that has none;
        // cacheBannerImage then requests nothing.
        if (withBanner && artist->_featuredBanner)
            banner = text(artist->_featuredBanner->_fileName);
        into.push_back(std::make_shared<ArtistCellInfo>(artist, banner, featured));
    }
}

void ArtistListViewController::sortTab(int32_t tab)
{
    if (_playButtonSounds)
        artistServices().playSound("_UISelect");
    showSidebar = false;
    using Compare = int (ArtistCellInfo::*)(const ArtistCellInfo&) const;
    // Turns a three-way comparison into the less-than the sort needs. The test is strictly below
    // 0, so equal rows are before each other in neither direction, as a sort requires. The member
    // pointer is captured by value and so outlives this call.
    auto before = [](Compare compare) {
        return [compare](const Shell::TableEntry& a, const Shell::TableEntry& b) {
            return (info(a).*compare)(info(b)) < 0;
        };
    };
    switch (tab)
    {
    case 0:
        showSectionHeaders = true;
        // The sections need compareByNew, as the status words in alphabetical order would put
        // "AVAILABLE" and "INSTALLED" ahead of "NEW". The title comparison orders the artists that
        // share a status.
        sortByKey([](const Shell::TableEntry& e) { return info(e).newAsString(); },
                  before(&ArtistCellInfo::compareByNew), before(&ArtistCellInfo::compareByTitle), false);
        break;
    case 1:
        showSectionHeaders = true;
        sortByKey([](const Shell::TableEntry& e) { return info(e).titleToCompare(); },
                  before(&ArtistCellInfo::compareByTitle), before(&ArtistCellInfo::compareByTitle), true);
        break;
    default:
        showSectionHeaders = false;
        // The key is the number as text, but the order comes from comparing the numbers: as text,
        // "10" would go before "9".
        sortByKey([](const Shell::TableEntry& e) { return info(e).popularityAsString(); }, nullptr,
                  before(&ArtistCellInfo::compareByPopularity), true);
        break;
    }
    // A sort can be asked for while there is no table; the new order is then simply there when one
    // is filled.
    if (tableView())
        tableView()->reloadData();
}

void ArtistListViewController::VQTabBarButton1Click()
{
    // The base's handling of the click comes first, then this list's own sort; the other two tabs
    // do the same.
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}
void ArtistListViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}
void ArtistListViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}

std::shared_ptr<ArtistCellInfo> ArtistListViewController::entryAt(int32_t globalIndex) const
{
    // A missing entry, or one of another type, gives null, which the callers test for.
    return std::dynamic_pointer_cast<ArtistCellInfo>(getSortedEntryByGlobalIndex(globalIndex));
}

std::shared_ptr<ArtistCellInfo> ArtistListViewController::entryAt(Kit::IndexPath path) const
{
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    // A path can be out of date after the list has changed. The section's upper end is tested
    // before numberOfRows is asked about it, so that call does not get a section past the last.
    if (!index || path.row < 0 || path.section >= numberOfSections() || path.row >= numberOfRows(path.section))
        return nullptr;
    return entryAt(*index);
}

std::shared_ptr<Shell::VQViewController> ArtistListViewController::detailsFor(const ArtistCellInfo& entry) const
{
    // Both tests are needed. The featured list makes its entries with the featured flag off, so
    // there the list kind decides; in the popular list the flag marks the artists that came from
    // the featured records, and these open the featured screen too.
    std::shared_ptr<Shell::VQViewController> details =
        listKind() == 0 || entry.featured() ? Play::PlayOnline::screenByClass("FeaturedArtistDetailsViewController",
                                                            "FeaturedArtistDetailsView", className())
                         : Play::PlayOnline::screenByClass("PopularArtistDetailsViewController", "PopularArtistDetails",
                                                            className());
    // The artist is handed over before the screen is pushed, because the details screen builds its
    // title and cards from it as it appears. When no screen could be made the cast gives null and
    // this is skipped.
    if (auto* settings = dynamic_cast<Play::HostedArtistSettings*>(details.get()))
        settings->setHostedArtist(entry.hostedArtist());
    return details;
}

void ArtistListViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    if (_playButtonSounds)
        artistServices().playSound("_UISelect");
    // Done before the entry is looked up, so the row does not stay selected when there is no
    // entry.
    table.deselectRow(path, true);
    const std::shared_ptr<ArtistCellInfo> entry = entryAt(path);
    if (!entry)
        return;
    if (std::shared_ptr<Shell::VQViewController> details = detailsFor(*entry))
    {
        pushViewController(details, true);
        enableBackButton(false);
    }
}

void ArtistListViewController::handleNotification(const Kit::Notification& notification)
{
    if (notification.name == "OrbweaveDisconnected" || notification.name == "OrbweaveOffline")
        onMainAndWait([this] { handleOrbweaveStatusChange(); });
}

void ArtistListViewController::handleOrbweaveStatusChange()
{
    artistServices().showOkPopUp(Shell::localizedString("POPUP_lostInternetConnection"),
                                 [this] { handleGoingOffline(); });
}

void ArtistListViewController::handleGoingOffline()
{
    if (_playButtonSounds)
        artistServices().playSound("_UISelect");
    artistServices().closePopUp();
    popToStoreFront(*this);
}

// ---- the featured list -------------------------------------------------------------------

FeaturedArtistTableViewCell::FeaturedArtistTableViewCell(std::string reuseIdentifier)
    : HyperTableViewCell(std::move(reuseIdentifier))
{
}

void FeaturedArtistTableViewCell::setAltText(const std::string& text, Kit::Point at)
{
    // The first text makes the label at the given point. Later texts reuse that label: it is
    // resized to the new text and keeps its old origin, so the point counts just the first time.
    const std::shared_ptr<Kit::Label>& label = _placeholder.altTextLabel();
    if (!label)
        return _placeholder.setAltText(*this, text, at);
    label->setText(text);
    const Kit::Size size = Kit::TextRenderer::current().measure(text, label->style(), 0);
    label->setFrame(Kit::Rect(label->frame().origin, size));
}

void FeaturedArtistTableViewCell::setBannerImage(std::shared_ptr<const Kit::KitImage> image)
{
    // Changes the picture and nothing else. The loading picture is set this way, so that the text
    // and spinner over it stay; setImage is for the finished banner and takes them away.
    _bannerImage = std::move(image);
    setNeedsDisplay();
}

void FeaturedArtistTableViewCell::setImage(std::shared_ptr<const Kit::KitImage> image)
{
    setBannerImage(std::move(image));
    _placeholder.remove();
    // Forgotten too: the reused row of another artist gets its own text and spinner.
    _placeholder = Shell::DownloadPlaceholder();
}

void FeaturedArtistTableViewCell::drawContentView(Kit::DrawContext& context, const Kit::Rect&) const
{
    // Drawn from back to front: the banner, the border over its edges, and the highlight on top
    // while the row is pressed.
    if (_bannerImage)
        context.drawImage(_bannerImage, Kit::Point{0, 0});
    if (std::shared_ptr<const Kit::KitImage> border = Shell::imageNamed("Store_FeaturedList_CellBorder.png"))
        context.drawImage(border, Kit::Point{0, 0});
    if (isHighlighted() && _highlightedImage)
        context.drawImage(_highlightedImage, Kit::Point{0, 0});
}

void ArtistBannerCallback::updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path)
{
    // The row draws its banner itself and is not an image view, so it is handed the picture
    // directly. Another kind of target, or none, goes the base's way.
    if (auto* cell = dynamic_cast<FeaturedArtistTableViewCell*>(target.get()))
        cell->setImage(readImage(path));
    else
        DownloadableImageCallback::updateTarget(target, path);
}

void FeaturedArtistListViewController::buildEntries()
{
    // The cache is keyed by title and belongs to the old entries, so it is emptied before new ones
    // are made.
    _bannerCache.clear();
    const auto catalogue = artistServices().catalogue();
    const Game::Data::FeaturedArtistList* featured = catalogue ? catalogue->featuredArtists : nullptr;
    // Every record counts, listed or not (the store front's "new" marker counts them too).
    itemCount = featured ? featured->size() : 0;
    Entries built;
    addArtists(featured, false, true, built);
    entries() = std::move(built);
}

void FeaturedArtistListViewController::viewDidUnload()
{
    ArtistListViewController::viewDidUnload();
    _bannerCache.clear();
}

// Keeps the downloads near the given row and drops the others, then starts the one for this title
// if it is not cached. True means the title is cached or was found in the window, even when it has
// no banner to fetch; false means it was not found there.
bool FeaturedArtistListViewController::cacheBannerImage(int32_t globalIndex, const std::string& key)
{
    const int32_t count = int32_t(entries().size());
    // The window opens kWindowBefore rows above the row and is cut at both ends of the list. If
    // that were 2 and kWindowRows 8, row 5 of 20 would give rows 3 to 10, and row 0 rows 0 to 7.
    // With an empty list the last row is -1 and the loops do not run.
    const int32_t first = std::max(globalIndex - kWindowBefore, 0);
    const int32_t last = std::min(first + kWindowRows - 1, count - 1);
    // Titles are noted and not row numbers, because the cache is keyed by title. An artist listed
    // twice, once inside the window and once outside, must not lose its download through the outer
    // row.
    std::map<std::string, bool> kept;
    for (int32_t i = first; i <= last; ++i)
        if (const std::shared_ptr<ArtistCellInfo> e = entryAt(i))
            kept[e->title()] = true;
    // Rows outside the window let their downloads go, and their rows: the publisher-file
    // cache still delivers a download let go, into the row it names.
    for (int32_t i = 0; i < count; ++i)
        if (const std::shared_ptr<ArtistCellInfo> e = entryAt(i); e && (i < first || i > last) && !kept.count(e->title()))
            if (auto found = _bannerCache.find(e->title()); found != _bannerCache.end())
            {
                found->second->setTarget(nullptr);
                _bannerCache.erase(found);
            }
    // Already requested: asking again at every redraw would start the same download over and over.
    if (_bannerCache.count(key))
        return true;
    for (int32_t i = first; i <= last; ++i)
    {
        const std::shared_ptr<ArtistCellInfo> e = entryAt(i);
        if (!e || e->title() != key)
            continue;
        // Nothing to fetch, so nothing is cached, and the row keeps its loading picture and the
        // artist's name.
        if (e->bannerImageName().empty())
            return true;
        auto callback = std::make_shared<ArtistBannerCallback>();
        artistServices().requestPublisherFile(kBannerCategory, e->bannerImageName(), callback);
        // The callback has no target yet; cellForRow gives it one as soon as the row has been
        // made.
        _bannerCache[key] = std::move(callback);
        return true;
    }
    return false;
}

std::shared_ptr<FeaturedArtistTableViewCell> FeaturedArtistListViewController::makeTableCell(Kit::TableView& table,
                                                                                             const ArtistCellInfo& entry)
{
    // A reused row still has the look of another artist, so the picture, text, spinner and
    // highlight are set again below for new and old rows alike.
    auto cell = std::dynamic_pointer_cast<FeaturedArtistTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell)
        cell = std::make_shared<FeaturedArtistTableViewCell>("Cell");
    cell->setBannerImage(Shell::imageNamed("Store_ImageLoading_BG.png"));
    cell->setAltText(entry.title(), Kit::Point{32, 96});
    cell->setActivityIndicatorAt(Kit::Point{132, 40});
    cell->setHighlightedImage(Shell::imageNamed("Store_FeaturedList_Cell_HIT.png"));
    return cell;
}

std::shared_ptr<Kit::TableViewCell> FeaturedArtistListViewController::cellForRow(Kit::TableView& table,
                                                                                 Kit::IndexPath path)
{
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    const std::shared_ptr<ArtistCellInfo> entry = entryAt(path);
    // The table gets a blank row, not null, for a path without an entry.
    if (!index || !entry)
        return std::make_shared<FeaturedArtistTableViewCell>("Cell");
    const std::string key = entry->title();
    // Comes before the look-up of the callback below, which finds what this call has stored.
    cacheBannerImage(*index, key);
    std::shared_ptr<FeaturedArtistTableViewCell> cell = makeTableCell(table, *entry);
    // A reused row leaves the download of the artist it showed before: that banner, arriving
    // later, went into the row now showing another artist.
    for (auto& [name, callback] : _bannerCache)
        if (name != key && callback->getTarget() == cell)
            callback->setTarget(nullptr);
    // Looked up with find, because indexing with the title would store a null callback for an
    // artist without a banner, and the loop above would then call through it at the next row.
    if (auto found = _bannerCache.find(key); found != _bannerCache.end())
        found->second->setTarget(cell);
    return cell;
}

void FeaturedArtistListViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Its banner downloads would land on rows no longer shown.
    artistServices().clearPendingDownloads();
    ArtistListViewController::didSelectRow(table, path);
}

void FeaturedArtistListViewController::back()
{
    artistServices().clearPendingDownloads();
    VQTableViewController::back();
}

void FeaturedArtistListViewController::handleGoingOffline()
{
    // The same steps as the shared list's, with the banner downloads dropped before the screen is
    // left.
    if (_playButtonSounds)
        artistServices().playSound("_UISelect");
    artistServices().clearPendingDownloads();
    artistServices().closePopUp();
    popToStoreFront(*this);
}

// ---- the popular list --------------------------------------------------------------------

PopularArtistTableViewCell::PopularArtistTableViewCell(std::string reuseIdentifier)
    : HyperTableViewCell(std::move(reuseIdentifier))
{
}

void PopularArtistTableViewCell::refreshWithArtist(const ArtistCellInfo& entry)
{
    _artistName = entry.title();
    const std::string status = entry.newAsString();
    // "AVAILABLE" and "UNAVAILABLE" share the "Dated" look. "NEW", for example, gives
    // Store_Cell_New.png and, while pressed, Store_Cell_New_HIT.png. The names are copied into the
    // row, so a status that changes later shows at the next refresh.
    const std::string look = status == "NEW" ? "New" : status == "INSTALLED" ? "Owned" : "Dated";
    _backgroundName = "Store_Cell_" + look + ".png";
    _highlightedName = "Store_Cell_" + look + "_HIT.png";
    setNeedsDisplay();
}

void PopularArtistTableViewCell::drawContentView(Kit::DrawContext& context, const Kit::Rect&) const
{
    const std::string& name = isHighlighted() ? _highlightedName : _backgroundName;
    // A row not yet filled has no picture name, and one whose picture is not found draws its text
    // alone.
    if (!name.empty())
        if (std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(name))
            context.drawImage(image, Kit::Point{0, 0});
    // Made at the first drawing and shared by the rows from then on.
    static const Kit::Font font{"system-bold", 18};
    context.drawText(_artistName, Kit::Point{64, 17}, font, Kit::Colour::white());
}

void PopularArtistListViewController::buildEntries()
{
    const auto catalogue = artistServices().catalogue();
    const Game::Data::PopularArtistList* popular = catalogue ? catalogue->popularArtists : nullptr;
    const Game::Data::FeaturedArtistList* featured = catalogue ? catalogue->featuredArtists : nullptr;
    // Counts the records of both lists, with or without a row: 5 popular and 3 featured give 8
    // even if one of them has nothing on sale and just 7 rows appear.
    itemCount = (popular ? popular->size() : 0) + (featured ? featured->size() : 0);
    Entries built;
    addArtists(popular, false, false, built);
    // Marked as featured, so that detailsFor opens the featured screen for them, and without
    // banners, as these rows draw a name over a plain background.
    addArtists(featured, true, false, built);
    entries() = std::move(built);
}

std::shared_ptr<Kit::TableViewCell> PopularArtistListViewController::cellForRow(Kit::TableView& table,
                                                                                Kit::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<PopularArtistTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell)
        cell = std::make_shared<PopularArtistTableViewCell>("Cell");
    if (const std::shared_ptr<ArtistCellInfo> entry = entryAt(path))
        cell->refreshWithArtist(*entry);
    return cell;
}

} // namespace Vyx::Online
