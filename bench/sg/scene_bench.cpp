// Scene-graph and render hand-off benchmarks. Each section is one part of the frame; its
// reference does the same work the plainest way. Results go in docs/performance.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <thread>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "bench/sg/bench_sg.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/sorter/kqRenderPackage.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "platform/gfx/vxg.h"

namespace
{

using namespace Vyx;

// ---- BM_QueueFrame: one frame through the hand-off queue ----------------------------------
//
// 1,000 appends of attributes whose apply does nothing, 100 of them copies, submit, and the
// render thread applying the frame; against a semaphore and a wake passing a std::vector
// back and forth with the same device acquire and release on each side per frame and the
// same end of scene on the render side (the present: glFinish on surfaceless EGL). Both
// report the presents they made per frame. The render thread waits for a frame the same
// way in both (RenderWake). Run the two in one process, interleaved
// (--benchmark_enable_random_interleaving=true), and take the ratio within the run.

class kqBenchIdleAttr : public Attrs::kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqBenchIdleAttr, Attrs::kqVisualAttribute)
public:
    int32_t _value;
};

constexpr int32_t kQueueAppends = 1000;
constexpr int32_t kQueueCopies = 100;

// The 320x480 device, opened once and let go by the opening thread; null without a display.
Gfx::kqVisualContext* benchDevice()
{
    static Gfx::kqVisualContext* device = []() -> Gfx::kqVisualContext*
    {
        vyxBenchStartGfx();
        Attrs::kqAttrsRegister();
        if (!vxg::displayAvailable())
            return nullptr;
        auto* d = static_cast<Gfx::kqVisualContext*>(
            Core::kqMetaObject::createInstance(Gfx::kqVisualContext::getClassMetaSafe(), nullptr));
        Gfx::kqVideoFormat f;
        f._width = 320, f._height = 480;
        if (!d || d->open(&f) != Core::kSuccess)
        {
            if (d)
                d->release();
            return nullptr;
        }
        d->releaseDevice();
        vyxBenchKeepUntilShutDown(d, true);
        return d;
    }();
    return device;
}

// The render thread's wait for the next frame, the same in both benchmarks: it spins (no
// sleep), so neither measures the host's wake-up of a sleeping render thread, which moves
// between runs far more than either path's own work.
class RenderWake
{
public:
    void post() { _posted.fetch_add(1, std::memory_order_release); }
    void wait()
    {
        while (_posted.load(std::memory_order_acquire) == _seen)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        ++_seen;
    }

private:
    std::atomic<uint64_t> _posted{0};
    uint64_t _seen = 0; // the render thread's alone
};

// Presents per measured frame (1 where the render side ends each scene).
void setPresentsPerFrame(benchmark::State& state, vxg::Context* context, uint64_t swapsBefore)
{
    const double frames = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["presents_per_frame"] = double(vxg::swapCount(context) - swapsBefore) / frames;
}

