#pragma once
// The strum pad with the hint of the next note's frets.
#include <array>
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class StrumPadHud : public HudWidget
{
public:
    explicit StrumPadHud(PlayerState* state);
    void receive(const ObjectMessage& m) override;
    // What the refresh shows (tests): lane k's lights, the mute lights, the star-power pads.
    bool laneLight(int k, int which) const { return _lights[size_t(k)][size_t(which)]->shown(); }
    bool muteLight(bool starPower) const { return (starPower ? _muteSp : _mute)[0]->shown(); }
    bool starPad() const { return _padSp[0]->shown(); }

private:
    void refresh();
    PlayerState* _state;
    HudSprite* _pad;
    std::array<HudSprite*, 2> _padSp{};
    std::array<std::array<HudSprite*, 2>, 4> _lights{}; // lane, light 0/1 (one sprite each, not a pair)
    std::array<HudSprite*, 2> _mute{}, _muteSp{};
    bool _hasNote = false;
    uint8_t _gems = 0;
    uint16_t _flags = 0;
    bool _songOver = false;
};

} // namespace Vyx::Game
