#pragma once
// The Core clock: one process-wide clock in ticks of 2^-18 s held in 32 bits, so clock
// times in seconds wrap every 16384 s. Differences follow the half-wrap rule: a
// difference beyond 8192 s is read across the wrap, and one under 5e-7 s reads 0.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core {

inline constexpr int kTickBits = 18;
inline constexpr float kTimeWrapPeriod = 16384.0f; // 2^32 ticks of 2^-18 s
inline constexpr float kTimeHalfWrapPeriod = 8192.0f;
inline constexpr float kTimeDifferenceEpsilon = 5e-7f; // differences below read as 0
inline constexpr uint64_t kMaxClockFrequency = 1000000;

float kqGetTimeWrapPeriod();
float kqGetTimeHalfWrapPeriod();

// The clock's state; set by kqSystemTime::initializeClock.
struct kqClockState
{
    uint64_t base = 0;
    int shift = 0;
    uint64_t frequency = 0;
};

class kqSystemTime : public kqObject
{
    KQ_DECLARE_CLASS(kqSystemTime, kqObject)
public:
    kqSystemTime() = default;
    // Registration starts the Core clock unless it already runs.
    static void startClockOnRegistration();

    // Reads the platform time base and takes the current counter as the origin. Run once
    // when the Core starts; tests run it again after installing their own clock source.
    static void initializeClock();
    static kqClockState getClockState();

    // (platform counter - base) >> shift.
    static uint64_t getTimeTicks();
    // Reduced counter -> ticks of 2^-18 s (64-bit; the tick clock is its low 32 bits).
    static uint64_t convertToTicks(uint64_t reducedCounter);
    // The 32-bit tick clock now.
    static uint32_t getTicks32();
    static float ticksToSeconds(uint32_t ticks);
    // Now in seconds: reduced counter -> ticks -> low 32 bits -> seconds.
    static float getSeconds();
};

// Wrap-aware now - start in seconds (both from the 32-bit tick clock).
float kqTimeDifference(float now, float start);

class kqTimeArithmetic : public kqObject
{
    KQ_DECLARE_CLASS(kqTimeArithmetic, kqObject)
public:
    kqTimeArithmetic() = default;
};

} // namespace Vyx::Core
