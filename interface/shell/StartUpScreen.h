#pragma once
// The first screen: the publisher's logo, black, the developer's logo with the spinner, then,
// once the game reports the front end loaded ("newGameModeLoaded") and the sequence has
// ended, the promotion screen as the only screen. It asks the game thread for the front end
// as it appears.
#include <cstdint>
#include <memory>

#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class ImageView;
} // namespace Vyx::Kit

namespace Vyx::Shell {

class StartUpViewController : public Kit::ViewController
{
public:
    static constexpr double kLogoSeconds = 1.0;
    static constexpr double kFadeSeconds = 0.5;

    ~StartUpViewController() override;
    const char* className() const override { return "StartUpViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    // Registers the class by name for the interface files.
    static void registerClass();

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The base's, then the three outlets let go.
    void viewDidUnload() override;

    // The game's message, on the posting thread: the front end's arrival is taken on the
    // main thread (where the sequence's end is read), so the move happens once.
    void gameMessage(const std::string& event);
    void handleReturnFromBackground();

    bool gameLoaded() const { return _gameLoaded; }
    bool startUpInFinalState() const { return _finalState; }
    Kit::ImageView* loadingView() const { return _loadingView.get(); }
    Kit::ActivityIndicator* activityIndicator() const { return _activityIndicator.get(); }
    Kit::View* theBlackness() const { return _theBlackness.get(); }

private:
    void displayCorvaneLogo();
    void hideCorvaneLogo();
    void displayDevelopersLogo();
    void finalizeStartupSequence();
    void gotoPromoPage();
    void fade(float alpha, double seconds);
    void showLogo(const char* name);

    std::shared_ptr<Kit::ImageView> _loadingView;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    std::shared_ptr<Kit::View> _theBlackness;
    bool _gameLoaded = false; // main thread
    bool _finalState = false;
    bool _left = false;
    int32_t _observer = 0;
    // Cleared as the screen goes: an arrival still queued for the main thread is dropped.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace Vyx::Shell
