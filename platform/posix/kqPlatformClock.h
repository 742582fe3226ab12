#pragma once
// The absolute-time clock the engine reads (a Mach-style time base on the original
// target; CLOCK_MONOTONIC here) and the sleep the engine's threads take. Tests install
// their own clock and sleep to drive time without waiting.
#include <cstdint>

namespace Vyx::Platform {

using ClockSource = uint64_t (*)();
using SleepFunction = void (*)(uint32_t microseconds);

// Nanoseconds from an arbitrary origin, never decreasing.
uint64_t clockNanoseconds();

// Counter increments per second of clockNanoseconds (the time base: numerator 1, denominator 1).
inline constexpr uint64_t kClockFrequency = 1000000000ull;

// Installs a clock source (null restores the monotonic clock); returns the previous one.
ClockSource setClockSource(ClockSource source);

// The calling thread sleeps (usleep, retried over interruptions).
void sleepMicroseconds(uint32_t microseconds);

// Installs a sleep (null restores the real one); returns the previous one.
SleepFunction setSleepFunction(SleepFunction sleep);

} // namespace Vyx::Platform
