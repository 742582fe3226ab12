#pragma once
// Software occlusion culling: the occluders in view are merged nearest first into a
// shadow-volume BSP tree held in fixed arrays, and node boxes are tested against it. Every
// limit fails safe: an occluder that does not fit is left out, a query that does not fit
// answers visible.
#include <cstdint>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqSupportClasses.h"

namespace Vyx::Sg
{

class kqNode;
class kqCommonTraversalInstance;

// A BSP node: its plane, then the front (value >= 0) and back references. A reference >= 0
// is a node; -k is the leaf of the occluder whose own plane is k (-1: the empty leaf).
struct kqOcclusionNode
{
    int16_t _plane;
    int16_t _front;
    int16_t _back;
};

struct kqOcclusionViewInfo
{
    Math::kqVec4f _sortPlane;
    Math::kqVec4f _sidePlanes[4]; // inside: value >= 0
    Math::kqVec4f _eye;           // w = 1
    Math::kqVec4f _depthPlane;    // the view axis, its value the depth from the eye
};

class kqOcclusionData : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOcclusionData, Core::kqObject)
public:
    static constexpr int32_t kMaxPlanes = 706;
    static constexpr int32_t kMaxEntries = 700;

    Math::kqVec4f _planes[kMaxPlanes];
    float _planeMinZ[kMaxEntries];
    float _planeMaxZ[kMaxEntries];
    int32_t _numPlanes;
    kqOcclusionNode _nodes[kMaxEntries];
    float _nodeMinZ[kMaxEntries];
    float _nodeMaxZ[kMaxEntries];
    int32_t _numNodes;
    int16_t _rootNode;
    kqOcclusionViewInfo _viewInfo;
    float _boxEpsilon;

    void userInstantiate(bool fromFile) override;
    // Stored trees are followed unchecked by the queries: one that does not hold together
    // (references, plane indices, counts) is reported and becomes the empty tree.
    void finishRead() override;

    // The whole tree for one view: camera is the camera's world matrix (third row the view
    // axis into the scene, fourth row the eye); occluders may be null.
    void build(const Math::kqMatrix44f& camera, const Math::kqVec4f& sortPlane, const Math::kqVec4f sidePlanes[4],
               const kqOccluderList* occluders);
    // Merges one quadrilateral: 1 when it changed the tree, 0 when it was left out.
    int32_t addOccluder(const Math::kqVec4f corners[4]);
    // 1 when part of the quadrilateral (world space) can be seen past the occluders.
    int32_t isQuadVisible(const Math::kqVec4f corners[4]) const;
    int32_t isQuadOccluded(const Math::kqVec4f corners[4]) const { return isQuadVisible(corners) ? 0 : 1; }
    // 1 when the box (min, max) placed by world is hidden.
    int32_t isBoxOccluded(const Math::kqVec3f& min, const Math::kqVec3f& max, const Math::kqMatrix44f& world) const;

    // The empty tree (no occluders) for the view already stored.
    void clearTree();
    // Whether the stored tree can be walked; on a fault the text (when given) names it.
    bool isWellFormed(char* why = nullptr, int32_t whySize = 0) const;

private:
    int32_t insert(const Math::kqVec4f corners[4]);
    void finishNodes();
};

// The permutation ordering the keys (smallest first; the lowest 8 bits ignored, equal keys
// keep their order). order holds 2 x count entries (two alternating halves); the answer
// points at the half holding the result. count is at most 65,535.
uint16_t* kqSortDepthKeys(const float* keys, int32_t count, uint16_t* order);

// The occlusion step of the common child test for a node: 1 skips it. 0 without a bound,
// without occlusion data or with the occlusion test off.
int32_t kqOcclusionTestNode(kqCommonTraversalInstance* instance, kqNode* node);

} // namespace Vyx::Sg
