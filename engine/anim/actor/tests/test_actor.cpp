// Actors: the render traversal updates their systems (command 2) and gives their children the
// palettes; the bounds traversals cover every sampled pose and always put the actor back.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/tests/support_anim_scenes.h"
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/tests/support/support_sg_classes.h"
#include "engine/sg/transform/kqBoneSelect.h"

using namespace Vyx;
using namespace Vyx::Anim;
using namespace Vyx::Anim::Test;

namespace Vyx::Anim::Test
{
// A leaf whose bounds function answers STOP while a temporary combiner poses the actor.
class kqStopInSamples : public Sg::kqNode
{
    KQ_DECLARE_CLASS(kqStopInSamples, kqNode)
};
KQ_IMPLEMENT_CLASS(kqStopInSamples)
KQ_NO_FIELDS(kqStopInSamples)
// A group that notes the skinning state its instance has after its child returned.
class kqPaletteWitness : public Sg::kqGroup
{
    KQ_DECLARE_CLASS(kqPaletteWitness, kqGroup)
};
KQ_IMPLEMENT_CLASS(kqPaletteWitness)
KQ_NO_FIELDS(kqPaletteWitness)
} // namespace Vyx::Anim::Test

namespace
{

// These names are the tracks makeTurning is asked for, and the chain's bones are matched to them
// by name.
const char* const kTwo[] = {"b1", "b2"};
// The palette of the actor's own combiner, taken by the STOP test before its traversal runs.
// stopInSamples compares addresses with it, so it has to be set before apply.
const Math::kqMatrix44f* gRealPalette = nullptr;
// Gets one entry for each leaf seePalette visits. The render test clears it before each of its two
// rounds, so a count of 1 means one visit in that round.
std::vector<const Math::kqMatrix44f*> gSeen;

// Answers by the address of the palette the instance holds: the actor's own lets the walk go on,
// and anything else, a null palette too, stops it. A STOP therefore shows that the leaf was
// reached under some other palette.
Sg::KQ_TRAVERSAL_RETURN stopInSamples(Sg::kqTraversalInstance* instance, Sg::kqNode*&)
{
    auto* inst = static_cast<Sg::kqTraversalCalculateBoundsInstance*>(instance);
    return inst->_boneMatrixPalette == gRealPalette ? Sg::KQ_TRAVERSAL_CONTINUE : Sg::KQ_TRAVERSAL_STOP;
}

// The starting values are ones that a restored state cannot show: pointers of 1, a length of -1
// and a CONTINUE. If witness never ran, the checks for null, 0 and STOP would fail instead of
// passing by chance.
struct Witnessed
{
    const Math::kqMatrix44f* bones = reinterpret_cast<const Math::kqMatrix44f*>(1);
    const Math::kqMatrix44f* blends = reinterpret_cast<const Math::kqMatrix44f*>(1);
    int32_t lengths = -1;
    Sg::KQ_TRAVERSAL_RETURN childResult = Sg::KQ_TRAVERSAL_CONTINUE;
} gWitnessed;

// Dispatches the child itself, so that the fields are read after the actor's function has returned
// and before the walk goes further up. The node needs a child 0, and the child's answer is passed
// on, so a STOP still ends the traversal.
Sg::KQ_TRAVERSAL_RETURN witness(Sg::kqTraversalInstance* instance, Sg::kqNode*& node)
{
    auto* inst = static_cast<Sg::kqTraversalCalculateBoundsInstance*>(instance);
    Sg::kqNode* child = static_cast<Sg::kqGroup*>(node)->getChild(0);
    gWitnessed.childResult = instance->dispatch(child);
    gWitnessed.bones = inst->_boneMatrixPalette;
    gWitnessed.blends = inst->_blendMatrixPalette;
    // The two lengths are added, so a single check against 0 looks at both.
    gWitnessed.lengths = inst->_blendMatrixPaletteLength + inst->_boneMatrixPaletteLength;
    return gWitnessed.childResult;
}

Sg::KQ_TRAVERSAL_RETURN seePalette(Sg::kqTraversalInstance* instance, Sg::kqNode*&)
{
    gSeen.push_back(static_cast<Sg::kqCommonTraversalInstance*>(instance)->_boneMatrixPalette);
    return Sg::KQ_TRAVERSAL_CONTINUE;
}

// Each test gets freshly registered classes and pools, and hands its objects to own() so that they
// go before the pools do.
class Actors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sg::Test::registerSceneClasses();
        kqActor2::getClassMetaSafe();
        makePools();
    }
    void TearDown() override
    {
        // Released in reverse order of creation, so an actor goes before the combiner it was
        // given, and that before its skeleton. This has to come before releasePools and
        // kqCoreUnregister, which take away what the objects were made from.
        for (auto it = _owned.rbegin(); it != _owned.rend(); ++it)
            (*it)->release();
        _owned.clear();
        kqAnimPools::releasePools();
        // The switch is static and the render test leaves it on, so it is turned off here for the
        // next test.
        kqActor2Helper::setInNodeActorUpdateEnabled(false);
        Core::kqCoreUnregister();
    }
    // Takes over the reference that the creating call returned and hands back the same pointer, so
    // it can wrap a call in the middle of an expression. An object passed here must not be
    // released by the test as well.
    template <class T> T* own(T* o)
    {
        _owned.push_back(o);
        return o;
    }
    // actor -> bone select (bone 1) -> leaf holding a unit box at the origin; the actor's
    // combiner plays a turn about z of 0.1 degree per ms over 900 ms.
    kqActor2* turningActor(Sg::kqNode* leaf)
    {
        kqSkeleton2* s = own(makeChain(3));
        kqAnimationCombiner2* c = own(kqAnimationCombiner2::instantiateFromPool(nullptr));
        c->setSkeleton(s);
        // Over the whole 900 ms the turn reaches 900 * 0.1 = 90 degrees, which is the range the
        // bounds test works with.
        EXPECT_EQ(play(c, own(makeTurning(kTwo, 2, 0.0f, 0.1f, 900))), Core::kSuccess);
        kqActor2* actor = own(kqActor2::instantiateFromPool(nullptr));
        actor->setAnimationSystem(c);
        auto* select = kqModelViewMatrixBoneSelectOf();
        actor->appendChild(select);
        Math::kqAABox* box = Math::kqAABox::instantiateFromPool(nullptr);
        box->_min = {-0.5f, -0.5f, -0.5f};
        box->_max = {0.5f, 0.5f, 0.5f};
        // The box is not passed to own(): the reference from its creation goes to the leaf's
        // field.
        leaf->_bound = box;
        select->appendChild(leaf);
        return actor;
    }
    // Selects bone 1 by default; a test that needs another bone overwrites _matrixIndex on the
    // returned node.
    Sg::kqModelViewMatrixBoneSelect* kqModelViewMatrixBoneSelectOf()
    {
        auto* select = own(Sg::kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr));
        select->_matrixIndex = 1;
        return select;
    }
    std::vector<Core::kqObject*> _owned;
};

} // namespace

