// The job split with worker threads: every node is visited once per frame, by jobs on the
// workers and by the calling thread, and nothing a worker runs is collected under it. The
// render traversal split over four workers, with actor-like nodes handed back to the calling
// thread, gives the display list of the frame walked in one piece.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/tests/support/support_traversal_test.h"
#include "engine/sg/traversal/tests/support_mt_traversal.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::TraversalJobsMt
{

// Gives the two leaf functions below a traversal class of their own to be registered under.
class kqMtJobTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqMtJobTraversal, kqTraversal)
};
// A leaf that may run on any thread; its visits are counted where they happen.
class kqMtJobLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqMtJobLeaf, kqNode)
};
// A leaf whose function hands it back from jobs, so that its counted visits belong to the calling
// thread.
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

// Workers and the calling thread add to these at once, hence atomics. Relaxed order is enough
// because they are plain tallies that publish no other data.
std::atomic<int> gLeafVisits{0};
std::atomic<int> gCpuVisits{0};
std::atomic<int> gCpuVisitsOffThread{0};
std::atomic<int> gLeafVisitsOffThread{0};
// Written before the worker threads are created and not changed while they run, so they can read
// it without a lock.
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
    // This test has to come before the counting. Inside a job the leaf is handed back uncounted
    // and its function runs again at replay; counting first would tally such a leaf twice.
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
            // Indices 0, 10, ..., 90 become handed-back leaves: 10 per group, 100 in the whole
            // tree, against 900 plain ones.
            kqNode* leaf = i % 10 == 0 ? static_cast<kqNode*>(kqMtJobCpuLeaf::instantiateFromPool(nullptr))
                                       : static_cast<kqNode*>(kqMtJobLeaf::instantiateFromPool(nullptr));
            group->appendChild(leaf);
            // The creation reference is dropped once the group holds the leaf, which leaves the
            // tree to be freed through root->release() at the end.
            leaf->release();
        }
        root->appendChild(group);
        group->release();
    }
    // One root, 10 groups and 1,000 leaves make 1,011 nodes.
    ASSERT_GT(root->_traversalWeight, 1000);

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&stop]
            {
                // A worker that found no job yields and asks again, so it keeps polling between
                // frames until stop is set.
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
        // Ends the previous frame before the counters are filled again; on the first pass there is
        // no earlier walk to end.
        traversal->endFrame();
        traversal->_jobModule = const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule());
        traversal->apply(root);
        int jobs = 0;
        for (int32_t i = 0; i < traversal->getInstanceCount(); ++i)
            jobs += traversal->getInstanceAt(i)->_isJob ? 1 : 0;
        framesWithJobs += jobs > 0 ? 1 : 0;
        // Read straight after apply with no wait of its own, so the check depends on apply
        // returning after the jobs have finished. It expects 1,000 - 100 = 900 visits.
        EXPECT_EQ(gLeafVisits.load(), kGroups * kLeavesPerGroup - cpuLeaves) << "frame " << frame;
        // The handed-back leaves run during replay, on this thread.
        for (int32_t i = 0; i < traversal->getInstanceCount(); ++i)
            if (traversal->getInstanceAt(i)->_isJob)
                traversal->getInstanceAt(i)->replay();
        // Leaves the calling thread met outside a job were counted during apply, the handed-back
        // ones during replay; together they must make 100.
        EXPECT_EQ(gCpuVisits.load(), cpuLeaves) << "frame " << frame;
    }
    EXPECT_EQ(framesWithJobs, kFrames);
    EXPECT_EQ(gCpuVisitsOffThread.load(), 0);
    // One visit on a worker among the 900,000 of the whole run is enough, so the check does not
    // depend on how the jobs were shared out.
    EXPECT_GT(gLeafVisitsOffThread.load(), 0); // the workers took jobs

    traversal->release();
    // The workers call into the job queue until they see this, so they are stopped and joined
    // before the core is unregistered.
    stop = true;
    for (std::thread& t : workers)
        t.join();
    root->release();
    Core::kqCoreUnregister();
}

// An actor's stand-in: it must run on the calling thread (it takes palettes from the shared
// buffer and records an update), with its children under its palettes.
class kqMtJobActor : public kqGroup
{
    KQ_DECLARE_CLASS(kqMtJobActor, kqGroup)
};
KQ_IMPLEMENT_CLASS(kqMtJobActor)
KQ_NO_FIELDS(kqMtJobActor)

