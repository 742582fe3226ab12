/*
 * Plays turning animations through the combiner on short bone chains and checks the angles,
 * translations, weights, element order and pool counts that result. The fixture makes new pools
 * for each test; the test then builds a skeleton and a combiner, plays states and drives the clock
 * with update. A state's own time starts at the first update after it was played, so the expected
 * values depend on when that update comes. Model-space angles include the parent's turn, and local
 * matrices are read where one bone's own share matters. Pool counts show whether states, elements
 * and contexts went back when a state ended or a play failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/anim/ombrel/PgOmbrelWriter.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/anim/system/tests/support_anim_scenes.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/sg/transform/kqTransformSource2.h"

using namespace Vyx::Anim;
using namespace Vyx::Anim::Test;
using Vyx::Core::kFailure;
using Vyx::Core::kqReportCapture;
using Vyx::Core::kSuccess;
using Vyx::Math::kqMatrix44f;

namespace
{

// The engine's float slerp is a polynomial fit: blended angles are good to a fraction of a degree.
constexpr float kSlerp = 0.2f;

// Neither list names the root, so bone 0 gets no element from them.
const char* const kTwo[] = {"b1", "b2"};
const char* const kThree[] = {"b1", "b2", "b3"};

// Owns what the tests make. Objects go back before the pools they came from, so a test hands each
// object to own() and doesn't release it itself.
class Combiner : public Vyx::Math::Test::kqMathCoreTest
{
protected:
    void SetUp() override
    {
        kqMathCoreTest::SetUp();
        makePools();
    }
    void TearDown() override
    {
        // Newest first: a combiner goes before the skeleton it poses, and the pools follow once
        // the objects are gone.
        for (Vyx::Core::kqObject* o : _owned)
            o->release();
        kqAnimPools::releasePools();
        // Runs after each test, also those that never made a context pool.
        kqAnimLibrary::releaseContextPool();
        kqMathCoreTest::TearDown();
    }
    template <class T> T* own(T* o)
    {
        _owned.insert(_owned.begin(), o); // released in reverse order of making
        return o;
    }
    // The skeleton is owned before the combiner, so it outlives the combiner in TearDown.
    kqAnimationCombiner2* combinerOver(int32_t bones)
    {
        kqSkeleton2* s = own(makeChain(bones));
        kqAnimationCombiner2* c = own(kqAnimationCombiner2::instantiateFromPool(nullptr));
        c->setSkeleton(s);
        return c;
    }
    // With the default duration of 900 the default blend, a third of it, lasts 300 ms. A rate of 0
    // keeps the angle constant, so a change in the pose then comes from blending and not from
    // time.
    kqAnimation2Generic* turning(float angle, float rate = 0.0f, int32_t duration = 900, int32_t priority = 1,
                                 const char* const* names = kTwo, int32_t n = 2)
    {
        return own(makeTurning(names, n, angle, rate, duration, priority));
    }
    // Plays next eased in, to begin at base's one transition point at the given time.
    ::testing::AssertionResult playAtPointOf(kqAnimationCombiner2* c, kqAnimation2* base,
                                             kqAnimation2Generic* next, int32_t pointTime)
    {
        // The point gets no parameters of its own here, so the blend falls to the defaults.
        kqAnimationTransitionPoint2* point = own(kqAnimationTransitionPoint2::instantiateFromPool(nullptr));
        point->_transitionTime = pointTime;
        kqAnimationTransition* tr = own(kqAnimationTransition::instantiateFromPool(nullptr));
        if (tr->set(base, &point, 1, nullptr) != kSuccess)
            return ::testing::AssertionFailure() << "the transition refused its point";
        // The transition belongs to the animation that comes in, not to the base it starts from,
        // and it is in place before the play that depends on it.
        if (next->_transitionList->append(tr) != kSuccess)
            return ::testing::AssertionFailure() << "the transition was not appended";
        if (play(c, next, kBlend, kEaseIn) != kSuccess)
            return ::testing::AssertionFailure() << "the next animation did not play";
        return ::testing::AssertionSuccess();
    }
    std::vector<Vyx::Core::kqObject*> _owned;
};

// Model space: for bone 2 this is the sum of the turns of b1 and b2.
float boneAngle(const kqAnimationCombiner2* c, int32_t bone) { return zAngleOf(c->getBoneMatrices()[bone]); }

// Adds a state held at half weight (start and end ratios 0.5) with no transition.
Vyx::Core::kqResult addHalfWeight(kqAnimationCombiner2* c, kqAnimation2* a, bool additive)
{
    // Equal start and end ratios leave nothing to ramp, so the weight stays at 0.5 however far the
    // clock runs.
    kqAnimationPlayParameters p;
    p.setAnimation(a);
    p.transitionMode = kNone;
    p.blendStartRatio = 0.5f;
    p.blendEndRatio = 0.5f;
    p.additive = additive;
    Vyx::Core::kqResult r = kFailure;
    c->addAnimation(r, p);
    return r;
}

} // namespace

// The first state has nothing below it to blend with, so it becomes an override although kBlend
// was asked for.
TEST_F(Combiner, FirstAnimationOverridesAndConcatenatesBelowTheRoot)
{
    kqAnimationCombiner2* c = combinerOver(3);
    EXPECT_EQ(c->getBoneListCount(), 3);
    ASSERT_EQ(play(c, turning(30.0f), kBlend), kSuccess);
    ASSERT_EQ(c->getStateCount(), 1);
    EXPECT_EQ(c->getState(0)->_combineMode, kOverride);
    c->update(0);
    // b1 hangs under the root: its local matrix is its model matrix; b2 adds its own turn.
    EXPECT_NEAR(boneAngle(c, 1), 30.0f, 1e-3f);
    EXPECT_NEAR(boneAngle(c, 2), 60.0f, 1e-3f);
    // b1 sits at x = 1 and turns b2's offset (1, 0, 0) by 30 degrees, so b2 lands at x = 1 +
    // 0.866.
    EXPECT_NEAR(c->getBoneMatrices()[2].m[12], 1.0f + std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
    // Identity inverse joints: the blend matrices are the bone matrices.
    EXPECT_EQ(std::memcmp(&c->getBlendMatrices()[1], &c->getBoneMatrices()[2], sizeof(kqMatrix44f)), 0);
    // The root is not posed.
    kqMatrix44f id;
    id.makeIdentity();
    EXPECT_EQ(std::memcmp(&c->getBoneMatrices()[0], &id, sizeof(id)), 0);
}

// No update runs here, so the order and the base come from addAnimation alone. The state list
// keeps the order of arrival while the bone list goes by priority: arrivals 0, 1, 2 with
// priorities 2, 2, 1 stand as 2, 0, 1.
TEST_F(Combiner, ElementsStandByPriorityLaterAboveEqualOnesAndTheBaseFollows)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(0.0f, 0.0f, 900, 2)), kSuccess); // override, priority 2
    ASSERT_EQ(play(c, turning(10.0f, 0.0f, 900, 2)), kSuccess); // blend, same priority: above
    ASSERT_EQ(play(c, turning(20.0f, 0.0f, 900, 1)), kSuccess); // lower: goes first
    const kqBoneElementList& list = *(*c->_boneElementListList)[1];
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->_animationState, c->getState(2));
    EXPECT_EQ(list[1]->_animationState, c->getState(0));
    EXPECT_EQ(list[2]->_animationState, c->getState(1));
    // The base names the override's slot; inserting the lower element at 0 pushed it from 0 to 1,
    // and the new element stays hidden below it.
    EXPECT_EQ((*c->_boneElementBaseList)[1], 1); // the override moved up by one
    EXPECT_EQ((*c->_boneElementListList)[0]->size(), 0); // the root has no track
}

// The ramp lasts 900 / 3 = 300 ms and counts from the first update at 1000, not from time 0: 1150
// gives 150 / 300 = 0.5, and 1300 gives full weight.
TEST_F(Combiner, DefaultBlendRampsOverAThirdOfTheDurationThenReplacesAll)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(0.0f)), kSuccess);
    ASSERT_EQ(play(c, turning(90.0f)), kSuccess);
    c->update(1000);
    EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 0.0f);
    EXPECT_NEAR(boneAngle(c, 1), 0.0f, kSlerp);
    c->update(1150);
    EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 0.5f);
    EXPECT_NEAR(boneAngle(c, 1), 45.0f, kSlerp);
    c->update(1300);
    // At full weight the new state takes over as the override, and the old one leaves in the same
    // update.
    ASSERT_EQ(c->getStateCount(), 1);
    EXPECT_EQ(c->getState(0)->_combineMode, kOverride);
    EXPECT_NEAR(boneAngle(c, 1), 90.0f, 1e-3f);
    EXPECT_EQ((*c->_boneElementListList)[1]->size(), 1);
    EXPECT_EQ(kqAnimPools::statePool()->getAllocatedCount(), 1u);
    // One element each for b1 and b2; the replaced state's two are back in the pool.
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 2u);
}

// Ease-in-to-blend never removes what lies below. Ending at 0.5 it stays a blend over base 0;
// ending at 1.0 it turns into an override and the base moves up to 1, yet both states remain.
TEST_F(Combiner, ExplicitEaseInToBlendStopsAtItsEndRatio)
{
    struct Case
    {
        float end;
        uint8_t combineAfter;
        float ratioAfter;
    };
    for (const Case& k : {Case{0.5f, kBlend, 0.5f}, Case{1.0f, kOverride, 1.0f}})
    {
        kqAnimationCombiner2* c = combinerOver(3);
        ASSERT_EQ(play(c, turning(0.0f)), kSuccess);
        kqAnimationPlayParameters p;
        p.setAnimation(turning(90.0f));
        p.transitionMode = kEaseInToBlend;
        p.blendStartRatio = 0.0f;
        p.blendEndRatio = k.end;
        p.blendDuration = 100;
        Vyx::Core::kqResult r = kFailure;
        c->addAnimation(r, p);
        ASSERT_EQ(r, kSuccess);
        kqAnimationState2* s = c->getState(1);
        c->update(0);
        EXPECT_FLOAT_EQ(s->_currentBlendRatio, 0.0f);
        c->update(100);
        // Past the end of the ramp at 100, so the ratio has to hold at its end value and not run
        // on.
        c->update(200);
        EXPECT_EQ(s->_combineMode, k.combineAfter) << k.end;
        EXPECT_FLOAT_EQ(s->_currentBlendRatio, k.ratioAfter);
        EXPECT_EQ(c->getStateCount(), 2);
        EXPECT_EQ((*c->_boneElementBaseList)[1], k.end == 1.0f ? 1 : 0);
        c->removeAllAnimationStates();
    }
}

// An ease-out runs from the end ratio down to the start ratio: 1.0 at time 0, 0.5 at 50 and 0 at
// 100, where the state is taken out before the pose is read.
TEST_F(Combiner, EaseOutReachingZeroRemovesTheStateInThatUpdate)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(0.0f)), kSuccess);
    kqAnimationPlayParameters p;
    p.setAnimation(turning(90.0f));
    p.transitionMode = kEaseOut;
    p.blendStartRatio = 0.0f;
    p.blendEndRatio = 1.0f;
    p.blendDuration = 100;
    Vyx::Core::kqResult r = kFailure;
    c->addAnimation(r, p);
    ASSERT_EQ(r, kSuccess);
    c->update(0);
    EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 1.0f);
    EXPECT_NEAR(boneAngle(c, 1), 90.0f, kSlerp);
    c->update(50);
    EXPECT_NEAR(boneAngle(c, 1), 45.0f, kSlerp);
    c->update(100);
    EXPECT_EQ(c->getStateCount(), 1);
    // The tight tolerance fits a pose that comes from the one remaining state, with no slerp in
    // it.
    EXPECT_NEAR(boneAngle(c, 1), 0.0f, 1e-3f);
}

// Two states lie below the incoming one, with priorities 1 and 3, and the middle one is under
// manual control. Both have to go when the top state's 300 ms are over.
TEST_F(Combiner, ReplaceAllFinishesEveryStateBelowWhateverItsPriority)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(0.0f, 0.0f, 900, 1)), kSuccess);
    ASSERT_EQ(play(c, turning(10.0f, 0.0f, 900, 3), kBlend, kManual), kSuccess);
    ASSERT_EQ(play(c, turning(90.0f, 0.0f, 900, 5)), kSuccess);
    // Kept as a pointer because the index changes from 2 to 0 once the lower states leave.
    kqAnimationState2* top = c->getState(2);
    c->update(0);
    c->update(300);
    ASSERT_EQ(c->getStateCount(), 1);
    EXPECT_EQ(c->getState(0), top);
    EXPECT_EQ(top->_combineMode, kOverride);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 2u);
}

// Removal itself promotes the survivor; no update is needed. Without an override at the bottom the
// remaining blend would have nothing to blend over.
TEST_F(Combiner, RemovingTheSecondLastStateMakesTheLastAnOverride)
{
    kqAnimationCombiner2* c = combinerOver(3);
    kqAnimation2Generic* a = turning(0.0f);
    ASSERT_EQ(play(c, a), kSuccess);
    ASSERT_EQ(play(c, turning(90.0f)), kSuccess);
    EXPECT_EQ(c->getState(1)->_combineMode, kBlend);
    c->removeAnimation(a);
    ASSERT_EQ(c->getStateCount(), 1);
    EXPECT_EQ(c->getState(0)->_combineMode, kOverride);
    EXPECT_EQ((*c->_boneElementListList)[1]->size(), 1);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 2u);
    c->removeAllAnimationStates();
    EXPECT_EQ(kqAnimPools::statePool()->getAllocatedCount(), 0u);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 0u);
}

// An update to the time already computed returns before sampling. The angle is changed in between
// so that a second evaluation would show in the pose as well as in the call count.
TEST_F(Combiner, TheSameTimeTwiceChangesNothing)
{
    kqAnimationCombiner2* c = combinerOver(3);
    kqAnimation2Generic* a = turning(0.0f, 0.1f);
    ASSERT_EQ(play(c, a), kSuccess);
    c->update(100);
    const int32_t calls = trackOf(a, 0)->_calls;
    const float angle = boneAngle(c, 1);
    trackOf(a, 0)->_angle = 45.0f;
    c->update(100);
    EXPECT_EQ(trackOf(a, 0)->_calls, calls);
    EXPECT_FLOAT_EQ(boneAngle(c, 1), angle);
    c->update(200);
    EXPECT_NEAR(boneAngle(c, 1), 45.0f + 0.1f * 100.0f, 1e-3f); // local time 100 after starting at 100
}

// Concatenation starts at bone 1, so with one bone the model matrix keeps the identity from
// setSkeleton, while the track still reaches the local array.
TEST_F(Combiner, AOneBoneSkeletonIsNotConcatenated)
{
    kqAnimationCombiner2* c = combinerOver(1);
    const char* const root[] = {"root"};
    ASSERT_EQ(play(c, turning(30.0f, 0.0f, 900, 1, root, 1)), kSuccess);
    c->update(0);
    kqMatrix44f id;
    id.makeIdentity();
    EXPECT_EQ(std::memcmp(&c->getBoneMatrices()[0], &id, sizeof(id)), 0);
    EXPECT_NEAR(zAngleOf(static_cast<kqMatrix44f*>(c->_unconcatenatedMatrixArray._block)[0]), 30.0f, 1e-3f);
}

// Half of the additive 90 degrees goes on top of the base: 30 + 45 = 75. A plain blend at the same
// weight would give 60.
TEST_F(Combiner, AnAdditiveStateTurnsOnTopOfTheBase)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(30.0f)), kSuccess);
    kqAnimation2* additive = turning(90.0f);
    ASSERT_EQ(addHalfWeight(c, additive, true), kSuccess);
    c->update(0);
    c->update(10);
    EXPECT_NEAR(boneAngle(c, 1), 30.0f + 45.0f, kSlerp);
    // Translation: the base's (1, 0, 0) plus half the additive one.
    EXPECT_NEAR(c->getLocalMatrices()[1].m[12], 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c->getBoneBlendWeight(additive, 1), 0.5f);
}

// Both states have the same priority, so the first one played, the additive one, lies at the
// bottom.
TEST_F(Combiner, AnAdditiveBaseTurnsTheBlendAboveIt)
{
    // The lowest state additive: the bone starts from the identity, the blend above it is
    // turned by half the additive turn and its translation gets half the additive one.
    kqAnimationCombiner2* c = combinerOver(3);
    const float angles[] = {60.0f, 80.0f}; // both past the slerp's linear cut-over
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_EQ(addHalfWeight(c, turning(angles[i]), i == 0), kSuccess);
    c->update(0);
    c->update(10);
    // Half of the additive 60 is 30, and half of the way from the identity to 80 is 40, together
    // 70.
    EXPECT_NEAR(boneAngle(c, 1), 30.0f + 40.0f, kSlerp);
    EXPECT_NEAR(c->getLocalMatrices()[1].m[12], 0.5f + 0.5f, 1e-5f);
}

// The base loops every 1000 ms and has points at 100 and 500. At 1300 it is 300 into its second
// loop, so the next point is 1000 + 500; at 1600 both points of that loop are past, so the wait
// runs to 2000 + 100.
TEST_F(Combiner, ATransitionWaitsForTheNextPointOfItsBase)
{
    struct Case
    {
        int32_t baseLocal;
        int32_t waitsUntil;
    };
    for (const Case& k : {Case{1300, 1500}, Case{1600, 2100}})
    {
        kqAnimationCombiner2* c = combinerOver(3);
        kqAnimation2Generic* base = turning(0.0f, 0.0f, 1000);
        ASSERT_EQ(play(c, base), kSuccess);
        // Starting the base at time 0 makes its local time equal to the update time in the rest of
        // the case.
        c->update(0);
        c->update(k.baseLocal);
        kqAnimation2Generic* next = turning(90.0f, 0.0f, 1000);
        kqAnimationTransitionParameters* params = own(kqAnimationTransitionParameters::instantiateFromPool(nullptr));
        params->_startRatio = 0.0f;
        params->_endRatio = 1.0f;
        params->_duration = 100;
        kqAnimationTransitionPoint2* points[2] = {own(kqAnimationTransitionPoint2::instantiateFromPool(nullptr)),
                                                  own(kqAnimationTransitionPoint2::instantiateFromPool(nullptr))};
        points[0]->_transitionTime = 100;
        points[1]->_transitionTime = 500;
        for (kqAnimationTransitionPoint2* pt : points)
        {
            pt->_parameters = params;
            // The point's field is set directly, so the reference it holds has to be added by
            // hand, once per point.
            params->addRef();
        }
        kqAnimationTransition* tr = own(kqAnimationTransition::instantiateFromPool(nullptr));
        ASSERT_EQ(tr->set(base, points, 2, nullptr), kSuccess);
        ASSERT_EQ(next->_transitionList->append(tr), kSuccess);
        // Played after the update for this time; the next update repeats that time and must still
        // start the new state, so adding a state has to void the computed time.
        ASSERT_EQ(play(c, next, kBlend, kEaseIn), kSuccess);
        kqAnimationState2* s = c->getState(1);
        c->update(k.baseLocal);
        EXPECT_EQ(s->_status, kAwaitingTransitionPoint);
        EXPECT_EQ(s->_baseTransitionTime, k.waitsUntil);
        EXPECT_EQ(s->_baseState, c->getState(0));
        c->update(k.waitsUntil - 1);
        EXPECT_EQ(s->_status, kAwaitingTransitionPoint);
        EXPECT_NEAR(boneAngle(c, 1), 0.0f, 1e-3f); // a waiting state adds nothing
        c->update(k.waitsUntil);
        EXPECT_EQ(s->_status, kPlaying);
        // The ramp of 100 ms counts from the point and not from the play, so full weight comes at
        // the point plus 100.
        c->update(k.waitsUntil + 100);
        EXPECT_EQ(s->_combineMode, kOverride);
        EXPECT_NEAR(boneAngle(c, 1), 90.0f, 1e-3f);
        c->removeAllAnimationStates();
    }
}

// With a length of 0 there is no loop to carry the point into, so its time stays 500. The base is
// already at 1300, past it, and the new state plays in the same update.
TEST_F(Combiner, ATransitionFromABaseWithoutLengthBeginsAtOnce)
{
    kqAnimationCombiner2* c = combinerOver(3);
    kqAnimation2Generic* base = turning(0.0f, 0.0f, 0);
    ASSERT_EQ(base->getDuration(), 0);
    ASSERT_EQ(play(c, base), kSuccess);
    c->update(0);
    c->update(1300);
    kqAnimation2Generic* next = turning(90.0f);
    ASSERT_TRUE(playAtPointOf(c, base, next, 500));
    c->update(1300); // used to divide by the base's length
    EXPECT_EQ(c->getState(1)->_status, kPlaying);
    EXPECT_EQ(c->getState(1)->_baseTransitionTime, 500);
}

// Covers the step where a waiting state, which normally adds nothing, is left as the lowest
// element of its bones and has to supply their pose.
TEST_F(Combiner, ANewWaitingStateAtTheBaseOfSeveralBonesPosesEachFromItsAnimation)
{
    // S eases out to 0 in the update in which N, new, sets out to wait for S's next point:
    // S leaves, N stands alone at the base of b1 and b2 while A keeps the blended path.
    kqAnimationCombiner2* c = combinerOver(4);
    // A poses b3 alone and never touches b1 or b2. It keeps a second state alive, so the case does
    // not shrink to a single override.
    const char* const b3[] = {"b3"};
    ASSERT_EQ(play(c, turning(10.0f, 0.0f, 900, 1, b3, 1)), kSuccess);
    kqAnimation2Generic* base = turning(0.0f, 0.0f, 900);
    ASSERT_EQ(play(c, base, kBlend, kEaseOut), kSuccess);
    c->update(0);
    // The new state is added after update(0), so it meets its first update at 300, exactly when
    // the base drops out. The point at 500 is still ahead, hence the wait.
    kqAnimation2Generic* next = turning(90.0f, 0.0f, 900);
    ASSERT_TRUE(playAtPointOf(c, base, next, 500));
    kqAnimationState2* n = c->getState(2);
    c->update(300); // a third of 900: the ease-out ends
    ASSERT_EQ(c->getStateCount(), 2);
    ASSERT_EQ(n->_status, kAwaitingTransitionPoint);
    EXPECT_FALSE(n->_new);
    // Two bones are checked because each of them has to be posed from the animation, not just the
    // first one found.
    for (int32_t bone : {1, 2})
        EXPECT_NEAR(zAngleOf(c->getLocalMatrices()[bone]), 90.0f, 1e-3f) << "bone " << bone;
    EXPECT_NEAR(zAngleOf(c->getLocalMatrices()[3]), 10.0f, 1e-3f);
}

// The binding is made for 5 bones and the combiner has 3, so following it could index past the
// bone lists. The refusal must come with one report and leave the pools untouched.
TEST_F(Combiner, ABindingForALargerSkeletonIsRefused)
{
    kqAnimationCombiner2* c = combinerOver(3);
    kqSkeleton2* larger = own(makeChain(5));
    kqAnimation2Generic* a = turning(0.0f, 0.0f, 900, 1, kThree, 3);
    kqAnimationPlayParameters p;
    p.setAnimation(a);
    p.setBinding(a->getBinding(a->getBindingIndex(larger, kReflectNone)));
    ASSERT_NE(p.binding, nullptr);
    kqReportCapture::start();
    // Starts as success, so the failure checked below must have been written by the call.
    Vyx::Core::kqResult r = kSuccess;
    c->addAnimation(r, p);
    const size_t said = kqReportCapture::texts().size();
    kqReportCapture::stop();
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(c->getStateCount(), 0);
    EXPECT_EQ(kqAnimPools::statePool()->getAllocatedCount(), 0u);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 0u);
    // The animation's own binding for this skeleton plays.
    p.setBinding(nullptr);
    c->addAnimation(r, p);
    EXPECT_EQ(r, kSuccess);
}

// The second animation needs three elements and the fixed pool has one left, so the play fails
// partway and must undo what it took.
TEST_F(Combiner, AFullFixedElementPoolFailsCleanly)
{
    // Replaces the fixture's pools before the test makes its own objects.
    makePools("boneElementPoolsFixed=\"true\" boneElementGenericPoolInitialCapacity=\"3\"");
    kqAnimationCombiner2* c = combinerOver(4);
    ASSERT_EQ(play(c, turning(30.0f)), kSuccess); // two of the three elements
    c->update(0);
    const kqMatrix44f before = c->getBoneMatrices()[2];
    kqReportCapture::start();
    const Vyx::Core::kqResult r = play(c, turning(90.0f, 0.0f, 900, 1, kThree, 3));
    kqReportCapture::stop();
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(c->getStateCount(), 1);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 2u);
    EXPECT_EQ(kqAnimPools::statePool()->getAllocatedCount(), 1u);
    // b1 and b2 keep the first animation's element; b3 must not be left with one from the failed
    // play.
    for (int32_t b = 0; b < 4; ++b)
    {
        EXPECT_EQ((*c->_boneElementListList)[b]->size(), b == 1 || b == 2 ? 1 : 0) << b;
        EXPECT_EQ((*c->_boneElementBaseList)[b], 0);
    }
    // A failed play must not void the computed time either: the matrices still belong to time 0.
    EXPECT_EQ(c->_matrixArrayTime, 0);
    c->update(10);
    // The first animation has rate 0, so the pose at 10 matches the earlier one byte for byte if
    // nothing was left behind.
    EXPECT_EQ(std::memcmp(&c->getBoneMatrices()[2], &before, sizeof(before)), 0);
}

// Elements are filed per bone of the old skeleton and would not fit the new one, so the states go
// first and the lists are sized afterwards. Growing to 5 and shrinking to 2 are both tried.
TEST_F(Combiner, ANewSkeletonDropsTheStatesAndResizesTheLists)
{
    kqAnimationCombiner2* c = combinerOver(3);
    ASSERT_EQ(play(c, turning(30.0f)), kSuccess);
    c->setSkeleton(own(makeChain(5)));
    EXPECT_EQ(c->getStateCount(), 0);
    EXPECT_EQ(c->getBoneListCount(), 5);
    EXPECT_EQ(c->_boneElementBaseList->size(), 5);
    EXPECT_EQ(c->getBoneMatrixCount(), 5);
    // Blend matrices follow the inverse joints, one fewer than the bones in these chains.
    EXPECT_EQ(c->getBlendMatrixCount(), 4);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 0u);
    c->setSkeleton(own(makeChain(2)));
    EXPECT_EQ(c->getBoneListCount(), 2);
}

// The inverse joints are identity, so the offsets come from the bones' own translations: x is 0 at
// the root, 1 at b1 and 1 + 1 = 2 at b2.
TEST_F(Combiner, TheExternalCombinerPosesTheBindPoseFromBoneZero)
{
    kqSkeleton2* s = own(makeChain(3));
    kqExternalAnimationCombiner* e = own(kqExternalAnimationCombiner::instantiateFromPool(nullptr));
    e->setSkeleton(s);
    e->setDefaultPose();
    e->update(12345);
    EXPECT_FLOAT_EQ(e->getBoneMatrices()[1].m[12], 1.0f);
    EXPECT_FLOAT_EQ(e->getBoneMatrices()[2].m[12], 2.0f);
    // Blend index 1 belongs to bone 2, because the root has no joint.
    EXPECT_FLOAT_EQ(e->getBlendMatrices()[1].m[12], 2.0f);
}

// Starting at 1000 puts the update at 1250 at local time 250, halfway between the keys for 0 and
// 80 degrees, so b1 stands at 40. At 1500 it is on the middle key itself.
TEST_F(Combiner, AKeyframedAnimationPlaysItsKeysBetweenThem)
{
    kqAnimationCombiner2* c = combinerOver(3);
    auto* a = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    const int32_t times[] = {0, 500, 1000};
    ASSERT_EQ(a->setKeyTimes(times, 3), kSuccess);
    for (const char* name : kTwo)
    {
        auto* seq = Vyx::Sg::kqTransformSequence2::instantiateFromPool(nullptr);
        seq->setName(name);
        // The tracks offer rotation and no translation, so the bone's bind translation has to fill
        // in.
        seq->setSupportedTransforms(Vyx::Sg::KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        seq->setInterpolation(2, Vyx::Math::KQ_MATH_INTERPOLATION_SLERP);
        for (int32_t k = 0; k < 3; ++k)
        {
            seq->_timeList->append(times[k]);
            seq->_quaternionList->append(zTurn(k == 1 ? 80.0f : 0.0f));
        }
        ASSERT_EQ(a->_transformSourceList->append(seq), kSuccess);
        seq->release();
    }
    ASSERT_EQ(play(c, a), kSuccess);
    // The kind of animation decides which state class the combiner makes for it.
    EXPECT_EQ(c->getState(0)->getMeta(), kqAnimationState2Keyframed::getClassMetaSafe());
    c->update(1000);
    c->update(1250);
    EXPECT_NEAR(boneAngle(c, 1), 40.0f, kSlerp);
    // b2 adds b1's turn to its own, so the error allowed for one slerp counts twice.
    EXPECT_NEAR(boneAngle(c, 2), 80.0f, 2 * kSlerp); // two interpolated turns
    EXPECT_NEAR(c->getLocalMatrices()[2].m[12], 1.0f, 1e-6f) << "the bind translation";
    c->update(1500);
    EXPECT_NEAR(boneAngle(c, 1), 80.0f, kSlerp);
}

namespace
{
// The writer takes its memory through this callback, which is why the stream is given back with
// std::free.
void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

// Two tracks b1, b2 turning about z from 0 to 90 degrees over one second.
kqAnimation2Ombrel* turningOmbrel()
{
    std::vector<OmbrelInputKey> keys;
    // Two tracks of two keys each; the keys follow track by track, so the counts tell the writer
    // where one track ends.
    std::vector<int32_t> counts(2, 2);
    for (int32_t b = 0; b < 2; ++b)
    {
        const Vyx::Math::kqQuaternionf q = zTurn(90.0f);
        keys.push_back(OmbrelInputKey{{0, 0, 0, 1}, {1, 0, 0}, 0.0f});
        keys.push_back(OmbrelInputKey{{q.x, q.y, q.z, q.w}, {1, 0, 0}, 1.0f});
    }
    uint32_t size = 0;
    uint8_t* s = writeOmbrelStream(keys.data(), counts.data(), 2, 7, 1.0f, 30, 1e-4f, 1e-4f, kOmbrelRotationSpherical,
                                   kOmbrelTranslationLinear, mallocStream, nullptr, &size);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // the animation.
    EXPECT_NE(s, nullptr);
    auto* a = kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr);
    EXPECT_EQ(a->setOmbrelAnimationStream(s, size), kSuccess);
    std::free(s);
    // The names go in track order, which ties track 0 to b1 and track 1 to b2.
    for (const char* n : kTwo)
        a->_transformSourceNameList->append(Vyx::Core::kqStringRef(n));
    return a;
}
} // namespace

// A playing state of this kind needs a decoding context besides its state and elements. With a
// single context, a second play of the same animation has to fail and give back whatever it had
// taken.
TEST_F(Combiner, AnOmbrelStateHoldsAContextWhilePlayingAndFailsCleanlyWithout)
{
    ASSERT_EQ(kqAnimLibrary::createContextPool(), kSuccess);
    kqOmbrelContextPool* pool = kqAnimLibrary::getContextPool();
    ASSERT_EQ(pool->setPoolSize(2, 1), kSuccess); // one context for two bones, no growth
    // Contexts are pooled by rounded bone count, so the count in use is read from the sub-pool
    // that serves two bones.
    const int32_t sub = pool->findPool(pool->roundBoneCount(2));
    kqAnimationCombiner2* c = combinerOver(3);
    kqAnimation2Ombrel* a = own(turningOmbrel());
    ASSERT_EQ(play(c, a), kSuccess);
    EXPECT_EQ(pool->getInUseCount(sub), 1);
    kqReportCapture::start();
    EXPECT_EQ(play(c, a), kFailure) << "the one context is taken";
    kqReportCapture::stop();
    EXPECT_EQ(c->getStateCount(), 1);
    // Still the first play's state and its two elements; the failed play has left nothing
    // allocated.
    EXPECT_EQ(kqAnimPools::ombrelStatePool()->getAllocatedCount(), 1u);
    EXPECT_EQ(kqAnimPools::rotEnElementPool()->getAllocatedCount(), 2u);
    c->update(0);
    c->update(500);
    // Stream times are in seconds and updates in ms: 500 is half of the one-second turn to 90
    // degrees. The wider tolerance leaves room for the stream's compression.
    EXPECT_NEAR(boneAngle(c, 1), 45.0f, 0.5f);
    EXPECT_NEAR(boneAngle(c, 2), 90.0f, 1.0f);
    c->removeAnimation(a);
    EXPECT_EQ(pool->getInUseCount(sub), 0) << "removal gave the context back";
    EXPECT_EQ(kqAnimPools::ombrelStatePool()->getAllocatedCount(), 0u);
    EXPECT_EQ(kqAnimPools::rotEnElementPool()->getAllocatedCount(), 0u);
    ASSERT_EQ(play(c, a), kSuccess) << "the context came back";
    c->removeAllAnimationStates();
    EXPECT_EQ(pool->getInUseCount(sub), 0);
}

// Damages a working combiner in one way per case, then runs the step that follows loading from a
// file. A mismatch drops the states and elements as a whole and rebuilds the lists for the
// skeleton, with one report.
TEST_F(Combiner, StatesAndListsFromAFileThatDoNotFitAreDropped)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(kqAnimationCombiner2*);
    };
    const Case cases[] = {
        {"a null element", [](kqAnimationCombiner2* c) { (*c->_boneElementListList)[1]->insertObject(0, nullptr); }},
        {"a null state", [](kqAnimationCombiner2* c) { c->_animationStateList->append(nullptr); }},
        {"a short base list", [](kqAnimationCombiner2* c) { c->_boneElementBaseList->setCount(1); }},
        {"an element of a stranger", [](kqAnimationCombiner2* c) { c->_animationStateList->remove(0); }},
        {"an element its state does not list",
         [](kqAnimationCombiner2* c) { c->getState(0)->_boneIndexList->setCount(1); }},
    };
    for (const Case& k : cases)
    {
        kqAnimationCombiner2* c = combinerOver(3);
        ASSERT_EQ(play(c, turning(30.0f)), kSuccess);
        kqAnimationState2* state = c->getState(0);
        // Our own reference keeps the state usable after the combiner lets go of it, also in the
        // case where its list no longer names it, so that the pool can be checked for zero at the
        // end.
        state->addRef();
        k.spoil(c);
        kqReportCapture::start();
        c->userInstantiate(true);
        const size_t said = kqReportCapture::texts().size();
        kqReportCapture::stop();
        EXPECT_EQ(said, 1u) << k.what;
        EXPECT_EQ(c->getStateCount(), 0) << k.what;
        EXPECT_EQ(c->getBoneListCount(), 3) << k.what;
        EXPECT_EQ(c->_boneElementBaseList->size(), 3) << k.what;
        c->update(100); // nothing to read past
        EXPECT_EQ(kqAnimPools::genericElementPool()->getAllocatedCount(), 0u) << k.what;
        state->returnToPool();
        state->release();
        EXPECT_EQ(kqAnimPools::statePool()->getAllocatedCount(), 0u) << k.what;
    }
}

// The joints put b1 at x = 1 and b2 at x = 3 in model space, so b2's local offset is 3 - 1 = 2.
// The bones' own translations are 1, so a result of 2 shows that the joints were used.
TEST_F(Combiner, TheBindPoseComesFromTheInverseJoints)
{
    kqSkeleton2* s = own(makeChain(3));
    kqMatrix44f joints[2];
    joints[0].makeTranslation(Vyx::Math::kqVec3f{-1.0f, 0.0f, 0.0f});
    joints[1].makeTranslation(Vyx::Math::kqVec3f{-3.0f, 0.0f, 0.0f});
    ASSERT_EQ(s->setInverseJoints(joints, 2), kSuccess);
    kqAnimationCombiner2* c = own(kqAnimationCombiner2::instantiateFromPool(nullptr));
    c->setSkeleton(s);
    c->setBindPose(2);
    EXPECT_FLOAT_EQ(c->getLocalMatrices()[2].m[12], 2.0f); // relative to its skinned parent
    EXPECT_FLOAT_EQ(c->getLocalMatrices()[1].m[12], 0.0f); // untouched
    // 0 stands for every bone from 1 on, so b1, left alone by the call for bone 2, is now filled
    // in as well.
    c->setBindPose(0);
    EXPECT_FLOAT_EQ(c->getLocalMatrices()[1].m[12], 1.0f);
    c->setBindPose(7); // past the bones: nothing
    EXPECT_FLOAT_EQ(c->getLocalMatrices()[2].m[12], 2.0f);
}