void BM_QueueFrame(benchmark::State& state)
{
    Gfx::kqVisualContext* device = benchDevice();
    if (!device)
    {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    std::vector<kqBenchIdleAttr*> attrs;
    for (int32_t i = 0; i < kQueueAppends; ++i)
    {
        kqBenchIdleAttr* a = kqBenchIdleAttr::instantiateFromPool(nullptr);
        a->_readOnlyCopy = i % (kQueueAppends / kQueueCopies) == 0;
        attrs.push_back(a);
    }
    Attrs::kqAttrQueue* queue = Attrs::kqAttrQueue::instantiateFromPool(nullptr);
    queue->setVisualContext(device);
    queue->setup();

    auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
    const uint64_t swapsBefore = vxg::swapCount(context);
    std::atomic<bool> run{true};
    RenderWake wake;
    queue->setThreaded(true);
    std::thread render([&] {
        for (;;)
        {
            wake.wait();
            if (!run.load())
                break;
            queue->render();
        }
        queue->setThreaded(false);
    });
    for (auto _ : state)
    {
        for (kqBenchIdleAttr* a : attrs)
            queue->_attrList->append(a);
        queue->submit();
        wake.post();
    }
    run.store(false);
    wake.post();
    render.join();
    setPresentsPerFrame(state, context, swapsBefore);
    queue->flush();
    queue->shutdown();
    queue->release();
    for (kqBenchIdleAttr* a : attrs)
        a->release();
    state.SetItemsProcessed(state.iterations() * kQueueAppends);
}
BENCHMARK(BM_QueueFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct PlainRecord
{
    void* vtable;
    uint32_t header;
    int16_t unit, index;
    bool copy;
    int32_t value;
};

void BM_QueueFrame_PingPongReference(benchmark::State& state)
{
    Gfx::kqVisualContext* device = benchDevice();
    if (!device)
    {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
    const uint64_t swapsBefore = vxg::swapCount(context);
    std::vector<PlainRecord> records(kQueueAppends);
    std::vector<PlainRecord> copies[2];
    std::vector<const PlainRecord*> halves[2];
    int32_t write = 0;
    RenderWake start;
    std::binary_semaphore done{1};
    std::atomic<bool> run{true};
    std::thread render([&] {
        for (;;)
        {
            start.wait();
            if (!run.load())
                break;
            vxg::makeCurrent(context);
            int64_t sum = 0;
            for (const PlainRecord* r : halves[write ^ 1])
                sum += r->value;
            benchmark::DoNotOptimize(sum);
            vxg::swap(context); // the measured path's end of scene
            vxg::release(context);
            done.release();
        }
    });
    for (auto _ : state)
    {
        copies[write].clear();
        copies[write].reserve(kQueueCopies);
        for (int32_t i = 0; i < kQueueAppends; ++i)
            if (i % (kQueueAppends / kQueueCopies) == 0)
            {
                copies[write].push_back(records[size_t(i)]);
                halves[write].push_back(&copies[write].back());
            }
            else
                halves[write].push_back(&records[size_t(i)]);
        done.acquire();
        vxg::makeCurrent(context);
        halves[write ^ 1].clear();
        write ^= 1;
        vxg::release(context);
        start.post();
    }
    done.acquire();
    run.store(false);
    start.post();
    render.join();
    setPresentsPerFrame(state, context, swapsBefore);
    state.SetItemsProcessed(state.iterations() * kQueueAppends);
}
BENCHMARK(BM_QueueFrame_PingPongReference)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- BM_SortRenderPackages_4096: one bucket's package sort -------------------------------
//
// 4,096 render packages with scattered keys, sorted by key (descending, stable); against
// std::stable_sort of the same records. Both copy the unsorted run in first.

std::vector<Sg::kqRenderPackage> scatteredPackages(size_t n)
{
    std::vector<Sg::kqRenderPackage> v(n);
    uint32_t x = 2463534242u; // xorshift, fixed seed
    for (size_t i = 0; i < n; ++i)
    {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v[i]._key = x;
        v[i]._drawableCount = uint16_t(i);
    }
    return v;
}

void BM_SortRenderPackages_4096(benchmark::State& state)
{
    const std::vector<Sg::kqRenderPackage> input = scatteredPackages(4096);
    std::vector<Sg::kqRenderPackage> run(input.size());
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), run.begin());
        Sg::kqSortRenderPackages(run.data(), run.data() + run.size());
        benchmark::DoNotOptimize(run.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.size()));
}
BENCHMARK(BM_SortRenderPackages_4096)->Unit(benchmark::kMicrosecond);