namespace
{

constexpr int kActorTransforms = 1000;
constexpr int kActorLeaves = 9; // 10,001 nodes with the root; one transform in ten is an actor's
constexpr int kActorFrames = 250; // the actors test next door runs the 1,000 frames

std::atomic<int> gActorRuns{0};
std::atomic<int> gActorRunsOffThread{0};
std::atomic<int> gActorUpdates{0};

// Runs an actor on the calling thread: takes a palette, records the update, then walks the
// children itself with that palette in place. In a job it does none of this and leaves the node
// for replay.
KQ_TRAVERSAL_RETURN visitActor(kqTraversalInstance* base, kqNode*& node)
{
    if (base->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    gActorRuns.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != gCallingThread)
        gActorRunsOffThread.fetch_add(1, std::memory_order_relaxed);
    // Holds because the function is registered for kqCommonTraversal, whose instances are of this
    // type.
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    Core::kqFieldMemory palette{};
    kqCommonTraversalInstance::allocatePalette(&palette, 4);
    Math::kqMatrix44f* savedBones = instance->_boneMatrixPalette;
    instance->_boneMatrixPalette = static_cast<Math::kqMatrix44f*>(palette._block);
    CommonCommands::recordActorUpdate(instance, node, CommonCommands::timeInMs(instance->_time));
    const KQ_TRAVERSAL_RETURN result = kqTraversal::traverseGroupChildren(instance, node);
    // Put back after the children, so siblings walked later don't draw with this actor's palette.
    instance->_boneMatrixPalette = savedBones;
    return result;
}

// Stands in for the real actor update and ignores its node and time; what matters is how often it
// is called.
void countUpdate(kqNode*, int32_t)
{
    gActorUpdates.fetch_add(1, std::memory_order_relaxed);
}

using Test::entriesOf;
using Test::ListEntry;

} // namespace

TEST(TraversalJobsConcurrency, CommonTraversalOnFourWorkersGivesTheInlineList)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Two frames of 10,000 packages live at once: a heap of 16 MiB.
    Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockSize", 16384);
    Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockCount", 1024);
    Attrs::kqAttrsRegister();
    kqSgRegisterMetaObjects();
    gCallingThread = std::this_thread::get_id();
    kqMtJobActor::getClassMetaSafe();
    kqTraversal::registerNodeFunction(kqMtJobActor::getClassMetaSafe(), &visitActor,
                                      kqCommonTraversal::getClassMetaSafe());
    // The installed function is shared state outside the traversal, so the test sets it back to
    // null before it ends.
    CommonCommands::installActorUpdate(&countUpdate);

    // 1,000 model-view transforms (one in ten an actor holding them) of 9 geometries, each at
    // a depth of its own, so that distance keys order the list whatever thread drew what.
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    int actors = 0;
    for (int t = 0; t < kActorTransforms; ++t)
    {
        kqModelViewTransform* transform = Sg::Test::boxedRowTransform(t, kActorLeaves);
        kqGroup* holder = root;
        // Picks t = 3, 13, ..., 993, which makes 100 actors spread along the root's children.
        if (t % 10 == 3)
        {
            holder = kqMtJobActor::instantiateFromPool(nullptr);
            root->appendChild(holder);
            // The holder is still used below; the root's reference keeps it alive.
            holder->release();
            ++actors;
        }
        holder->appendChild(transform);
        transform->release();
    }
    // One root, 100 actors, 1,000 transforms and 9,000 geometries make 10,101 nodes.
    ASSERT_GE(root->_traversalWeight, 10000);

    Sg::Test::JobWorkers workers(kWorkers);

    kqCommonTraversal* traversal = Sg::Test::gameLikeTraversal();
    const auto frame = [traversal, root](bool jobs, float time, int* jobCount)
    {
        return Sg::Test::jobFrame(traversal, root, jobs, time, jobCount);
    };
    int framesWithJobs = 0;
    int badLists = 0;
    for (int f = 0; f < kActorFrames; ++f)
    {
        // Done before both walks, so the palettes the 100 actors take in one walk don't add to
        // those of the other.
        kqCommonTraversal::resetSharedBlendMatrices();
        gActorRuns = 0;
        gActorUpdates = 0;
        int jobs = 0;
        // The walk in one piece comes first and serves as the reference; both walks get the same
        // time, so the lists can be compared entry for entry.
        const std::vector<ListEntry> inlineList = frame(false, float(f) * 0.016f, &jobs);
        ASSERT_EQ(jobs, 0);
        ASSERT_EQ(gActorRuns.load(), actors);
        ASSERT_GE(inlineList.size(), size_t(kActorTransforms * kActorLeaves));
        kqCommonTraversal::resetSharedBlendMatrices();
        const std::vector<ListEntry> jobList = frame(true, float(f) * 0.016f, &jobs);
        framesWithJobs += jobs > 0 ? 1 : 0;
        EXPECT_GT(jobs, 0) << "frame " << f;
        // The counters are not reset between the two walks: 100 runs inline and 100 from the split
        // walk give 200. A lost actor or one run twice would change the sum.
        EXPECT_EQ(gActorRuns.load(), 2 * actors) << "frame " << f;
        EXPECT_EQ(gActorUpdates.load(), 2 * actors) << "frame " << f;
        EXPECT_FALSE(traversal->_outOfMemory) << "frame " << f;
        if (!(jobList == inlineList))
            ++badLists;
    }
    EXPECT_EQ(framesWithJobs, kActorFrames);
    EXPECT_EQ(badLists, 0);
    EXPECT_EQ(gActorRunsOffThread.load(), 0) << "actors run on the calling thread";

    traversal->endFrame();
    traversal->release();
    // The workers stop before the update function is removed and the tree is released, so none of
    // them can still be running a job over either.
    workers.stop();
    CommonCommands::installActorUpdate(nullptr);
    root->release();
    Core::kqCoreUnregister();
}

} // namespace Vyx::Sg::TraversalJobsMt
