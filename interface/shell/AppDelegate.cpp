/*
 * Runs the application's life cycle and the layers that all screens share: the loading screen and
 * the pop-ups. Launch wires window, navigation, game and save bridge together, then registers for
 * notifications and starts the game last. Notifications and game events may come from other
 * threads, so they are moved to the main queue before they touch a view. Pop-ups live in a single
 * overlay whose hidden flag tells whether one is shown, and a notice from the game that meets a
 * shown pop-up is held until closePopUp. Going inactive and active again is tracked by flags which
 * the delayed sound restart checks before it posts anything.
 */
#include "interface/shell/AppDelegate.h"

#include <chrono>
#include <map>
#include <utility>
#include <thread>
#include <vector>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameServices.h"
#include "game/core/GameplayServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/FacebookConnect.h"
#include "game/data/SoundData.h"
#include "game/play/SoundManager.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/Localization.h"
#include "interface/shell/SaveDataBridge.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/PrecacheStore.h"

namespace Vyx::Shell {

namespace {

const char* const kReinitialize = "reinitializeSoundSystems";

} // namespace

// Takes a view out of its parent and adds it again to the same parent. Without a view or a parent
// nothing happens.
void readdToSuperview(const std::shared_ptr<Kit::View>& view)
{
    if (!view || !view->superview())
        return;
    // Both are taken before the removal: the parent, because the view is detached afterwards, and
    // an owning pointer, because the parent may hold the last other reference.
    Kit::View* parent = view->superview();
    std::shared_ptr<Kit::View> kept = view;
    kept->removeFromSuperview();
    parent->addSubview(kept);
}

AppDelegate::AppDelegate(Kit::RunLoop& loop) : AppDelegate(loop, Hooks()) {}

// Fills in a working default for four hooks when the caller left them empty. The other hooks, such
// as defaults and stopSongPreview, have none and must be tested wherever they are used.
AppDelegate::AppDelegate(Kit::RunLoop& loop, Hooks hooks) : _loop(loop), _hooks(std::move(hooks))
{
    if (!_hooks.post)
        _hooks.post = [](const Game::ObjectMessage& m) { Game::ObjectMessenger::getInstance().post(m); };
    if (!_hooks.block)
        _hooks.block = [](int32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); };
    if (!_hooks.loadNib)
        _hooks.loadNib = [this](const std::string& nib) { return loadNibParts(nib); };
    if (!_hooks.playSelectSound)
        _hooks.playSelectSound = [] {
            Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
            // Silent when the global sounds are not there or name no select sound.
            if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->_UISelect)
                sounds.playSound(global->_UISelect);
        };
}

// The delegate is the owner of the main window, the loading screen and the pop-up nibs alike, so
// the outlets of all of them are registered here. Those of the main window go to lasting members,
// the rest to _nibParts, which loadNibParts empties again.
void AppDelegate::registerNibConnections(Kit::NibConnections& c)
{
    c.outlet("window", _ownWindow);
    c.outlet("navigationController", _navigation);
    c.outlet("popUpOverlayView", _popUpOverlay);
    c.outlet("debugButton1", _debugButton1);
    c.outlet("debugButton2", _debugButton2);
    c.outlet("debugLabel", _debugLabel);
    // The loading screen's and the pop-ups' outlets fill the parts of the file being loaded;
    // the caller keeps the loading view and the pop-up apart.
    c.outlet("loadingView", _nibParts.root);
    c.outlet("activityIndicator", _nibParts.activityIndicator);
    c.outlet("popUpLabel", _nibParts.popUpLabel);
    c.outlet("popUpOkButton", _nibParts.popUpOkButton);
    c.outlet("popUpYesButton", _nibParts.popUpYesButton);
    c.outlet("popUpNoButton", _nibParts.popUpNoButton);
    c.action("debugButton1Clicked", [](Kit::Control&) {});
    c.action("debugButton2Clicked", [](Kit::Control&) {});
}

// True only if the nib loaded and also connected both the window and the navigation controller; a
// nib lacking either counts as failed.
bool AppDelegate::loadMainWindow(std::string& error)
{
    Kit::NibContents contents;
    // The load may write to the shared part outlets, so their values are put back afterwards.
    NibParts keep = _nibParts;
    const bool loaded = Kit::Nib::load("MainWindow", this, contents, error);
    _nibParts = keep;
    return loaded && _ownWindow && _navigation;
}

