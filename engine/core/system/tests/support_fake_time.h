#pragma once
// A test clock and sleep: the clock reads a counter the test moves, and each sleep
// advances it by the time asked instead of waiting.
#include <atomic>
#include <cstdint>

#include "platform/posix/kqPlatformClock.h"

namespace FakeTime {

inline std::atomic<uint64_t> gNanoseconds{0};
inline std::atomic<uint64_t> gSleptMicroseconds{0};
inline std::atomic<uint32_t> gLastSleep{0};

inline uint64_t clock()
{
    return gNanoseconds.load();
}
inline void sleep(uint32_t microseconds)
{
    gLastSleep = microseconds;
    gSleptMicroseconds += microseconds;
    gNanoseconds += uint64_t(microseconds) * 1000u;
}

// Installs both for the lifetime of the object.
struct Scope
{
    Scope(uint64_t startNanoseconds = 0)
    {
        gNanoseconds = startNanoseconds;
        gSleptMicroseconds = 0;
        gLastSleep = 0;
        previousClock = Vyx::Platform::setClockSource(&clock);
        previousSleep = Vyx::Platform::setSleepFunction(&sleep);
    }
    ~Scope()
    {
        Vyx::Platform::setClockSource(previousClock);
        Vyx::Platform::setSleepFunction(previousSleep);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Vyx::Platform::ClockSource previousClock;
    Vyx::Platform::SleepFunction previousSleep;
};

} // namespace FakeTime
