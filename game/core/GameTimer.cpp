/*
 * Measures seconds on the game clock with paused spans left out, and lists indexed timers in a
 * shared table. start() sets the origin and resume() moves it forward by the length of the pause.
 * update() derives the elapsed time from that origin, so a paused timer keeps its last value.
 */
#include "game/core/GameTimer.h"

#include "game/core/GameLog.h"

namespace Vyx::Game {

namespace {
GameTimer* timerTable[GameTimer::kTableSize] = {};
}

GameTimer::GameTimer(int32_t index) : _index(index)
{
    if (index == -1)
        return;
    if (index < 0 || index >= kTableSize)
    {
        VQ_ERROR("GameTimer", "timer index %d outside the table of %d; left unregistered", int(index),
                 int(kTableSize));
        _index = -1;
        return;
    }
    timerTable[index] = this;
}

GameTimer::~GameTimer()
{
    // A later timer with the same index may hold the slot by now; its entry must stay.
    if (_index >= 0 && timerTable[_index] == this)
        timerTable[_index] = nullptr;
}

GameTimer* GameTimer::get(int32_t index) { return index >= 0 && index < kTableSize ? timerTable[index] : nullptr; }

void GameTimer::start()
{
    _startTime = _pauseTime = gameClockNow();
    _elapsed = 0.0f;
    _running = true;
}

void GameTimer::pause()
{
    if (!_running)
        return; // a second pause would lose the first pause's start
    _pauseTime = gameClockNow();
    _running = false;
}

void GameTimer::resume()
{
    if (_running)
        return;
    _startTime += gameClockNow() - _pauseTime;
    _running = true;
}

void GameTimer::update()
{
    if (_running)
        _elapsed = wrappedTickDifference(_startTime, gameClockNow());
}

void GameTimer::shift(int32_t ms)
{
    if (ms == 0)
        return;
    // Start and elapsed time move together, so the value is right even while paused: 500 ms is
    // 131072 ticks and 0.5 seconds.
    _startTime -= GameTicks(int64_t(ms) * 262144 / 1000);
    _elapsed += float(ms) / 1000.0f;
}

} // namespace Vyx::Game
