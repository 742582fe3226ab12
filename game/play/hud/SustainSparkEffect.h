#pragma once
// Sparks over the frets of a held sustain.
#include <array>
#include <climits>
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

// Sparks over the frets of a held sustain, and the lightning bolts' sound of a completed
// star-power phrase (made by the song mode through the HUD service).
class SustainSparkEffect : public HudWidget
{
public:
    static constexpr int32_t kNever = INT32_MAX;
    explicit SustainSparkEffect(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    // Update at a given song time (tests).
    void step(int32_t songMs);
    bool sparkShown(int fret, bool starPower) const { return (starPower ? _sp : _plain)[size_t(fret)]->shown(); }
    int32_t endMs() const { return _endMs; }

private:
    void hideAll();
    PlayerState* _state;
    std::array<HudSprite*, 4> _plain{}, _sp{};
    int32_t _endMs = kNever;
    bool _hideNext = false;
};

} // namespace Vyx::Game
