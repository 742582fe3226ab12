#pragma once
// Two views several screens share: the rock-rank header of one instrument (the current rank
// lit with the player's experience, the next rank with the experience still needed) and the
// three-picture progress bar whose fill is set at once or counted up in 0.03 s steps with a
// looping sound. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/kit/control/ImageView.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Kit {
class Timer;
}
namespace Vyx::Game::Data {
class Sound;
}

namespace Vyx::Shell {

class LevelUpSubView;

class RockRankHeaderView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr const char* kNibName = "RockRankHeaderView";

    // Built whole from the rank manager's figures of instrument 0 (guitar) or 1 (bass). A rank
    // list that is empty, or a rank index past it, gives no rank views and hides the figures
    // (decision 1573).
    explicit RockRankHeaderView(int32_t instrument);
    const char* className() const override { return "RockRankHeaderView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;

    const std::shared_ptr<Kit::View>& subView() const { return _subView; }
    const std::shared_ptr<Kit::View>& currRockRankView() const { return _currRockRankView; }
    const std::shared_ptr<Kit::View>& nextRockRankView() const { return _nextRockRankView; }
    const std::shared_ptr<Kit::ImageView>& instrumentIcon() const { return _instrumentIcon; }
    const std::shared_ptr<Kit::Label>& currRockRankSP() const { return _currRockRankSP; }
    const std::shared_ptr<Kit::Label>& nextRockRankSP() const { return _nextRockRankSP; }
    const std::shared_ptr<Kit::Label>& toNextLabel() const { return _toNextLabel; }

private:
    std::shared_ptr<Kit::View> _subView;
    std::shared_ptr<Kit::View> _currRockRankView;
    std::shared_ptr<Kit::View> _nextRockRankView;
    std::shared_ptr<Kit::ImageView> _instrumentIcon;
    std::shared_ptr<Kit::Label> _currRockRankSP;
    std::shared_ptr<Kit::Label> _nextRockRankSP;
    std::shared_ptr<Kit::Label> _toNextLabel;
};

// A bar of a left cap, a stretched middle and a right cap, filling its superview's width.
class UIVQProgressView : public Kit::View
{
public:
    static constexpr float kStepSeconds = 0.03f;

    // The three pictures by name, each in a view at the origin at its size (added left cap,
    // right cap, middle). The bar's own frame stays empty: the container gives the length.
    UIVQProgressView(const std::string& leftCap, const std::string& rightCap, const std::string& middle);
    ~UIVQProgressView() override;
    const char* className() const override { return "UIVQProgressView"; }

    // Clamped to 0 to 1; the caps and middle placed for W = superview width x fill.
    void setProgress(float progress);
    float progress() const { return _progress; }
    void clampProgress();

    // d > 0: the fill set so far becomes the target, counted up from 0 over d seconds.
    void setAnimRate(float seconds);
    void startAnimating();
    void stopAnimating();
    void updateAnimation();
    // 1 when no count-up runs (and toward a target of 0, decision 1574), else fill / target.
    float percentAnimDone() const;
    void setAnimToPercentageDone(float fraction);
    bool animDone() const { return _animProgressTarget == _progress; }
    // Run when a count-up reaches its target (holds what it captures).
    void setAnimEndAction(std::function<void()> action) { _animEnd = std::move(action); }
    Game::Data::Sound* loopingSound() const { return _loopingSound; }
    void setLoopingSound(Game::Data::Sound* sound) { _loopingSound = sound; }

    float animProgressTarget() const { return _animProgressTarget; }
    float animInc() const { return _animInc; }
    bool isAnimating() const { return _timer != nullptr; }
    const std::shared_ptr<Kit::ImageView>& leftCap() const { return _leftCap; }
    const std::shared_ptr<Kit::ImageView>& middle() const { return _middle; }
    const std::shared_ptr<Kit::ImageView>& rightCap() const { return _rightCap; }

    // Tests: the sound calls (default: the game's sound manager, once initialised).
    struct SoundCalls
    {
        std::function<void(Game::Data::Sound*)> play, stop;
    };
    static SoundCalls& soundCalls();

private:
    std::shared_ptr<Kit::ImageView> _leftCap, _middle, _rightCap;
    float _progress = 0;
    float _animProgressTarget = 0;
    float _animInc = 0;
    std::shared_ptr<Kit::Timer> _timer;
    std::function<void()> _animEnd;
    Game::Data::Sound* _loopingSound = nullptr;
};

} // namespace Vyx::Shell
