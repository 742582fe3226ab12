#include "engine/core/system/kqTime.h"

#include <atomic>
#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"
#include "platform/posix/kqPlatformClock.h"

namespace Vyx::Core {

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSystemTime, &kqSystemTime::startClockOnRegistration)
KQ_NO_FIELDS(kqSystemTime)
KQ_IMPLEMENT_CLASS(kqTimeArithmetic)
KQ_NO_FIELDS(kqTimeArithmetic)

namespace {
// Written once at start-up (and by tests); read lock-free from every thread.
std::atomic<uint64_t> gBase{0};
std::atomic<int> gShift{0};
std::atomic<uint64_t> gFrequency{0};
} // namespace

float kqGetTimeWrapPeriod()
{
    return kTimeWrapPeriod;
}

float kqGetTimeHalfWrapPeriod()
{
    return kTimeHalfWrapPeriod;
}

void kqSystemTime::startClockOnRegistration()
{
    // A running clock keeps its origin: timers started before registration stay valid.
    if (gFrequency.load(std::memory_order_relaxed) == 0)
        initializeClock();
}

void kqSystemTime::initializeClock()
{
    // Time base numerator and denominator are both 1: the platform counter counts nanoseconds.
    const uint64_t numerator = 1, denominator = 1;
    uint64_t frequency = denominator * Platform::kClockFrequency / numerator;
    int shift = 0;
    while (frequency > kMaxClockFrequency)
    {
        frequency >>= 1;
        ++shift;
    }
    gShift.store(shift);
    gFrequency.store(frequency);
    gBase.store(Platform::clockNanoseconds());
}

kqClockState kqSystemTime::getClockState()
{
    return {gBase.load(), gShift.load(), gFrequency.load()};
}

uint64_t kqSystemTime::getTimeTicks()
{
    if (gFrequency.load(std::memory_order_relaxed) == 0)
        initializeClock();
    return (Platform::clockNanoseconds() - gBase.load(std::memory_order_relaxed)) >>
           gShift.load(std::memory_order_relaxed);
}

uint64_t kqSystemTime::convertToTicks(uint64_t reducedCounter)
{
    uint64_t frequency = gFrequency.load(std::memory_order_relaxed);
    if (frequency == 0)
        return 0;
    // 128-bit product: a reduced counter of more than 2^46 (a host up for years) still converts.
    return uint64_t((static_cast<unsigned __int128>(reducedCounter) << kTickBits) / frequency);
}

uint32_t kqSystemTime::getTicks32()
{
    return uint32_t(convertToTicks(getTimeTicks()));
}

float kqSystemTime::ticksToSeconds(uint32_t ticks)
{
    return float(ticks) * (1.0f / float(1u << kTickBits));
}

float kqSystemTime::getSeconds()
{
    return ticksToSeconds(getTicks32());
}

float kqTimeDifference(float now, float start)
{
    float d = now - start;
    if (std::fabs(d) < kTimeDifferenceEpsilon)
        return 0.0f;
    if (now > start)
        return d <= kTimeHalfWrapPeriod ? d : d - kTimeWrapPeriod;
    return (start - now) >= kTimeHalfWrapPeriod ? d + kTimeWrapPeriod : d;
}

} // namespace Vyx::Core
