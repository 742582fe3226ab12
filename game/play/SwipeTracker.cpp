/*
 * Turns a touch's per-frame positions into a swipe. step() filters out touches that began outside
 * the area and passes the rest to feed(), which moves the last point and adds steps. The angle is
 * then worked out from the start and last points, so step() must run every frame, including the
 * one where the finger lifts, which resets the count.
 */
#include "game/play/SwipeTracker.h"

#include <cmath>

#include "game/core/ObjectMessenger.h"
#include "game/play/NoteEvents.h"

namespace Vyx::Game {

namespace {
constexpr float kDegreesPerRadian = 57.29577951308232f;

float directionDegrees(int32_t dx, int32_t dy)
{
    return std::atan2(float(dy), float(dx)) * kDegreesPerRadian;
}
} // namespace

float SwipeTracker::turnBetween(float a, float b)
{
    // Directions near +180 and -180 point the same way: a left swipe wobbling across the
    // axis is one swipe, not a reversal.
    return std::fabs(std::remainder(a - b, 360.0f));
}

void SwipeTracker::feed(int32_t x, int32_t y)
{
    if (_steps == 0)
    {
        _steps = 1;
        _x0 = _x = x;
        _y0 = _y = y;
        _hasDirection = false;
        _consumed = false;
        return;
    }
    const int64_t dx = int64_t(x) - _x, dy = int64_t(y) - _y;
    const int64_t d2 = dx * dx + dy * dy;
    // Moves of 5 points or less are dropped without moving the last point, so a slow drift still
    // adds up. A 12-point move gives 144, adds 2 to the first touch's 1, and makes the swipe
    // active.
    if (d2 < 26)
        return;
    const int32_t add = d2 <= 100 ? 1 : d2 <= 225 ? 2 : 3;
    const float direction = directionDegrees(int32_t(dx), int32_t(dy));
    if (_hasDirection && turnBetween(direction, _direction) > kRestartTurnDegrees)
    {
        // The new swipe starts at the turning point, not at the finger's present place.
        _x0 = _x;
        _y0 = _y;
        _consumed = false;
        _steps = 1;
    }
    _steps += add;
    _direction = direction;
    _hasDirection = true;
    _x = x;
    _y = y;
}

void SwipeTracker::step(const TouchState& touch)
{
    const Position p = touch.position();
    if (touch.pressed && !_area.contains(p))
        _startedOutside = true;
    if (touch.down && !_startedOutside)
        feed(touch.x, touch.y);
    if (touch.down && _hasDirection && _area.contains(p))
    {
        TouchTrailPoint trail{touch.x, touch.y, _direction};
        ObjectMessenger::getInstance().broadcast(ObjectMessage(MessageType::kTouchTrail, 0, &trail));
    }
    if (!touch.down)
    {
        // Lifting is what clears this: a finger that slides in from outside stays ignored until
        // then.
        _startedOutside = false;
        _steps = 0;
    }
    if (!_consumed && _steps > 2)
        _angle = directionDegrees(_x - _x0, _y - _y0);
}

} // namespace Vyx::Game
