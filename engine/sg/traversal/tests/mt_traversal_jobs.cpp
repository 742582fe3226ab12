// The job split with worker threads: every node is visited once per frame, by jobs on the
// workers and by the calling thread, and nothing a worker runs is collected under it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::TraversalJobsMt
{

class kqMtJobTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqMtJobTraversal, kqTraversal)
};
class kqMtJobLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqMtJobLeaf, kqNode)
};
class kqMtJobCpuLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqMtJobCpuLeaf, kqNode)
};

KQ_IMPLEMENT_CLASS_WITH_META(kqMtJobTraversal, &kqTraversalMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqMtJobTraversal)
KQ_IMPLEMENT_CLASS(kqMtJobLeaf)
KQ_NO_FIELDS(kqMtJobLeaf)
KQ_IMPLEMENT_CLASS(kqMtJobCpuLeaf)
KQ_NO_FIELDS(kqMtJobCpuLeaf)

namespace
{

constexpr int kWorkers = 4;
constexpr int kGroups = 10;
constexpr int kLeavesPerGroup = 100;
constexpr int kFrames = 1000;

std::atomic<int> gLeafVisits{0};
std::atomic<int> gCpuVisits{0};
std::atomic<int> gCpuVisitsOffThread{0};
std::atomic<int> gLeafVisitsOffThread{0};
std::thread::id gCallingThread;

KQ_TRAVERSAL_RETURN visitLeaf(kqTraversalInstance*, kqNode*&)
{
    gLeafVisits.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != gCallingThread)
        gLeafVisitsOffThread.fetch_add(1, std::memory_order_relaxed);
    return KQ_TRAVERSAL_CONTINUE;
}

KQ_TRAVERSAL_RETURN visitCpuLeaf(kqTraversalInstance* instance, kqNode*& node)
{
    if (instance->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    gCpuVisits.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != gCallingThread)
        gCpuVisitsOffThread.fetch_add(1, std::memory_order_relaxed);
    return KQ_TRAVERSAL_CONTINUE;
}

} // namespace

TEST(TraversalJobsConcurrency, WorkersVisitEveryNodeOncePerFrame)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    gCallingThread = std::this_thread::get_id();
    kqMtJobTraversal::getClassMetaSafe();
    kqTraversal::registerNodeFunction(kqMtJobLeaf::getClassMetaSafe(), &visitLeaf, kqMtJobTraversal::getClassMetaSafe());
    kqTraversal::registerNodeFunction(kqMtJobCpuLeaf::getClassMetaSafe(), &visitCpuLeaf,
                                      kqMtJobTraversal::getClassMetaSafe());
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    for (int g = 0; g < kGroups; ++g)
    {
        kqGroup* group = kqGroup::instantiateFromPool(nullptr);
        for (int i = 0; i < kLeavesPerGroup; ++i)
        {
            kqNode* leaf = i % 10 == 0 ? static_cast<kqNode*>(kqMtJobCpuLeaf::instantiateFromPool(nullptr))
                                       : static_cast<kqNode*>(kqMtJobLeaf::instantiateFromPool(nullptr));
            group->appendChild(leaf);
            leaf->release();
        }
        root->appendChild(group);
        group->release();
    }
    ASSERT_GT(root->_traversalWeight, 1000);

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&stop]
            {
                while (!stop.load(std::memory_order_acquire))
                    if (Core::jqProcessJobs() == 0)
                        std::this_thread::yield();
            });

    kqMtJobTraversal* traversal = kqMtJobTraversal::instantiateFromPool(nullptr);
    const int cpuLeaves = kGroups * kLeavesPerGroup / 10;
    int framesWithJobs = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        gLeafVisits = 0;
        gCpuVisits = 0;
        traversal->endFrame();
        traversal->_jobModule = const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule());
        traversal->apply(root);
        int jobs = 0;
        for (int32_t i = 0; i < traversal->getInstanceCount(); ++i)
            jobs += traversal->getInstanceAt(i)->_isJob ? 1 : 0;
        framesWithJobs += jobs > 0 ? 1 : 0;
        EXPECT_EQ(gLeafVisits.load(), kGroups * kLeavesPerGroup - cpuLeaves) << "frame " << frame;
        // The handed-back leaves run during replay, on this thread.
        for (int32_t i = 0; i < traversal->getInstanceCount(); ++i)
            if (traversal->getInstanceAt(i)->_isJob)
                traversal->getInstanceAt(i)->replay();
        EXPECT_EQ(gCpuVisits.load(), cpuLeaves) << "frame " << frame;
    }
    EXPECT_EQ(framesWithJobs, kFrames);
    EXPECT_EQ(gCpuVisitsOffThread.load(), 0);
    EXPECT_GT(gLeafVisitsOffThread.load(), 0); // the workers took jobs

    traversal->release();
    stop = true;
    for (std::thread& t : workers)
        t.join();
    root->release();
    Core::kqCoreUnregister();
}

} // namespace Vyx::Sg::TraversalJobsMt
