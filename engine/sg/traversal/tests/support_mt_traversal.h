#pragma once
// The threaded traversal tests' common ground: workers processing the job queue until told to
// stop, a common traversal set up as the game runs it, and one frame of it, inline or in jobs.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/system/kqJobQueue.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/tests/support/support_traversal_test.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::Test
{

class JobWorkers
{
public:
    explicit JobWorkers(int count)
    {
        for (int w = 0; w < count; ++w)
            _threads.emplace_back(
                [this]
                {
                    while (!_stop.load(std::memory_order_acquire))
                        if (Core::jqGetPendingCount() == 0 || Core::jqProcessJobs() == 0)
                            std::this_thread::yield();
                });
    }
    ~JobWorkers() { stop(); }
    JobWorkers(const JobWorkers&) = delete;
    JobWorkers& operator=(const JobWorkers&) = delete;
    void stop()
    {
        _stop = true;
        for (std::thread& t : _threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::vector<std::thread> _threads;
};

// A common traversal without a device, its package builder kept and its opaque packages
// nearest first, user time on.
inline kqCommonTraversal* gameLikeTraversal()
{
    kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
    traversal->setVisualContext(nullptr);
    traversal->_resetRenderPackageBuilder = false; // as the game runs it
    traversal->_sorter->_mode = SORT_OPAQUE_DISTANCE_FTB;
    traversal->_sorter->applyMode();
    traversal->_userTimeState = true;
    return traversal;
}

// One frame at time, in jobs or inline; jobCount is told how many of its instances were jobs.
inline std::vector<ListEntry> jobFrame(kqCommonTraversal* traversal, kqNode* root, bool jobs, float time, int* jobCount)
{
    traversal->endFrame();
    traversal->_time = time;
    traversal->_jobModule = jobs ? const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule()) : nullptr;
    traversal->apply(root);
    *jobCount = 0;
    for (int32_t i = 0; i < traversal->getInstanceCount(); ++i)
        *jobCount += traversal->getInstanceAt(i)->_isJob ? 1 : 0;
    return entriesOf(traversal->finishFrame());
}

// Transform t of a row of ten (x from -5) over leaves boxed geometries, each at a depth of its
// own, so that distance keys order the list whatever thread drew what.
inline kqModelViewTransform* boxedRowTransform(int t, int leaves)
{
    auto* transform = kqModelViewTransform::instantiateFromPool(nullptr);
    transform->_m = Math::kqMatrix44fIdentity;
    transform->_m[12] = float(t % 10) - 5.0f;
    for (int g = 0; g < leaves; ++g)
    {
        auto* geometry = boxedGeometry(0.0f, 0.0f, -2.0f - float(t * leaves + g) * 0.01f, 0.1f);
        transform->appendChild(geometry);
        geometry->release();
    }
    return transform;
}

} // namespace Vyx::Sg::Test
