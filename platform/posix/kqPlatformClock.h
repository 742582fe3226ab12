#pragma once
// The absolute-time clock the engine reads (a Mach-style time base on the original
// target; CLOCK_MONOTONIC here). Tests install their own source to drive time.
#include <cstdint>

namespace Vyx::Platform {

using ClockSource = uint64_t (*)();

// Nanoseconds from an arbitrary origin, never decreasing.
uint64_t clockNanoseconds();

// Installs a clock source (null restores the monotonic clock); returns the previous one.
ClockSource setClockSource(ClockSource source);

} // namespace Vyx::Platform
