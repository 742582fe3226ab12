#pragma once
// One animation posing one skeleton at one time, as a single playing state would: the tool's
// and the tests' way to look at an animation without a combiner.
#include <vector>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Anim
{

class kqAnimation2;
class kqSkeleton2;

struct kqAnimationPose
{
    std::vector<Math::kqMatrix44f> local; // per bone, from its parent (bind pose without a track)
    std::vector<Math::kqMatrix44f> model; // per bone, model space (bone 0 is the root: identity)
    std::vector<Math::kqMatrix44f> blend; // per inverse joint, the skinning palette
    int32_t animated = 0;                 // bones that a track moved
};

enum class kqPoseResult
{
    kPosed,
    kNoBinding,      // the animation binds no bone of the skeleton
    kNoState,        // the state pools are missing or full
    kNotPlayable,    // an Ombrel state got no decoder context (reported)
    kSkeletonFailed, // the skeleton's indexes failed their check
};

// Needs the library's pools (kqAnimPools::createPools; for Ombrel animations the context pool).
// ms is the state's local time.
kqPoseResult kqPoseSkeleton(kqAnimation2* animation, kqSkeleton2* skeleton, int32_t ms, kqAnimationPose& out);

// The rotation block of a unit quaternion with the translation row (row vectors).
void kqLocalMatrix(Math::kqMatrix44f& m, const Math::kqQuaternionf& q, const Math::kqVec3f& t);

} // namespace Vyx::Anim
