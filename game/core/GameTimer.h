#pragma once
// Pausable clock objects on the frame clock; timer 0 is the song clock of the 3D mode.
#include "game/core/GameClock.h"
#include "game/core/Object.h"

namespace Vyx::Game {

class GameTimer : public Object
{
public:
    static constexpr int32_t kTableSize = 4;

    // An index other than -1 enters the timer in the table (0 to kTableSize - 1).
    explicit GameTimer(int32_t index = -1);
    ~GameTimer() override;
    GameTimer(const GameTimer&) = delete;
    GameTimer& operator=(const GameTimer&) = delete;

    void start();
    void pause();
    // Takes the paused time out of the clock; a running timer is left as it is.
    void resume();
    void update() override;
    // Moves the start back by ms (a negative ms sets the clock back).
    void shift(int32_t ms);

    float getElapsed() const { return _elapsed; }
    bool isRunning() const { return _running; }
    int32_t getIndex() const { return _index; }

    static GameTimer* get(int32_t index);
    static bool exists(int32_t index) { return get(index) != nullptr; }

private:
    int32_t _index;
    GameTicks _startTime = 0;
    GameTicks _pauseTime = 0;
    float _elapsed = 0.0f;
    bool _running = false;
};

} // namespace Vyx::Game
