#pragma once
// The node classes beside the four bases (selectors in kqSelectorNodes.h, billboards in
// kqBillboardNode.h, light and camera nodes in kqLightCameraNodes.h), the lists and pools
// that carry nodes around, and graph paths.
#include "engine/attrs/core/kqAttrPool.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqBillboardNode.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqSelectorNodes.h"
#include "engine/utils/pumps/kqDataPump.h"
#include "engine/utils/values/kqValueObjects.h"

namespace Vyx::Sg
{

// A path through the graph as a node list, with a centre and a length.
class kqGraphPath : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqGraphPath, Core::kqObject)
public:
    kqNodeList* _path;
    Math::kqVec3f _center;
    float _length;
};

KQ_DECLARE_OBJECT_LIST(kqNodeListList, kqNodeList)

KQ_DECLARE_OBJECT_LIST(kqGraphPathList, kqGraphPath)

// What one scene holds: its graph, cameras, textures, animation span and up vector.
class kqSceneInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqSceneInfo, Core::kqInfo)
public:
    kqNode* _sceneGraph;
    Core::kqObjectList* _texturesDeprecated;
    kqGraphPathList* _cameras;
    int64_t _animationBegin;
    int64_t _animationEnd;
    Math::kqVec3f _upVector;
    Attrs::kqTextureAttr2List* _textures;
    kqNodeList* _sceneGraphList;
};
KQ_DECLARE_OBJECT_LIST(kqIntersectPathList, kqNodeList)
KQ_DECLARE_OBJECT_LIST(kqGeometryList, kqGeometry)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedAttrSetList, kqAttrSet)

class kqNodeListPool : public Attrs::kqTObjectPool<kqNodeList>
{
    KQ_DECLARE_CLASS_OVER(kqNodeListPool, Attrs::kqTObjectPool<kqNodeList>, Core::kqPool)
    kqNodeListPool() = default;
};

class kqNodeListListPool : public Attrs::kqTObjectPool<kqNodeListList>
{
    KQ_DECLARE_CLASS_OVER(kqNodeListListPool, Attrs::kqTObjectPool<kqNodeListList>, Core::kqPool)
    kqNodeListListPool() = default;
};

// Pools of per-traversal attributes and matrices: each element a complete object of one
// class, built in the pool's memory.
#define KQ_SG_OBJECT_POOL(X, T)                                                                              \
    class X : public Attrs::kqTObjectPool<T>                                                                 \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, Attrs::kqTObjectPool<T>, Core::kqPool)                                      \
        X() = default;                                                                                       \
    };
KQ_SG_OBJECT_POOL(kqLightStateAttrPool, Attrs::kqLightStateAttr)
KQ_SG_OBJECT_POOL(kqModelViewMatrixAttrPool, Attrs::kqModelViewMatrixAttr)
KQ_SG_OBJECT_POOL(kqTimeAttrPool, Attrs::kqTimeAttr)
KQ_SG_OBJECT_POOL(kqProjectionMatrixAttrPool, Attrs::kqProjectionMatrixAttr)
KQ_SG_OBJECT_POOL(kqMatrixObjectPool, Utils::kqMatrixObject)
KQ_SG_OBJECT_POOL(kqTextureMatrixAttrPool, Attrs::kqTextureMatrixAttr)
KQ_SG_OBJECT_POOL(kqBlendMatricesAttrPool, Attrs::kqBlendMatricesAttr)
KQ_SG_OBJECT_POOL(kqShaderParametersAttrPool, Attrs::kqShaderParametersAttr)
#undef KQ_SG_OBJECT_POOL

} // namespace Vyx::Sg
