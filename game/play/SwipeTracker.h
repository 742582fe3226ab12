#pragma once
// Follows one touch over the strum area and measures its swipe: the step count grows with
// the distance moved, a sharp turn starts the swipe again, and once it has more than two
// steps the swipe's angle is the direction from its start to its last point.
#include <cstdint>

#include "game/play/TouchInput.h"

namespace Vyx::Game {

class SwipeTracker
{
public:
    // A turn sharper than this (degrees) restarts the swipe.
    static constexpr float kRestartTurnDegrees = 145.0f;

    void setArea(const ScreenRect& strumArea) { _area = strumArea; }
    // Once per frame with the touch state of the same index; sends the touch trail.
    void step(const TouchState& touch);
    // Used by a judgement: an active swipe stops counting until the finger starts another.
    void consume() { _consumed = true; }

    bool isActive() const { return !_consumed && _steps > 2; }
    bool isConsumed() const { return _consumed; }
    int32_t getSteps() const { return _steps; }
    float getAngle() const { return _angle; }
    float getDirection() const { return _direction; }
    Position getStart() const { return {_x0, _y0}; }
    Position getLast() const { return {_x, _y}; }

    // The turn between two directions in degrees, 0 to 180 (the shorter way round).
    static float turnBetween(float a, float b);

private:
    void feed(int32_t x, int32_t y);

    ScreenRect _area;
    int32_t _x = 0, _y = 0;
    float _direction = 0.0f;
    bool _consumed = false;
    bool _hasDirection = false;
    int32_t _steps = 0;
    bool _startedOutside = false;
    int32_t _x0 = 0, _y0 = 0;
    float _angle = 0.0f;
};

} // namespace Vyx::Game
