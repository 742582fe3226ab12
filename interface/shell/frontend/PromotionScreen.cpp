/*
 * Polls one picture download behind a logo and spinner and picks the next screen from its outcome.
 * viewDidLoad starts the download and the repeating timer; checkPromoImageStatus ends both on the
 * first result, fades to black and queues the next step through after(), which runs it once the
 * fade time has passed. That step either uncovers the picture or replaces the navigation stack
 * with the main menu. Button actions can arrive while a step is still queued, so _handedOver
 * records that the stack has been replaced and later exits return early.
 */
#include "interface/shell/frontend/PromotionScreen.h"

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/frontend/EncodedURLImageView.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/WebBrowser.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Shell {

PromotionViewController::~PromotionViewController()
{
    // The timer's callback and the steps queued by after() capture a raw this, so both must be
    // cancelled before the object goes. _poll is already null when the download has ended.
    if (_poll)
        _poll->invalidate();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

void PromotionViewController::registerNibConnections(Kit::NibConnections& connections)
{
    ViewController::registerNibConnections(connections);
    // The strings are the names the nib uses, so renaming one here breaks its connection. An
    // outlet may stay null, which is why the other methods test each one before use.
    connections.outlet("promoImageView", _promoImageView);
    connections.outlet("dontAskButton", _dontAskButton);
    connections.outlet("loadingView", _loadingView);
    connections.outlet("activityIndicator", _activityIndicator);
    connections.outlet("theBlackness", _theBlackness);
    connections.action("launchWebBrowser", [this](Kit::Control&) { launchWebBrowser(); });
    connections.action("fadeOutToMainMenu", [this](Kit::Control&) { fadeOutToMainMenu(); });
    connections.action("dontAskPressed", [this](Kit::Control&) { dontAskPressed(); });
}

void PromotionViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    _promoUrl.clear();
    // The picture object is made even without an address, so that a missing server takes the same
    // failure branch in checkPromoImageStatus as a failed download.
    _promoImage = std::make_shared<VQEncodedURLImageView>();
    // promotionImageURL is a replaceable function and may be unset; that counts as an empty
    // address.
    const std::string url = frontEnd().promotionImageURL ? frontEnd().promotionImageURL() : std::string();
    // No server set: the download fails at once, and the first poll goes on to the menu.
    if (url.empty())
        _promoImage->connectionDidFail("no promotion server is set");
    else
        _promoImage->initWithURL(url, kDownloadTimeout);
    // With a 3 s download timeout and a poll each 0.03 s, a download that times out is looked at
    // about 100 times.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _poll = loop->scheduleTimer(kPollSeconds, true, [this](Kit::Timer& t) { checkPromoImageStatus(t); });
}

void PromotionViewController::viewDidUnload()
{
    _promoImageView.reset();
    _dontAskButton.reset();
    _loadingView.reset();
    _activityIndicator.reset();
    _theBlackness.reset();
    ViewController::viewDidUnload();
}

void PromotionViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
    if (_activityIndicator)
    {
        _activityIndicator->setHidden(false);
        _activityIndicator->startAnimating();
    }
    if (_loadingView)
    {
        _loadingView->setHidden(false);
        // Read from the file each time: the logo is shown once a launch.
        const std::string path = Kit::Bundle::main().pathForResource("XW_RO_logo", "png");
        std::string error;
        // The core is registered just for this load. An early return placed between the two calls
        // would leave the registration open.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        std::shared_ptr<Kit::KitImage> logo = path.empty() ? nullptr : Kit::KitImage::loadPng(path, error);
        Core::kqCoreUnregister();
        // With an empty path the load is skipped and error stays empty, so the log line then ends
        // at the file name without the ": " part.
        if (!logo)
            Core::kqPrintf("ERROR:(PromotionViewController) no picture XW_RO_logo.png%s%s\n", error.empty() ? "" : ": ",
                           error.c_str());
        _loadingView->setImage(logo);
    }
    // No multitasking on this host: no foreground observer.
}

// Runs on every poll tick. While the picture is neither loaded nor failed it does nothing and
// waits for the next tick; each deciding branch invalidates the timer, so a result is acted on
// once.
void PromotionViewController::checkPromoImageStatus(Kit::Timer& timer)
{
    if (!_promoImage)
        return timer.invalidate();
    if (_promoImage->isLoaded() && _promoImage->message())
    {
        // This reference points into the object held by _promoImage, so every use of link must
        // come before releasePromoImage().
        const std::string& link = *_promoImage->message();
        // The mended fault: a link of any scheme was opened; only web addresses count.
        if (!isWebAddress(link))
        {
            Core::kqPrintf("ERROR:(PromotionViewController) the promotion's link is no web address\n");
            timer.invalidate();
            releasePromoImage();
            fade(1, kFadeSeconds);
            return after("gotoMainMenu", &PromotionViewController::gotoMainMenu);
        }
        // The main menu is the default and an allowed link changes the step to fadeToPromoView.
        // The name and the function must change together, because the name is the key by which a
        // queued step is cancelled.
        void (PromotionViewController::*next)() = &PromotionViewController::gotoMainMenu;
        const char* name = "gotoMainMenu";
        if (frontEnd().isPromoAllowed(link))
        {
            // The container takes its share of the picture here, before releasePromoImage() drops
            // this screen's own.
            if (_promoImageView)
                _promoImageView->addSubview(_promoImage);
            // A non-empty _promoUrl is what arms launchWebBrowser and the decline; on the paths to
            // the menu it stays empty.
            _promoUrl = link;
            next = &PromotionViewController::fadeToPromoView;
            name = "fadeToPromoView";
        }
        fade(1, kFadeSeconds);
        after(name, next);
        timer.invalidate();
        releasePromoImage();
    }
    else if (_promoImage->didFail())
    {
        timer.invalidate();
        releasePromoImage();
        fade(1, kFadeSeconds);
        after("gotoMainMenu", &PromotionViewController::gotoMainMenu);
    }
}

