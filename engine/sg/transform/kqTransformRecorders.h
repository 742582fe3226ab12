#pragma once
// Time transforms (groups that remap the traversal time for their subtree) and transform
// recorders (groups that copy the matrices current at their place into their fields, into a
// caller's matrix or into a matrix attribute).
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

class kqCommonTraversalInstance;

class kqTimeTransform : public kqGroup
{
    KQ_DECLARE_CLASS(kqTimeTransform, kqGroup)
public:
    // t x _scale + _bias.
    virtual float transformTime(float t) const;

    float _scale;
    float _bias;
};

// Clamps the mapped time at _cutoff (min for a positive scale, max otherwise); a negative
// cutoff disables the clamp.
class kqClampTimeTransform : public kqTimeTransform
{
    KQ_DECLARE_CLASS(kqClampTimeTransform, kqTimeTransform)
public:
    float transformTime(float t) const override;

    float _cutoff;
};

enum RepeatMode : int32_t
{
    kRepeatNone = 0,
    kRepeatClamp = 1,
    kRepeatLoop = 2,
};

// Loops the mapped time between _initialTime and _cutoff (kRepeatLoop), clamps it
// (kRepeatClamp) or only scales it (kRepeatNone); another stored mode passes t unchanged.
class kqRepeatTimeTransform : public kqClampTimeTransform
{
    KQ_DECLARE_CLASS(kqRepeatTimeTransform, kqClampTimeTransform)
public:
    float transformTime(float t) const override;

    RepeatMode _repeatMode;
    float _initialTime;
};

// Records the world matrix (model-view with the view undone) and the model-view matrix of
// its place; its children are not drawn by the common traversal.
class kqTransformRecorder : public kqGroup
{
    KQ_DECLARE_CLASS(kqTransformRecorder, kqGroup)
public:
    virtual void record(kqCommonTraversalInstance* instance);
    virtual void setMatrix(const Math::kqMatrix44f* m);
    virtual void setMvmMatrix(const Math::kqMatrix44f* m);
    // The class listener its registration installs: this class and every class derived from
    // it get the recorder's common-traversal function as their own.
    static void onMetaObjectRegistered(Core::kqMetaObject* meta);

    Math::kqMatrix44f _m;
    Math::kqMatrix44f _mvm;
};

// Copies the model-view matrix into the caller's matrix _matrix (kept alive by its owner).
class kqStoreTransform : public kqGroup
{
    KQ_DECLARE_CLASS(kqStoreTransform, kqGroup)
public:
    virtual void record(kqCommonTraversalInstance* instance);

    Math::kqMatrix44f* _matrix;
    int32_t _renderListHandle;
};

// The model-view matrix into _attr's matrix, else into _matrix.
class kqModelViewTransformRecorder : public kqStoreTransform
{
    KQ_DECLARE_CLASS(kqModelViewTransformRecorder, kqStoreTransform)
public:
    void record(kqCommonTraversalInstance* instance) override;

    Attrs::kqModelViewMatrixAttr* _attr;
    int32_t _geometryRenderListHandle;
};

// The model-view matrix into a texture-matrix attribute, else into _matrix.
class kqTextureTransformRecorder : public kqStoreTransform
{
    KQ_DECLARE_CLASS(kqTextureTransformRecorder, kqStoreTransform)
public:
    void record(kqCommonTraversalInstance* instance) override;

    Attrs::kqTextureMatrixAttr* _attr;
};

// Blend-palette matrices chosen by _blendMatrixIndices into _attr's matrix cache, else into
// consecutive matrices at _matrix. Indices outside the palette and entries past the cache
// are skipped and reported.
class kqBlendTransformRecorder : public kqStoreTransform
{
    KQ_DECLARE_CLASS(kqBlendTransformRecorder, kqStoreTransform)
public:
    void record(kqCommonTraversalInstance* instance) override;

    Attrs::kqBlendMatricesAttr* _attr;
    Core::kqIntList* _blendMatrixIndices;
    int32_t _geometryRenderListHandle;
};

// B[k] x B[0] of the bone palette B (k = _blendMatrixIndices, one index despite the name),
// or B[0] for k <= 0, into _attr's matrix else _matrix.
class kqBlendModelViewTransformRecorder : public kqModelViewTransformRecorder
{
    KQ_DECLARE_CLASS(kqBlendModelViewTransformRecorder, kqModelViewTransformRecorder)
public:
    void record(kqCommonTraversalInstance* instance) override;

    int32_t _blendMatrixIndices;
};

namespace TransformFunctions
{
// The common traversal's functions of the time transforms and of kqTransformRecorder.
KQ_TRAVERSAL_RETURN timeTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN repeatTimeTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN transformRecorder(kqTraversalInstance* instance, kqNode*& node);
void installRecorders();
} // namespace TransformFunctions

} // namespace Vyx::Sg
