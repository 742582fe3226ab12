/*
 * Registers the transform node classes with their fields and carries out the edits made on a
 * transform outside drawing. Baking, the test for it and the reset turn to an attached keyframe
 * source, and to the node's own state when there is none. When conversion is on, reading a node
 * also gives it a flat source built from its legacy sequence, which the legacy source keeps so
 * that other nodes can share it.
 */
#include "engine/sg/transform/kqTransform.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/sg/transform/kqTransformSequence.h"

namespace Vyx::Sg
{

bool kqTransform::transformSequenceConversionEnabled = false;

KQ_IMPLEMENT_CLASS(kqTransformSource3)
KQ_FIELDS(kqTransformSource3)
{
    const int32_t repeat = Utils::KQ_UTILS_PLAY_MODE_REPEAT;
    KQ_FIELD(_dataStride);
    KQ_FIELD(_data).elements<Core::kqFloatMetaField>();
    KQ_FIELD(_times).elements<Core::kqFloatMetaField>();
    KQ_FIELD(_duration).setDefault(-1.0f);
    KQ_FIELD(_keyframeTimeOffset);
    KQ_FIELD(_componentChannels);
    KQ_FIELD(_channelOffsets);
    KQ_FIELD(_interpolationMethod);
    KQ_FIELD(_playMode).enumType(&Utils::kqGetUtilsPlayModeEnum).setDefault(&repeat);
    KQ_FIELD(_centerOfRotation);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqTransformSourceParameters)
KQ_NO_FIELDS(kqTransformSourceParameters)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqTransformSource)
KQ_FIELDS(kqTransformSource)
{
    KQ_FIELD(_newTransformSource).persistent(false);
}

namespace
{
void transformHook()
{
    TransformFunctions::install();
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTransform, &transformHook)
KQ_FIELDS(kqTransform)
{
    const int32_t modelView = MODEL_VIEW_MATRIX;
    KQ_FIELD(_m).setDefault(Math::kqMatrix44fIdentity);
    KQ_FIELD(_target).setDefault(modelView); // a TARGET value, stored as an int
    KQ_FIELD(_transformInput);
    KQ_FIELD(_transformInput3).persistent(false);
}

void kqTransform::finishRead()
{
    kqGroup::finishRead();
    if (!transformSequenceConversionEnabled || !_transformInput)
        return;
    kqTransformSource* source = _transformInput;
    // Set by the first node read with this source; a second node sharing it takes the same flat
    // source instead of building another.
    if (source->_newTransformSource)
    {
        setTransformInput3(source->_newTransformSource);
        return;
    }
    // buildFromSequence does nothing for other classes, and an empty flat source would then take
    // over the drawing, because localMatrix asks the flat one first.
    if (!source->getMeta()->isOfType(kqTransformSequence::getClassMetaSafe()))
        return;
    kqTransformSource3* flat = kqTransformSource3::instantiateFromPool(getMemoryPool());
    if (!flat)
        return;
    flat->buildFromSequence(source);
    setTransformInput3(flat);
    source->_newTransformSource = flat; // the creation's reference is the source's
}

bool kqTransform::isTransformable() const
{
    // Under two parents, a matrix baked in for one would move the subtree under the other as well.
    if (getParentCount() > 1)
        return false;
    if (_transformInput)
        return _transformInput->canBeTransformed();
    if (_transformInput3)
    {
        const Math::kqVec4f& c = _transformInput3->_centerOfRotation;
        return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f;
    }
    return true;
}

// With row vectors _m is applied first, then m: if _m is a translation by (2, 0, 0) and m a scale
// by 3, the baked translation is (6, 0, 0).
void kqTransform::transform(const Math::kqMatrix44f& m)
{
    if (_transformInput)
        _transformInput->transformKeys(m);
    else if (_transformInput3)
        _transformInput3->transformKeys(m);
    else
        _m.postMultiply(m);
}

void kqTransform::resetAttributes()
{
    if (_transformInput)
    {
        _transformInput->resetSource();
        _m = Math::kqMatrix44fIdentity;
    }
    else if (_transformInput3)
        _m = Math::kqMatrix44fIdentity;
}

kqTransform* kqTransform::setMatrix(const Math::kqMatrix44f* m)
{
    if (m)
        _m = *m;
    return this;
}

void kqTransform::setTransformInput(kqTransformSource* source)
{
    // The new source is referenced before the old one is released: setting the source already held
    // takes a count of 1 to 2 and back to 1, where the other order would drop it to 0 first. Null
    // detaches.
    if (source)
        source->addRef();
    kqTransformSource* old = _transformInput;
    _transformInput = source;
    if (old)
        old->release();
}

void kqTransform::setTransformInput3(kqTransformSource3* source)
{
    if (source)
        source->addRef();
    kqTransformSource3* old = _transformInput3;
    _transformInput3 = source;
    if (old)
        old->release();
}

KQ_IMPLEMENT_CLASS(kqModelViewTransform)
KQ_NO_FIELDS(kqModelViewTransform)
KQ_IMPLEMENT_CLASS(kqTextureTransform)
KQ_NO_FIELDS(kqTextureTransform)
KQ_IMPLEMENT_CLASS(kqVertexBlendTransform)
KQ_NO_FIELDS(kqVertexBlendTransform)

KQ_OBJECT_LIST_ROWS(kqTransformList, kqTransform)
KQ_OBJECT_LIST_ROWS(kqTransformListList, kqTransformList)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedTransformList, kqTransform)

KQ_IMPLEMENT_CLASS(kqTransformStack)
KQ_FIELDS(kqTransformStack)
{
    r.ensure(&kqTransform::getClassMetaSafe);
}

} // namespace Vyx::Sg
