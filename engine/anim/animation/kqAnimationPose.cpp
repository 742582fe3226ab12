/*
 * Poses a skeleton from one animation by borrowing a state and, bone by bone, an element from the
 * pools. The state is set up, activated and evaluated first, because the elements read its time,
 * key interval or decoder context. Local matrices start as the default pose, tracks overwrite some
 * of them, and a final pass derives the model and blend matrices.
 */
#include "engine/anim/animation/kqAnimationPose.h"

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/skeleton/kqSkeletonRoutines.h"
#include "engine/sg/transform/kqTransformFunctions.h"

namespace Vyx::Anim
{

void kqLocalMatrix(Math::kqMatrix44f& m, const Math::kqQuaternionf& q, const Math::kqVec3f& t)
{
    m = Math::kqMatrix44fIdentity;
    Sg::kqRotationBlock(m, q);
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
}

kqPoseResult kqPoseSkeleton(kqAnimation2* animation, kqSkeleton2* skeleton, int32_t ms, kqAnimationPose& out)
{
    // Cleared before the checks, so a failed call leaves empty vectors and a count of 0.
    out = {};
    if (!animation || !skeleton || skeleton->_indexError)
        return kqPoseResult::kSkeletonFailed;
    kqAnimationBinding2* binding = animation->getBinding(animation->getBindingIndex(skeleton, kReflectNone));
    if (!binding)
        return kqPoseResult::kNoBinding;
    kqAnimationState2* state = kqAnimPools::takeState(animation);
    if (!state)
        return kqPoseResult::kNoState;
    // Setup comes before activate, which needs the animation to find its stream, and before the
    // time is set, because setup puts INT_MIN there.
    state->setup(animation, kOverride, kNone, kPlaying);
    state->activate();
    if (auto* o = kqAsA<kqAnimationState2Ombrel>(state); o && !o->_context)
    {
        state->returnToPool();
        return kqPoseResult::kNotPlayable;
    }
    state->_localTime = ms;
    state->evaluate();

    const int32_t n = skeleton->getBoneCount();
    out.local.assign(size_t(n), Math::kqMatrix44fIdentity);
    out.model.assign(size_t(n), Math::kqMatrix44fIdentity);
    out.blend.assign(size_t(skeleton->getPaletteLength()), Math::kqMatrix44fIdentity);
    skeleton->writeDefaultPose(out.local.data(), n);
    const int32_t tracks = animation->getTransformSourceCount();
    // The binding can cover fewer bones than the skeleton: with 3 bones and 2 entries, bone 2
    // keeps its default pose.
    for (int32_t b = 0; b < n && b < binding->getBoneCount(); ++b)
    {
        const int32_t s = binding->getSourceIndex(b);
        if (s < 0 || s >= tracks)
            continue;
        kqBoneElement* e = kqAnimPools::takeElement(state, s);
        if (!e)
            continue;
        e->setup(state, b, binding, 1);
        e->evaluate();
        kqLocalMatrix(out.local[size_t(b)], e->_quaternion, e->_translation);
        // Returning the element drops its reference to the state, which goes back to its own pool
        // after the loop.
        e->returnToPool();
        ++out.animated;
    }
    state->finishEvaluate();
    state->deactivate();
    state->returnToPool();
    if (n > 0)
    {
        // The n > 0 guard matters for the assignment to element 0, which an empty vector does not
        // have.
        kqBoneMatrixConcatenation c{skeleton, out.local.data(), out.model.data(), out.blend.data()};
        c.concatenateBoneMatrices();
        out.model[0] = out.local[0];
    }
    return kqPoseResult::kPosed;
}

} // namespace Vyx::Anim
