#pragma once
// A frame clock and sleep on virtual time, installed for one test's scope.
#include <vector>

#include "game/core/GameClock.h"

namespace Vyx::Game::Testing {

struct VirtualClock
{
    VirtualClock()
    {
        previousClock = setGameClockSource([this] { return now; });
        previousSleep = setGameSleep([this](float s) {
            sleeps.push_back(s);
            advance(s);
        });
    }
    ~VirtualClock()
    {
        setGameClockSource(previousClock);
        setGameSleep(previousSleep);
    }
    void advance(double seconds) { now += secondsToTicks(seconds); }
    void set(double seconds) { now = secondsToTicks(seconds); }

    GameTicks now = 0;
    std::vector<float> sleeps;
    GameClockSource previousClock;
    GameSleep previousSleep;
};

} // namespace Vyx::Game::Testing
