#pragma once
// The matrix routines of animated skeletons and keyframed transform sequences, over the
// members they read (the full classes join when the animation system does).
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Anim
{

using Math::kqMatrix44f;
using Math::kqVec3f;

struct kqSkeletonBone
{
    int32_t _parentIndex;      // parent's place in the bone list
    int32_t _blendMatrixIndex; // place in the skinning palette, -1 for none
};

struct kqSkeleton2
{
    const kqSkeletonBone* _boneList = nullptr;
    int32_t _boneCount = 0;
    const kqMatrix44f* _inverseJointArray = nullptr; // one per bone with a palette entry, in bone order
    int32_t _inverseJointCount = 0;

    // The indexes a model file brings: every parent before its child, every palette index
    // inside the palette, one inverse joint per skinned bone. Failure is reported; a
    // skeleton that fails is not to be animated.
    Core::kqResult checkIndices(int32_t paletteLength) const;
};

struct kqAnimationCombiner2
{
    const kqSkeleton2* _skeleton = nullptr;
    kqMatrix44f* _localBoneMatrices = nullptr;           // null: concatenate in place
    kqMatrix44f* _concatenatedBoneMatrixArray = nullptr; // one per bone
    kqMatrix44f* _concatenatedBlendMatrixArray = nullptr; // the skinning palette

    // C[i] = L[i] x C[parent] (L[i] itself under bone 0); B[blend] = J[k] x C[i], J taken in
    // bone order by the skinned bones. Bone 0 is neither read nor written.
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
