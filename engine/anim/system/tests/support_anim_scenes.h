#pragma once
// Small skeletons and animations for the animation-system tests: a chain of named bones and
// generic animations whose tracks turn about z at a fixed rate (degrees per ms) and sit at a
// fixed translation.
#include <string>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/sg/transform/kqTransformSource2.h"

namespace Vyx::Anim::Test
{

// Rotation about z by _angle + _rate x time (degrees, time in ms), translation _t.
class kqTurningSource : public Sg::kqTransformSource2
{
    KQ_DECLARE_CLASS(kqTurningSource, kqTransformSource2)
public:
    float _angle;
    float _rate;
    Math::kqVec3f _t;
    int32_t _last;
    int32_t _calls;

    Core::kqResult getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t time,
                                               int32_t& hint) override;
    Core::kqResult getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t& hint) override;
    uint32_t getSupportedTransforms() const override { return 3; }
    int32_t getLastKeyTime() const override { return _last; }
};

Math::kqQuaternionf zTurn(float degrees);
float zAngleOf(const Math::kqMatrix44f& m); // degrees

// Bones "root", "b1" .. "b<n-1>", each the child of the one before (b1 under the root),
// each skinned (blend index i - 1), translation (1, 0, 0), identity inverse joints.
kqSkeleton2* makeChain(int32_t bones);

// A generic animation with one turning track per name (the second track's last key time is
// the duration); the animation's own priority is priority.
kqAnimation2Generic* makeTurning(const char* const* names, int32_t n, float angle, float rate, int32_t duration,
                                 int32_t priority = 1);
kqTurningSource* trackOf(kqAnimation2Generic* a, int32_t i);

// Plays an animation with the start values and the given overrides.
Core::kqResult play(kqAnimationCombiner2* c, kqAnimation2* a, int32_t combine = kBlend,
                    int32_t transition = kEaseInReplaceAll, int32_t priority = -1);

// The pools from an Anim section's attributes (text as in a configuration document).
void makePools(const char* animAttributes = "");

} // namespace Vyx::Anim::Test
