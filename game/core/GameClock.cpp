#include "game/core/GameClock.h"

#include <cmath>

#include "game/core/LockedHook.h"
#include "platform/posix/kqPlatformClock.h"

namespace Vyx::Game {

namespace {

LockedHook<GameClockSource> clockHook;
LockedHook<GameSleep> sleepHook;

GameTicks machineTicks()
{
    // tick x 2^18 / frequency without overflowing 64 bits.
    uint64_t now = Platform::clockNanoseconds();
    uint64_t whole = now / Platform::kClockFrequency, part = now % Platform::kClockFrequency;
    return GameTicks((whole << 18) + (part << 18) / Platform::kClockFrequency);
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
