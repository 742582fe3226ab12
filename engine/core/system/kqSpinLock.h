#pragma once
// Spin lock: one 32-bit word, 0 free and 1 held. A take spins up to the Core spin count
// of compare-and-swap attempts; a blocking take then sleeps with a growing back-off
// (0, 0.001, 0.003, ... seconds, never above 1 s) between further series.
#include <atomic>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

// Hardware thread count x 1000 + 1000 (3000 with the two threads the platform reports);
// set by the thread manager when it is created.
inline constexpr int kDefaultSpinCount = 3000;
int kqGetSpinCount();
void kqSetSpinCount(int count);

struct kqSpinLock
{
    std::atomic<int32_t> _value{0};

    kqResult take(bool block = true);
    void give() { _value.store(0, std::memory_order_release); }
    bool isHeld() const { return _value.load(std::memory_order_relaxed) != 0; }
};
static_assert(sizeof(kqSpinLock) == 4, "a spin lock is one 32-bit word in object images");

// One step of a spin-wait: tells the core this thread only watches a word.
inline void kqCpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The back-off after the n-th failed series (n from 0): 0, 0.001, 0.003, 0.007, ... <= 1 s.
float kqSpinLockBackoff(float previous);

} // namespace Vyx::Core
