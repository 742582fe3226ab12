/*
 * Plays two timed logos while the game thread loads the front end, then replaces itself with the
 * promotion screen. Each step of the logo sequence schedules the next on the main run loop,
 * starting when the view appears. The load's end arrives as a notification and is passed on to the
 * same loop. The sequence's end and the load's end each set a flag and test the other's, so
 * whichever comes last makes the move.
 */
#include "interface/shell/StartUpScreen.h"

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/VQMain.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/widgets/VQViewController.h"
#include "interface/shell/widgets/PrecacheStore.h"

namespace Vyx::Shell {

// Queued work, the observer and the timed steps all hold a plain pointer to this screen, so each
// is cut off here: the first by the shared flag, the others by removal.
StartUpViewController::~StartUpViewController()
{
    *_alive = false;
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

void StartUpViewController::registerClass()
{
    Kit::ClassRegistry::shared().registerController<StartUpViewController>("StartUpViewController");
    // The common views and base screens the later interface files name go in with it.
    registerShellWidgetClasses();
}

void StartUpViewController::registerNibConnections(Kit::NibConnections& connections)
{
    ViewController::registerNibConnections(connections);
    connections.outlet("loadingView", _loadingView);
    connections.outlet("activityIndicator", _activityIndicator);
    connections.outlet("theBlackness", _theBlackness);
}

void StartUpViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    if (GameThreadHost* game = GameThreadHost::instance())
        game->startMode(Game::GameThreadState::kLoadFrontEnd);
    // The guard keeps one observer when the view appears twice without disappearing;
    // viewWillDisappear sets the handle to 0 so that the next appearance adds it anew.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            "gameNotifyXcode", [this](const Kit::Notification& n) { gameMessage(n.userInfo.text("VQgame_message")); });
    // Clearing the flags after the observer is in place loses no message, since gameMessage
    // changes them only in work it posts to the main loop.
    _gameLoaded = _finalState = _left = false;
    displayCorvaneLogo();
}

void StartUpViewController::viewWillDisappear(bool animated)
{
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
    ViewController::viewWillDisappear(animated);
}

void StartUpViewController::viewDidUnload()
{
    ViewController::viewDidUnload();
    _loadingView.reset();
    _activityIndicator.reset();
    _theBlackness.reset();
}

void StartUpViewController::gameMessage(const std::string& event)
{
    if (event != "newGameModeLoaded")
        return;
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop)
        return;
    // Removing the observer waits for this delivery, not for the work it queued: the screen
    // may be freed before that runs (decision 1530).
    loop->queue().post([this, alive = _alive] {
        // The captured copy keeps the flag itself alive after the screen is gone, so it must be
        // read before any member is touched.
        if (!*alive)
            return;
        _gameLoaded = true;
        // If the logos are still running, finalizeStartupSequence makes the move instead.
        if (_finalState)
            gotoPromoPage();
    });
}

void StartUpViewController::handleReturnFromBackground()
{
    readdToSuperview(_activityIndicator);
}

void StartUpViewController::showLogo(const char* name)
{
    if (!_loadingView)
        return;
    const std::string path = Kit::Bundle::main().pathForResource(name, "png");
    std::string error;
    // The engine's PNG reader needs the Core, which the game thread may not have up yet
    // (decision 1303: counted, so inside a running Core it costs a count).
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    std::shared_ptr<Kit::KitImage> image = path.empty() ? nullptr : Kit::KitImage::loadPng(path, error);
    Core::kqCoreUnregister();
    if (!image)
        Core::kqPrintf("ERROR:(StartUpViewController) no picture %s.png%s%s\n", name, error.empty() ? "" : ": ",
                       error.c_str());
    // A picture that failed to load is logged and passed on as null; the timed steps do not depend
    // on it.
    _loadingView->setImage(image);
}

void StartUpViewController::fade(float alpha, double seconds) { fadeViewTo(_theBlackness, alpha, seconds); }

void StartUpViewController::displayCorvaneLogo()
{
    showLogo("Corvane_logo");
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        // An appearance during a running sequence starts it over; without the cancel, two chains
        // of steps would run side by side.
        loop->cancelPerforms(this);
        loop->performAfter(this, "hideCorvaneLogo", kLogoSeconds, [this] { hideCorvaneLogo(); });
    }
}

void StartUpViewController::hideCorvaneLogo()
{
    fade(1, kFadeSeconds);
    // The wait equals the fade, so the next logo is swapped in once the black cover is opaque. The
    // loop is not tested for null because this step is itself run by it.
    Kit::RunLoop::main()->performAfter(this, "displayDevelopersLogo", kFadeSeconds, [this] { displayDevelopersLogo(); });
}

void StartUpViewController::displayDevelopersLogo()
{
    if (_activityIndicator)
    {
        _activityIndicator->setHidden(false);
        _activityIndicator->startAnimating();
    }
    showLogo("XW_RO_logo");
    fade(0, kFadeSeconds);
    // The time counts from the start of the fade, so the second logo is fully visible for
    // kLogoSeconds less kFadeSeconds.
    Kit::RunLoop::main()->performAfter(this, "finalizeStartupSequence", kLogoSeconds,
                                       [this] { finalizeStartupSequence(); });
}

void StartUpViewController::finalizeStartupSequence()
{
    _finalState = true;
    if (_gameLoaded)
        gotoPromoPage();
}

void StartUpViewController::gotoPromoPage()
{
    // Another "newGameModeLoaded" after the sequence has ended would come here again; the move is
    // made once per appearance.
    if (_left)
        return;
    _left = true;
    if (_activityIndicator)
        _activityIndicator->setHidden(true);
    std::string error;
    std::shared_ptr<Kit::ViewController> promotion = Kit::ClassRegistry::shared().makeController("PromotionViewController", &error);
    if (!promotion)
    {
        Core::kqPrintf("ERROR:(StartUpViewController) no class PromotionViewController\n");
        return;
    }
    promotion->setNibName("PromotionScreen");
    // The whole stack is replaced rather than pushed onto, so there is no way back to this screen.
    if (Kit::NavigationController* navigation = navigationController())
        navigation->setViewControllers({promotion}, false);
}

} // namespace Vyx::Shell
