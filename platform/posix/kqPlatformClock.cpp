/*
 * Reads time and sleeps through two atomic function pointers that can be swapped at run time. The
 * setters replace null with the built-in function, so neither pointer is ever null and callers
 * invoke them unchecked.
 */
#include "platform/posix/kqPlatformClock.h"

#include <atomic>
#include <cerrno>
#include <time.h>

namespace Vyx::Platform {

namespace {
uint64_t monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void realSleep(uint32_t microseconds)
{
    // 1500000 microseconds become 1 s and 500000000 ns; nanosleep rejects a tv_nsec of 1000000000
    // or more. An interrupted sleep resumes with the time left, not the whole wait.
    timespec want{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000L};
    timespec left{};
    while (nanosleep(&want, &left) != 0 && errno == EINTR)
        want = left;
}

// Read from every thread; a test swaps them while others may be reading.
std::atomic<ClockSource> gSource{&monotonicNanoseconds};
std::atomic<SleepFunction> gSleep{&realSleep};
} // namespace

uint64_t clockNanoseconds()
{
    return gSource.load(std::memory_order_acquire)();
}

ClockSource setClockSource(ClockSource source)
{
    return gSource.exchange(source ? source : &monotonicNanoseconds, std::memory_order_acq_rel);
}

void sleepMicroseconds(uint32_t microseconds)
{
    gSleep.load(std::memory_order_acquire)(microseconds);
}

SleepFunction setSleepFunction(SleepFunction sleep)
{
    return gSleep.exchange(sleep ? sleep : &realSleep, std::memory_order_acq_rel);
}

} // namespace Vyx::Platform
