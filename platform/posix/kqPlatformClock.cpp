#include "platform/posix/kqPlatformClock.h"

#include <time.h>

namespace Vyx::Platform {

namespace {
uint64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
ClockSource gSource = &monotonicNanoseconds;
} // namespace

uint64_t clockNanoseconds()
{
    return gSource();
}

ClockSource setClockSource(ClockSource source)
{
    ClockSource previous = gSource;
    gSource = source ? source : &monotonicNanoseconds;
    return previous;
}

} // namespace Vyx::Platform
