#pragma once
// The song's progress bar, its accuracy and the time left.
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class SongProgressMeter : public HudWidget
{
public:
    explicit SongProgressMeter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    // The step of update (tests): elapsed song time in ms.
    void step(int32_t elapsedMs);
    int32_t bar() const { return _bar; }
    int32_t fill() const { return _fill; }
    const char* accuracyText() const { return _accuracy->getText(); }
    const char* timeText() const { return _time->getText(); }
    int32_t songLengthMs() const { return _lengthMs; }
    void setSongLengthMs(int32_t ms) { _lengthMs = ms < 0 ? 0 : ms; }

private:
    int32_t _lengthMs = 0;
    int32_t _pending = 0, _hits = 0, _passed = 0;
    int32_t _bar = 0, _fill = 0;
    TextObject* _accuracy;
    TextObject* _time;
    HudSprite *_overlay, *_arrow, *_tail, *_progress, *_head, *_glow, *_timeLeft;
};

} // namespace Vyx::Game
