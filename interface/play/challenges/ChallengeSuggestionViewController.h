#pragma once
// The Duro Ruredo: one sentence from the challenge suggestion service under a glowing crystal
// ball with rising smoke and a hum. Go opens the suggested challenge's details, or the store
// when the service suggested none; back plays the entry backwards and returns to the
// challenge viewer. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/play/challenges/CrystalBallSmoke.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ImageView;
class Label;
class Timer;
} // namespace Vyx::Kit

namespace Vyx::Game {
class LoopingSoundPlayer;
}

namespace Vyx::Game::Data {
class ChallengeDesc;
}

namespace Vyx::Shell {
class AnimatedImageView;
}

namespace Vyx::Play {

class ChallengeSuggestionViewController : public Shell::VQViewController
{
public:
    static constexpr float kOracleRise = 30;
    static constexpr double kHumStepSeconds = 0.03, kBallFrameSeconds = 0.03;

    ChallengeSuggestionViewController();
    ~ChallengeSuggestionViewController() override;
    const char* className() const override { return "ChallengeSuggestionViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Nothing before the view is loaded (there is no ball yet).
    void setCrystalBallFrame(int32_t frame);
    void gotoChallengeDetails();
    void cancel() { back(); }
    void back() override;
    void transitionBack();
    void closeStorePopUp();
    void updateHumSfx(Kit::Timer& timer);
    // The service's sentence and challenge as this screen asks for them: the service made on
    // first use, its unset tracker and favourite instrument the profile's; none (and no
    // challenge) when nothing fits. Between the game thread's passes.
    static std::optional<std::string> askService(Game::Data::ChallengeDesc** challenge);

    const std::shared_ptr<Kit::View>& duroRuredoView() const { return _duroRuredoView; }
    const std::shared_ptr<Kit::View>& suggestionView() const { return _suggestionView; }
    const std::shared_ptr<Shell::AnimatedImageView>& crystalBall() const { return _crystalBall; }
    const std::shared_ptr<Kit::ImageView>& smokeLayer1() const { return _smokeLayer1; }
    const std::shared_ptr<Kit::ImageView>& smokeLayer2() const { return _smokeLayer2; }
    const std::shared_ptr<Kit::Label>& challengeSuggestionText() const { return _challengeSuggestionText; }
    const Game::Data::ChallengeDesc* suggestedChallenge() const { return _suggestedChallenge; }
    float suggestionViewHeight() const { return _suggestionViewHeight; }
    CrystalBallSmoke& smoke() { return _smoke; }
    Game::LoopingSoundPlayer* humPlayer() const { return _hum.get(); }
    const std::shared_ptr<Kit::Timer>& humUpdateTimer() const { return _humTimer; }

private:
    void stopHumTimer();

    std::shared_ptr<Kit::View> _duroRuredoView, _suggestionView;
    std::shared_ptr<Shell::AnimatedImageView> _crystalBall;
    std::shared_ptr<Kit::ImageView> _smokeLayer1, _smokeLayer2;
    std::shared_ptr<Kit::Label> _challengeSuggestionText;
    Game::Data::ChallengeDesc* _suggestedChallenge = nullptr;
    float _suggestionViewHeight = 0;
    CrystalBallSmoke _smoke;
    std::unique_ptr<Game::LoopingSoundPlayer> _hum;
    std::shared_ptr<Kit::Timer> _humTimer;
};

} // namespace Vyx::Play
