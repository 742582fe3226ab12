/*
 * Builds the scenes for the animation-system tests: chain skeletons, animations whose tracks work
 * out their turn from the time instead of reading keys, and pools sized from a small configuration
 * text. The makers return objects whose reference the caller must release. A track counts its
 * samplings, so a test can tell whether an update evaluated the animation at all.
 */
#include "engine/anim/system/tests/support_anim_scenes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Anim::Test
{

KQ_IMPLEMENT_CLASS(kqTurningSource)
KQ_FIELDS(kqTurningSource)
{
    KQ_FIELD(_angle);
    KQ_FIELD(_rate);
    KQ_FIELD(_last);
    KQ_FIELD(_calls);
}

namespace
{
constexpr float kPi = 3.14159265358979f;
}

Math::kqQuaternionf zTurn(float degrees)
{
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives h = pi/4 and z =
    // w = 0.707.
    const float h = degrees * kPi / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}

// atan2 answers from -180 to 180, so a turn of 190 degrees reads back as -170.
float zAngleOf(const Math::kqMatrix44f& m) { return std::atan2(m.m[4], m.m[0]) * 180.0f / kPi; }

Core::kqResult kqTurningSource::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t time,
                                                            int32_t& hint)
{
    // Goes through getQuaternion, so _calls rises by one whichever way the pose is asked for.
    getQuaternion(q, time, hint);
    v = _t;
    return Core::kSuccess;
}

Core::kqResult kqTurningSource::getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t&)
{
    ++_calls;
    out = zTurn(_angle + _rate * float(time));
    return Core::kSuccess;
}

kqSkeleton2* makeChain(int32_t bones)
{
    kqSkeleton2* s = kqSkeleton2::instantiateFromPool(nullptr);
    for (int32_t i = 0; i < bones; ++i)
    {
        EXPECT_EQ(s->appendBone(i == 0 ? 0 : i - 1, i == 0 ? -1 : i - 1), Core::kSuccess);
        kqSkeletonBone* b = s->getBone(i);
        b->setName(i == 0 ? "root" : ("b" + std::to_string(i)).c_str());
        b->_translation = {i == 0 ? 0.0f : 1.0f, 0.0f, 0.0f};
    }
    // One joint per bone below the root: 4 bones give 3, and an empty chain gives 0 instead of -1.
    EXPECT_EQ(s->setInverseJointCount(bones > 0 ? bones - 1 : 0), Core::kSuccess);
    return s;
}

kqAnimation2Generic* makeTurning(const char* const* names, int32_t n, float angle, float rate, int32_t duration,
                                 int32_t priority)
{
    kqAnimation2Generic* a = kqAnimation2Generic::instantiateFromPool(nullptr);
    a->_priority = priority;
    for (int32_t i = 0; i < n; ++i)
    {
        kqTurningSource* s = kqTurningSource::instantiateFromPool(nullptr);
        s->setName(names[i]);
        s->_angle = angle;
        s->_rate = rate;
        s->_t = {1.0f, 0.0f, 0.0f};
        s->_last = duration;
        EXPECT_EQ(a->_transformSourceList->append(s), Core::kSuccess);
        // The list keeps its own reference, so the maker's is dropped here.
        s->release();
    }
    return a;
}

kqTurningSource* trackOf(kqAnimation2Generic* a, int32_t i)
{
    return static_cast<kqTurningSource*>(a->getTransformSource(i));
}

Core::kqResult play(kqAnimationCombiner2* c, kqAnimation2* a, int32_t combine, int32_t transition, int32_t priority)
{
    kqAnimationPlayParameters p;
    p.setAnimation(a);
    p.combineMode = combine;
    p.transitionMode = transition;
    p.priority = priority;
    // Starts as failure, so a call that left r unwritten would not pass for success.
    Core::kqResult r = Core::kFailure;
    c->addAnimation(r, p);
    return r;
}

void makePools(const char* animAttributes)
{
    const std::string text = std::string("<Quorin><Anim ") + animAttributes + "/></Quorin>";
    Core::kqRegistry registry;
    EXPECT_EQ(registry.loadText(text.data(), text.size()), Core::kSuccess);
    // Letting go of the present pools first allows a test to call this again with other sizes.
    kqAnimPools::releasePools();
    EXPECT_EQ(kqAnimPools::createPools(registry), Core::kSuccess);
}

} // namespace Vyx::Anim::Test
