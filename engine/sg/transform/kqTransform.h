#pragma once
// Transform nodes: groups whose children are drawn under a local matrix, either the node's
// own _m or an attached source's value at the traversal time; _target names the matrix
// stack the node feeds. Sources are keyframed matrices: the legacy kqTransformSource
// family and the flat kqTransformSource3.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/utils/containers/kqStacks.h"
#include "engine/utils/pumps/kqDataPump.h"

namespace Vyx::Sg
{

// The flat keyframe source: per-key component data of _dataStride floats at _times.
class kqTransformSource3 : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTransformSource3, Core::kqObject)
public:
    int32_t _dataStride;
    Core::kqVectorValue _data;  // floats
    Core::kqVectorValue _times; // floats, seconds
    float _duration;
    float _keyframeTimeOffset;
    uint32_t _componentChannels;
    uint8_t _channelOffsets[3];
    uint8_t _interpolationMethod[3];
    Utils::KQ_UTILS_PLAY_MODE _playMode;
    Math::kqVec4f _centerOfRotation;
};

// Base of the legacy keyframe sources (abstract). The operations a transform node asks of
// its source; the keyframed classes answer them with their keys.
class kqTransformSource : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTransformSource, Core::kqObject)
public:
    // True when baking a matrix into the keys keeps the animation (no centre of rotation, no
    // tangent data). A source that cannot tell answers false.
    virtual bool canBeTransformed() const { return false; }
    // Post-multiplies every key's matrix by m.
    virtual void transformKeys(const Math::kqMatrix44f&) {}
    // Back to the start of playback (kqObject::reset stays the object reset).
    virtual void resetSource() {}

    // The flat source made from this one, shared by every node that holds it; not stored.
    kqTransformSource3* _newTransformSource;
};

// The values of _target: the model-view matrix, eight unused vertex-blend slots, and the
// texture matrices of units 0 to 15 (only 0 to 7 take effect).
enum TARGET : int32_t
{
    MODEL_VIEW_MATRIX = 0,
    DEPRECATED_VERTEX_BLEND_MATRIX_0 = 1,
    TEXTURE_MATRIX_0 = 9,
    TEXTURE_MATRIX = 9,
    TEXTURE_MATRIX_7 = 16,
    TEXTURE_MATRIX_15 = 24,
};

class kqTransform : public kqGroup
{
    KQ_DECLARE_CLASS(kqTransform, kqGroup)
public:
    void finishRead() override;
    bool isTransformable() const override;
    // Bakes m into the node: into the source's keys when one is attached, else _m = _m x m.
    void transform(const Math::kqMatrix44f& m) override;
    int32_t getInherentFlags() const override { return _transformInput ? IS_ANIMATED : 0; }
    // With a source the playback restarts and _m becomes identity; without, nothing changes.
    void resetAttributes() override;
    // Copies m into _m (an attached source is not changed).
    virtual kqTransform* setMatrix(const Math::kqMatrix44f* m);

    void setTransformInput(kqTransformSource* source);
    void setTransformInput3(kqTransformSource3* source);

    // Off at start and never turned on here: reading a node then makes no flat source.
    static bool transformSequenceConversionEnabled;

    Math::kqMatrix44f _m;
    int32_t _target;
    kqTransformSource3* _transformInput3;
    kqTransformSource* _transformInput;
};

class kqModelViewTransform : public kqTransform
{
    KQ_DECLARE_CLASS(kqModelViewTransform, kqTransform)
};

class kqTextureTransform : public kqTransform
{
    KQ_DECLARE_CLASS(kqTextureTransform, kqTransform)
};

class kqVertexBlendTransform : public kqTransform
{
    KQ_DECLARE_CLASS(kqVertexBlendTransform, kqTransform)
};

KQ_DECLARE_OBJECT_LIST(kqTransformList, kqTransform)
KQ_DECLARE_OBJECT_LIST(kqTransformListList, kqTransformList)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedTransformList, kqTransform)

// Transforms on the path being walked, held without references.
class kqTransformStack : public Utils::kqTDataStack<kqTransform*>
{
    KQ_DECLARE_CLASS_OVER(kqTransformStack, Utils::kqTDataStack<kqTransform*>,
                          Utils::kqNonRefCountedObjectStack)
    kqTransformStack() = default;
};

} // namespace Vyx::Sg
