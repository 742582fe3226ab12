/*
 * Poses a skeleton by multiplying each bone's local matrix with its parent's finished one, and
 * mixes two translation keys; both write only to arrays or vectors the caller supplies.
 */
#include "engine/anim/skeleton/kqSkeletonRoutines.h"

namespace Vyx::Anim
{

void kqBoneMatrixConcatenation::concatenateBoneMatrices()
{
    const int32_t n = _skeleton && !_skeleton->_indexError ? _skeleton->getBoneCount() : 0;
    if (n < 2)
        return;
    kqMatrix44f* c = _concatenatedBoneMatrixArray;
    const kqMatrix44f* l = _localBoneMatrices ? _localBoneMatrices : c;
    const kqMatrix44f* j = _skeleton->getInverseJoints();
    int32_t k = 0;
    // One ascending pass is enough: a parent comes before its child, so c[parent] is already final
    // when the child reads it.
    for (int32_t i = 1; i < n; ++i)
    {
        const kqSkeletonBone& bone = *_skeleton->getBone(i);
        if (bone._parentIndex == 0)
            c[i] = l[i];
        else
            Math::multiply(c[i], l[i], c[bone._parentIndex]); // in place when l is c
        // k moves on skinned bones only, so blend indexes 3 and then 0 take j[0] and then j[1].
        if (bone._blendMatrixIndex != -1)
            Math::multiply(_concatenatedBlendMatrixArray[bone._blendMatrixIndex], j[k++], c[i]);
    }
}

void kqTransformSequence1_5::interpolateTranslation(kqVec3f& out, int i, int j, float t) const
{
    const kqVec3f* k = _xlateList;
    switch (_interpolationMethod[0])
    {
    case Math::KQ_MATH_INTERPOLATION_NONE:
        out = k[i];
        return;
    case Math::KQ_MATH_INTERPOLATION_LINEAR:
        // Each component stored before the next is read (out may be a key).
        out.x = k[i].x + t * (k[j].x - k[i].x);
        out.y = k[i].y + t * (k[j].y - k[i].y);
        out.z = k[i].z + t * (k[j].z - k[i].z);
        return;
    default:
    {
        // For i = 1 the control points are c[2] and c[3]; the pair of key j is not read.
        const kqVec3f* c = _interpolationDataTranslation;
        out.interpolateBezier(t, k[i], c[2 * i], c[2 * i + 1], k[j]);
        return;
    }
    }
}

} // namespace Vyx::Anim
