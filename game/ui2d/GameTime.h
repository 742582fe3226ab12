#pragma once
// The game's clocks: the application clock always runs, the game clock can be paused. Each
// turns the frame clock into a per-frame step, scaled and clamped, and a running time.
#include "game/core/GameClock.h"

namespace Vyx::Game {

struct FrameClock
{
    bool _active = true;
    float _scale = 1.0f;
    float _minimumStep = 0.0f;
    float _maximumStep = -1.0f; // 0 or below: no upper limit
    float _seconds = 0.0f;      // kept in [0, 16384)
    float _secondsDelta = 0.0f;
    GameTicks _lastUpdateTime = 0;

    void update(GameTicks now);
};

class GameTime
{
public:
    static GameTime& instance();
    // Both clocks limited to a 0.1 s step.
    void userInstantiate();
    void update();
    void reset() { *this = GameTime(); }

    float getAppDelta() const { return _appTime._secondsDelta; }
    int getAppDeltaMs() const { return int(_appTime._secondsDelta * 1000.0f); }
    float getAppTime() const { return _appTime._seconds; }
    int getAppTimeMs() const { return int(_appTime._seconds * 1000.0f); }
    float getGameTime() const { return _gameTime._seconds; }
    int getGameTimeMs() const { return int(_gameTime._seconds * 1000.0f); }
    float getDeltaTime() const { return _gameTime._secondsDelta; }
    int getGameDeltaMs() const { return int(_gameTime._secondsDelta * 1000.0f); }
    void pauseGameTime() { _gameTime._active = false; }
    void resumeGameTime() { _gameTime._active = true; }

    FrameClock _appTime;
    FrameClock _gameTime;
};

} // namespace Vyx::Game
