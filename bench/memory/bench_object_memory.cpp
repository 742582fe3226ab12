// Making and dropping one small reflected object through its meta object: from the platform
// allocator (no memory context) and from a heap pool of an active context, found by name.
#include <benchmark/benchmark.h>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// A minimal reflected object with two plain four-byte fields, so the cost measured is dominated by
// making and dropping it rather than by its contents.
class kqBenchProbe : public kqObject
{
    KQ_DECLARE_CLASS(kqBenchProbe, kqObject)
public:
    int32_t _value;
    float _scale;
};
KQ_IMPLEMENT_CLASS(kqBenchProbe)
KQ_FIELDS(kqBenchProbe)
{
    KQ_FIELD(_value).setDefault(1);
    KQ_FIELD(_scale).setDefault(0.5f);
}

} // namespace Vyx::Core

using namespace Vyx::Core;

namespace
{

void BM_ObjectWithoutContext(benchmark::State& state)
{
    // Asked for once ahead of the loop, so that any first-use work on the meta object stays out of
    // the timed iterations.
    kqBenchProbe::getClassMetaSafe();
    for (auto _ : state)
    {
        kqBenchProbe* p = kqBenchProbe::instantiateFromPool(nullptr);
        benchmark::DoNotOptimize(p);
        p->release();
    }
}
BENCHMARK(BM_ObjectWithoutContext);

void BM_ObjectInANamedPool(benchmark::State& state)
{
    kqBenchProbe::getClassMetaSafe();
    kqGetMemorySettings().started = true;
    if (kqMemoryContext::startUp() != kSuccess)
    {
        state.SkipWithError("no memory context");
        return;
    }
    kqMemoryContext* ctx = kqMemoryContext::get();
    auto* heap = kqNewInPool<kqHeapMemoryPool>(nullptr);
    // The heap's 1 MiB region comes out of the context's system pool. The loop holds one probe at
    // a time, so the region only has to fit a single object.
    heap->allocateMemory(ctx->getSystemPool(), 1u << 20, 0);
    heap->activate();
    // Binds the name that the loop looks up, so it has to precede the first iteration. The lookup
    // sits inside the loop and is part of the measured cost.
    ctx->setFramePoolAlias(60, heap, "Bench");
    for (auto _ : state)
    {
        kqBenchProbe* p = kqBenchProbe::instantiateFromPool(kqObjectPoolByName("Bench"));
        benchmark::DoNotOptimize(p);
        p->release();
    }
    // Teardown runs against the order of setup: the alias goes first so the context no longer
    // refers to the heap, then the heap, whose region belongs to the context's system pool, then
    // the context itself.
    ctx->setFramePoolAlias(60, nullptr, nullptr);
    kqReleasePool(heap);
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
}
BENCHMARK(BM_ObjectInANamedPool);

} // namespace
