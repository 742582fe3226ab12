#pragma once
// Nodes that pick matrices of an enclosing actor's palettes: kqBlendMatrixSelect (an
// attribute set whose indices choose the blend matrices its geometry is skinned with) and
// kqModelViewMatrixBoneSelect (a group drawn under one bone's model-view matrix). Their
// common-traversal functions are the traversal library's; these are the classes.
#include "engine/core/containers/kqDataList.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

class kqBlendMatrixSelect : public kqAttrSet
{
    KQ_DECLARE_CLASS(kqBlendMatrixSelect, kqAttrSet)
public:
    Math::kqMatrix44f _skeletonTransform;
    Math::kqMatrix44f _skeletonInverseTransform;
    Core::kqIntList* _blendMatrixIndices;
};

class kqModelViewMatrixBoneSelect : public kqGroup
{
    KQ_DECLARE_CLASS(kqModelViewMatrixBoneSelect, kqGroup)
public:
    int32_t _matrixIndex;
};

KQ_DECLARE_OBJECT_LIST(kqModelViewMatrixBoneSelectList, kqModelViewMatrixBoneSelect)

} // namespace Vyx::Sg
