/*
 * Advances both clocks from a single reading of the game clock, so they measure the same frame.
 */
#include "game/ui2d/GameTime.h"

namespace Vyx::Game {

void FrameClock::update(GameTicks now)
{
    float d = _active ? wrappedTickDifference(_lastUpdateTime, now) : 0.0f;
    // Stored while paused too, so resuming does not add the length of the pause.
    _lastUpdateTime = now;
    if (!_active)
    {
        _secondsDelta = 0.0f;
        return;
    }
    d *= _scale;
    _secondsDelta = d;
    // Written as a negated comparison so that a NaN step also becomes the maximum.
    if (_maximumStep > 0.0f && !(d < _maximumStep))
        _secondsDelta = _maximumStep;
    if (!(_secondsDelta > _minimumStep))
        _secondsDelta = _minimumStep;
    float s = _seconds + _secondsDelta;
    // Subtracting half the wrap from each term keeps precision: with a wrap of 16384, 16383.95
    // plus 0.1 gives 8191.95 - 8191.9, about 0.05.
    if (s >= kClockWrapSeconds)
        s = (_seconds - kClockWrapSeconds / 2) + (_secondsDelta - kClockWrapSeconds / 2);
    if (s < 0.0f)
        s += kClockWrapSeconds;
    _seconds = s;
}

GameTime& GameTime::instance()
{
    static GameTime time;
    return time;
}

void GameTime::userInstantiate()
{
    _appTime._maximumStep = 0.1f;
    _gameTime._maximumStep = 0.1f;
}

void GameTime::update()
{
    GameTicks now = gameClockNow();
    _appTime.update(now);
    _gameTime.update(now);
}

} // namespace Vyx::Game
