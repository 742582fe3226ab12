#pragma once
// The matrix routines of animated skeletons and keyframed transform sequences, over the
// members they read (the full classes join when the animation system does).
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/math/quaternion/kqQuaternion.h"

namespace Vyx::Anim
{

using Math::kqMatrix44f;
using Math::kqVec3f;

// One bone of a skeleton as model files give it.
class kqSkeletonBone : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqSkeletonBone, kqObject)
public:
    int32_t _parentIndex;      // parent's place in the bone list
    int32_t _blendMatrixIndex; // place in the skinning palette, -1 for none
};
KQ_DECLARE_OBJECT_LIST(kqSkeletonBoneList, kqSkeletonBone)

// The members of a skeleton that the matrix routines read (the rest of the class joins when
// the animation system does).
class kqSkeleton2 : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqSkeleton2, kqObject)
public:
    kqSkeletonBoneList* _boneList;             // in bone order, bone 0 first
    Core::kqMemoryRefValue _inverseJointArray; // kqMatrix44f, one per bone with a palette entry, in bone order
    bool _indexError;                          // run-time: the file's indexes failed the check

    int32_t getBoneCount() const { return _boneList ? _boneList->size() : 0; }
    const kqSkeletonBone* getBone(int32_t i) const { return (*_boneList)[i]; }
    int32_t getInverseJointCount() const { return int32_t(_inverseJointArray._size / sizeof(kqMatrix44f)); }
    const kqMatrix44f* getInverseJoints() const { return static_cast<const kqMatrix44f*>(_inverseJointArray._block); }
    // The skinning palette a skeleton addresses: one matrix per inverse joint.
    int32_t getPaletteLength() const { return getInverseJointCount(); }

    // Appends a bone; the inverse joints are replaced by a copy of n matrices.
    Core::kqResult appendBone(int32_t parentIndex, int32_t blendMatrixIndex);
    Core::kqResult setInverseJoints(const kqMatrix44f* joints, int32_t n);

    // The indexes a model file brings: every parent before its child, every palette index
    // inside the palette, one inverse joint per skinned bone. Failure is reported; a
    // skeleton that fails is not to be animated.
    Core::kqResult checkIndices(int32_t paletteLength) const;

    // After a read: the indexes are checked against the skeleton's own palette, and a
    // skeleton that fails keeps _indexError set, so that no combiner animates it.
    void userInstantiate(bool fromFile) override;
};

struct kqAnimationCombiner2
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
