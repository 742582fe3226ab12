#include "engine/anim/skeleton/kqSkeletonRoutines.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Anim
{

KQ_IMPLEMENT_CLASS(kqSkeletonBone)
KQ_FIELDS(kqSkeletonBone)
{
    KQ_FIELD(_parentIndex);
    KQ_FIELD(_blendMatrixIndex).setDefault(-1);
}

KQ_OBJECT_LIST_ROWS(kqSkeletonBoneList, kqSkeletonBone)

KQ_IMPLEMENT_CLASS(kqSkeleton2)
KQ_FIELDS(kqSkeleton2)
{
    KQ_FIELD(_boneList).construct(true).reconstruct(true);
    KQ_FIELD(_inverseJointArray).elements<Math::kqMatrix44fMetaField>().alignment(4);
    KQ_FIELD(_indexError).persistent(false);
}

Core::kqResult kqSkeleton2::appendBone(int32_t parentIndex, int32_t blendMatrixIndex)
{
    kqSkeletonBone* b = kqSkeletonBone::instantiateFromPool(nullptr);
    if (!_boneList || !b)
    {
        Core::kqReleaseObject(b);
        return Core::kFailure;
    }
    b->_parentIndex = parentIndex;
    b->_blendMatrixIndex = blendMatrixIndex;
    const Core::kqResult r = _boneList->append(b);
    b->release();
    return r;
}

Core::kqResult kqSkeleton2::setInverseJoints(const kqMatrix44f* joints, int32_t n)
{
    _inverseJointArray.freeBlock();
    if (n <= 0)
        return Core::kSuccess;
    if (_inverseJointArray.allocate(uint32_t(n) * sizeof(kqMatrix44f), 4) != Core::kSuccess)
        return Core::kFailure;
    std::memcpy(_inverseJointArray._block, joints, size_t(n) * sizeof(kqMatrix44f));
    return Core::kSuccess;
}

Core::kqResult kqSkeleton2::checkIndices(int32_t paletteLength) const
{
    const int32_t n = getBoneCount();
    int32_t skinned = 0;
    for (int32_t i = 1; i < n; ++i)
    {
        const kqSkeletonBone* b = getBone(i);
        if (!b)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d is missing", i);
            return Core::kFailure;
        }
        if (b->_parentIndex < 0 || b->_parentIndex >= i)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d names parent %d, not an earlier bone", i,
                                               b->_parentIndex);
            return Core::kFailure;
        }
        if (b->_blendMatrixIndex == -1)
            continue;
        if (b->_blendMatrixIndex < 0 || b->_blendMatrixIndex >= paletteLength)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d names palette entry %d of %d", i,
                                               b->_blendMatrixIndex, paletteLength);
            return Core::kFailure;
        }
        ++skinned;
    }
    if (skinned > getInverseJointCount())
    {
        Core::kqReportHandler::reportError("kqSkeleton2: %d skinned bones but %d inverse joint matrices", skinned,
                                           getInverseJointCount());
        return Core::kFailure;
    }
    return Core::kSuccess;
}

void kqSkeleton2::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    if (fromFile)
        _indexError = checkIndices(getPaletteLength()) != Core::kSuccess;
}

void kqAnimationCombiner2::concatenateBoneMatrices()
{
    const int32_t n = _skeleton && !_skeleton->_indexError ? _skeleton->getBoneCount() : 0;
    if (n < 2)
        return;
    kqMatrix44f* c = _concatenatedBoneMatrixArray;
    const kqMatrix44f* l = _localBoneMatrices ? _localBoneMatrices : c;
    const kqMatrix44f* j = _skeleton->getInverseJoints();
    int32_t k = 0;
    for (int32_t i = 1; i < n; ++i)
    {
        const kqSkeletonBone& bone = *_skeleton->getBone(i);
        if (bone._parentIndex == 0)
            c[i] = l[i];
        else
            Math::multiply(c[i], l[i], c[bone._parentIndex]); // in place when l is c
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
        const kqVec3f* c = _interpolationDataTranslation;
        out.interpolateBezier(t, k[i], c[2 * i], c[2 * i + 1], k[j]);
        return;
    }
    }
}

} // namespace Vyx::Anim
