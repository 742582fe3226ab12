/*
 * Keeps screens and pictures alive by name in one map and builds or drops the common screens as a
 * group. precacheCommonMenus makes the controllers through the class registry, loads their views
 * and then stores them; uncacheCommonMenus erases the same keys, with _commonMenusPrecached
 * keeping the two from repeating. The rest sets the navigation bar's picture, feeds a small table
 * screen from its nib cells and registers widget classes by name.
 */
#include "interface/shell/widgets/PrecacheStore.h"

#include <cstdio>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/MemorySystem.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Shell {

// The default report is a public member that a caller may replace. It must hold a function, since
// calling an empty std::function throws.
PrecacheStore::PrecacheStore() : checkpoint([](const char* text) { Game::MemorySystem::logCheckpoint(text); }) {}

PrecacheStore& PrecacheStore::instance()
{
    static std::mutex lock;
    // The lock covers only getting the instance; the map itself has none and relies on main-thread
    // use.
    std::lock_guard<std::mutex> held(lock);
    static PrecacheStore* store = new PrecacheStore(); // lives as long as the process
    return *store;
}

// Replaces the whole entry, so a screen stored under the same name is dropped. A picture that is
// not found is stored as null and still counts in size().
void PrecacheStore::loadImageWithName(const std::string& name) { _dictionary[name] = Stored{nullptr, imageNamed(name)}; }

std::shared_ptr<const Kit::KitImage> PrecacheStore::getImageWithName(const std::string& name) const
{
    // Uses find because operator[] would insert an entry. Null means an unknown name, a name that
    // holds a screen, or a picture that was not found.
    auto it = _dictionary.find(name);
    return it == _dictionary.end() ? nullptr : it->second.image;
}

void PrecacheStore::storeViewController(std::shared_ptr<Kit::ViewController> screen, const std::string& name)
{
    // Screens and pictures share one set of names: this drops a picture kept under the same one.
    _dictionary[name] = Stored{std::move(screen), nullptr};
}

std::shared_ptr<Kit::ViewController> PrecacheStore::getViewControllerWithName(const std::string& name) const
{
    auto it = _dictionary.find(name);
    return it == _dictionary.end() ? nullptr : it->second.screen;
}

void PrecacheStore::precacheCommonMenus()
{
    if (_commonMenusPrecached)
        return;
    checkpoint("before precacheing menus");
    // Three passes: all controllers are made before any view is loaded, and all views are loaded
    // before anything is stored.
    std::shared_ptr<Kit::ViewController> made[std::size(kCommonMenus)];
    for (size_t i = 0; i < std::size(kCommonMenus); ++i)
    {
        std::string error;
        made[i] = Kit::ClassRegistry::shared().makeController(kCommonMenus[i].className, &error);
        if (!made[i])
        {
            Core::kqPrintf("ERROR:(PrecacheStore) no class %s\n", kCommonMenus[i].className);
            continue;
        }
        // Must be set before the next pass, where view() loads the interface from this nib.
        made[i]->setNibName(kCommonMenus[i].nib);
    }
    // view() is called for its effect of loading the view; the result is not needed.
    for (auto& screen : made)
        if (screen)
            screen->view();
    for (size_t i = 0; i < std::size(kCommonMenus); ++i)
        if (made[i])
            storeViewController(std::move(made[i]), kCommonMenus[i].key);
    checkpoint("after precacheing menus");
    // Set even when a class was skipped, so that class is not tried again until uncacheCommonMenus
    // or clear() resets the flag.
    _commonMenusPrecached = true;
}

void PrecacheStore::uncacheCommonMenus()
{
    if (!_commonMenusPrecached)
        return;
    checkpoint("before uncacheing menus");
    // Erasing a key that was skipped does nothing. Other entries stay, and a screen that someone
    // else still holds lives on outside the store.
    for (const CommonMenu& menu : kCommonMenus)
        _dictionary.erase(menu.key);
    checkpoint("after uncacheing menus");
    _commonMenusPrecached = false;
}

void PrecacheStore::clear()
{
    _dictionary.clear();
    // Without this reset the next precacheCommonMenus would return at once and leave the store
    // empty.
    _commonMenusPrecached = false;
}

void applyNavigationBarLook(Kit::NavigationController& navigation)
{
    // With no picture the bar keeps the look it has.
    if (auto image = imageNamed("BackBtn_Header_BG.png"))
        navigation.setNavigationBarBackgroundImage(image);
}

// ---- ObjectiveCStuff ---------------------------------------------------------------------

void ObjectiveCStuff::registerNibConnections(Kit::NibConnections& connections)
{
    ViewController::registerNibConnections(connections);
    connections.outlet("sweetHomeView", _sweetHomeView);
    connections.outlet("allRightView", _allRightView);
    connections.outlet("tableView", _tableView);
    connections.action("BuyAllRight", [this](Kit::Control&) { BuyAllRight(); });
}

void ObjectiveCStuff::viewDidLoad()
{
    ViewController::viewDidLoad();
    if (!_tableView)
        return;
    // The controller owns the table and the table owns these closures, so a strong pointer in them
    // would form a cycle and neither would be freed. Once the controller is gone the closures
    // answer 0 sections, 0 rows and a blank cell.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<ObjectiveCStuff>(weak.lock()); };
    _tableView->dataSource().numberOfSections = [self](Kit::TableView&) {
        auto s = self();
        return s ? s->numberOfSections() : 0;
    };
    _tableView->dataSource().numberOfRows = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s ? s->numberOfRows(section) : 0;
    };
    _tableView->dataSource().cellForRow = [self](Kit::TableView&, Kit::IndexPath path) {
        auto s = self();
        std::shared_ptr<Kit::TableViewCell> cell = s ? s->cellForRow(path) : nullptr;
        // The table needs a cell for every row it counts.
        return cell ? cell : std::make_shared<Kit::TableViewCell>();
    };
}

std::shared_ptr<Kit::TableViewCell> ObjectiveCStuff::cellForRow(Kit::IndexPath path) const
{
    // Null for any other section or row, and also when the nib left the cell's outlet unset; the
    // data source closure turns it into a blank cell.
    if (path.section != 0)
        return nullptr;
    return path.row == 0 ? _sweetHomeView : path.row == 1 ? _allRightView : nullptr;
}

void ObjectiveCStuff::BuyAllRight()
{
    std::fputs("All right!\n", stdout);
    std::fflush(stdout);
}

void iAmCode()
{
    std::fputs("I am code.\n", stdout);
    std::fflush(stdout);
}

void registerShellWidgetClasses()
{
    // Registration has to come before a nib or the registry asks for these names. LevelUpSubView's
    // constructor calls this one too, so it must stand repeated calls.
    registerCommonViewClasses();
    registerTableClasses();
    // The store's banners: the artist details' nib names the image view.
    registerDownloadableViewClasses();
    Kit::ClassRegistry::shared().registerController<ObjectiveCStuff>("ObjectiveCStuff");
}

} // namespace Vyx::Shell
