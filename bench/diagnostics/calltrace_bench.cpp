// The call-trace hooks' cost per call: not recording, coverage (a function already in the
// set), and time mode (one stored event), the way the instrumented code calls them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/system/kqCore.h"
#include "bench/support/bench_core.h"

using namespace Vyx::Core;

namespace
{

// Times kqCallTraceEnter in three states: initialized but not started, in coverage mode on a set
// filled beforehand, and in time mode with room for every event. Each benchmark starts the core,
// initializes the trace in its own mode and shuts it down afterwards, so the next can initialize
// it again.
void BM_CallTraceHook_NotRecording(benchmark::State& state)
{
    vyxBenchStartCore();
    kqCallTraceInitialize(kqFunctionCallIntercept::kModeTime, 1024, nullptr);
    for (auto _ : state)
        kqCallTraceEnter(0x1000, 0x2000);
    kqCallTraceShutdown();
}
BENCHMARK(BM_CallTraceHook_NotRecording);

void BM_CallTraceHook_Coverage(benchmark::State& state)
{
    vyxBenchStartCore();
    kqCallTraceInitialize(kqFunctionCallIntercept::kModeCoverage, 4096, nullptr);
    kqCallTraceStart();
    // Enters 1000 addresses 16 apart, 0x1000 to 0x4E70, before timing starts; the timed loop
    // cycles through the same ones, so no timed call brings a new function.
    for (uintptr_t f = 0; f < 1000; ++f)
        kqCallTraceEnter(0x1000 + f * 16, 0);
    uintptr_t f = 0;
    for (auto _ : state)
    {
        kqCallTraceEnter(0x1000 + (f % 1000) * 16, 0);
        ++f;
    }
    kqCallTraceShutdown();
}
BENCHMARK(BM_CallTraceHook_Coverage);

void BM_CallTraceHook_Time(benchmark::State& state)
{
    vyxBenchStartCore();
    const int32_t capacity = 1 << 16;
    for (auto _ : state)
    {
        // Each iteration gets a fresh trace outside the timed part, so its 65536 calls match the
        // capacity asked for.
        state.PauseTiming();
        kqCallTraceShutdown();
        if (kqCallTraceInitialize(kqFunctionCallIntercept::kModeTime, capacity, nullptr) != kSuccess ||
            kqCallTraceStart() != kSuccess)
        {
            state.SkipWithError("no room for the event arrays");
            break;
        }
        state.ResumeTiming();
        for (int32_t i = 0; i < capacity; ++i)
            kqCallTraceEnter(0x1000, 0x2000);
    }
    state.SetItemsProcessed(state.iterations() * capacity);
    kqCallTraceShutdown();
}
BENCHMARK(BM_CallTraceHook_Time)->Unit(benchmark::kMillisecond);

} // namespace
