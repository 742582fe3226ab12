// The graphics library for benchmarks: the Core started, the library registered (every pixel
// format and image plugin with it). Done once for the whole program.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/bench_core.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"

inline void vyxBenchStartGfx()
{
    static const bool started = []
    {
        vyxBenchStartCore();
        Vyx::Gfx::kqGfxRegister();
        return true;
    }();
    benchmark::DoNotOptimize(started);
}
