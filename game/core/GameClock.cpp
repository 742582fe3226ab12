#include "game/core/GameClock.h"

#include <cmath>

#include "game/core/LockedHook.h"
#include "engine/core/system/kqTime.h"
#include "platform/posix/kqPlatformClock.h"

namespace Vyx::Game {

namespace {

LockedHook<GameClockSource> clockHook;
LockedHook<GameSleep> sleepHook;

GameTicks machineTicks()
{
    // The Core clock: the machine's counter taken from the Core's start, in 2^-18 s. The
    // game's clock reads 0 at start-up, the previous frame start of the first frame tick;
    // the counter's own origin (the machine's boot) would make that first frame as long as
    // the machine has been up.
    return GameTicks(Core::kqSystemTime::getTicks32());
}

} // namespace

GameClockSource setGameClockSource(GameClockSource source) { return clockHook.set(std::move(source)); }

GameSleep setGameSleep(GameSleep sleep) { return sleepHook.set(std::move(sleep)); }

GameTicks gameClockNow()
{
    GameClockSource source = clockHook.get();
    return source ? source() : machineTicks();
}

void gameSleep(float seconds)
{
    GameSleep sleep = sleepHook.get();
    if (sleep)
        sleep(seconds);
    else if (seconds > 0.0f)
        Platform::sleepMicroseconds(uint32_t(double(seconds) * 1e6));
}

float wrappedDifference(float a, float b)
{
    float d = b - a;
    if (std::fabs(d) < 5e-7f)
        return 0.0f;
    if (std::fabs(d) >= kClockWrapSeconds / 2)
        d += d > 0 ? -kClockWrapSeconds : kClockWrapSeconds;
    return d;
}

} // namespace Vyx::Game
