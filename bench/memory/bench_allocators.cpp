// One random workload (sizes 16 B to 4 KiB, mixed allocate and free, 10^6 operations) over
// the TLSF heap pool, the segregated pool, the fixed pool, glibc malloc and the standard
// library's unsynchronized pool resource. Counters report the worst single operation. The
// heap pool and malloc run in the game's configuration: the Core started, its memory context
// active, the pool registered in it as the game's pools are (no lock: the game clears the
// engine-wide options).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory_resource>
#include <random>
#include <vector>

#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "bench/support/bench_core.h"

using namespace Vyx::Core;

namespace
{

constexpr int kOperations = 1000000;
constexpr int kSlots = 1024;
constexpr size_t kRegion = 64u << 20;

struct Op
{
    uint32_t slot;
    uint32_t size; // 0 = free
};

// The same sequence for every allocator: allocate into an empty slot or free a full one.
const std::vector<Op>& workload(uint32_t maxSize)
{
    static std::vector<Op> v;
    if (!v.empty())
        return v;
    std::mt19937 rng(42);
    std::vector<bool> full(kSlots);
    v.reserve(kOperations);
    for (int i = 0; i < kOperations; ++i)
    {
        uint32_t s = rng() % kSlots;
        uint32_t size = full[s] ? 0 : 16 + rng() % (maxSize - 15);
        full[s] = !full[s];
        v.push_back({s, size});
    }
    return v;
}

template <class Alloc, class Free>
void run(benchmark::State& state, uint32_t maxSize, Alloc alloc, Free release)
{
    const std::vector<Op>& ops = workload(maxSize);
    std::vector<void*> slots(kSlots, nullptr);
    std::vector<uint32_t> sizes(kSlots, 0);
    double worst = 0;
    for (auto _ : state)
    {
        for (const Op& op : ops)
        {
            if (op.size)
                slots[op.slot] = alloc(op.size), sizes[op.slot] = op.size;
            else
                release(slots[op.slot], sizes[op.slot]), slots[op.slot] = nullptr;
        }
        for (uint32_t s = 0; s < kSlots; ++s)
            if (slots[s])
                release(slots[s], sizes[s]), slots[s] = nullptr;
    }
    // Worst single operation, timed once outside the measured loop (the maximum includes
    // the machine's own interruptions; the 99.99th percentile shows the allocator).
    std::vector<float> times;
    times.reserve(ops.size());
    for (const Op& op : ops)
    {
        auto t0 = std::chrono::steady_clock::now();
        if (op.size)
            slots[op.slot] = alloc(op.size), sizes[op.slot] = op.size;
        else
            release(slots[op.slot], sizes[op.slot]), slots[op.slot] = nullptr;
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns > worst)
            worst = ns;
        times.push_back(float(ns));
    }
    std::nth_element(times.begin(), times.begin() + ptrdiff_t(times.size() * 9999 / 10000), times.end());
    state.counters["p9999_op_ns"] = times[times.size() * 9999 / 10000];
    for (uint32_t s = 0; s < kSlots; ++s)
        if (slots[s])
            release(slots[s], sizes[s]), slots[s] = nullptr;
    state.counters["worst_op_ns"] = worst;
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

struct RegionHolder
{
    RegionHolder() : bytes(static_cast<uint8_t*>(aligned_alloc(4096, kRegion))) {}
    ~RegionHolder() { ::free(bytes); }
    uint8_t* bytes;
};

void BM_Alloc_HeapPool(benchmark::State& state)
{
    vyxBenchStartCore();
    RegionHolder r;
    kqHeapMemoryPool pool;
    pool.setMemory(r.bytes, kRegion);
    pool.activate();
    run(
        state, 4096, [&](uint32_t n) { return kqMemoryPool::allocate(&pool, n); },
        [&](void* p, uint32_t) { kqMemoryPool::free(&pool, p); });
}

void BM_Alloc_SegregatedPool(benchmark::State& state)
{
    RegionHolder r;
    kqSegregatedMemoryPool pool;
    pool.setMemory(r.bytes, kRegion);
    int sizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
    int counts[] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};
    pool.setBins(sizes, counts, 8);
    pool.setBestFit(true);
    pool.activate();
    run(
        state, 4096, [&](uint32_t n) { return kqMemoryPool::allocate(&pool, n); },
        [&](void* p, uint32_t) { kqMemoryPool::free(&pool, p); });
}

