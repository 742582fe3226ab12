// Interning: the block-based string pool against a set of standard strings, on N distinct
// texts each interned twice in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;

namespace
{

std::vector<std::string> textsWithRepeats(size_t distinct)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < distinct; ++i)
        texts.push_back("asset/path/texture_" + std::to_string(i * 2654435761u % 1000003u));
    texts.insert(texts.end(), texts.begin(), texts.end());
    std::mt19937 rng(5);
    std::shuffle(texts.begin(), texts.end(), rng);
    return texts;
}

void BM_StringPool_Intern(benchmark::State& state)
{
    auto texts = textsWithRepeats(size_t(state.range(0)));
    // The bucket count is chosen at start-up for the expected number of names.
    kqStringPool pool;
    pool.setSizes(kqStringPool::kDefaultContainerSize, uint32_t(state.range(0)));
    pool.activate();
    std::vector<const char*> held(texts.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            held[i] = pool.intern(texts[i].c_str());
        benchmark::DoNotOptimize(held.data());
        for (const char* p : held)
            pool.release(kqStringPoolEntry::fromText(p));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}

// The engine's own pool as the game has it: the Core started (memory context active), the
// default pool with the platform's bucket count, holding the Core's names besides these.
void BM_DefaultPool_Intern(benchmark::State& state)
{
    auto texts = textsWithRepeats(size_t(state.range(0)));
    kqCoreRegister(kqCoreHeaderVersion);
    kqStringPool* pool = kqStringPool::getDefault();
    std::vector<const char*> held(texts.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            held[i] = pool->intern(texts[i].c_str());
        benchmark::DoNotOptimize(held.data());
        for (const char* p : held)
            pool->release(kqStringPoolEntry::fromText(p));
    }
    state.counters["buckets"] = double(pool->_capacity);
    kqCoreUnregister();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}

void BM_UnorderedSet_Intern(benchmark::State& state)
{
    auto texts = textsWithRepeats(size_t(state.range(0)));
    std::vector<const char*> held(texts.size());
    for (auto _ : state)
    {
        std::unordered_set<std::string> set;
        set.reserve(size_t(state.range(0)));
        for (size_t i = 0; i < texts.size(); ++i)
            held[i] = set.insert(texts[i]).first->c_str();
        benchmark::DoNotOptimize(held.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}

} // namespace

BENCHMARK(BM_StringPool_Intern)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DefaultPool_Intern)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UnorderedSet_Intern)->Arg(10000)->Arg(100000);
