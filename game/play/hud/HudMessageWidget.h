#pragma once
// The notification banner: its holder slides down, its text slides through.
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class HudMessageWidget : public HudWidget
{
public:
    explicit HudMessageWidget(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    const char* bannerText() const { return _text->getText(); }
    // The medal of a challenge: complete without tiers, else by its last completed tier
    // (bronze, silver, gold for 0-2); null for another tier: the icon stays as it was.
    static const char* medalFor(bool tiered, int32_t lastTier);
    const Sprite* medal() const { return _medal->getSprite(); }
    int phase() const { return _phase; }
    int holderState() const { return _holderState; }

private:
    void start();
    PlayerState* _state;
    TextObject* _text;
    HudSprite *_holder, *_icon, *_medal;
    int32_t _seenCounter = -1;
    bool _pending = false, _songOver = false;
    int _phase = 0; // 0 idle, 1 slide in, 2 hold, 3 slide out
    int32_t _phaseStart = 0, _displayMs = 0, _slideMs = 0;
    int _holderState = 0; // 0 up, 1 down-sliding, 2 down, 3 up-sliding
    int32_t _holderStart = 0;
    void moveHolder(int32_t now);
};

} // namespace Vyx::Game
