#pragma once
// Test support: a clock the test moves by hand, to install with Vyx::Platform::setClockSource.
#include <cstdint>

namespace zqtest
{

inline uint64_t g_fakeNow = 1000000000ull;

inline uint64_t fakeClock()
{
    return g_fakeNow;
}

inline void advance(double seconds)
{
    g_fakeNow += uint64_t(seconds * 1e9);
}

} // namespace zqtest
