#pragma once
// The application delegate: the window's hierarchy at launch, the life cycle turned into game
// messages and saves, the graphics start the game thread asks for, the shared loading screen
// and pop-ups, and the screens' MenuId table. Main thread, except gameMessage.
//
// On this host (decision 1343): minimise is resign then background, restore is foreground
// then active, closing the window is terminate; backgrounding is not supported, so terminate
// saves. The loading view and the pop-up are kept apart (two fields, not one outlet).
// The online managers are null forms (decision 56): nothing is opened or closed for them; the
// publisher-file cache is opened at launch and closed at terminate. The social session starts
// at launch (before the game thread) and again on "OrbweaveConnected".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/core/Object.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit {
class ActivityIndicator;
class Button;
class Label;
class NavigationController;
class UserDefaults;
class View;
class Window;
} // namespace Vyx::Kit

namespace Vyx::Shell {

// The platform's will-enter-foreground notification, on the kit's default centre: posted as
// the application comes back from the background (this host never goes there).
inline constexpr const char* kWillEnterForegroundNotification = "applicationWillEnterForeground";

class GameThreadHost;
class SaveDataBridge;

// Takes the view out of its superview and puts it back on top (a spinner after the
// background, so that it turns again); nothing for a view in none.
void readdToSuperview(const std::shared_ptr<Kit::View>& view);

class AppDelegate : public Kit::NibConnectable
{
public:
    // A nib's content as the delegate's outlets take it (null members: not in that nib).
    struct NibParts
    {
        std::shared_ptr<Kit::View> root;
        std::shared_ptr<Kit::ActivityIndicator> activityIndicator;
        std::shared_ptr<Kit::Label> popUpLabel;
        std::shared_ptr<Kit::Button> popUpOkButton, popUpYesButton, popUpNoButton;
    };
    struct Hooks
    {
        // Posts to the game (default: the ObjectMessenger's queue).
        std::function<void(const Game::ObjectMessage&)> post;
        // The main thread's block after a resign (default: sleeps that long).
        std::function<void(int32_t microseconds)> block;
        // Loads a nib with the delegate as owner; empty parts when it cannot (default: the
        // main bundle's interface file of that name).
        std::function<NibParts(const std::string& nib)> loadNib;
        // The pop-ups' select sound (default: the global sounds' _UISelect, once loaded).
        std::function<void()> playSelectSound;
        // The user defaults the launch forces the English localisation in (none: nothing).
        Kit::UserDefaults* defaults = nullptr;
        // Stops the song preview when the application resigns (none: no preview helper).
        std::function<void()> stopSongPreview;
    };

    explicit AppDelegate(Kit::RunLoop& loop);
    AppDelegate(Kit::RunLoop& loop, Hooks hooks);
    ~AppDelegate() override;

    // The main interface file ("MainWindow") with the delegate as owner: the window, the
    // navigation rooted at the start-up screen, the pop-up overlay and the debug views.
    bool loadMainWindow(std::string& error);
    const std::shared_ptr<Kit::Window>& window() const { return _ownWindow; }
    const std::shared_ptr<Kit::NavigationController>& navigation() const { return _navigation; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    const char* nibClassName() const override { return "VQZorvaAppDelegate"; }
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Launch: "AppleLanguages" set to ("en"), the version logged, the GL view at the bottom,
    // the navigation controller's view above it, the debug views and the overlay in front
    // (hidden), the window key, the social session, the loading screen's and the connection's
    // observers; then the game thread starts
    // (last). The window and navigation are the main file's when it was loaded.
    void didFinishLaunching(Kit::Window& window, std::shared_ptr<Kit::View> glView,
                            std::shared_ptr<Kit::NavigationController> navigation, GameThreadHost* game,
                            SaveDataBridge* bridge);

    void willResignActive();
    void didBecomeActive();
    void reinitializeSoundSystems();
    void didEnterBackground();
    void willEnterForeground();
    void willTerminate();
    // The window lets its screens go, before terminate (the top one disappears first): the
    // game's shutdown frees the records some of them hold.
    void releaseScreens();
    void didReceiveMemoryWarning();

    // The "gameNotifyXcode" observer, on the posting thread: moves the work to the main thread.
    void gameMessage(const std::string& event);
    // "OrbweaveConnected", on the main thread: the social session started again.
    void receiveOrbweaveMessage();
    // Graphics are up (the game thread's start on the main thread has run).
    void graphicsInit() { _initialized = true; }
    bool initialized() const { return _initialized; }

    // The shared loading screen (only once the promotion screen enabled it).
    void setEnableLoadingScreen(bool on) { _enableLoadingScreen = on; }
    void addLoadingScreen();
    void removeLoadingScreen();
    bool isLoading() const { return _loading; }

    // Pop-ups: one at a time, a new one replacing the old; the delegate's own notices of the
    // game's messages wait until a shown pop-up is closed.
    void showPopUp(std::shared_ptr<Kit::View> view);
    void showOkPopUp(const std::string& text, std::function<void()> action);
    void showYesNoPopUp(const std::string& text, std::function<void()> yes, std::function<void()> no);
    void closePopUp();
    // The action of the delegate's own OK pop-ups: the select sound, then closePopUp.
    void closeCommonPopup();
    bool isPopUpShown() const;

    bool handlingInterruption() const { return _handlingInterruption; }
    bool supportsBackgrounding() const { return false; }
    bool startedFromPushNotification() const { return false; }
    const std::string& urlString() const { return _urlString; }
    // The launch URL (launch options): kept with its percent escapes replaced; one that does
    // not decode to ASCII (a bad escape, a byte past 0x7F) is kept as an empty string.
    void setLaunchURL(const std::string& url);

    // The MenuId of a nib name, -1 for none.
    static int32_t getMenuEnum(const std::string& nibName);

    static constexpr int32_t kResignBlockMicroseconds = 1000000;

private:
    void post(int32_t type, int32_t value);
    void removeObservers();
    // Every shown pop-up out of the overlay, the overlay hidden; a held notice stays held.
    void removePopUps();
    NibParts loadNibParts(const std::string& nib);
    // Shows the nib's root as the pop-up with the text; empty parts when it cannot be loaded.
    NibParts openPopUp(const std::string& nib, const char* shownName, const std::string& text);

    Kit::RunLoop& _loop;
    Hooks _hooks;
    Kit::Window* _window = nullptr;
    std::shared_ptr<Kit::Window> _ownWindow; // the main file's
    std::shared_ptr<Kit::NavigationController> _navigation;
    std::shared_ptr<Kit::View> _popUpOverlay;
    std::function<void()> _heldNotice; // a notice that came while a pop-up was shown
    std::shared_ptr<Kit::Button> _debugButton1, _debugButton2;
    std::shared_ptr<Kit::Label> _debugLabel;
    NibParts _nibParts; // what the nib being loaded fills
    std::shared_ptr<Kit::View> _loadingView; // apart from the pop-up's root
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    GameThreadHost* _game = nullptr;
    SaveDataBridge* _bridge = nullptr;
    bool _enableLoadingScreen = false;
    bool _loading = false;
    bool _initialized = false;
    bool _handlingInterruption = false;
    std::string _urlString;
    int32_t _showLoadingObserver = 0, _hideLoadingObserver = 0, _connectedObserver = 0;
};

} // namespace Vyx::Shell