TEST_F(Actors, AnActorIsAnimatedAndHoldsItsSystem)
{
    kqActor2* actor = own(kqActor2::instantiateFromPool(nullptr));
    EXPECT_NE(actor->getFlags() & Sg::IS_ANIMATED, 0);
    kqAnimationCombiner2* c = own(kqAnimationCombiner2::instantiateFromPool(nullptr));
    actor->setAnimationSystem(c);
    EXPECT_EQ(actor->_animationSystem, c);
    actor->setAnimationSystem(nullptr);
    EXPECT_EQ(actor->_animationSystem, nullptr);
}

// Key times come back as they were set, even though they are unevenly spaced in general. Without
// keys the duration is cut into nine equal steps: 900 ms gives ten times, 100 ms apart, with both
// ends included.
TEST_F(Actors, KeyframedAnimationsAreSampledAtTheirKeysOthersTenTimes)
{
    kqAnimation2KeyframedClamp* k = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    const int32_t keys[] = {0, 500, 1000};
    ASSERT_EQ(k->setKeyTimes(keys, 3), Core::kSuccess);
    std::vector<int32_t> times;
    kqActor2Helper::getSampleTimes(k, times);
    EXPECT_EQ(times, (std::vector<int32_t>{0, 500, 1000}));
    // The vector still holds the three key times here, so the comparison also shows that the
    // helper replaces the contents rather than adding to them.
    kqActor2Helper::getSampleTimes(own(makeTurning(kTwo, 2, 0.0f, 0.0f, 900)), times);
    EXPECT_EQ(times, (std::vector<int32_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
}

TEST_F(Actors, CalculatedBoundsCoverEverySampledPose)
{
    kqActor2* actor = turningActor(own(Sg::kqGroup::instantiateFromPool(nullptr)));
    kqAnimationSystem2* real = actor->_animationSystem;
    auto* calc = own(Sg::kqTraversalCalculateBounds::instantiateFromPool(nullptr));
    Math::kqAABox* result = own(Math::kqAABox::instantiateFromPool(nullptr));
    calc->_resultBound = result;
    // The field is set directly, so the reference it holds is added by hand, next to the one the
    // fixture releases.
    result->addRef();
    calc->apply(actor);
    // The unit box turned by 0..90 degrees about z around (1, 0, 0): widest at 40 and 50.
    const float half = 0.5f * (std::cos(0.6981317f) + std::sin(0.6981317f));
    // At 40 degrees half is 0.5 * (0.7660 + 0.6428) = 0.7044, so x runs from about 0.2956 to
    // 1.7044. At 45 degrees it would be 0.7071, but that angle is not sampled, and the tolerance
    // of 0.001 tells the two apart.
    EXPECT_NEAR(result->_max.x, 1.0f + half, 1e-3f);
    EXPECT_NEAR(result->_min.x, 1.0f - half, 1e-3f);
    EXPECT_NEAR(result->_max.y, half, 1e-3f);
    EXPECT_NEAR(result->_max.z, 0.5f, 1e-5f);
    EXPECT_EQ(actor->_animationSystem, real);
    // The samples are played on a temporary combiner, so the real one still has just the state
    // that turningActor gave it.
    EXPECT_EQ(static_cast<kqAnimationCombiner2*>(real)->getStateCount(), 1);
    EXPECT_EQ(actor->_bound, nullptr) << "calculate stores nothing";
    EXPECT_EQ(kqAnimationCombiner2::getClassMetaSafe()->getInstanceCount(false), 1);
}

TEST_F(Actors, AStopAmongTheSamplesRestoresTheActorAndTheSkinningState)
{
    // Asking for the meta objects registers the two classes, which has to happen before functions
    // are registered for them below.
    for (Core::kqMetaObject* m : {Anim::Test::kqStopInSamples::getClassMetaSafe(),
                                  Anim::Test::kqPaletteWitness::getClassMetaSafe()})
        ASSERT_NE(m, nullptr);
    Sg::kqTraversal::registerNodeFunction(Anim::Test::kqStopInSamples::getClassMetaSafe(), &stopInSamples,
                                          Sg::kqTraversalCalculateBounds::getClassMetaSafe());
    Sg::kqTraversal::registerNodeFunction(Anim::Test::kqPaletteWitness::getClassMetaSafe(), &witness,
                                          Sg::kqTraversalCalculateBounds::getClassMetaSafe());
    kqActor2* actor = turningActor(own(Anim::Test::kqStopInSamples::instantiateFromPool(nullptr)));
    auto* root = own(Anim::Test::kqPaletteWitness::instantiateFromPool(nullptr));
    // The witness sits above the actor, where it can see what the actor leaves in the instance.
    root->appendChild(actor);
    kqAnimationSystem2* real = actor->_animationSystem;
    gRealPalette = real->getBoneMatrices();
    auto* calc = own(Sg::kqTraversalCalculateBounds::instantiateFromPool(nullptr));
    Math::kqAABox* result = own(Math::kqAABox::instantiateFromPool(nullptr));
    calc->_resultBound = result;
    result->addRef();
    calc->apply(root);
    EXPECT_EQ(gWitnessed.childResult, Sg::KQ_TRAVERSAL_STOP);
    EXPECT_EQ(actor->_animationSystem, real);
    EXPECT_EQ(kqAnimationCombiner2::getClassMetaSafe()->getInstanceCount(false), 1) << "the temporary one went";
    // Nothing above the actor set a palette, so restoring means going back to null pointers and
    // zero lengths, not to the palettes of the actor's own combiner.
    EXPECT_EQ(gWitnessed.bones, nullptr);
    EXPECT_EQ(gWitnessed.blends, nullptr);
    EXPECT_EQ(gWitnessed.lengths, 0);
    // The stopped walk leaves neither a pending bound in the list nor a partial result from the
    // poses sampled before the stop.
    EXPECT_EQ(calc->_boundList->getCount(), 0);
    EXPECT_TRUE(result->isEmpty());
}

TEST_F(Actors, CreatedBoundsAreStoredOnTheActorAndRemovalKeepsIt)
{
    kqActor2* actor = turningActor(own(Sg::kqNode::instantiateFromPool(nullptr)));
    kqAnimationSystem2* real = actor->_animationSystem;
    auto* create = own(Sg::kqTraversalCreateBounds::instantiateFromPool(nullptr));
    create->apply(actor);
    ASSERT_NE(actor->_bound, nullptr);
    EXPECT_FALSE(actor->_bound->isEmpty());
    EXPECT_EQ(actor->_animationSystem, real);
    // Kept to compare addresses: after removal the actor must hold this very object, not one built
    // again.
    Math::kqVolume* own_ = actor->_bound;
    auto* remove = own(Sg::kqTraversalRemoveBounds::instantiateFromPool(nullptr));
    remove->apply(actor);
    EXPECT_EQ(actor->_bound, own_);
    EXPECT_EQ(actor->getChild(0)->_bound, nullptr);
    // Without a combiner an actor has no bound.
    actor->setAnimationSystem(nullptr);
    // The actor still has its earlier bound at this point, so this run has to clear it and not
    // merely skip the actor.
    create->apply(actor);
    EXPECT_EQ(actor->_bound, nullptr);
}

TEST_F(Actors, TheRenderTraversalRecordsTheUpdateAndLendsThePalettes)
{
    Sg::kqTraversal::registerNodeFunction(Sg::kqNode::getClassMetaSafe(), &seePalette,
                                          Sg::kqCommonTraversal::getClassMetaSafe());
    kqActor2* actor = turningActor(own(Sg::kqNode::instantiateFromPool(nullptr)));
    auto* c = static_cast<kqAnimationCombiner2*>(actor->_animationSystem);
    // Off has to come first: both rounds share one combiner, and once an update has set its time
    // to 300 the check for INT_MIN could no longer hold.
    for (const bool on : {false, true})
    {
        kqActor2Helper::setInNodeActorUpdateEnabled(on);
        gSeen.clear();
        Sg::kqCommonTraversal* t = own(Sg::kqCommonTraversal::instantiateFromPool(nullptr));
        t->setVisualContext(nullptr);
        t->_userTimeState = true;
        // Seconds here, milliseconds in the combiner: 0.3 becomes the 300 checked below.
        t->_time = 0.3f;
        t->endFrame();
        t->apply(actor);
        t->finishFrame();
        ASSERT_EQ(gSeen.size(), 1u);
        // The palette reaches the leaf whether or not the update is enabled; the switch decides
        // only whether the pose is brought up to date.
        EXPECT_EQ(gSeen[0], c->getBoneMatrices());
        EXPECT_EQ(static_cast<Sg::kqCommonTraversalInstance*>(t->getInstanceAt(0))->_boneMatrixPalette, nullptr);
        EXPECT_EQ(c->_matrixArrayTime, on ? 300 : INT_MIN) << on;
    }
    // A turn running since time 0 would stand at 300 * 0.1 = 30 degrees.
    EXPECT_NEAR(zAngleOf(c->getBoneMatrices()[1]), 0.0f, 1e-3f); // its first update starts it
}

// The last bone of a chain whose root has no blend matrix has no blend matrix either: a bone
// selection on it still draws under it, walked in one piece and split into jobs (where the
// palettes and their lengths reach the job in its state block).
TEST_F(Actors, ABoneSelectOnTheLastBoneDrawsUnderIt)
{
    kqSkeleton2* skeleton = own(makeChain(3));
    ASSERT_EQ(skeleton->getInverseJointCount(), 2);
    kqAnimationCombiner2* c = own(kqAnimationCombiner2::instantiateFromPool(nullptr));
    c->setSkeleton(skeleton);
    ASSERT_EQ(play(c, own(makeTurning(kTwo, 2, 0.0f, 0.1f, 900))), Core::kSuccess);
    kqActor2* actor = own(kqActor2::instantiateFromPool(nullptr));
    actor->setAnimationSystem(c);
    // Light selections of a few geometries each, so that a split frame hands them to jobs.
    constexpr int kSelects = 40, kLeaves = 3;
    for (int i = 0; i < kSelects; ++i)
    {
        auto* select = kqModelViewMatrixBoneSelectOf();
        // Index 2 equals the inverse joint count of 2, so it lies one past the blend matrices
        // while still naming a bone of the three.
        select->_matrixIndex = 2;
        for (int g = 0; g < kLeaves; ++g)
        {
            auto* geometry = own(Sg::kqGeometry::instantiateFromPool(nullptr));
            auto* drawable = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
            geometry->appendAttr(drawable);
            drawable->release();
            geometry->_trigger = true;
            select->appendChild(geometry);
        }
        actor->appendChild(select);
    }
    Sg::kqCommonTraversal* t = own(Sg::kqCommonTraversal::instantiateFromPool(nullptr));
    t->setVisualContext(nullptr);
    // With an identity view the model-view matrix recorded under a selection is the bone matrix
    // itself, which is what the count further down compares with.
    t->setViewMatrix(Math::kqMatrix44fIdentity);
    for (const bool jobs : {false, true})
    {
        t->endFrame();
        // Posed before the walk: the selections read the pose the palette holds.
        c->update(300);
        // Copied by value, so the comparison after the walk does not depend on what the palette
        // holds by then.
        const Math::kqMatrix44f bone = c->getBoneMatrices()[2];
        // An identity bone could not be told from the plain view matrix, and underBone would then
        // prove nothing.
        ASSERT_FALSE(bone.isEqual(Math::kqMatrix44fIdentity));
        // A null module makes the traversal walk in one piece. The pointer is set before apply,
        // which is where the work would be split.
        t->_jobModule = jobs ? const_cast<Core::jqModule*>(Sg::kqTraversal::getJobQueueModule()) : nullptr;
        t->apply(actor);
        // Counted before finishFrame, while the instances of this walk can still be looked at.
        int jobCount = 0;
        for (int32_t i = 0; i < t->getInstanceCount(); ++i)
            jobCount += t->getInstanceAt(i)->_isJob ? 1 : 0;
        Attrs::kqDisplayListAttr* list = t->finishFrame();
        ASSERT_TRUE(list && list->_contents) << jobs;
        int drawn = 0, underBone = 0;
        for (int32_t i = 0; i < list->_contents->getCount(); ++i)
        {
            const Attrs::kqAttr* a = (*list->_contents)[i];
            if (a->getMeta() == Attrs::kqGeometryAttr::getClassMetaSafe())
                ++drawn;
            else if (a->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe() &&
                     static_cast<const Attrs::kqModelViewMatrixAttr*>(a)->_m.isEqual(bone))
                ++underBone;
        }
        // 40 selections of 3 geometries make 120 drawables, whichever way the frame was walked, so
        // none may be lost or drawn twice by the split.
        EXPECT_EQ(drawn, kSelects * kLeaves) << (jobs ? "in jobs" : "in one piece");
        EXPECT_GT(underBone, 0) << (jobs ? "in jobs" : "in one piece");
        EXPECT_EQ(jobCount > 1, jobs) << jobCount << " jobs";
        EXPECT_FALSE(t->_outOfMemory);
    }
}