// Loads one nib and hands over the views its outlets filled. A failed load is only logged, so
// callers have to test root.
AppDelegate::NibParts AppDelegate::loadNibParts(const std::string& nib)
{
    // Cleared first, so that an outlet this nib lacks comes back null and not as a view of an
    // earlier nib.
    _nibParts = {};
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, this, contents, error))
        Core::kqPrintf("ERROR:(VQZorvaAppDelegate) %s\n", error.c_str());
    // Moves the parts out and leaves the member empty; otherwise the delegate would keep a closed
    // pop-up's views alive.
    return std::exchange(_nibParts, {});
}

// Observers and delayed calls both hold a bare this, so they have to go before the object does.
AppDelegate::~AppDelegate()
{
    removeObservers();
    _loop.cancelPerforms(this);
}

// An id of 0 means not registered. Resetting each id makes repeated calls harmless, which matters
// because launch, termination and the destructor all come through here.
void AppDelegate::removeObservers()
{
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    for (int32_t* id : {&_showLoadingObserver, &_hideLoadingObserver, &_connectedObserver})
        if (*id)
        {
            centre.removeObserver(*id);
            *id = 0;
        }
}

void AppDelegate::post(int32_t type, int32_t value) { _hooks.post(Game::ObjectMessage(type, value)); }

void AppDelegate::didFinishLaunching(Kit::Window& window, std::shared_ptr<Kit::View> glView,
                                     std::shared_ptr<Kit::NavigationController> navigation, GameThreadHost* game,
                                     SaveDataBridge* bridge)
{
    // While _enableLoadingScreen is false, requests to show or hide the loading screen are
    // ignored.
    _enableLoadingScreen = _loading = _handlingInterruption = false;
    Core::kqPrintf("This device doesn't support multitasking.\n");
    // The English localisation from the next launch on.
    if (Kit::UserDefaults* defaults = _hooks.defaults)
    {
        defaults->set("AppleLanguages", std::vector<std::string>{"en"});
        // A failed write is logged and the launch goes on.
        if (std::string error; !defaults->synchronize(error))
            Core::kqPrintf("ERROR:(VQZorvaAppDelegate) %s\n", error.c_str());
    }
    Core::kqPrintf("The current version is \"%s\".\n", appBuildVersion().c_str());
    _window = &window;
    _navigation = std::move(navigation);
    _game = game;
    _bridge = bridge;
    // The navigation's view goes in as the window's root screen (its screens appear), the GL
    // view below it.
    if (_navigation)
    {
        // Every navigation bar of the program has the header's look.
        applyNavigationBarLook(*_navigation);
        Kit::setRootViewController(window, _navigation);
    }
    // Index 0 puts it at the very back, behind the navigation's view added above.
    if (glView)
        window.insertSubview(glView, 0);
    // Made here only if the main window's nib did not supply one.
    if (!_popUpOverlay)
    {
        _popUpOverlay = std::make_shared<Kit::View>(window.bounds());
        window.addSubview(_popUpOverlay);
    }
    // Each view is brought to the front in turn, so the last one, the overlay, ends on top. All
    // start hidden; for the overlay that means no pop-up is shown.
    for (Kit::View* front : {static_cast<Kit::View*>(_debugButton1.get()), static_cast<Kit::View*>(_debugButton2.get()),
                             static_cast<Kit::View*>(_debugLabel.get()), _popUpOverlay.get()})
        if (front)
        {
            window.bringSubviewToFront(front);
            front->setHidden(true);
        }
    window.makeKeyAndVisible();
    DownloadableDataManager::instance().open();
    // The social session, resumed when an earlier run left one; an empty key makes none.
    Game::FacebookConnect::instance()->startSession();
    // The screens ask for the shared loading screen on the main thread.
    removeObservers();
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    // Wraps a method as an observer. Posted on the main thread the work runs at once, before the
    // post returns; from another thread it is queued and runs later.
    auto onMain = [this](void (AppDelegate::*work)()) {
        return [this, work](const Kit::Notification&) {
            if (_loop.queue().isMainThread())
                (this->*work)();
            else
                _loop.queue().post([this, work] { (this->*work)(); });
        };
    };
    _showLoadingObserver = centre.addObserver("showLoadingScreen", onMain(&AppDelegate::addLoadingScreen));
    _hideLoadingObserver = centre.addObserver("hideLoadingScreen", onMain(&AppDelegate::removeLoadingScreen));
    _connectedObserver = centre.addObserver("OrbweaveConnected", onMain(&AppDelegate::receiveOrbweaveMessage));
    // Started last, when the window, the overlay and the observers are ready for what the game
    // sends.
    if (_game)
        _game->start();
}

