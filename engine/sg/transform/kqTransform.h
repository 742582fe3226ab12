#pragma once
// Transform nodes: groups whose children are drawn under a local matrix, either the node's
// own _m or an attached source's value at the traversal time; _target names the matrix
// stack the node feeds. Sources are keyframed matrices: the legacy kqTransformSource
// family and the flat kqTransformSource3.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/utils/containers/kqStacks.h"
#include "engine/utils/pumps/kqDataPump.h"

namespace Vyx::Sg
{

class kqTransformSource;

// Channel flags of a keyframed source.
enum KQ_MATH_TRANSFORM : uint32_t
{
    KQ_MATH_TRANSFORM_TRANSLATION = 1,
    KQ_MATH_TRANSFORM_QUATERNION_ROTATION = 2,
    KQ_MATH_TRANSFORM_EULER_ROTATION = 4,
    KQ_MATH_TRANSFORM_SCALE = 8,
    KQ_MATH_TRANSFORM_SHEAR = 16,
};

// Index of the per-channel interpolation and offset arrays.
enum Channel : int32_t
{
    kChannelTranslation = 0,
    kChannelRotation = 1,
    kChannelScale = 2,
    kChannelMax = 3,
};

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

    // The matrix at a time in seconds (always 1). Keys that do not fit the arrays, a zero or
    // negative duration, or a missing key give what the keys that exist hold (identity for
    // none); see the source file.
    int32_t getMatrix(Math::kqMatrix44f& out, float time) const;
    // Key layout from channel flags (quaternion, translation, Euler, scale; stride rounded
    // up to 4 floats), with the default interpolation of each channel.
    void setComponentChannels(uint32_t flags);
    // _data to keys x stride floats and _times to keys; new entries zero. False: no memory.
    bool resize(int32_t keys);
    int32_t getKeyCount() const; // keys that both arrays hold whole
    void setTime(int32_t i, float t);
    float getTime(int32_t i) const;
    // Key i's channel values; null when the key or the channel is not there.
    float* getTranslation(int32_t i) const;
    float* getQuaternion(int32_t i) const;
    float* getEulerRotation(int32_t i) const;
    float* getScale(int32_t i) const;
    void setInterpolationMethod(int32_t channel, int32_t value);
    int32_t getInterpolationMethod(int32_t channel) const;
    void getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const;
    void setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m);
    void transformKeys(const Math::kqMatrix44f& m);
    // Fills the source from a legacy sequence; does nothing for another source class.
    void buildFromSequence(kqTransformSource* source);

private:
    float* channel(int32_t i, int32_t offset, int32_t width) const;
};

// Parameters a caller may hand to an evaluation (abstract; none are defined here).
class kqTransformSourceParameters : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTransformSourceParameters, Core::kqObject)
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

    // Evaluation at a time in nanoseconds; 1 when a value was made. The forms with a hint
    // keep the caller's key hint instead of the source's own. The base has no keys: identity.
    virtual int32_t getMatrix(Math::kqMatrix44f& out, int64_t time);
    virtual int32_t getMatrix(Math::kqMatrix44f& out, int64_t time, int32_t& hint,
                              kqTransformSourceParameters* parameters);
    virtual int32_t getQuaternion(Math::kqQuaternionf& out, int64_t time);
    virtual int32_t getQuaternion(Math::kqQuaternionf& out, int64_t time, int32_t& hint,
                                  kqTransformSourceParameters* parameters);
    virtual int32_t getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time);
    virtual int32_t getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time,
                                                int32_t& hint, kqTransformSourceParameters* parameters);
    virtual int64_t getFirstFrameTime() const { return 0; }
    virtual int64_t getLastFrameTime() const { return 0; }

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
