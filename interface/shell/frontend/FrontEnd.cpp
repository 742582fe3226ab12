/*
 * Fills the table of callbacks through which the front-end screens reach the delegate, the sounds,
 * the render system and the settings, and registers their classes by name. The table is one shared
 * object, built from the defaults on first use, and a caller may replace its entries one by one.
 */
#include "interface/shell/frontend/FrontEnd.h"

#include "game/data/SoundData.h"
#include "game/play/SoundManager.h"
#include "game/presentation/RenderSystem.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/web/WebFetcher.h"
#include "interface/kit/web/WebView.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/frontend/EncodedURLImageView.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/PromotionScreen.h"
#include "interface/shell/frontend/WebBrowser.h"

namespace Vyx::Shell {

namespace {

// Not owned. The default callbacks read it at each call, so a delegate may be installed after the
// table was built, and must be taken out with null before it is destroyed.
AppDelegate* gDelegate = nullptr;

FrontEndServices defaults()
{
    FrontEndServices s;
    s.setEnableLoadingScreen = [](bool on) {
        if (gDelegate)
            gDelegate->setEnableLoadingScreen(on);
    };
    s.supportsBackgrounding = [] { return gDelegate && gDelegate->supportsBackgrounding(); };
    s.showPopUp = [](std::shared_ptr<Kit::View> view) {
        if (gDelegate)
            gDelegate->showPopUp(std::move(view));
    };
    s.closePopUp = [] {
        if (gDelegate)
            gDelegate->closePopUp();
    };
    s.openURL = [](const std::string&) { return false; };
    s.playSelectSound = [] {
        Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
        if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->_UISelect)
            sounds.playSound(global->_UISelect);
    };
    s.startFadeIn = [] {
        if (Game::GameRenderSystem* render = Game::GameRenderSystem::current())
            render->startFadeIn(0, 0);
    };
    // By default no promotion is blocked, and declining one records nothing.
    s.isPromoAllowed = [](const std::string&) { return true; };
    s.declinePromo = [](const std::string&) {};
    s.promotionImageURL = [] { return promotionImageURLFrom(Kit::Bundle::main()); };
    return s;
}

} // namespace

FrontEndServices& frontEnd()
{
    static FrontEndServices services = defaults();
    return services;
}

// Assigns into the existing object, so references from frontEnd() stay valid; a callback copied
// out earlier does not change.
void resetFrontEnd() { frontEnd() = defaults(); }

void installFrontEndDelegate(AppDelegate* delegate) { gDelegate = delegate; }

// Returns an empty string when the file, the key or its value is missing. Trailing slashes go
// because the appended path begins with its own: a value ending in two slashes loses both.
std::string promotionImageURLFrom(const Kit::Bundle& bundle)
{
    Kit::StringTable settings;
    std::vector<std::string> errors;
    const std::string path = bundle.pathForResource("Settings", "strings");
    if (path.empty() || !settings.load(path, errors))
        return "";
    const std::string* server = settings.find(kPromotionServerKey);
    if (!server || server->empty())
        return "";
    std::string base = *server;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kPromotionImagePath;
}

void registerFrontEndClasses()
{
    Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<MainMenuViewController>("MainMenuViewController");
    registry.registerController<PromotionViewController>("PromotionViewController");
    registry.registerController<WebBrowserViewController>("WebBrowserViewController");
    Kit::WebView::registerClass(registry);
    registry.registerView<VQEncodedURLImageView>("VQEncodedURLImageView");
}

// Both tests must pass: a web scheme, and an address that resolves without a base, so a relative
// path fails.
bool isWebAddress(const std::string& url)
{
    return Kit::isWebScheme(Kit::webUrlScheme(url)) && !Kit::resolveWebUrl("", url).empty();
}

} // namespace Vyx::Shell