void AppDelegate::receiveOrbweaveMessage()
{
    // No push token is ever waiting on this host (no push registration), so only the session.
    Game::FacebookConnect::instance()->startSession();
}

// Sets both interruption marks first, so that a sound restart still waiting in the loop finds them
// and does nothing.
void AppDelegate::willResignActive()
{
    Game::gameFlags().applicationInactive.store(true);
    _handlingInterruption = true;
    post(0, 6);
    if (_hooks.stopSongPreview)
        _hooks.stopSongPreview();
    post(0, 9);
    // Holds up the calling thread, and only after both messages are posted; blocking earlier would
    // delay them by the whole wait.
    _hooks.block(kResignBlockMicroseconds);
}

void AppDelegate::didBecomeActive()
{
    if (_handlingInterruption)
    {
        // Cancelling first leaves one restart pending even when the app goes inactive and active
        // twice in quick succession. It also drops any other delayed call registered for this
        // object.
        _loop.cancelPerforms(this);
        // A delay of 0 still means a later turn of the loop. Called directly, the restart would
        // return without posting, because the two marks it checks are cleared only below.
        _loop.performAfter(this, kReinitialize, 0, [this] { reinitializeSoundSystems(); });
    }
    _handlingInterruption = false;
    Game::gameFlags().applicationInactive.store(false);
}

// If the app went inactive again in the meantime, nothing is posted; the next didBecomeActive
// schedules a new attempt.
void AppDelegate::reinitializeSoundSystems()
{
    if (_handlingInterruption || Game::gameFlags().applicationInactive.load())
        return;
    post(0, 8);
    post(0, 7);
}

void AppDelegate::didEnterBackground()
{
    Game::gameFlags().applicationInBackground.store(true);
    if (_bridge)
        _bridge->saveAll();
}

void AppDelegate::willEnterForeground()
{
    // Cleared before the notification goes out, so that its observers already see the app in the
    // foreground.
    Game::gameFlags().applicationInBackground.store(false);
    readdToSuperview(_activityIndicator);
    Kit::NotificationCentre::defaultCentre().post(kWillEnterForegroundNotification);
}

// The order matters: saving comes while the game is still up, then notifications and delayed calls
// are cut off, and the game itself is shut down last.
void AppDelegate::willTerminate()
{
    Game::gameServices().sound->stopAllSounds();
    // No backgrounding: terminate is where the player's data is saved.
    if (_bridge)
        _bridge->saveAllThenShutdown();
    removeObservers();
    DownloadableDataManager::instance().close();
    _loop.cancelPerforms(this);
    if (_game)
        _game->shutdown(_initialized);
}

// Takes the navigation off the window and gives up the delegate's reference to it. A second call
// finds none and returns.
void AppDelegate::releaseScreens()
{
    if (!_navigation)
        return;
    // As a root screen leaves the window: the top screen disappears (and stops listening).
    if (_navigation->isViewLoaded())
    {
        _navigation->beginAppearanceTransition(false, false);
        _navigation->view()->removeFromSuperview();
        _navigation->endAppearanceTransition();
    }
    // Cleared only if the window still points at this controller, so a root set by someone else
    // stays. It must happen before the reset, which may destroy the controller.
    if (_window && _window->rootController() == _navigation.get())
        _window->setRootController(nullptr);
    _navigation.reset();
}

// Passes the warning to the covered screens only, from the top down; the visible one is left out.
// With three on the stack, i starts at 2 and the body runs for 1 and then 0.
void AppDelegate::didReceiveMemoryWarning()
{
    if (!_navigation)
        return;
    const auto& stack = _navigation->viewControllers();
    if (stack.size() < 2)
        return;
    for (size_t i = stack.size() - 1; i-- > 0;)
        stack[i]->didReceiveMemoryWarning();
}

