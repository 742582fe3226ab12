#pragma once
// The intersection traversal: a probe (a volume and rays) against a scene graph, every hit
// handed to the caller's function with the path of nodes and the matrix to probe space.
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Utils
{
class kqMatrixStack;
}

namespace Vyx::Attrs
{
class kqGeometryAttr;
}

namespace Vyx::Sg
{

class kqNode;
class kqNodeList;

enum ISECT_TRAVERSAL_MODE : int32_t
{
    VOLUME_VOLUME = 1,
    RAYS_VOLUME = 2,
    RAYS_POLYGON = 4,
    HIT_NORMAL = 16,
};

class kqProbe : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqProbe, Core::kqObject)
public:
    Math::kqVolume* _volume;
    Math::kqRayList* _rays;
    Core::kqIntList* _intersectFaceType; // one entry a ray, handed to the ray-triangle test

    // Replaces or makes ray index (both lists grow to index + 1); false when out of memory.
    bool setRay(int32_t index, const Math::kqVec3f& position, const Math::kqVec3f& direction, float length,
                int32_t faceType);
    bool addRay(const Math::kqVec3f& position, const Math::kqVec3f& direction, float length, int32_t faceType);
    int32_t getRayCount() const;
};

// What a hit function is handed.
struct kqIntersectHit
{
    int32_t _kind;                     // 1 volume-bound, 2 ray-bound, 4 ray-triangle
    kqProbe* _probe;
    kqNodeList* _path;                 // root to the node
    const Math::kqMatrix44f* _matrix;  // object to probe space
    const Math::kqRay* _ray;           // null for kind 1
    float _distance;                   // kind 4: from the ray's _pos to the hit
    Math::kqVec3f _probePoint;         // kind 4: the hit in probe space
    Math::kqVec3f _nodePoint;          // kind 4: the hit in the node's space
    Math::kqVec3f _normal;             // kind 4: the triangle's normal from the ray test
    int32_t _attrIndex;                // kind 4: the attribute's index in _attributes
};

// A non-zero answer ends the node's tests and becomes its function's result.
using kqIntersectHitFunction = KQ_TRAVERSAL_RETURN (*)(kqTraversalInstance* instance, kqNode* node,
                                                       const kqIntersectHit* hit);

class kqIntersectTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqIntersectTraversal, kqTraversal)
public:
    Utils::kqMatrixStack* _matStack;
    kqNodeList* _nodeStack;
    kqProbe* _probe;
    int32_t _mode;
    kqIntersectHitFunction _hitProc;
    Math::kqVolumeList* _volumes; // one scratch volume of each volume class
    Math::kqRay* _ray;            // scratch

    void userInstantiate(bool fromFile) override;
    void userReset(bool deep) override;
    void apply(kqNode* root) override;
    // Resets the stacks and recycles the instances of the runs before.
    void endFrame() override;

    static KQ_TRAVERSAL_RETURN testNode(kqIntersectTraversal* traversal, kqTraversalInstance* instance, kqNode* node);
    // Calls visit with the corners (the attribute's space) of every triangle of the attribute
    // in order; lists step by 3, strips by 1 (every second one's winding swapped unless face
    // type 2). Strips under 3 elements and indices past the vertices give no triangles.
    static void forEachTriangle(Attrs::kqGeometryAttr* attr, int32_t faceType,
                                void (*visit)(void* context, const Math::kqVec3f& a, const Math::kqVec3f& b,
                                              const Math::kqVec3f& c),
                                void* context);
};

namespace IntersectFunctions
{
KQ_TRAVERSAL_RETURN group(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN geometry(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN transform(kqTraversalInstance* instance, kqNode*& node);
} // namespace IntersectFunctions

} // namespace Vyx::Sg
