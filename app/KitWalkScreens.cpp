/*
 * Registers five screens under their class names and implements them: a menu, three screens its
 * rows push, and a song screen that drives the game thread. A tapped row names a class and a nib;
 * the class registry builds the controller, which gets the nib name and is pushed. In each pushed
 * screen, registerNibConnections ties outlets and actions to members by name, and viewDidLoad then
 * sets the starting text through them. The pop-up screen reaches the shell through one shared
 * delegate pointer, and callbacks that may run after a screen has gone hold it weakly.
 */
#include "app/KitWalkScreens.h"

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/view/Label.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/GlView.h"

namespace Vyx::App {

namespace {

// Borrowed, not owned: it has to be set back to null before the delegate is destroyed. It is read
// afresh at each use, so a change made while a pop-up is open is seen when its button runs.
Shell::AppDelegate* gDelegate = nullptr;

// A row of the menu: its text and the screen it pushes.
struct MenuRow : Shell::TableEntry
{
    // The class name has to be one that registerKitWalkScreens registers, or tapping the row only
    // logs an error.
    MenuRow(std::string t, std::string c, std::string n) : title(std::move(t)), className(std::move(c)), nib(std::move(n)) {}
    std::string title, className, nib;
};

// Does nothing for a null label, which is what an unbound outlet, or one reset by viewDidUnload,
// leaves behind.
void setLabel(const std::shared_ptr<Kit::Label>& label, const std::string& text)
{
    if (label)
        label->setText(text);
}

// Before the main interface file loads, whatever program this is linked into (decision 930).
[[maybe_unused]] const bool kRegistered = (registerKitWalkScreens(), true);

} // namespace

void setKitWalkDelegate(Shell::AppDelegate* delegate) { gDelegate = delegate; }

// Runs during static initialisation through kRegistered, so it must not lean on globals of other
// files being constructed yet. The registry is looked up by text: a name changed here has to
// change in the menu's rows too.
void registerKitWalkScreens()
{
    Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<KitWalkMenuViewController>("KitWalkMenuViewController");
    registry.registerController<KitWalkTabsViewController>("KitWalkTabsViewController");
    registry.registerController<KitWalkTextViewController>("KitWalkTextViewController");
    registry.registerController<KitWalkPopUpsViewController>("KitWalkPopUpsViewController");
    registry.registerController<KitWalkSongViewController>("KitWalkSongViewController");
}

// ---- the menu ----------------------------------------------------------------------------

KitWalkMenuViewController::KitWalkMenuViewController() { setTitle("Kit walk"); }

void KitWalkMenuViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    // The first screen has nothing to go back to. It keeps the game's frames coming, as the
    // main menu does with its 3D scene: a window with rendering off from the launch on has no
    // frame at all to show the kit in.
    setHidesBackButton(true);
    setRender3DBackground(true);
    rowNibName = "KitWalkRow";
    setRowHeight(50);
    // The whole list is assigned, not appended to, so a view that loads a second time still has
    // three rows.
    entries() = {
        std::make_shared<MenuRow>("Tabs", "KitWalkTabsViewController", "KitWalkTabs"),
        std::make_shared<MenuRow>("Text field", "KitWalkTextViewController", "KitWalkText"),
        std::make_shared<MenuRow>("Pop-ups", "KitWalkPopUpsViewController", "KitWalkPopUps"),
    };
}

std::shared_ptr<Kit::TableViewCell> KitWalkMenuViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = VQTableViewController::cellForRow(table, path);
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    // A path without an index gives null, and so does the cast of null or of another kind of
    // entry, so the one test of row below covers all these cases.
    auto row = std::dynamic_pointer_cast<MenuRow>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
    if (auto* text = dynamic_cast<Kit::Label*>(cell->viewWithTag(1)); text && row)
        text->setText(row->title);
    return cell;
}

void KitWalkMenuViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Done before the lookup, so the highlight goes even when the row leads nowhere and is not
    // there on coming back.
    table.deselectRow(path, true);
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    auto row = std::dynamic_pointer_cast<MenuRow>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
    if (!row)
        return;
    std::string error;
    // The registry hands out the kit's base type. Null here means either that no controller was
    // made or that it is not one of the shell's own view controllers, which the nib name and the
    // push below work with.
    auto next = std::dynamic_pointer_cast<Shell::VQViewController>(
        Kit::ClassRegistry::shared().makeController(row->className, &error));
    if (!next)
    {
        // The registry's reason is preferred; when it left none, the class name at least tells
        // which row failed.
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.empty() ? row->className.c_str() : error.c_str());
        return;
    }
    // Set before the push, so the name is in place by the time the view is loaded.
    next->setNibName(row->nib);
    pushViewController(next, true);
}

