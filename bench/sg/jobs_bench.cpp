// The common traversal split into jobs: one frame of 10,000 nodes with four worker threads
// taking the jobs, against the same frame walked in one piece on the calling thread. Both are
// timed in real time (the jobs' time is the workers'). Results go in docs/performance.md.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "bench/sg/bench_sg.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"

namespace
{

using namespace Vyx;

constexpr int32_t kJobTransforms = 1000;
constexpr int32_t kJobGeometriesPerTransform = 9;
constexpr int kJobWorkers = 4;
constexpr int32_t kJobMaxWeight = 1000;

// A group of 1,000 model-view transforms of 9 geometries each (one drawable each): 10,001 nodes.
Sg::kqGroup* jobScene()
{
    vyxBenchStartGfx();
    static Sg::kqGroup* root = []
    {
        // 9,000 packages a frame, in the jobs' instances as well: a heap of 8 MiB.
        Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockSize", 8192);
        Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockCount", 1024);
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Sg::kqGroup* scene = vyxBenchTransformScene(kJobTransforms, kJobGeometriesPerTransform);
        vyxBenchKeepUntilShutDown(scene);
        return scene;
    }();
    return root;
}

Sg::kqCommonTraversal* jobTraversal(bool jobs)
{
    // One per way, for the process, as a layer keeps its own; the builder is kept as the game does.
    static Sg::kqCommonTraversal* traversals[2] = {};
    Sg::kqCommonTraversal*& t = traversals[jobs ? 1 : 0];
    if (!t)
    {
        t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
        t->setVisualContext(nullptr);
        t->_resetRenderPackageBuilder = false;
        // Jobs of up to 1,000 weight (10 for this root) rather than the default 200 (50): below
        // that, a job's own cost (its instance, the queue's lock, its replay) eats the gain.
        t->_maxWeight = kJobMaxWeight;
        vyxBenchKeepUntilShutDown(t);
    }
    return t;
}

// The frame's three calls, summed over the timed frames (shown per frame as counters).
double gEnd = 0, gApply = 0, gFinish = 0;
Attrs::kqDisplayListAttr* jobFrame(Sg::kqCommonTraversal* t, Sg::kqNode* root, bool jobs)
{
    auto a = std::chrono::steady_clock::now();
    t->endFrame();
    auto b = std::chrono::steady_clock::now();
    t->_jobModule = jobs ? const_cast<Core::jqModule*>(Sg::kqTraversal::getJobQueueModule()) : nullptr;
    t->apply(root);
    auto c = std::chrono::steady_clock::now();
    Attrs::kqDisplayListAttr* list = t->finishFrame();
    auto d = std::chrono::steady_clock::now();
    gEnd += std::chrono::duration<double, std::micro>(b - a).count();
    gApply += std::chrono::duration<double, std::micro>(c - b).count();
    gFinish += std::chrono::duration<double, std::micro>(d - c).count();
    return list;
}

int32_t jobsOfFrame(Sg::kqCommonTraversal* t)
{
    int32_t jobs = 0;
    for (int32_t i = 0; i < t->getInstanceCount(); ++i)
        jobs += t->getInstanceAt(i)->_isJob ? 1 : 0;
    return jobs;
}

void runJobFrames(benchmark::State& state, bool jobs)
{
    Sg::kqGroup* root = jobScene();
    Sg::kqCommonTraversal* t = jobTraversal(jobs);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    if (jobs)
        for (int w = 0; w < kJobWorkers; ++w)
            workers.emplace_back(
                [&stop]
                {
                    // Idle workers watch the pending count and take the queue's lock only
                    // when there is something to run.
                    while (!stop.load(std::memory_order_acquire))
                        if (Core::jqGetPendingCount() == 0 || Core::jqProcessJobs() == 0)
                            std::this_thread::yield();
                });
    Attrs::kqDisplayListAttr* list = jobFrame(t, root, jobs);
    const int32_t jobCount = jobsOfFrame(t);
    gEnd = gApply = gFinish = 0;
    const int32_t entries = list && list->_contents ? list->_contents->getCount() : 0;
    if (entries < kJobTransforms * kJobGeometriesPerTransform || (jobs && jobCount == 0))
        state.SkipWithError(jobs && jobCount == 0 ? "the frame made no jobs" : "the frame drew less than the scene holds");
    else
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(jobFrame(t, root, jobs));
            if (t->_outOfMemory)
            {
                state.SkipWithError("the traversal ran out of memory");
                break;
            }
        }
    state.counters["jobs"] = double(jobCount);
    // Per frame, in us.
    state.counters["end"] = benchmark::Counter(gEnd, benchmark::Counter::kAvgIterations);
    state.counters["apply"] = benchmark::Counter(gApply, benchmark::Counter::kAvgIterations);
    state.counters["finish"] = benchmark::Counter(gFinish, benchmark::Counter::kAvgIterations);
    gEnd = gApply = gFinish = 0;
    stop = true;
    for (std::thread& w : workers)
        w.join();
}

void BM_CommonTraversal_10k_Jobs(benchmark::State& state)
{
    runJobFrames(state, true);
}
BENCHMARK(BM_CommonTraversal_10k_Jobs)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CommonTraversal_10k_Jobs_InlineReference(benchmark::State& state)
{
    runJobFrames(state, false);
}
BENCHMARK(BM_CommonTraversal_10k_Jobs_InlineReference)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
