#pragma once
// Nodes that pick matrices of an enclosing actor's palettes: kqBlendMatrixSelect (an
// attribute set whose indices choose the blend matrices its geometry is skinned with) and
// kqModelViewMatrixBoneSelect (a group drawn under one bone's model-view matrix), and their
// common-traversal functions. Their indices come from files: a node outside an actor's
// palettes, or naming an entry past them, is skipped (subtree and all) and reported once.
#include "engine/core/containers/kqDataList.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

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

namespace BoneSelectFunctions
{
// Pushes a copy of the default blend matrices, records the command that fills it from the
// palette at replay, then runs the attribute set's function.
KQ_TRAVERSAL_RETURN blendMatrixSelect(kqTraversalInstance* instance, kqNode*& node);
// The children under the model-view of the bone `_matrixIndex` of the actor's palette.
KQ_TRAVERSAL_RETURN modelViewMatrixBoneSelect(kqTraversalInstance* instance, kqNode*& node);
} // namespace BoneSelectFunctions

} // namespace Vyx::Sg
