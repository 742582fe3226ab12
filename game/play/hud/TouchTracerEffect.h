#pragma once
// Tracers along a held touch.
#include <cstdint>
#include <vector>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

// Tracers where a held touch moves inside a tracing zone (made by the song mode through the
// HUD service); drawn only while the global switch is on.
class TouchTracerEffect : public HudWidget
{
public:
    // Tracers alive at once; a trail past it drops its newest points.
    static constexpr int32_t kMaxTracers = 64;
    TouchTracerEffect();
    void update() override;
    void receive(const ObjectMessage& m) override;
    void draw() const override;
    int32_t tracerCount() const { return int32_t(_tracers.size()); }
    static void setDrawing(bool on);
    static bool drawing();

private:
    std::vector<HudSprite*> _tracers;
};

} // namespace Vyx::Game