void BM_SortRenderPackages_4096_StableSortReference(benchmark::State& state)
{
    const std::vector<Sg::kqRenderPackage> input = scatteredPackages(4096);
    std::vector<Sg::kqRenderPackage> run(input.size());
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), run.begin());
        std::stable_sort(run.begin(), run.end(),
                         [](const Sg::kqRenderPackage& a, const Sg::kqRenderPackage& b) { return a._key > b._key; });
        benchmark::DoNotOptimize(run.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(input.size()));
}
BENCHMARK(BM_SortRenderPackages_4096_StableSortReference)->Unit(benchmark::kMicrosecond);

// ---- BM_AttrStackPushPop: an attribute set of 200 units pushed and popped ----------------
//
// An attribute set of one attribute per unit pushed on the base stacks of a render package
// builder, then popped in reverse; against a std::vector stack per unit. Both are given the
// units.

class kqBenchWideAttr : public Attrs::kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqBenchWideAttr, Attrs::kqVisualAttribute)
public:
    int32_t _value;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 200; }
};

constexpr int32_t kStackUnits = 200;

void BM_AttrStackPushPop(benchmark::State& state)
{
    vyxBenchStartGfx();
    Attrs::kqAttrsRegister();
    Core::kqMetaObject* meta = kqBenchWideAttr::getClassMetaSafe();
    auto* defaults = Attrs::kqGenericAttrDefaultManager::instantiateFromPool(nullptr);
    auto* caps = Gfx::kqCapabilityManager::instantiateFromPool(nullptr);
    auto* manager = Sg::kqAttrStackManager::instantiateFromPool(nullptr);
    defaults->addRef(), caps->addRef();
    manager->_defaultManager = defaults;
    manager->_capabilityManager = caps;
    manager->registerAttributes(&meta, &meta + 1);

    static std::vector<unsigned char> memory(1 << 20);
    Core::jqAtomicHeap heap(memory.data(), memory.size(), 2048);
    Core::kqStream attrs, packages;
    attrs.init(&heap, 2048);
    packages.init(&heap, 1024);
    Sg::kqRenderPackageBuilder builder{};
    builder.init(manager, &attrs, &packages, &heap);
    std::vector<Attrs::kqAttr*> set;
    for (int32_t i = 0; i < kStackUnits; ++i)
    {
        auto* a = kqBenchWideAttr::instantiateFromPool(nullptr);
        a->_cachedUnitID = int16_t(i);
        set.push_back(a);
    }
    const int32_t base = manager->getClassBase(meta->_id);
    std::vector<int32_t> units; // the handles, as the reference has them
    for (Attrs::kqAttr* a : set)
        units.push_back(builder.unitOf(a));
    for (auto _ : state)
    {
        builder.pushAttrs(set.data(), units.data(), kStackUnits);
        benchmark::DoNotOptimize(builder.getAttrInForce(base + kStackUnits - 1));
        builder.popAttrs(units.data(), kStackUnits);
    }
    state.SetItemsProcessed(state.iterations() * kStackUnits);
    builder.release();
    attrs.reset();
    packages.reset();
    for (Attrs::kqAttr* a : set)
        a->release();
    manager->release();
    defaults->release();
    caps->release();
}
BENCHMARK(BM_AttrStackPushPop)->Unit(benchmark::kMicrosecond);

void BM_AttrStackPushPop_VectorReference(benchmark::State& state)
{
    std::vector<std::vector<const void*>> stacks(kStackUnits);
    std::vector<int32_t> set(kStackUnits);
    for (int32_t i = 0; i < kStackUnits; ++i)
    {
        set[size_t(i)] = i;
        stacks[size_t(i)].reserve(8);
        stacks[size_t(i)].push_back(&stacks); // the default at the bottom
    }
    for (auto _ : state)
    {
        for (int32_t u : set)
            stacks[size_t(u)].push_back(&set[size_t(u)]);
        benchmark::DoNotOptimize(stacks[kStackUnits - 1].back());
        for (auto it = set.rbegin(); it != set.rend(); ++it)
            stacks[size_t(*it)].pop_back();
    }
    state.SetItemsProcessed(state.iterations() * kStackUnits);
}
BENCHMARK(BM_AttrStackPushPop_VectorReference)->Unit(benchmark::kMicrosecond);

