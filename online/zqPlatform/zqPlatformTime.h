#pragma once
// Time stamps and sleeping. The wall clock is for stamps that leave the process; every
// timer, keep-alive and time-out reads the monotonic clock, which tests replace through
// Vyx::Platform::setClockSource, and sleeps go through the engine's replaceable sleep.
#include <cstdint>

namespace zqPlatformTime {

// Microseconds since the epoch (wall clock).
uint64_t getTimeStamp();
// Microseconds of the monotonic clock (arbitrary origin, never decreasing).
uint64_t getMonotonicTimeStamp();
// (end - start) microseconds in seconds.
float getElapsedSeconds(uint64_t start, uint64_t end);
// Monotonic milliseconds on 32 bits (wraps).
uint32_t getMilliseconds();
// (end - start) / 1000 on unsigned 32 bits, for two values of getMilliseconds.
uint32_t getSecondsBetween(uint32_t start, uint32_t end);
void sleep(uint32_t milliseconds);

} // namespace zqPlatformTime