void PromotionViewController::releasePromoImage()
{
    _promoImage.reset();
    _poll.reset();
}

// The delay equals the fade's length, so the step runs when the screen is black. For an accepted
// picture that gives 0.5 s to black and 0.5 s back, about 1 s in all.
void PromotionViewController::after(const char* selector, void (PromotionViewController::*step)())
{
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->performAfter(this, selector, kFadeSeconds, [this, step] { (this->*step)(); });
}

void PromotionViewController::fade(float alpha, double seconds) { fadeViewTo(_theBlackness, alpha, seconds); }

// Swaps the logo for the picture while the black view covers both, then clears the black. Fading
// first would show the logo vanish.
void PromotionViewController::fadeToPromoView()
{
    if (_activityIndicator)
        _activityIndicator->stopAnimating();
    if (_loadingView)
        _loadingView->setHidden(true);
    fade(0, kFadeSeconds);
}

// Shared by both ways out. The toggle alone stores nothing: the link is declined here, by the
// state the button has when the player leaves.
void PromotionViewController::dismissalBookkeeping()
{
    frontEnd().playSelectSound();
    if (_dontAskButton && _dontAskButton->isSelected() && !_promoUrl.empty())
        frontEnd().declinePromo(_promoUrl);
}

void PromotionViewController::launchWebBrowser()
{
    // An empty address means that no picture was accepted yet, so a tap during the logo does
    // nothing.
    if (_handedOver || _promoUrl.empty())
        return;
    dismissalBookkeeping();
    frontEnd().setEnableLoadingScreen(true);
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (frontEnd().supportsBackgrounding())
    {
        frontEnd().openURL(_promoUrl);
        if (std::shared_ptr<Kit::ViewController> menu = makeScreen("MainMenuViewController", "MainMenu"))
        {
            // Set only once the menu exists. If it could not be built, this screen stays up and
            // its close control still works.
            _handedOver = true;
            navigation->setViewControllers({menu}, true);
        }
        return;
    }
    auto browser = std::make_shared<WebBrowserViewController>();
    browser->setNibName("WebBrowser");
    // The address must be set before the stack is replaced, because the browser loads it in
    // viewWillAppear.
    browser->setURL(_promoUrl);
    std::vector<std::shared_ptr<Kit::ViewController>> stack;
    // Until the main menu is built the browser stands alone (logged as the start-up does).
    if (std::shared_ptr<Kit::ViewController> menu = makeScreen("MainMenuViewController", "MainMenu"))
        stack.push_back(menu);
    // The last entry is the screen on top, so the browser covers the menu and going back from it
    // reaches the menu.
    stack.push_back(browser);
    _handedOver = true;
    navigation->setViewControllers(stack, true);
}

void PromotionViewController::fadeOutToMainMenu()
{
    if (_handedOver)
        return;
    dismissalBookkeeping();
    fade(1, kFadeSeconds);
    // Drops a step queued by an earlier press, so repeated presses leave one pending and the 0.5 s
    // starts anew.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this, "gotoMainMenu");
    after("gotoMainMenu", &PromotionViewController::gotoMainMenu);
}

void PromotionViewController::dontAskPressed()
{
    frontEnd().playSelectSound();
    if (_dontAskButton)
        _dontAskButton->setSelected(!_dontAskButton->isSelected());
}

void PromotionViewController::gotoMainMenu()
{
    // A queued step can outlive its purpose: close is pressed, then the picture is tapped within
    // 0.5 s. The browser has then taken the stack, and without this test the menu would replace
    // it.
    if (_handedOver)
        return;
    frontEnd().setEnableLoadingScreen(true);
    _handedOver = true;
    std::shared_ptr<Kit::ViewController> menu = makeScreen("MainMenuViewController", "MainMenu");
    if (menu)
        if (Kit::NavigationController* navigation = navigationController())
            navigation->setViewControllers({menu}, false);
    frontEnd().startFadeIn();
}

std::shared_ptr<Kit::ViewController> PromotionViewController::makeScreen(const char* className, const char* nib)
{
    std::shared_ptr<Kit::ViewController> screen = Kit::ClassRegistry::shared().makeController(className);
    if (!screen)
    {
        Core::kqPrintf("ERROR:(PromotionViewController) no class %s\n", className);
        return nullptr;
    }
    screen->setNibName(nib);
    return screen;
}

void PromotionViewController::handleReturnFromBackground() { readdToSuperview(_activityIndicator); }

} // namespace Vyx::Shell
