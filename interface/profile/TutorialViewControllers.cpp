/*
 * Shows the game's tutorials as a table, and the chosen one as a row of picture pages that scroll
 * sideways. The list screen loads the tutorial data, copies each definition into a Tutorial and
 * unloads the data again, so both screens work from copies afterwards. Selecting a row makes a
 * slideshow through the class registry and hands it the shared Tutorial before the push, because
 * the pages are built once, when the view loads. Sounds, the help visit counter, pop-ups and page
 * pictures go through the replaceable HelpServices.
 */
#include "interface/profile/TutorialViewControllers.h"

#include <cmath>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/FileSystem.h"
#include "game/data/TutorialData.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/controller/NavigationBar.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/GamePass.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"

namespace Vyx::Profile {

namespace {

// The profile's general counter saved as "totalTimesVisitedHelp".
constexpr int32_t kHelpVisitsCounter = 6;

// A std::string must not be built from a null pointer, so null becomes an empty string.
std::string text(const char* s) { return s ? s : ""; }

// Keeps an empty string for a null entry instead of dropping it, so that an index stays a page
// number: titles[2] belongs to the third page.
std::vector<std::string> strings(const Core::kqVectorValue& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list._count; ++i)
        out.push_back(text(Game::Data::stringAt(list, int32_t(i))));
    return out;
}

// The lambdas look up the front end, main menu and player progress on each call and capture none
// of them, so a change of progress is picked up. Without a progress, the visits read as 0 and a
// write is dropped.
HelpServices defaults()
{
    HelpServices s;
    s.playSelectSound = [] { Shell::frontEnd().playSelectSound(); };
    s.helpVisits = [] {
        Game::Progress::PlayerProgress* progress = Play::currentProgress();
        return progress ? progress->readCounter(kHelpVisitsCounter) : 0;
    };
    s.setHelpVisits = [](int32_t visits) {
        if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
            progress->setCounter(kHelpVisitsCounter, visits);
    };
    s.showOkPopUp = [](const std::string& text, std::function<void()> action) {
        Shell::mainMenu().showOkPopUp(text, std::move(action));
    };
    s.closePopUp = [] { Shell::mainMenu().closePopUp(); };
    s.pagePicture = loadPagePicture;
    return s;
}

} // namespace

// Built on first use and returned by reference, so a member that is replaced stays in force for
// other callers until resetHelpServices().
HelpServices& helpServices()
{
    static HelpServices services = defaults();
    return services;
}

// Assigns into the same object, so references taken earlier from helpServices() stay valid and see
// the defaults.
void resetHelpServices() { helpServices() = defaults(); }

std::shared_ptr<const Kit::KitImage> loadPagePicture(const std::string& name)
{
    // Names come from data: only a plain relative name reaches the file system (decision 468).
    if (!Game::FileSystem::isSafePath(name))
        return nullptr;
    Game::FileSystem& files = Game::FileSystem::getInstance();
    int64_t size = 0;
    void* bytes = nullptr;
    {
        // The lock is held for the load and again for the release, but not between them, so
        // copying and decoding the picture do not hold up the game's passes.
        BetweenPasses between;
        bytes = files.loadRawFile(name, true, &size);
    }
    if (!bytes)
        return nullptr;
    // The decoder works on this copy, which lets the file system have its buffer back before the
    // decoding starts.
    const std::vector<uint8_t> png(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    {
        BetweenPasses between;
        files.releaseRawFile(bytes);
    }
    std::string error;
    // The engine's PNG reader needs the Core, which may not be up on the main thread yet.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    std::shared_ptr<Kit::KitImage> image = Kit::KitImage::decodePng(png, error);
    // Pairs with the register call above and comes before the result is looked at, so a picture
    // that fails to decode leaves no registration behind.
    Core::kqCoreUnregister();
    if (!image)
        Core::kqPrintf("ERROR:(TutorialSlideshowViewController) %s: %s\n", name.c_str(), error.c_str());
    return image;
}

// ---- the model ---------------------------------------------------------------------------

Tutorial::Tutorial(const Game::Data::TutorialDefinition& d)
    : name(text(d._name.c_str())), description(text(d._description.c_str())), filename(text(d._filename.c_str())),
      titles(strings(d._titles)), headers(strings(d._headers)), footers(strings(d._footers))
{
}

// The first field that differs decides. Titles and captions take no part, so two tutorials that
// differ only in those compare as equal.
int Tutorial::compare(const Tutorial& other) const
{
    if (int c = name.compare(other.name))
        return c;
    if (int c = description.compare(other.description))
        return c;
    return filename.compare(other.filename);
}

// ---- the list ----------------------------------------------------------------------------

void TutorialListViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("tutorialsTable", _table);
    // Filled whenever cellForRow() loads the row nib with this controller as its owner, and
    // emptied again there.
    connections.outlet("tvCell", _tvCell);
}

void TutorialListViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Tutorials"));
    // The view can load again after viewDidUnload(), so the list starts empty. The zeroed counter
    // makes the next selection count as a new help visit.
    _tutorials.clear();
    _tutorialsViewed = 0;
    Shell::VQViewController::Services& s = services();
    // Rendering is off while the data loads. The service may be unset, so it is tested both here
    // and where it is switched back on.
    if (s.setRenderEnabled)
        s.setRenderEnabled(false);
    {
        BetweenPasses between; // the game's file system, as the game thread uses it
        Game::Data::TutorialList* list = Game::Data::TutorialList::getInstance();
        list->load();
        // Null definitions are skipped, so a row number can be lower than the definition's index
        // in the game's list, which is what setTutorialFromList() takes.
        for (int32_t i = 0; i < list->getTutorialCount(); ++i)
            if (const Game::Data::TutorialDefinition* d = list->getTutorial(i))
                _tutorials.push_back(std::make_shared<Tutorial>(*d));
        list->unload();
    }
    if (s.setRenderEnabled)
        s.setRenderEnabled(true);
    installTable();
    if (_table)
        _table->reloadData();
}

// A slideshow that is still open keeps its Tutorial through its own shared pointer when the list
// lets go of it here.
void TutorialListViewController::viewDidUnload()
{
    _tutorials.clear();
    _table.reset();
    VQViewController::viewDidUnload();
}

void TutorialListViewController::installTable()
{
    if (!_table)
        return;
    // The controller owns the table, so a strong reference in the table's callbacks would form a
    // cycle and keep both alive. Once the controller is gone, the callbacks answer with no rows or
    // an empty cell, or do nothing.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TutorialListViewController>(weak.lock()); };
    _table->setRowHeight(kRowHeight);
    Kit::TableViewDataSource& source = _table->dataSource();
    source.numberOfSections = [](Kit::TableView&) { return 1; };
    source.numberOfRows = [self](Kit::TableView&, int32_t) {
        auto s = self();
        return s ? s->numberOfRows() : 0;
    };
    source.cellForRow = [self](Kit::TableView& table, Kit::IndexPath path) {
        auto s = self();
        return s ? s->cellForRow(table, path) : std::make_shared<Kit::TableViewCell>();
    };
    Kit::TableViewDelegate& delegate = _table->tableDelegate();
    delegate.heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
    delegate.didSelectRow = [self](Kit::TableView& table, Kit::IndexPath path) {
        if (auto s = self())
            s->didSelectRow(table, path);
    };
}

// Takes a reusable row if there is one and otherwise builds it from the nib. The texts are set on
// both paths, so a reused row does not keep those of its former tutorial.
std::shared_ptr<Kit::TableViewCell> TutorialListViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
    {
        // The row nib's two labels moved into a drawn song-list row (its background only).
        Kit::NibContents contents;
        std::string error;
        // The load delivers its cell through the "tvCell" outlet, not through contents. If no cell
        // arrives, the row is still made and returned, only without labels.
        if (!Kit::Nib::load(kCellIdentifier, this, contents, error))
            Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        auto made = std::make_shared<Play::SongSelectionCell>(kCellIdentifier);
        if (_tvCell)
        {
            made->setFrame(Kit::Rect(0, 0, _tvCell->frame().size.width, kRowHeight));
            for (int32_t tag : {1, 2})
                if (Kit::View* label = _tvCell->viewWithTag(tag))
                    if (std::shared_ptr<Kit::View> kept = label->shared_from_this())
                    {
                        // The strong reference in kept carries the label over the moment when it
                        // has left its old parent and not yet joined the new one. Its tag goes
                        // with it, which is how the code below finds it again.
                        kept->removeFromSuperview();
                        made->addSubview(kept);
                    }
        }
        // Emptied so that a later load that fails cannot pick up this cell, whose labels have
        // already been moved out.
        _tvCell.reset();
        made->selectedBackgroundColour = Kit::Colour::clear();
        cell = made;
    }
    // A row outside the list gives a null tutorial and empty texts instead of a read past the
    // vector's end.
    const std::shared_ptr<Tutorial> tutorial =
        path.row >= 0 && size_t(path.row) < _tutorials.size() ? _tutorials[size_t(path.row)] : nullptr;
    if (auto* title = dynamic_cast<Kit::Label*>(cell->viewWithTag(1)))
        title->setText(tutorial ? Shell::localizedString(tutorial->name) : "");
    if (auto* subtitle = dynamic_cast<Kit::Label*>(cell->viewWithTag(2)))
    {
        subtitle->setText(tutorial ? Shell::localizedString(tutorial->description) : "");
        // Stretches the subtitle to the cell's right edge: starting at x = 20 in a cell 320 wide,
        // it becomes 300 wide.
        Kit::Rect f = subtitle->frame();
        f.size.width = cell->frame().size.width - f.origin.x;
        subtitle->setFrame(f);
    }
    return cell;
}

void TutorialListViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    if (path.row < 0 || size_t(path.row) >= _tutorials.size())
        return;
    HelpServices& help = helpServices();
    // Worked out before the counter is raised, or it could not be true. With a saved count of 0
    // and nothing viewed yet, first is true and the count becomes 1. A second tutorial opened from
    // the same loaded list gets no pop-up and leaves the count at 1.
    const bool first = help.helpVisits() == 0 && _tutorialsViewed == 0;
    if (_tutorialsViewed == 0)
        help.setHelpVisits(help.helpVisits() + 1);
    help.playSelectSound();
    table.deselectRow(path, true);
    auto slides = std::dynamic_pointer_cast<TutorialSlideshowViewController>(
        Kit::ClassRegistry::shared().makeController("TutorialSlideshowViewController"));
    if (slides)
    {
        slides->setNibName("TutorialSlideshow");
        slides->setTutorial(_tutorials[size_t(path.row)]);
        slides->setShowFirstTutorialPopup(first);
        pushViewController(slides, true);
    }
    // Counted even when no slideshow could be made, so the saved visits rise at most once for each
    // time the list loads.
    ++_tutorialsViewed;
}

// ---- the slideshow -----------------------------------------------------------------------

void TutorialSlideshowViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("slideshow", _slideshow);
    connections.outlet("pageNumber", _pageNumber);
    connections.outlet("containerLeft", _left);
    connections.outlet("containerMiddle", _middle);
    connections.outlet("containerRight", _right);
}

// Serves callers that know only an index in the game's list. The list is loaded just long enough
// to copy one definition. An index without a definition returns false and leaves the current
// tutorial and pop-up flag unchanged.
bool TutorialSlideshowViewController::setTutorialFromList(int32_t index, bool showFirstTutorialPopup)
{
    std::shared_ptr<Tutorial> tutorial;
    {
        BetweenPasses between;
        Game::Data::TutorialList* list = Game::Data::TutorialList::getInstance();
        list->load();
        if (const Game::Data::TutorialDefinition* d = list->getTutorial(index))
            tutorial = std::make_shared<Tutorial>(*d);
        list->unload();
    }
    if (!tutorial)
        return false;
    setTutorial(std::move(tutorial));
    setShowFirstTutorialPopup(showFirstTutorialPopup);
    return true;
}

std::shared_ptr<Kit::Label> TutorialSlideshowViewController::setUpCaptionLabel(const std::string& text, float y)
{
    auto label = std::make_shared<Kit::Label>(Kit::Rect(40, y, 240, 84));
    label->setBackgroundColour(Kit::Colour::clear());
    label->setFont(Kit::Font{"HelveticaNeue", 14});
    label->setLineBreakMode(Kit::LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setTextAlignment(Kit::TextAlignment::Center);
    label->setTextColour(Kit::Colour::white());
    label->setText(text);
    return label;
}

void TutorialSlideshowViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    buildPages();
}

// Writes to the bar only while this controller is on top of the navigation stack, so that it does
// not replace the title of another screen.
void TutorialSlideshowViewController::showTitle(const std::string& key)
{
    setTitle(Shell::localizedString(key));
    // The bar shows a title as it changes, not only when the screen is pushed.
    if (Kit::NavigationController* navigation = navigationController();
        navigation && navigation->topViewController() == this)
        navigation->navigationBar().setTitle(title());
}