void BM_Alloc_FixedPool(benchmark::State& state)
{
    // A fixed pool serves one size: every request takes a 4 KiB element.
    RegionHolder r;
    kqFixedMemoryPool pool;
    pool.setMemory(r.bytes, 4096u * 2048u);
    pool.setElementSize(4096);
    pool.activate();
    run(
        state, 4096, [&](uint32_t n) { return kqMemoryPool::allocate(&pool, n); },
        [&](void* p, uint32_t) { kqMemoryPool::free(&pool, p); });
}

void BM_Alloc_Malloc(benchmark::State& state)
{
    vyxBenchStartCore();
    run(
        state, 4096, [](uint32_t n) { return malloc(n); }, [](void* p, uint32_t) { ::free(p); });
}

void BM_Alloc_PmrPool(benchmark::State& state)
{
    std::pmr::unsynchronized_pool_resource pool;
    run(
        state, 4096, [&](uint32_t n) { return pool.allocate(n, 16); },
        [&](void* p, uint32_t n) { pool.deallocate(p, n, 16); });
}

} // namespace

BENCHMARK(BM_Alloc_HeapPool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alloc_SegregatedPool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alloc_FixedPool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alloc_Malloc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alloc_PmrPool)->Unit(benchmark::kMillisecond);

// Resolving a pool by identifier on any thread: the thread's frame manager is cached, so
// the lookup walks only the caller's own frames.
#include <mutex>

#include "engine/core/memory/kqMemoryContext.h"

namespace
{
std::once_flag g_contextStarted;

void BM_ResolvePoolById(benchmark::State& state)
{
    // One context for every thread and run; it lives until the program ends.
    std::call_once(g_contextStarted,
                   []
                   {
                       kqGetMemorySettings().started = true;
                       kqMemoryContext::startUp();
                   });
    for (auto _ : state)
        benchmark::DoNotOptimize(kqGetMemoryPool(int(kPoolTemporary)));
}
} // namespace
BENCHMARK(BM_ResolvePoolById)->Threads(1)->Threads(4);

// The platform path from several threads at once: every block enters and leaves the
// live-block registry, which is sharded so that threads do not queue on one lock.
#include "engine/core/memory/kqPlatformBlock.h"

namespace
{
constexpr int kPlatformOps = 1 << 16;

template <class Alloc, class Free> void platformChurn(benchmark::State& state, Alloc alloc, Free release)
{
    std::mt19937 rng(uint32_t(7 + state.thread_index()));
    std::vector<void*> slots(256, nullptr);
    for (auto _ : state)
    {
        for (int i = 0; i < kPlatformOps; ++i)
        {
            void*& s = slots[rng() & 255];
            if (s)
                release(s), s = nullptr;
            else
                s = alloc(16 + rng() % 512);
        }
    }
    for (void*& s : slots)
        if (s)
            release(s), s = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlatformOps);
}

void BM_PlatformBlocks(benchmark::State& state)
{
    platformChurn(
        state, [](uint32_t n) { return kqPlatformAllocate(nullptr, n, 16, 0, nullptr); },
        [](void* p)
        {
            if (kqPlatformHeaderOf(p)) // ownership is looked up before every free
                kqPlatformFree(p);
        });
}

void BM_PlatformMalloc(benchmark::State& state)
{
    platformChurn(
        state, [](uint32_t n) { return malloc(n); }, [](void* p) { ::free(p); });
}
} // namespace
BENCHMARK(BM_PlatformBlocks)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_PlatformMalloc)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
