// Scene-graph and render hand-off benchmarks. Each section is one part of the frame; its
// reference does the same work the plainest way. Results go in docs/performance.md.
#include <benchmark/benchmark.h>

#include <atomic>
#include <semaphore>
#include <thread>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace
{

using namespace Vyx;

// ---- BM_QueueFrame: one frame through the hand-off queue ----------------------------------
//
// 1,000 appends of attributes whose apply does nothing, 100 of them copies, submit, and the
// render thread applying the frame; against two semaphores passing a std::vector back and
// forth with the same device acquire and release on each side per frame.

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
            return nullptr;
        d->releaseDevice();
        return d;
    }();
    return device;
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

    std::atomic<bool> run{true};
    std::counting_semaphore<1 << 30> wake{0};
    queue->setThreaded(true);
    std::thread render([&] {
        for (;;)
        {
            wake.acquire();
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
        wake.release();
    }
    run.store(false);
    wake.release();
    render.join();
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
    std::vector<PlainRecord> records(kQueueAppends);
    std::vector<PlainRecord> copies[2];
    std::vector<const PlainRecord*> halves[2];
    int32_t write = 0;
    std::binary_semaphore start{0}, done{1};
    std::atomic<bool> run{true};
    std::thread render([&] {
        for (;;)
        {
            start.acquire();
            if (!run.load())
                break;
            vxg::makeCurrent(context);
            int64_t sum = 0;
            for (const PlainRecord* r : halves[write ^ 1])
                sum += r->value;
            benchmark::DoNotOptimize(sum);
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
        start.release();
    }
    done.acquire();
    run.store(false);
    start.release();
    render.join();
    state.SetItemsProcessed(state.iterations() * kQueueAppends);
}
BENCHMARK(BM_QueueFrame_PingPongReference)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

KQ_IMPLEMENT_CLASS(kqBenchIdleAttr)
KQ_FIELDS(kqBenchIdleAttr)
{
    KQ_FIELD(_value);
}
