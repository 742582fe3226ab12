#pragma once
// The multiplier, its streak segments and the streak text.
#include <array>
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class MultiplierMeter : public HudWidget
{
public:
    static constexpr int kSegments = 10;
    // Three digits of the 12-point HUD font, and one point: the printer breaks a line that
    // reaches its box's edge.
    static constexpr int kStreakTextWidth = 37;
    explicit MultiplierMeter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    int litSegments() const;
    int32_t segmentFrame(int i) const { return _segments[size_t(i)]->frame(); }
    int32_t multiplierFrame() const { return _multiplier->frame(); }

private:
    PlayerState* _state;
    HudSprite *_bg2, *_multiplier, *_counter;
    std::array<HudSprite*, kSegments> _segments{};
    TextObject* _streakText;
    int32_t _streak = 0;
    HudIntroSlide _intro;
};

} // namespace Vyx::Game