// ---- BM_CommonTraversal_10k: one frame of a common traversal -------------------------------
//
// A group of 1,000 model-view transforms, each over 9 geometries of one drawable: endFrame,
// apply and finishFrame; against a recursive walk of a plain tree doing the same matrix
// products and one vector push per geometry.

constexpr int32_t kTransforms = kVyxBenchTransforms;
constexpr int32_t kGeometriesPerTransform = kVyxBenchGeometriesPerTransform;

Sg::kqGroup* benchScene()
{
    vyxBenchStartGfx();
    static Sg::kqGroup* root = []
    {
        // 9,000 packages a frame: a heap of 4 MiB.
        Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockSize", 4096);
        Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockCount", 1024);
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Sg::kqGroup* scene = vyxBenchTransformScene(kTransforms, kGeometriesPerTransform);
        vyxBenchKeepUntilShutDown(scene);
        return scene;
    }();
    return root;
}

void BM_CommonTraversal_10k(benchmark::State& state)
{
    Sg::kqGroup* root = benchScene();
    // One traversal for the process, as a layer keeps its own.
    static Sg::kqCommonTraversal* traversal = []
    {
        auto* t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
        t->setVisualContext(nullptr);
        t->_resetRenderPackageBuilder = false;
        vyxBenchKeepUntilShutDown(t);
        return t;
    }();
    traversal->endFrame();
    traversal->apply(root);
    Attrs::kqDisplayListAttr* list = traversal->finishFrame();
    const int32_t entries = list && list->_contents ? list->_contents->getCount() : 0;
    if (entries < kTransforms * kGeometriesPerTransform)
    {
        state.SkipWithError("the frame drew less than the scene holds");
        return;
    }
    for (auto _ : state)
    {
        traversal->endFrame();
        traversal->apply(root);
        benchmark::DoNotOptimize(traversal->finishFrame());
        if (traversal->_outOfMemory)
        {
            state.SkipWithError("the traversal ran out of memory");
            break;
        }
    }
}
BENCHMARK(BM_CommonTraversal_10k)->Unit(benchmark::kMicrosecond);

struct kqBenchPlainNode
{
    Math::kqMatrix44f m;
    std::vector<kqBenchPlainNode> children;
    bool geometry = false;
};

void plainWalk(const kqBenchPlainNode& node, const Math::kqMatrix44f& parent, std::vector<const void*>& out)
{
    if (node.geometry)
    {
        out.push_back(&node);
        return;
    }
    Math::kqMatrix44f mine;
    Math::multiply(mine, node.m, parent);
    for (const kqBenchPlainNode& child : node.children)
        plainWalk(child, mine, out);
}

void BM_RecursiveWalk_10k(benchmark::State& state)
{
    kqBenchPlainNode root;
    root.m = Math::kqMatrix44fIdentity;
    root.children.resize(kTransforms);
    for (int32_t t = 0; t < kTransforms; ++t)
    {
        root.children[t].m = Math::kqMatrix44fIdentity;
        root.children[t].m[12] = float(t % 10);
        root.children[t].children.resize(kGeometriesPerTransform);
        for (kqBenchPlainNode& g : root.children[t].children)
            g.geometry = true;
    }
    std::vector<const void*> out;
    for (auto _ : state)
    {
        out.clear();
        plainWalk(root, Math::kqMatrix44fIdentity, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RecursiveWalk_10k)->Unit(benchmark::kMicrosecond);

} // namespace



KQ_IMPLEMENT_CLASS(kqBenchWideAttr)
KQ_FIELDS(kqBenchWideAttr)
{
    KQ_FIELD(_value);
}

KQ_IMPLEMENT_CLASS(kqBenchIdleAttr)
KQ_FIELDS(kqBenchIdleAttr)
{
    KQ_FIELD(_value);
}
