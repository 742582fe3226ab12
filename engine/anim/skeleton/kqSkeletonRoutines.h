#pragma once
// The matrix routines of animated skeletons and keyframed transform sequences, over the
// members they read (the combiner and sequence classes join when the animation system does).
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Anim
{

using Math::kqMatrix44f;
using Math::kqVec3f;

struct kqBoneMatrixConcatenation
{
    const kqSkeleton2* _skeleton = nullptr;
    kqMatrix44f* _localBoneMatrices = nullptr;           // null: concatenate in place
    kqMatrix44f* _concatenatedBoneMatrixArray = nullptr; // one per bone
    kqMatrix44f* _concatenatedBlendMatrixArray = nullptr; // the skinning palette

    // C[i] = L[i] x C[parent] (L[i] itself under bone 0); B[blend] = J[k] x C[i], J taken in
    // bone order by the skinned bones. Bone 0 is neither read nor written; a skeleton whose
    // file indexes failed the check is not animated.
    void concatenateBoneMatrices();
};

struct kqTransformSequence1_5
{
    const kqVec3f* _xlateList = nullptr;                    // one key per keyframe
    const kqVec3f* _interpolationDataTranslation = nullptr; // two control points per key
    uint8_t _interpolationMethod[4] = {};                   // per channel; 0 is translation

    // Between keys i and j at t (not clamped): none, linear, or Bezier for any other mode.
    void interpolateTranslation(kqVec3f& out, int i, int j, float t) const;
};

} // namespace Vyx::Anim