// Turns game events into work on the main queue. Events not named here are ignored, and the
// lambdas capture copies, so the caller's string may be gone by the time they run.
void AppDelegate::gameMessage(const std::string& event)
{
    if (event == "graphicsInit")
        _loop.queue().post([this] { graphicsInit(); });
    else if (event == "incorrectOrbweavePasswordCreatingNewAccount" || event == "tooManyAnonymousAccountAttempts"
             || event == "bootedFromOnline")
    {
        const std::string key = event == "bootedFromOnline"                 ? "POPUP_bootedFromOnline"
                                : event == "tooManyAnonymousAccountAttempts" ? "POPUP_tooManyAccountAttempts"
                                                                             : "POPUP_invalidPasswordCreateNewAccount";
        const bool booted = event == "bootedFromOnline";
        // The fault mended: the pop-up showed its key, not the localised text, and closed
        // without the select sound.
        _loop.queue().post([this, key, booted] {
            if (booted)
                post(0, 6);
            // The text is looked up when the notice is shown, not when the event arrives. Its OK
            // goes through closeCommonPopup, since an OK pop-up does not close itself.
            auto show = [this, key] { showOkPopUp(localizedString(key), [this] { closeCommonPopup(); }); };
            // The mended fault: shown over a screen's pop-up the notice replaced it, and that
            // pop-up's answer was lost (the lost connection under an artist's details, whose OK
            // leaves for the store front, left the details open offline). It waits its turn.
            if (isPopUpShown())
                _heldNotice = std::move(show);
            else
                show();
        });
    }
}

void AppDelegate::addLoadingScreen()
{
    if (!_enableLoadingScreen || _loading || !_window)
        return;
    // Set before the load, so a second request adds no second screen. It stays set if the load
    // fails, and then no new attempt is made until removeLoadingScreen has run.
    _loading = true;
    NibParts parts = _hooks.loadNib("LoadingScreen");
    _loadingView = parts.root;
    _activityIndicator = parts.activityIndicator;
    if (!_loadingView)
    {
        Core::kqPrintf("ERROR:(VQZorvaAppDelegate) Cannot load nib: LoadingScreen\n");
        return;
    }
    _window->addSubview(_loadingView);
    if (_activityIndicator)
        _activityIndicator->startAnimating();
}

// The state is a flag and not a count: after two requests to show, a single request to hide takes
// the screen away.
void AppDelegate::removeLoadingScreen()
{
    if (!_enableLoadingScreen || !_loading)
        return;
    _loading = false;
    if (_loadingView)
        _loadingView->removeFromSuperview();
    _loadingView.reset();
    _activityIndicator.reset();
}

// Shows one pop-up at a time. A null view is logged and leaves whatever is shown in place.
void AppDelegate::showPopUp(std::shared_ptr<Kit::View> view)
{
    if (!view)
    {
        Core::kqPrintf("ERROR:(VQZorvaAppDelegate) Cannot display a NULL pop up view.\n");
        return;
    }
    if (!_popUpOverlay)
        return;
    // Replaces the pop-up on display. removePopUps is used and not closePopUp, which would bring
    // up a held notice in the middle of the change.
    if (!_popUpOverlay->isHidden())
        removePopUps();
    _popUpOverlay->addSubview(view);
    _popUpOverlay->setHidden(false);
    // Views added to the window since, such as the loading screen, could otherwise cover the
    // pop-up.
    if (_window)
        _window->bringSubviewToFront(_popUpOverlay.get());
}

namespace {

// Does nothing without a button or an action, so callers can pass on the empty parts of a nib that
// failed to load.
void onTap(const std::shared_ptr<Kit::Button>& button, std::function<void()> action)
{
    if (button && action)
        button->addTarget(Kit::kTouchUpInside, [action](Kit::Control&, Kit::ControlEvent) { action(); });
}

} // namespace

// Loads a pop-up, shows it and sets its text. shownName serves only the error line, where it may
// differ from the nib: "PopUpOK" is loaded and "PopUpOk" logged. On failure the result is empty
// and an earlier pop-up stays.
AppDelegate::NibParts AppDelegate::openPopUp(const std::string& nib, const char* shownName, const std::string& text)
{
    NibParts parts = _hooks.loadNib(nib);
    if (!parts.root)
    {
        Core::kqPrintf("ERROR:(VQZorvaAppDelegate) Cannot load nib: %s\n", shownName);
        return {};
    }
    showPopUp(parts.root);
    if (parts.popUpLabel)
        parts.popUpLabel->setText(text);
    return parts;
}

// A tap only runs the action; the action itself has to close the pop-up.
void AppDelegate::showOkPopUp(const std::string& text, std::function<void()> action)
{
    onTap(openPopUp("PopUpOK", "PopUpOk", text).popUpOkButton, std::move(action));
}

