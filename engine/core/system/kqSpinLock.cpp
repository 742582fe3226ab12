#include "engine/core/system/kqSpinLock.h"

#include "platform/posix/kqPlatformClock.h"

namespace Vyx::Core {

namespace {
std::atomic<int> gSpinCount{kDefaultSpinCount};

// One series of attempts; true when the word was taken.
bool spinSeries(std::atomic<int32_t>& word)
{
    int attempts = gSpinCount.load(std::memory_order_relaxed);
    if (attempts < 1)
        attempts = 1;
    while (attempts > 0)
    {
        int32_t expected = 0;
        if (word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
        if (expected == 0)
            continue; // lost a race (or a spurious failure): not an attempt
        if (expected != 1)
            return false; // not a spin lock word
        --attempts;
    }
    return false;
}
} // namespace

int kqGetSpinCount()
{
    return gSpinCount.load(std::memory_order_relaxed);
}

void kqSetSpinCount(int count)
{
    gSpinCount.store(count < 1 ? 1 : count, std::memory_order_relaxed);
}

float kqSpinLockBackoff(float previous)
{
    float next = 2.0f * previous + 0.001f;
    return next < 1.0f ? next : 1.0f;
}

kqResult kqSpinLock::take(bool block)
{
    if (spinSeries(_value))
        return kSuccess;
    if (!block)
        return kFailure;
    float delay = 0.0f;
    for (;;)
    {
        Platform::sleepMicroseconds(uint32_t(int32_t(delay * 1000000.0f)));
        if (spinSeries(_value))
            return kSuccess;
        delay = kqSpinLockBackoff(delay);
    }
}

} // namespace Vyx::Core
