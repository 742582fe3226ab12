// Hooks on many threads while the profiler is set up, paused and shut down again: a hook
// that saw recording on never writes into arrays a shut-down took.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/diagnostics/kqCallTrace.h"

using namespace Vyx::Core;
using Intercept = kqFunctionCallIntercept;

TEST(CallTraceThreads, HooksRaceSetUpAndShutDown)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop, t] {
            uintptr_t f = 0x1000 + uintptr_t(t) * 16;
            while (!stop.load(std::memory_order_relaxed))
            {
                kqCallTraceEnter(f, f + 1);
                kqCallTraceExit(f, f + 1);
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        auto mode = Intercept::Mode(round % 3);
        ASSERT_EQ(kqCallTraceInitialize(mode, 64, nullptr), kSuccess);
        ASSERT_EQ(kqCallTraceStart(), kSuccess);
        std::this_thread::yield();
        if (round % 2)
            kqCallTracePause();
        kqCallTraceShutdown();
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(Intercept::_active);
    EXPECT_EQ(Intercept::_eventCount, 0);
}