// ---- the tabs ----------------------------------------------------------------------------

KitWalkTabsViewController::KitWalkTabsViewController() { setTitle("Tabs"); }

void KitWalkTabsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("chosenLabel", _chosen);
}

void KitWalkTabsViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    // Goes through the click handler instead of only writing the label, so the base screen's tab
    // state and the text agree from the start.
    VQTabBarButton1Click();
}

// The tab number counts from 0 and the text from 1: tab number 0 of three buttons reads "Tab 1 of
// 3".
void KitWalkTabsViewController::showChosen()
{
    setLabel(_chosen, "Tab " + std::to_string(lastTouchedTabNo() + 1) + " of " + std::to_string(tabBarButtonCount()));
}

void KitWalkTabsViewController::VQTabBarButton1Click()
{
    // The base handles the click first; showChosen reads the last touched tab from it, and in the
    // other order could show the tab chosen before.
    VQViewController::VQTabBarButton1Click();
    showChosen();
}

void KitWalkTabsViewController::VQTabBarButton2Click()
{
    VQViewController::VQTabBarButton2Click();
    showChosen();
}

void KitWalkTabsViewController::VQTabBarButton3Click()
{
    VQViewController::VQTabBarButton3Click();
    showChosen();
}

// ---- the text field ----------------------------------------------------------------------

KitWalkTextViewController::KitWalkTextViewController() { setTitle("Text field"); }

// The fields are shared and may outlive the screen in a view tree, while their delegate is a plain
// pointer to it. After viewDidUnload both members are null and nothing is left to clear.
KitWalkTextViewController::~KitWalkTextViewController()
{
    for (const auto& field : {_field, _pin})
        if (field)
            field->setDelegate(nullptr);
}

void KitWalkTextViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("nameField", _field);
    connections.outlet("pinField", _pin);
    connections.outlet("stateLabel", _state);
    connections.outlet("greetingLabel", _greeting);
}

void KitWalkTextViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    if (_field)
    {
        // Both fields report to this one object, so the state label speaks for either;
        // shouldReturn tells them apart by address.
        _field->setDelegate(this);
        _field->setPlaceholder("Your name");
    }
    if (_pin)
    {
        _pin->setDelegate(this);
        _pin->setSecureTextEntry(true);
    }
    setLabel(_state, "Not editing");
}

void KitWalkTextViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    // The delegates are cleared while the members still point to the fields; once they are reset
    // below, a field kept alive elsewhere could no longer be reached.
    for (const auto& field : {_field, _pin})
        if (field)
            field->setDelegate(nullptr);
    _field.reset();
    _pin.reset();
    _state.reset();
    _greeting.reset();
}

void KitWalkTextViewController::didBeginEditing(Kit::TextField&) { setLabel(_state, "Editing"); }

void KitWalkTextViewController::didEndEditing(Kit::TextField&) { setLabel(_state, "Not editing"); }

// Only the name field is greeted, so the PIN's text is never copied into a label. "Ann" gives
// "Hello, Ann!", and an empty name gives "Hello, !".
bool KitWalkTextViewController::shouldReturn(Kit::TextField& field)
{
    if (&field == _field.get())
        setLabel(_greeting, "Hello, " + field.text() + "!");
    return true;
}

// ---- the pop-ups -------------------------------------------------------------------------

KitWalkPopUpsViewController::KitWalkPopUpsViewController() { setTitle("Pop-ups"); }

void KitWalkPopUpsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("resultLabel", _result);
    connections.action("showOk", [this](Kit::Control&) { showOk(); });
    connections.action("showYesNo", [this](Kit::Control&) { showYesNo(); });
}

void KitWalkPopUpsViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setLabel(_result, "No answer yet");
}

// Builds the callback for one pop-up button. It needs the screen to be owned by a shared pointer,
// since otherwise the weak pointer is empty and the label never changes. The text is copied in,
// because the caller's string is gone by the time a button is pressed.
std::function<void()> KitWalkPopUpsViewController::answer(const std::string& text)
{
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    return [weak, text] {
        // The pop-up is closed whether or not the screen still exists; only the label below
        // depends on it.
        if (gDelegate)
            gDelegate->closePopUp();
        if (auto self = std::dynamic_pointer_cast<KitWalkPopUpsViewController>(weak.lock()))
            setLabel(self->_result, text);
    };
}

