/*
 * Reads the wall and monotonic clocks, derives 32-bit timer values from the latter, and sleeps
 * through the engine.
 */
#include "online/zqPlatform/zqPlatformTime.h"

#include <sys/time.h>

#include "platform/posix/kqPlatformClock.h"

namespace zqPlatformTime {

uint64_t getTimeStamp()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return uint64_t(tv.tv_sec) * 1000000ull + uint64_t(tv.tv_usec);
}

uint64_t getMonotonicTimeStamp()
{
    return Vyx::Platform::clockNanoseconds() / 1000u;
}

float getElapsedSeconds(uint64_t start, uint64_t end)
{
    // Reading the wrapped difference as signed makes an earlier end negative: start 3000000, end
    // 1000000 gives -2.0.
    return float(double(int64_t(end - start)) / 1000000.0);
}

uint32_t getMilliseconds()
{
    return uint32_t(getMonotonicTimeStamp() / 1000u);
}

uint32_t getSecondsBetween(uint32_t start, uint32_t end)
{
    // Unsigned subtraction survives one wrap: start 4294967000, end 1704 differ by 2000, giving 2.
    return uint32_t(end - start) / 1000u;
}

void sleep(uint32_t milliseconds)
{
    // Long sleeps in pieces: the engine's sleep takes 32-bit microseconds.
    while (milliseconds > 0)
    {
        const uint32_t step = milliseconds > 4000000u ? 4000000u : milliseconds;
        // 4000000 * 1000 still fits in 32 bits; 4294968 * 1000 would not.
        Vyx::Platform::sleepMicroseconds(step * 1000u);
        milliseconds -= step;
    }
}

} // namespace zqPlatformTime
