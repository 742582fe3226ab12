#pragma once
// One rock rank of the player's instrument: its number and title in a holder picture, and an
// experience bar that fills from the XP at which the rank begins to the XP at which the next
// begins. The rock-rank header shows two (the current one lit); the song-over screen fills
// their bars while it counts, blinks the next rank and lights it when reached. Main thread.
#include <cstdint>
#include <memory>

#include "interface/kit/control/ImageView.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Game::Data {
class RockRank;
}

namespace Vyx::Shell {

class AnimatedImageView;

class LevelUpSubView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr const char* kNibName = "LevelUpSubView";
    static constexpr int32_t kBarWidth = 150;
    // The bar starts here in the content view: the marker stands at the bar's end.
    static constexpr int32_t kBarLeft = 56;
    static constexpr const char* kHolderImage = "LevelHolder.png";
    static constexpr const char* kLitHolderImage = "LevelHolder_Lit.png";
    static constexpr const char* kBlinkAnimation = "LevelUpBlink";

    // The nib with the view as owner; the next rank is the one after this in the list of the
    // song-play settings' instrument (none: the bar's end is this rank's requirement).
    explicit LevelUpSubView(const Game::Data::RockRank& rank);
    const char* className() const override { return "LevelUpSubView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void setXpProgress(int32_t xp);
    bool hasFullProgress() const { return _fullProgress; }
    // The holder blinks ("LevelUpBlink" frames, looping) at the system data's interval.
    void playPreActiveAnim();
    // White title, the holder lit and still.
    void setActive();

    int32_t xpRequiredForCurrRank() const { return _xpRequiredForCurrRank; }
    int32_t xpRequiredForNextRank() const { return _xpRequiredForNextRank; }
    const std::shared_ptr<Kit::View>& subView() const { return _subView; }
    const std::shared_ptr<Kit::Label>& rockRankNumber() const { return _rockRankNumber; }
    const std::shared_ptr<Kit::Label>& rockRankTitle() const { return _rockRankTitle; }
    const std::shared_ptr<AnimatedImageView>& rankHolderImage() const { return _rankHolderImage; }
    const std::shared_ptr<Kit::ImageView>& progressStartImage() const { return _progressStartImage; }
    const std::shared_ptr<Kit::ImageView>& progressBarImage() const { return _progressBarImage; }
    const std::shared_ptr<Kit::ImageView>& progressPointImage() const { return _progressPointImage; }

    // The bar's width for XP x between c and n (64-bit, toward zero; decision 1572).
    static int32_t barWidth(int32_t x, int32_t c, int32_t n);

private:
    int32_t _xpRequiredForCurrRank = 0;
    int32_t _xpRequiredForNextRank = 0;
    std::shared_ptr<Kit::View> _subView;
    std::shared_ptr<Kit::Label> _rockRankNumber;
    std::shared_ptr<Kit::Label> _rockRankTitle;
    std::shared_ptr<AnimatedImageView> _rankHolderImage;
    std::shared_ptr<Kit::ImageView> _progressStartImage;
    std::shared_ptr<Kit::ImageView> _progressBarImage;
    std::shared_ptr<Kit::ImageView> _progressPointImage;
    bool _fullProgress = false;
};

} // namespace Vyx::Shell
