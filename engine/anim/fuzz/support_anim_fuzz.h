/*
 * Brings the libraries up once, then drives the objects of a directory through the animation API.
 * exerciseAnimDirectory gathers the skeletons first, passes up to eight animations to
 * exerciseAnimation along with them, runs the other kinds of object as they come, and edits the
 * skeletons at the end. Answers are summed into a returned sink, so a caller that uses it keeps
 * the calls from being dropped as unused work. startAnimFuzzing must come before all of this and
 * stopAnimFuzzing after it.
 */
#pragma once
// What the animation fuzzer does with a file it could read, shared with the seeds' test:
// every animation is timed, searched and bound to every skeleton, then poses them at hostile
// times; every binding, transition, state, element and animation system the file holds is read and
// run as it is.
// Refusals are reported; nothing may crash or read past its data.
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationPose.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/pools/kqOmbrelContextPool.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"

namespace Vyx::Anim::TestFuzz
{

// Swallows the report, so a run over many bad files is not slowed or flooded by output.
inline int quietReports(int, const char*) { return 0; }

// Once per process: the Core, the libraries' classes and the animation pools.
inline bool startAnimFuzzing(bool quiet = true)
{
    // The Core comes first, and the animation classes follow Math and Sg, whose types they use:
    // kqAppearanceInfo holds an Sg node list and poses are Math matrices.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    if (quiet)
        Core::kqReportHandler::setOutputFunction(&quietReports);
    Math::kqMathRegisterMetaObjects();
    Sg::kqSgRegisterMetaObjects();
    kqAnimRegisterMetaObjects();
    kqAnimRegisterEnums();
    Core::kqRegistry registry;
    // The context pool is not attempted when the animation pools fail, and the result is then
    // false.
    const bool ok = kqAnimPools::createPools(registry) == Core::kSuccess &&
                    kqAnimLibrary::createContextPool() == Core::kSuccess;
    if (ok)
        kqAnimLibrary::getContextPool()->_autoExpand = true;
    return ok;
}

// Takes things down in reverse: the pools were made on a registered Core, so they go before it is
// unregistered.
inline void stopAnimFuzzing()
{
    kqAnimPools::releasePools();
    kqAnimLibrary::releaseContextPool();
    Core::kqCoreUnregister();
}

// Mixes ordinary and negative times with both ends of the int range, where adding to INT_MAX or
// negating INT_MIN would overflow.
inline const int32_t kHostileTimes[] = {0, 1, 499, 1000, -1, -1000, INT_MAX, INT_MIN};

// Queries the animation by itself first, then with up to four skeletons, dropping each one's
// bindings before moving to the next.
inline size_t exerciseAnimation(kqAnimation2* a, const std::vector<kqSkeleton2*>& skeletons)
{
    size_t sink = size_t(a->getDuration()) + size_t(a->getPlayMode()) + size_t(a->getTransformSourceCount());
    if (auto* k = kqAsA<kqAnimation2Keyframed>(a))
        for (int32_t t : kHostileTimes)
        {
            int32_t low = 0, high = 1;
            sink += size_t(k->findKeyInterval(t, low, high) * 8.0f) + size_t(low) + size_t(high);
        }
    // The mask turns a time into an index from 0 to 31, negative times included: -1 gives 31 and
    // INT_MIN gives 0.
    if (auto* o = kqAsA<kqAnimation2Ombrel>(a))
        for (int32_t t : kHostileTimes)
            sink += size_t(o->getStreamTime(t) * 8.0f) + o->hasTranslation(t & 31);
    // The list, its entries, the points and their parameters may each be null. The point loop also
    // asks for one index past the last.
    for (int32_t i = 0; a->_transitionList && i < a->_transitionList->size(); ++i)
        if (kqAnimationTransition* tr = (*a->_transitionList)[i])
            for (int32_t p = 0; p <= tr->getPointCount(); ++p)
                if (kqAnimationTransitionPoint2* point = tr->getPoint(p))
                    sink += size_t(point->_transitionTime) + (point->_parameters ? size_t(point->_parameters->_duration) : 0);
    size_t posed = 0;
    for (kqSkeleton2* s : skeletons)
    {
        // Bounds the work: eight animations, four skeletons and eight times make at most 256 poses
        // per directory.
        if (posed++ >= 4)
            break;
        // The reflection types run from 0 to 3, so -1 and 4 try an invalid value on either side.
        for (int32_t type = -1; type <= 4; ++type)
            sink += size_t(a->getBindingIndex(s, type) + 1);
        for (int32_t t : kHostileTimes)
        {
            kqAnimationPose pose;
            // The blend matrices are read just when the pose succeeded; a refusal is an accepted
            // outcome.
            if (kqPoseSkeleton(a, s, t, pose) == kqPoseResult::kPosed)
                for (const Math::kqMatrix44f& m : pose.blend)
                    sink += size_t(m.m[12] != 0.0f);
        }
        a->rebindAll();
        a->removeBindings(s);
    }
    return sink;
}

inline size_t exerciseAnimDirectory(Core::kqObjectDirectory* d)
{
    std::vector<kqSkeleton2*> skeletons;
    std::vector<kqAnimation2*> animations;
    size_t sink = 0;
    const int32_t n = d ? d->getObjectCount() : 0;
    // A separate pass, so that an animation stored ahead of a skeleton is still bound to it.
    for (int32_t i = 0; i < n; ++i)
        if (auto* s = kqAsA<kqSkeleton2>(d->getObject(i)))
            skeletons.push_back(s);
    for (int32_t i = 0; i < n; ++i)
    {
        Core::kqObject* o = d->getObject(i);
        if (auto* a = kqAsA<kqAnimation2>(o); a && animations.size() < 8)
        {
            animations.push_back(a);
            sink += exerciseAnimation(a, skeletons);
        }
        if (auto* b = kqAsA<kqAnimationBinding2>(o))
        {
            // Starts one before the first bone and ends one past the last, so a binding of 3 bones
            // is asked for -1 to 3.
            for (int32_t bone = -1; bone <= b->getBoneCount(); ++bone)
                sink += size_t(b->getSourceIndex(bone) + b->getBoneReflection(bone));
            sink += size_t(b->getReflectionType()) + size_t(b->findBoneForSource(0) + 1);
            b->reapplySwaps();
            b->swapByNames("l_", "r_", 0, kReflectPlaneYZ);
            b->swapByNames("l_", "r_", 1, kReflectPlaneXZ);
        }
        if (auto* s = kqAsA<kqAnimationState2>(o))
        {
            s->evaluate();
            s->finishEvaluate();
            s->deactivate();
        }
        // Updates with the times in table order, so the system sees time jump backwards as well as
        // forwards.
        if (auto* system = kqAsA<kqAnimationSystem2>(o))
        {
            for (int32_t t : kHostileTimes)
                system->update(t);
            sink += size_t(system->hasSkeleton());
        }
        if (auto* e = kqAsA<kqBoneElement>(o))
        {
            e->evaluate();
            sink += size_t(e->_quaternion.w != 0.0f);
            e->resetBoneElement();
        }
        // A refused request is skipped, and a context that is handed out goes back before the next
        // size is asked for.
        if (auto* pool = kqAsA<kqOmbrelContextPool>(o))
            for (uint32_t bones : {1u, 32u, 40u, 0u})
                if (PgAnimationContext* c = pool->allocate(bones))
                    sink += size_t(pool->deallocate(c) == Core::kSuccess);
    }
    // Last, as the edits change what the animations above were bound to.
    for (kqSkeleton2* s : skeletons)
    {
        const int32_t bones = s->getBoneCount();
        // Covers one index outside either end, but stops at 63 to bound the work on large
        // skeletons.
        for (int32_t b = -1; b <= bones && b < 64; ++b)
        {
            Core::kqResult r = Core::kFailure;
            Math::kqMatrix44f m;
            s->getBindPoseLocalMatrix(r, m, b);
            sink += size_t(r == Core::kSuccess) + size_t(s->getChildCount(b) + s->getChild(b, 0) + 2);
        }
        // The indices come from the count before any edit: with 10 bones, bone 9 is removed and
        // the new one goes in at 5; with none, they are -1 and 0.
        Core::kqResult r = Core::kFailure;
        s->removeBone(r, bones - 1);
        s->removeBoneByName(r, "l_arm");
        s->insertBone(r, "inserted", bones / 2, Math::kqVec3f{1, 2, 3});
        sink += size_t(r == Core::kSuccess) + size_t(s->findBone("inserted") + 1);
    }
    return sink;
}

} // namespace Vyx::Anim::TestFuzz
