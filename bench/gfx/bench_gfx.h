// The graphics library for benchmarks: the Core started, the library registered, every pixel
// format and image plugin in the registry. Done once for the whole program.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/bench_core.h"
#include "engine/gfx/catalogue/formats/kqPixelFormats.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/plugins/kqImagePlugins.h"

inline void vyxBenchStartGfx()
{
    static const bool started = []
    {
        vyxBenchStartCore();
        Vyx::Gfx::kqGfxRegister();
        int32_t count = 0;
        const Vyx::Core::kqMetaGetter* formats = Vyx::Gfx::kqGetPixelFormatClasses(&count);
        for (int32_t i = 0; i < count; ++i)
            formats[i]();
#define KQ_ENSURE_PLUGIN(Name) Vyx::Gfx::Name::getClassMetaSafe();
        KQ_IMAGE_PLUGINS(KQ_ENSURE_PLUGIN)
#undef KQ_ENSURE_PLUGIN
        return true;
    }();
    benchmark::DoNotOptimize(started);
}
