#pragma once
// The node classes beside the four bases (selectors, billboards; light and camera nodes in
// kqLightCameraNodes.h), the lists and pools that carry nodes around, and graph paths.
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
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/utils/pumps/kqDataPump.h"
#include "engine/utils/values/kqValueObjects.h"

namespace Vyx::Sg
{

// Shows the children whose mask bit is set.
class kqSwitch : public kqGroup
{
    KQ_DECLARE_CLASS(kqSwitch, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    Core::kqBitMask* _childMask;
};

// Shows one child per time band of _timeList.
class kqTimeSwitch : public kqGroup
{
    KQ_DECLARE_CLASS(kqTimeSwitch, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    Core::kqFloatList* _timeList;
    float _startTime;
    Utils::KQ_UTILS_PLAY_MODE _playMode;
};

// Level of detail: ascending squared eye distances of _center, one band per child; the
// last selection is cached for the next frame.
class kqLod : public kqGroup
{
    KQ_DECLARE_CLASS(kqLod, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    // _lastIndex while a selection is cached, else -1.
    virtual int32_t getLastSelectedLod() const { return _lastRange ? _lastIndex : -1; }

    Core::kqFloatList* _rangeList;
    kqNode* _lastRange;
    int32_t _lastIndex;
    float _lastLower;
    float _lastUpper;
    Math::kqVec3f _center;
    Core::kqFloatList* _hysteresisList;
};

class kqBillboard : public kqGroup
{
    KQ_DECLARE_CLASS(kqBillboard, kqGroup)
public:
    enum Mode : int32_t
    {
        ABOUT_UP = 0,
        ABOUT_AXIS = 1,
        ABOUT_POINT_WORLD_UP = 2,
        ABOUT_POINT_EYE_UP = 3,
    };
    bool isTransformable() const override { return false; }

    Mode _mode;
    Math::kqVec3f _axis;
    Math::kqVec3f _origin;
};

// A path through the graph as a node list, with a centre and a length. The path operations
// live in engine/sg/iterate.
class kqGraphPath : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqGraphPath, Core::kqObject)
public:
    // The path root .. target of the occurrence-th pre-order visit of target (0 the first):
    // kSuccess; kFailure with an empty path when there is none (or past the walk's budget).
    Core::kqResult find(kqNode* root, kqNode* target, int32_t occurrence);
    bool push(kqNode* node);
    // Child index of the last node (a group); false when there is none.
    bool pushChild(int32_t index);
    // The last node with the path's reference; null, nothing removed, when one node is left.
    kqSmartPointer<kqNode> pop();
    void copyFrom(const kqGraphPath* other);
    bool setNodes(const kqNodeList* nodes);
    kqNode* getTail() const;
    kqNode* getTailParent() const;
    bool isRootOnly() const;
    int32_t getCount() const;
    // -1 without a parent, or when the parent does not hold the last node.
    int32_t getTailChildIndex() const;
    // The local-to-root matrix of the first n nodes at time t (seconds): animated transforms
    // are evaluated into their _m on the way, time transforms remap t for the nodes after them.
    void getTransform(int32_t n, Math::kqMatrix44f& out, float t);
    void getParentTransform(Math::kqMatrix44f& out, float t);
    void getFullTransform(Math::kqMatrix44f& out, float t);

    kqNodeList* _path;
    Math::kqVec3f _center;
    float _length;
};

KQ_DECLARE_OBJECT_LIST(kqNodeListList, kqNodeList)

KQ_DECLARE_OBJECT_LIST(kqGraphPathList, kqGraphPath)

// Walks along every path to every node (a node under two parents is visited twice) stop
// after this many visits (a path recorded costs its length): a file can share nodes so
// that the paths multiply.
inline constexpr int64_t kqMaxSceneWalkVisits = int64_t(1) << 20;

// What one scene holds: its graph, cameras, textures, animation span and up vector.
class kqSceneInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqSceneInfo, Core::kqInfo)
public:
    // The scene operations live in engine/sg/userinfo.
    void setSceneGraph(kqNode* node);
    // One graph path per path from the root to each camera; false (the paths found so far
    // kept) when out of memory or when the walk passes kqMaxSceneWalkVisits visits.
    bool collectCameras();
    // The earliest first and latest last frame time of the reachable transform sources.
    void computeAnimationRange();
    // Every reachable texture attribute; false when out of memory.
    bool collectTextures();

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
