#pragma once
// The screen between the start-up screen and the main menu: the developer's logo with the
// spinner while one promotion picture downloads; when it carries a web link the player has
// not declined, the picture fades in out of black, a tap opens the link (in the in-app
// browser over the main menu on this host), the close control goes on to the main menu and
// the don't-ask toggle declines the link. Anything else goes on to the main menu at once.
// Either way the main menu becomes the only screen. Main thread.
#include <memory>
#include <string>

#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class Button;
class ImageView;
class Timer;
} // namespace Vyx::Kit

namespace Vyx::Shell {

class VQEncodedURLImageView;

class PromotionViewController : public Kit::ViewController
{
public:
    static constexpr double kDownloadTimeout = 3.0;
    static constexpr double kPollSeconds = 0.03;
    static constexpr double kFadeSeconds = 0.5;

    ~PromotionViewController() override;
    const char* className() const override { return "PromotionViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    // The nib's actions.
    void launchWebBrowser();
    void fadeOutToMainMenu();
    void dontAskPressed();

    void checkPromoImageStatus(Kit::Timer& timer);
    void gotoMainMenu();
    void handleReturnFromBackground();

    Kit::View* promoImageView() const { return _promoImageView.get(); }
    Kit::Button* dontAskButton() const { return _dontAskButton.get(); }
    Kit::ImageView* loadingView() const { return _loadingView.get(); }
    Kit::ActivityIndicator* activityIndicator() const { return _activityIndicator.get(); }
    Kit::View* theBlackness() const { return _theBlackness.get(); }
    VQEncodedURLImageView* promoImage() const { return _promoImage.get(); }
    const std::string& promoUrl() const { return _promoUrl; }

private:
    void fade(float alpha, double seconds);
    void fadeToPromoView();
    void dismissalBookkeeping();
    void releasePromoImage();
    // The next step after the fade to black.
    void after(const char* selector, void (PromotionViewController::*step)());
    // A new screen by class name with its nib; null (logged) when the class is not built.
    std::shared_ptr<Kit::ViewController> makeScreen(const char* className, const char* nib);

    std::shared_ptr<Kit::View> _promoImageView;
    std::shared_ptr<Kit::Button> _dontAskButton;
    std::shared_ptr<Kit::ImageView> _loadingView;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    std::shared_ptr<Kit::View> _theBlackness;
    // Kept apart from the container: dropped when the download ends, while the picture it
    // shows stays in promoImageView.
    std::shared_ptr<VQEncodedURLImageView> _promoImage;
    std::string _promoUrl; // empty until a picture is accepted
    std::shared_ptr<Kit::Timer> _poll;
    bool _handedOver = false;
};

} // namespace Vyx::Shell