void AppDelegate::showYesNoPopUp(const std::string& text, std::function<void()> yes, std::function<void()> no)
{
    const NibParts parts = openPopUp("PopUpYesNo", "PopUpYesNo", text);
    onTap(parts.popUpYesButton, std::move(yes));
    onTap(parts.popUpNoButton, std::move(no));
}

// Callers must have checked that the overlay exists. The list of subviews shrinks with each
// removal, so it is read again on every turn.
void AppDelegate::removePopUps()
{
    while (!_popUpOverlay->subviews().empty())
        _popUpOverlay->subviews().back()->removeFromSuperview();
    _popUpOverlay->setHidden(true);
}

void AppDelegate::closePopUp()
{
    if (!_popUpOverlay)
        return;
    removePopUps();
    // The slot is emptied before the notice runs. Closing that notice comes back here, and a
    // notice still in the slot would be shown over and over.
    if (std::function<void()> held = std::exchange(_heldNotice, nullptr))
        held();
}

void AppDelegate::closeCommonPopup()
{
    _hooks.playSelectSound();
    closePopUp();
}

// The hidden flag is the only record of a shown pop-up, so code that empties the overlay must hide
// it as well.
bool AppDelegate::isPopUpShown() const { return _popUpOverlay && !_popUpOverlay->isHidden(); }

// Maps a nib name to its menu number, or -1 if it is unknown. The match is exact, including case:
// "LeaderboardName" is found, "LeaderBoardName" is not. The numbers have gaps at 16, 38 and 39, so
// they cannot be used as positions in a dense table.
int32_t AppDelegate::getMenuEnum(const std::string& nibName)
{
    static const std::map<std::string, int32_t> table = {
        {"MainMenu", 0},
        {"AvatarHome", 1},
        {"AvatarGenetic", 2},
        {"AvatarOutfits", 3},
        {"AvatarPartType", 4},
        {"AvatarPieces", 5},
        {"ContentPackBrowser", 6},
        {"FeaturedArtistListView", 7},
        {"TutorialList", 8},
        {"TutorialSlideshow", 9},
        {"Credits", 10},
        {"ChallengeViewerSong", 11},
        {"ChallengeList", 12},
        {"ChallengeDetails", 13},
        {"SongSelection", 14},
        {"GameSetting", 15},
        {"SongOver", 17},
        {"PostGameSkillPoints", 18},
        {"PostGameStats", 19},
        {"Community", 20},
        {"ChallengeViewerMain", 21},
        {"ChallengeSuggestion", 22},
        {"FeaturedArtistDetailsView", 23},
        {"PopularArtistList", 24},
        {"PopularArtistDetails", 25},
        {"LeaderboardName", 26},
        {"LeaderBoard", 27},
        {"LeaderBoardViewerMain", 28},
        {"LeaderBoardViewerSong", 29},
        {"DownloadProgress", 30},
        {"MailBox", 31},
        {"MailBoxViewMessage", 32},
        {"Store", 33},
        {"CareerStats", 34},
        {"SongStats", 35},
        {"SongStatsDetails", 36},
        {"GeneralStats", 37},
        {"PhotoSelection", 40},
    };
    auto found = table.find(nibName);
    return found == table.end() ? -1 : found->second;
}

// Percent-decodes the URL and accepts ASCII only. Either the whole text is stored or _urlString
// ends up empty: "a%20b" becomes "a b", while "%4" (too short), "%zz" (no hex digits) and "%C3"
// (195, above 127) each clear it. A plus sign stays as it is.
void AppDelegate::setLaunchURL(const std::string& url)
{
    std::string text;
    // Value of a hex digit in either case, or -1 for any other character; 'f' and 'F' both give
    // 15.
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < url.size(); ++i)
    {
        // Unsigned, because where char is signed a byte above 0x7F would be negative and slip past
        // the range check below.
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%')
        {
            // The length is tested before either digit is read. A bad high digit also makes low
            // -1, so testing low covers both.
            const int high = i + 2 < url.size() ? hex(url[i + 1]) : -1, low = high >= 0 ? hex(url[i + 2]) : -1;
            if (low < 0)
                return _urlString.clear();
            c = static_cast<unsigned char>(high * 16 + low);
            // Skips the two digits; the loop's own step then moves past the last of them.
            i += 2;
        }
        if (c > 0x7F)
            return _urlString.clear();
        text.push_back(char(c));
    }
    _urlString = std::move(text);
}

} // namespace Vyx::Shell