void KitWalkPopUpsViewController::showOk()
{
    if (gDelegate)
        gDelegate->showOkPopUp("The kit walk's OK pop-up.", answer("OK closed"));
    else
        Core::kqPrintf("ERROR:(%s) no delegate to show a pop-up through\n", className());
}

void KitWalkPopUpsViewController::showYesNo()
{
    // Each button gets a callback of its own, so whichever one runs decides the text; the yes
    // answer is passed first.
    if (gDelegate)
        gDelegate->showYesNoPopUp("Yes or no?", answer("Yes chosen"), answer("No chosen"));
    else
        Core::kqPrintf("ERROR:(%s) no delegate to show a pop-up through\n", className());
}

// ---- the song test ------------------------------------------------------------------------

KitWalkSongViewController::KitWalkSongViewController() { setTitle("Song test"); }

KitWalkSongViewController::~KitWalkSongViewController()
{
    // 0 means no observer was added, as when the view never loaded.
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void KitWalkSongViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("buttons", _buttons);
    connections.action("startSong", [this](Kit::Control&) { play(Game::GameThreadState::kStartSong); });
    connections.action("restartSong", [this](Kit::Control&) { play(Game::GameThreadState::kRestartSong); });
}

void KitWalkSongViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setHidesBackButton(true);
    setRender3DBackground(true);
    // The game's events come on its thread: the screen changes on the main thread.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The buttons show once the front end has loaded (the song's settings are the game's then).
    if (_buttons)
        _buttons->setHidden(true);
    // The observer runs on the posting thread, so it only reads the event and posts to the main
    // loop. "songOver" passes in any mode, "newGameModeLoaded" only when the host is in the front
    // end's mode: a song's own load must not bring the buttons back. With no main loop the event
    // is dropped.
    _observer = Kit::NotificationCentre::defaultCentre().addObserver("gameNotifyXcode", [weak](const Kit::Notification& n) {
        const std::string event = n.userInfo.text("VQgame_message");
        Shell::GameThreadHost* host = Shell::GameThreadHost::instance();
        const bool frontEnd = event == "newGameModeLoaded" && host &&
                              host->currentThreadMode() == Game::GameThreadState::kLoadFrontEnd;
        if (event != "songOver" && !frontEnd)
            return;
        if (Kit::RunLoop* loop = Kit::RunLoop::main())
            loop->queue().post([weak] {
                // Locked on the main thread, as the screen may go away between the post and this
                // call.
                if (auto self = std::dynamic_pointer_cast<KitWalkSongViewController>(weak.lock()))
                    self->songEnded();
            });
    });
}

void KitWalkSongViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // In the start-up screen's place, it asks for the front end as that screen does.
    if (Shell::GameThreadHost* host = Shell::GameThreadHost::instance())
        host->startMode(Game::GameThreadState::kLoadFrontEnd);
}

// Without a host nothing changes and the buttons stay. Otherwise the settings and the message come
// before startMode, so the new mode finds them in place.
void KitWalkSongViewController::play(int32_t mode)
{
    Shell::GameThreadHost* host = Shell::GameThreadHost::instance();
    if (!host)
        return;
    // A restart skips this block and plays with whatever the settings table already holds.
    if (mode == Game::GameThreadState::kStartSong)
    {
        Game::ModeSettingsTable::currentIndex() = 0;
        if (Game::ModeSettings* settings = Game::ModeSettingsTable::get(0))
        {
            settings->setSongIndex(0);
            settings->setInstrument(0, 2);
            settings->setDifficulty(2, 2);
        }
        Game::ObjectMessenger::getInstance().post({19, 0, nullptr});
    }
    // Hidden until songEnded, so a second press cannot ask for another mode meanwhile.
    if (_buttons)
        _buttons->setHidden(true);
    // Made once per song: a restart with the view still up keeps it instead of stacking another.
    // It needs a window to lie in, so without one the song starts with no touch view.
    if (!_input && view() && view()->window())
    {
        auto input = std::make_shared<Shell::InputView>(Kit::Rect{{0, 0}, {320, 480}});
        input->setInputContext();
        view()->window()->addSubview(input);
        _input = input;
    }
    host->startMode(mode);
}

// Also runs after the front end's first load, when there is no input view yet, hence the test.
void KitWalkSongViewController::songEnded()
{
    // The window holds the view as well, so dropping the member alone would leave it lying over
    // the buttons.
    if (_input)
        _input->removeFromSuperview();
    _input.reset();
    if (_buttons)
        _buttons->setHidden(false);
}

} // namespace Vyx::App
