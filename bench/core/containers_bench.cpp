// Containers against their standard counterparts: hash-table lookups, the radix sort of
// draw records, and the bounded queue against a mutex-and-condition-variable queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqQueue.h"
#include "engine/core/containers/kqRadixSort.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqCore.h"
#include "bench/support/bench_core.h"

using namespace Vyx::Core;

namespace
{

constexpr int kKeys = 100000;

// The fixed seed gives both integer benchmarks the same keys, all non-negative through the mask.
// Random draws can repeat, which is harmless because each key is stored with itself as its value.
std::vector<int32_t> intKeys()
{
    std::vector<int32_t> keys(kKeys);
    std::mt19937 rng(3);
    for (auto& k : keys)
        k = int32_t(rng() & 0x7FFFFFFF);
    return keys;
}

// Times successful lookups alone; the table is filled before the loop. Keys are looked up in the
// order they were inserted, in both integer benchmarks.
void BM_HashTable_Find_Int(benchmark::State& state)
{
    vyxBenchStartCore();
    auto keys = intKeys();
    kqTUHashTable<int32_t, int32_t> table;
    table.activate(1024);
    for (int32_t k : keys)
        table.insert(k, k);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t k : keys)
        {
            // Reset for each key, so a value from the previous lookup cannot carry over into the
            // sum.
            int32_t v = 0;
            table.lookup(k, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    // One iteration is 100000 lookups, so the reported item rate is lookups per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

void BM_UnorderedMap_Find_Int(benchmark::State& state)
{
    vyxBenchStartCore();
    auto keys = intKeys();
    std::unordered_map<int32_t, int32_t> map;
    for (int32_t k : keys)
        map[k] = k;
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t k : keys)
        {
            auto it = map.find(k);
            if (it != map.end())
                sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

// Distinct keys with a common prefix, such as "material/15838" for i = 2. The largest product,
// 99999 * 7919, still fits a 32-bit int.
std::vector<std::string> textKeys()
{
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back("material/" + std::to_string(i * 7919));
    return keys;
}

// Looks up with the same string references that were inserted, all made from one pool, while the
// standard map below works on the characters of std::string keys.
void BM_HashTable_Find_String(benchmark::State& state)
{
    vyxBenchStartCore();
    kqStringPool pool;
    // The pool is sized for all the keys and activated before the first reference is made from it.
    pool.setSizes(kqStringPool::kDefaultContainerSize, kKeys);
    pool.activate();
    std::vector<kqStringRef> keys;
    for (const std::string& s : textKeys())
        keys.emplace_back(s.c_str(), &pool);
    kqTUHashTable<kqStringRef, int32_t> table;
    table.activate(1024);
    for (int i = 0; i < kKeys; ++i)
        table.insert(keys[size_t(i)], i);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const kqStringRef& k : keys)
        {
            int32_t v = 0;
            table.lookup(k, v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
    // The table and the vector give up their references while the pool is still alive.
    table.reset();
    keys.clear();
}

void BM_UnorderedMap_Find_String(benchmark::State& state)
{
    vyxBenchStartCore();
    auto keys = textKeys();
    std::unordered_map<std::string, int32_t> map;
    for (int i = 0; i < kKeys; ++i)
        map[keys[size_t(i)]] = i;
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const std::string& k : keys)
        {
            auto it = map.find(k);
            if (it != map.end())
                sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

// The fixed seed hands both sorts the same 100000 records in the same order.
std::vector<kqSortRecord> sortInput()
{
    std::vector<kqSortRecord> r(100000);
    std::mt19937 rng(9);
    for (uint32_t i = 0; i < r.size(); ++i)
        r[i] = {i, 0, uint32_t(rng())};
    return r;
}

void BM_RadixSort(benchmark::State& state)
{
    vyxBenchStartCore();
    auto input = sortInput();
    std::vector<kqSortRecord> work(input.size());
    for (auto _ : state)
    {
        // Sorting happens in place, so each iteration needs a fresh copy; otherwise every pass
        // after the first would sort ordered data. The copy is timed, equally in both sort
        // benchmarks.
        work = input;
        kqRadixSortDescending(work.data(), work.data() + work.size());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_StableSort(benchmark::State& state)
{
    vyxBenchStartCore();
    auto input = sortInput();
    std::vector<kqSortRecord> work(input.size());
    for (auto _ : state)
    {
        work = input;
        // The strict greater-than gives descending order, like the radix sort, and leaves records
        // with equal keys in input order.
        std::stable_sort(work.begin(), work.end(),
                         [](const kqSortRecord& a, const kqSortRecord& b) { return a.key > b.key; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

constexpr int kQueueItems = 100000;
constexpr int kQueueThreads = 4; // producers, and as many consumers
constexpr size_t kQueueCapacity = 512;

// The reference: a bounded queue under one mutex with two condition variables.
class MutexQueue
{
public:
    void insert(void* p)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate is tested again after every wake-up, so a spurious one cannot push the
        // queue past 512 items.
        _notFull.wait(lock, [this] { return _items.size() < kQueueCapacity; });
        _items.push_back(p);
        // One item was added, so waking one consumer is enough; remove does the same for
        // producers.
        _notEmpty.notify_one();
    }
    void* remove()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _notEmpty.wait(lock, [this] { return !_items.empty(); });
        void* p = _items.front();
        _items.pop_front();
        _notFull.notify_one();
        return p;
    }

private:
    std::mutex _mutex;
    std::condition_variable _notFull, _notEmpty;
    std::deque<void*> _items;
};

// Runs one full transfer: four producers insert 25000 items each and four consumers remove as
// many. The two totals have to match, or a thread could wait forever and the joins would not
// return. Starting and joining the threads is part of the measured time.
template <class Insert, class Remove> void runQueue(Insert insert, Remove remove)
{
    std::vector<std::thread> threads;
    for (int p = 0; p < kQueueThreads; ++p)
        threads.emplace_back(
            [&]
            {
                // The values are counters cast to pointers and are never dereferenced. Adding 1
                // keeps the first from being null.
                for (int i = 0; i < kQueueItems / kQueueThreads; ++i)
                    insert(reinterpret_cast<void*>(uintptr_t(i) + 1));
            });
    for (int c = 0; c < kQueueThreads; ++c)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kQueueItems / kQueueThreads; ++i)
                    benchmark::DoNotOptimize(remove());
            });
    for (auto& t : threads)
        t.join();
}

void BM_Queue(benchmark::State& state)
{
    vyxBenchStartCore();
    // Made through its meta object, as the file layer makes its queues.
    kqQueue* q = kqQueue::instantiateFromPool(nullptr);
    // The capacity is set before activation and equals that of MutexQueue, so both queues block
    // producers at the same depth.
    q->setMaxCapacity(kQueueCapacity);
    q->activate();
    // One queue serves all iterations; each run removes as many items as it inserts, so the next
    // one starts empty.
    for (auto _ : state)
        runQueue([q](void* p) { q->insert(p, true); },
                 [q]
                 {
                     void* out = nullptr;
                     q->remove(out, true);
                     return out;
                 });
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueueItems);
    q->release();
}

void BM_MutexQueue(benchmark::State& state)
{
    vyxBenchStartCore();
    MutexQueue q;
    for (auto _ : state)
        runQueue([&q](void* p) { q.insert(p); }, [&q] { return q.remove(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueueItems);
}

} // namespace

BENCHMARK(BM_HashTable_Find_Int);
BENCHMARK(BM_UnorderedMap_Find_Int);
BENCHMARK(BM_HashTable_Find_String);
BENCHMARK(BM_UnorderedMap_Find_String);
BENCHMARK(BM_RadixSort);
BENCHMARK(BM_StableSort);
// The work is done in other threads while the benchmark's own thread mostly waits in join. Its CPU
// time would say little, so both queues are measured by wall-clock time.
BENCHMARK(BM_Queue)->UseRealTime();
BENCHMARK(BM_MutexQueue)->UseRealTime();
