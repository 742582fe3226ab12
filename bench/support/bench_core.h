// The configuration the game runs in, for benchmarks: the Core started, its memory context
// active. Started once for the whole program, stopped at exit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/system/kqCore.h"

inline void vyxBenchStartCore()
{
    static const bool started = []
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        std::atexit(Vyx::Core::kqCoreUnregister);
        return true;
    }();
    benchmark::DoNotOptimize(started);
}
