#pragma once
// The pause button: a touch that goes up inside it asks for the pause.
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class PauseButtonHud : public HudWidget
{
public:
    PauseButtonHud();
    void update() override;
    void receive(const ObjectMessage& m) override;
    bool enabled() const { return _enabled; }
    int32_t trackedTouch() const { return _tracked; }

private:
    HudSprite* _button;
    bool _enabled = true;
    int32_t _tracked = -1;
};

} // namespace Vyx::Game