void TutorialSlideshowViewController::buildPages()
{
    // Used when no tutorial was set: its empty file name stops the loop before the first pass,
    // which gives zero pages and an empty title.
    const Tutorial none;
    const Tutorial& t = _tutorial ? *_tutorial : none;
    showTitle(t.titles.empty() ? t.name : t.titles.front());
    _pages = 0;
    // Pages until the first picture that is not there (a stem that is no plain name has none).
    for (int32_t n = 1; !t.filename.empty(); ++n)
    {
        // With the stem "jump" and the pictures jump1.png and jump2.png, the request for jump3.png
        // returns null and the slideshow has two pages. A gap in the numbering therefore hides
        // every picture after it.
        std::shared_ptr<const Kit::KitImage> picture = helpServices().pagePicture(t.filename + std::to_string(n) + ".png");
        if (!picture)
            break;
        const int32_t p = n - 1;
        // Pages lie side by side in the scroll view: the third one, p = 2, starts at x = 640.
        auto page = std::make_shared<Kit::View>(Kit::Rect(kPageWidth * float(p), 0, kPageWidth, kPageHeight));
        page->setBackgroundColour(Kit::Colour::clear());
        auto image = std::make_shared<Kit::ImageView>(Kit::Rect(0, 0, kPageWidth, kPictureHeight));
        image->setImage(std::move(picture));
        page->addSubview(image);
        // The captions may be fewer than the pictures. A page beyond their end simply gets none.
        if (size_t(p) < t.headers.size())
            page->addSubview(setUpCaptionLabel(t.headers[size_t(p)], kHeaderY));
        if (size_t(p) < t.footers.size())
            page->addSubview(setUpCaptionLabel(t.footers[size_t(p)], kFooterY));
        if (_slideshow)
            _slideshow->addSubview(page);
        _pages = n;
    }
    if (_slideshow)
    {
        // The content is as high as the picture, 396, and not the page, 428. The footer still
        // fits, as it ends at 305 + 84 = 389.
        _slideshow->setContentSize(Kit::Size{kPageWidth * float(_pages), kPictureHeight});
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _slideshow->delegate().didScroll = [weak](Kit::ScrollView&) {
            if (auto s = std::static_pointer_cast<TutorialSlideshowViewController>(weak.lock()))
                s->scrollViewDidScroll();
        };
    }
    if (_pageNumber)
    {
        _pageNumber->setNumberOfPages(_pages);
        // The indicator's background: a stretched middle between its two ends, centred.
        const float width = 4 + 16 * float(_pages), x = (kPageWidth - width) / 2;
        // For three pages the width is 4 + 48 = 52 and x is (320 - 52) / 2 = 134, so the left end
        // stops at 134 and the right end starts at 186. All three pieces share this y, taken from
        // the page control so that they move with it.
        const float y = _pageNumber->frame().origin.y + 6;
        if (_middle)
            _middle->setFrame(Kit::Rect(x, y, width, _middle->frame().size.height));
        if (_left)
            _left->setFrame(Kit::Rect(x - _left->frame().size.width, y, _left->frame().size.width,
                                      _left->frame().size.height));
        if (_right)
            _right->setFrame(Kit::Rect(x + width, y, _right->frame().size.width, _right->frame().size.height));
        _pageNumber->setCurrentPage(0);
    }
}

void TutorialSlideshowViewController::viewDidAppear(bool animated)
{
    if (_showFirstTutorialPopup)
    {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        // The action leads back to closePopUp() below. It holds the controller weakly, because the
        // pop-up keeps the action for as long as it needs it.
        helpServices().showOkPopUp(Shell::localizedString("FirstTutorialPrompt"), [weak] {
            if (auto s = std::static_pointer_cast<TutorialSlideshowViewController>(weak.lock()))
                s->closePopUp();
        });
    }
    VQViewController::viewDidAppear(animated);
}

void TutorialSlideshowViewController::scrollViewDidScroll()
{
    if (!_slideshow || !_pageNumber)
        return;
    const float w = _slideshow->frame().size.width, x = _slideshow->contentOffset().x;
    // Guards the division below against a scroll view that has no width yet.
    if (w <= 0)
        return;
    // Switches pages at the halfway point. With w = 320, x = 150 gives floor(-0.03) + 1 = 0, while
    // x = 170 gives floor(0.03) + 1 = 1.
    const int32_t page = int32_t(std::floor((x - w / 2) / w) + 1);
    _pageNumber->setCurrentPage(page);
    // An offset beyond either end can give -1 or a page past the last, and there may be fewer
    // titles than pages. In those cases the title shown last stays.
    if (page >= 0 && _tutorial && size_t(page) < _tutorial->titles.size() && page < _pageNumber->numberOfPages())
        showTitle(_tutorial->titles[size_t(page)]);
}

void TutorialSlideshowViewController::closePopUp()
{
    helpServices().playSelectSound();
    helpServices().closePopUp();
}

void TutorialSlideshowViewController::viewDidUnload()
{
    _slideshow.reset();
    _pageNumber.reset();
    _left.reset();
    _middle.reset();
    _right.reset();
    // The tutorial goes together with the views, so setTutorial() has to be called again before
    // the view is loaded another time.
    _tutorial.reset();
    VQViewController::viewDidUnload();
}

} // namespace Vyx::Profile
