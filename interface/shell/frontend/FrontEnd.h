#pragma once
// The front-end screens' shared asks of the program: the delegate's loading screen and
// pop-up, the system's opener for addresses, the select sound, the render system's fade-in,
// the player's declined promotions and the promotion picture's address. Tests replace them;
// the defaults reach the delegate installed here, the game's sounds and render system, and
// the main bundle's settings. Main thread.
#include <functional>
#include <memory>
#include <string>

namespace Vyx::Kit {
class Bundle;
class View;
} // namespace Vyx::Kit

namespace Vyx::Shell {

class AppDelegate;

struct FrontEndServices
{
    std::function<void(bool)> setEnableLoadingScreen;
    std::function<bool()> supportsBackgrounding;
    std::function<void()> closePopUp;
    // Shows a view in the delegate's pop-up layer over the screen (closePopUp takes it away).
    std::function<void(std::shared_ptr<Kit::View> view)> showPopUp;
    // Hands an address to the system; false when it cannot be opened there.
    std::function<bool(const std::string& url)> openURL;
    std::function<void()> playSelectSound;
    std::function<void()> startFadeIn;
    std::function<bool(const std::string& url)> isPromoAllowed;
    std::function<void(const std::string& url)> declinePromo;
    std::function<std::string()> promotionImageURL;
};
FrontEndServices& frontEnd();
void resetFrontEnd();

// The settings file of the interface bundle and the promotion server's key in it; the
// picture is that server's kPromotionImagePath. An empty or missing value: no promotion.
inline constexpr const char* kFrontEndSettings = "Settings.strings";
inline constexpr const char* kPromotionServerKey = "PromotionServer";
inline constexpr const char* kPromotionImagePath = "/RZVQ_01_injected.png";
std::string promotionImageURLFrom(const Kit::Bundle& bundle);

// The delegate the defaults use (null: none; its own calls are then skipped).
void installFrontEndDelegate(AppDelegate* delegate);
// The promotion and web screens by class name.
void registerFrontEndClasses();

// Only these go to the system or count as a promotion's link.
bool isWebAddress(const std::string& url);

} // namespace Vyx::Shell
