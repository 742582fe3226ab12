#pragma once
// The game's frame clock: an unsigned 32-bit count of 2^-18 s from start-up (the Core's
// clock; it wraps every 16384 s).
// Differences are taken on the integer ticks before any float conversion: a float tick
// count near the wrap is only good to about 2 ms. Clock and sleep are injectable.
#include <cstdint>
#include <functional>

namespace Vyx::Game {

using GameTicks = uint32_t;
inline constexpr double kTickSeconds = 1.0 / 262144.0; // 2^-18 s
inline constexpr float kClockWrapSeconds = 16384.0f;

using GameClockSource = std::function<GameTicks()>;
using GameSleep = std::function<void(float seconds)>;

// Empty restores the machine clock / the engine's thread sleep; both answer the previous one.
GameClockSource setGameClockSource(GameClockSource source);
GameSleep setGameSleep(GameSleep sleep);

GameTicks gameClockNow();
void gameSleep(float seconds);

inline GameTicks secondsToTicks(double seconds) { return GameTicks(int64_t(seconds * 262144.0)); }
inline float ticksToSeconds(GameTicks ticks) { return float(double(ticks) * kTickSeconds); }

// From a (earlier) to b (later): the shorter way round the wrap; 0 within 5e-7 s.
inline float wrappedTickDifference(GameTicks a, GameTicks b)
{
    return float(double(int32_t(b - a)) * kTickSeconds);
}

// The same rule on seconds already converted: d within 5e-7 is 0, and a difference of half
// the wrap or more is brought round to the shorter one.
float wrappedDifference(float a, float b);
// x is later than y when the wrapped difference from y to x is positive.
inline bool isLater(float x, float y) { return wrappedDifference(y, x) > 0.0f; }

} // namespace Vyx::Game
