#pragma once
// Traversals that keep node bounds: create stores a bound on every geometry and group
// bottom-up, calculate unites a subtree's bounds into the caller's volume without storing,
// remove drops stored bounds and optimize drops the ones that add nothing. Plus the helpers
// that grow a volume by the vertices of geometry attributes.
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Attrs
{
class kqGeometryAttr;
class kqEdgeGeometryAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{

class kqNode;
class kqTransform;

class kqTraversalCreateBoundsInstance : public kqTraversalInstance
{
    KQ_DECLARE_CLASS(kqTraversalCreateBoundsInstance, kqTraversalInstance)
public:
    // Set by an actor's function while its subtree is visited; null outside actors.
    Math::kqMatrix44f* _boneMatrixPalette;
    Math::kqMatrix44f* _blendMatrixPalette;
    int32_t _blendMatrixPaletteLength;
    // Not reflected: the bone palette's length, set with it, so bone indices are checked.
    int32_t _boneMatrixPaletteLength;

    void reset() override;
};

class kqTraversalCalculateBoundsInstance : public kqTraversalInstance
{
    KQ_DECLARE_CLASS(kqTraversalCalculateBoundsInstance, kqTraversalInstance)
public:
    Math::kqMatrix44f* _boneMatrixPalette;
    Math::kqMatrix44f* _blendMatrixPalette;
    int32_t _blendMatrixPaletteLength;
    // Not reflected: the bone palette's length, set with it, so bone indices are checked.
    int32_t _boneMatrixPaletteLength;

    void reset() override;
};

class kqTraversalCreateBounds : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTraversalCreateBounds, kqTraversal)
public:
    Math::kqVec3f _boundingVolumeScale;         // vertex positions are scaled by it
    Core::kqMetaObject* _boundingVolumeType;    // the class of the volumes made (kqAABox)
    bool _transformBounds;                      // transform nodes move their bound by _m

    void userInstantiate(bool fromFile) override;
    Core::kqMetaObject* getInstanceMeta() override;
    // Walks the subtree on the calling thread and recycles its instance at once.
    void apply(kqNode* root) override;
};

class kqTraversalCalculateBounds : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTraversalCalculateBounds, kqTraversal)
public:
    Math::kqVec3f _boundingVolumeScale;
    Core::kqMetaObject* _boundingVolumeType; // the class of _resultBound at every apply
    Math::kqVolume* _resultBound;            // the caller's volume; emptied, then grown
    Math::kqVolumeList* _boundList;          // the last entry accumulates the node visited

    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    Core::kqMetaObject* getInstanceMeta() override;
    // Without a result volume nothing is walked (reported).
    void apply(kqNode* root) override;
    // The accumulator of the node being visited, or null outside a walk.
    Math::kqVolume* accumulator() const;
    // A new empty volume of _boundingVolumeType appended to _boundList (null, reported, when
    // none can be made), and its removal (released).
    Math::kqVolume* pushVolume();
    void popVolume();
};

class kqTraversalRemoveBounds : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTraversalRemoveBounds, kqTraversal)
public:
    void apply(kqNode* root) override;
};

class kqTraversalOptimizeBounds : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTraversalOptimizeBounds, kqTraversal)
public:
    void apply(kqNode* root) override;
};

// Growing a volume by vertex positions, each multiplied component-wise by scale.
void kqExtendVolumeByGeometryAttr(Math::kqVolume* volume, Attrs::kqGeometryAttr* attr, const Math::kqVec3f& scale);
void kqExtendVolumeByEdgeGeometryAttr(Math::kqVolume* volume, Attrs::kqEdgeGeometryAttr* attr,
                                      const Math::kqVec3f& scale);
// Step 3 of the geometry walk over a caller's position iterator: at most maxCount vertices
// from it up to end, each read, scaled and added.
void kqExtendVolumeByIterator(Math::kqVolume* volume, Gfx::kqVertexIterator it, const Gfx::kqVertexIterator& end,
                              uint32_t maxCount, const Math::kqVec3f& scale);
// Every kqGeometryAttr (class or subclass) and every exact kqEdgeGeometryAttr of the node's
// _attributes (a kqGeometry's drawables); other nodes add nothing.
void kqExtendVolumeByNodeGeometry(Math::kqVolume* volume, kqNode* node, const Math::kqVec3f& scale);
// The node's _bound when it is of the traversal's _boundingVolumeType, else a new empty one
// of that class in the node's pool (not stored; the caller holds its one reference and
// releases it); null when none can be made.
Math::kqVolume* kqGetOrCreateBound(kqTraversal* traversal, kqNode* node);
// A transform node's bound moved by its matrix (true at once for non-model-view targets;
// with a _transformInput, the sequence's answer).
bool kqTransformBound(Math::kqVolume* volume, kqTransform* node);

// The node functions, for the functions of other node classes (an actor's) to build on.
namespace BoundsFunctions
{
KQ_TRAVERSAL_RETURN createGroup(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN createGeometry(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN createTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN createBlendSelect(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN createBoneSelect(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN calcGroup(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN calcGeometry(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN calcTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN calcBlendSelect(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN calcBoneSelect(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN removeNode(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN removeGroup(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN optimizeGroup(kqTraversalInstance* instance, kqNode*& node);
} // namespace BoundsFunctions

} // namespace Vyx::Sg
