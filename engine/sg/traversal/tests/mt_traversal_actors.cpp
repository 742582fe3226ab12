// The render traversal split over four workers with the animation library's actors in the
// graph: for 1,000 frames of 10,000 nodes every frame makes jobs, the actors run and are
// updated on the calling thread (their function hands them back from jobs), and the display
// list is the one of the frame walked in one piece.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/tests/support_anim_scenes.cpp"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/tests/support/support_traversal_test.h"
#include "engine/sg/traversal/tests/support_mt_traversal.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg::TraversalActorsMt
{

namespace
{

constexpr int kWorkers = 4;
constexpr int kTransforms = 1000;
constexpr int kLeaves = 9; // with the root and the actors, over 10,000 nodes
constexpr int kFrames = 1000;
const char* const kBones[] = {"b1", "b2"};

using Test::entriesOf;
using Test::ListEntry;

} // namespace

TEST(TraversalActorsConcurrency, ActorsOnFourWorkersGiveTheInlineList)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Two frames of 9,000 packages live at once: a heap of 16 MiB.
    Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockSize", 16384);
    Core::kqCoreGetRegistry()->setInt("Sg/@traversalBlockCount", 1024);
    Math::kqMathRegisterMetaObjects();
    Gfx::kqGfxRegister();
    Attrs::kqAttrsRegister();
    kqSgRegisterMetaObjects();
    Anim::kqActor2::getClassMetaSafe();
    Anim::Test::makePools();
    Anim::kqActor2Helper::setInNodeActorUpdateEnabled(true);

    // 1,000 model-view transforms of 9 geometries, each at a depth of its own so that distance
    // keys order the list whatever thread drew what; one transform in ten is held by an actor
    // whose combiner turns two bones.
    std::vector<Core::kqObject*> owned;
    std::vector<Anim::kqAnimationCombiner2*> combiners;
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    for (int t = 0; t < kTransforms; ++t)
    {
        kqModelViewTransform* transform = Sg::Test::boxedRowTransform(t, kLeaves);
        kqGroup* holder = root;
        if (t % 10 == 3)
        {
            Anim::kqSkeleton2* skeleton = Anim::Test::makeChain(3);
            auto* combiner = Anim::kqAnimationCombiner2::instantiateFromPool(nullptr);
            combiner->setSkeleton(skeleton);
            Anim::kqAnimation2Generic* turning = Anim::Test::makeTurning(kBones, 2, 0.0f, 0.1f, 900);
            ASSERT_EQ(Anim::Test::play(combiner, turning), Core::kSuccess);
            auto* actor = Anim::kqActor2::instantiateFromPool(nullptr);
            actor->setAnimationSystem(combiner);
            owned.insert(owned.end(), {skeleton, turning, combiner});
            combiners.push_back(combiner);
            root->appendChild(actor);
            actor->release();
            holder = actor;
        }
        holder->appendChild(transform);
        transform->release();
    }
    ASSERT_GE(root->_traversalWeight, 10000);

    Sg::Test::JobWorkers workers(kWorkers);

    kqCommonTraversal* traversal = Sg::Test::gameLikeTraversal();
    const auto frame = [traversal, root](bool jobs, float time, int* jobCount)
    {
        kqCommonTraversal::resetSharedBlendMatrices();
        return Sg::Test::jobFrame(traversal, root, jobs, time, jobCount);
    };
    int framesWithJobs = 0, badLists = 0, staleActors = 0;
    for (int f = 0; f < kFrames; ++f)
    {
        const float time = float(f) * 0.016f;
        int jobs = 0;
        const std::vector<ListEntry> inlineList = frame(false, time, &jobs);
        ASSERT_EQ(jobs, 0);
        ASSERT_GE(inlineList.size(), size_t(kTransforms * kLeaves));
        const std::vector<ListEntry> jobList = frame(true, time + 0.008f, &jobs);
        framesWithJobs += jobs > 0 ? 1 : 0;
        EXPECT_GT(jobs, 0) << "frame " << f;
        EXPECT_FALSE(traversal->_outOfMemory) << "frame " << f;
        badLists += jobList == inlineList ? 0 : 1;
        // Every actor was updated by the split frame's replay, at its time.
        const int32_t ms = CommonCommands::timeInMs(time + 0.008f);
        for (Anim::kqAnimationCombiner2* c : combiners)
            staleActors += c->_matrixArrayTime == ms ? 0 : 1;
    }
    EXPECT_EQ(framesWithJobs, kFrames);
    EXPECT_EQ(badLists, 0);
    EXPECT_EQ(staleActors, 0);

    traversal->endFrame();
    traversal->release();
    workers.stop();
    root->release();
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        (*it)->release();
    Anim::kqActor2Helper::setInNodeActorUpdateEnabled(false);
    Anim::kqAnimPools::releasePools();
    Core::kqCoreUnregister();
}

} // namespace Vyx::Sg::TraversalActorsMt
