#pragma once
// The star power meter and its button (touch zones from the tuning).
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class StarPowerHud : public HudWidget
{
public:
    explicit StarPowerHud(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    int32_t fillFrame() const { return _fill->frame(); }

private:
    StarPowerState* _sp;
    HudSprite *_button, *_bg, *_fill, *_ready;
    int32_t _lastEnergy = 0;
    int32_t _fillTarget = 0;
    HudIntroSlide _intro;
};

} // namespace Vyx::Game
