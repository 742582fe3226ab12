// The game's per-frame plumbing: broadcasting to subscribers, posting from another thread
// and draining at the frame start, and the fixed-point and random helpers the 2D layer uses.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/core/system/kqCore.h"
#include "game/core/ObjectMessenger.h"
#include "game/ui2d/Geometry.h"
#include "game/ui2d/Random.h"
#include "bench/support/bench_core.h"

using namespace Vyx::Game;

namespace
{

// Subscriber that adds up the values it receives. The sum is 64-bit because the senders count
// upwards: the values 0 to 65535 already total 2147450880, and one more would overflow 32 bits.
class Sink : public Object
{
public:
    void receive(const ObjectMessage& m) override { sum += m.mValue; }
    int64_t sum = 0;
};

void BM_Broadcast(benchmark::State& state)
{
    vyxBenchStartCore();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    // Sized once, before subscribing: the messenger is given the elements' addresses, so the
    // vector must not grow until they are unsubscribed.
    std::vector<Sink> sinks(size_t(state.range(0)));
    for (Sink& s : sinks)
        messenger.subscribe(&s, 11);
    int32_t i = 0;
    for (auto _ : state)
        messenger.broadcast({11, i++});
    for (Sink& s : sinks)
        messenger.unsubscribe(&s, 11);
    // Items are deliveries, not broadcasts: with 50 subscribers one iteration counts as 50.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Broadcast)->Arg(1)->Arg(10)->Arg(50);

// A frame's worth of posts (32) and the drain that delivers them.
void BM_PostAndDrain(benchmark::State& state)
{
    vyxBenchStartCore();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Sink sink;
    messenger.subscribe(&sink, 24);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 32; ++i)
            messenger.post({24, i});
        messenger.drainPosted();
    }
    messenger.unsubscribe(&sink, 24);
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_PostAndDrain);

// Posts from another thread while the game thread drains: the poster never waits on delivery.
void BM_PostFromAnotherThread(benchmark::State& state)
{
    vyxBenchStartCore();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Sink sink;
    messenger.subscribe(&sink, 23);
    // Relaxed loads are enough in the drainer, since the flag guards no other data and join() does
    // the synchronising.
    std::atomic<bool> stop{false};
    std::thread drainer([&] {
        while (!stop.load(std::memory_order_relaxed))
            messenger.drainPosted();
    });
    int32_t i = 0;
    for (auto _ : state)
        messenger.post({23, i++});
    stop.store(true);
    // The drainer may see the flag with posts still queued, so the rest is drained here after the
    // join, while the sink is still subscribed and alive.
    drainer.join();
    messenger.drainPosted();
    messenger.unsubscribe(&sink, 23);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostFromAnotherThread)->UseRealTime();

void BM_Normalize(benchmark::State& state)
{
    Random random(7);
    random.seed();
    std::vector<Position> points(1024);
    for (Position& p : points)
        p = {random.nextInRange(-40000, 40000), random.nextInRange(-40000, 40000)};
    size_t i = 0;
    for (auto _ : state)
    {
        // Works on a copy, so the table stays as generated. The mask wraps the index because the
        // table has 1024 entries: i = 1024 reads points[0] again.
        Position p = points[i++ & 1023];
        benchmark::DoNotOptimize(p.normalize());
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Normalize);

void BM_RandomNext(benchmark::State& state)
{
    Random random(1);
    random.seed();
    for (auto _ : state)
        benchmark::DoNotOptimize(random.next());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomNext);

} // namespace
