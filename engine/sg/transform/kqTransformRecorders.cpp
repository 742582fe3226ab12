/*
 * Remaps the traversal time for groups of children and copies the matrices current at a recorder's
 * place into fields, caller matrices or attributes. The hooks bind node functions for the common
 * traversal, which then calls them with the node. The time functions set the instance's time, walk
 * the children and put the old time back; the recorder function calls the node's virtual record()
 * and leaves the children unvisited. The record() overrides read the model-view matrix or the
 * palettes from the instance, and palette problems are reported through three flags shared by all
 * nodes.
 */
#include "engine/sg/transform/kqTransformRecorders.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Sg
{

namespace
{
void timeHook()
{
    kqTraversal::registerNodeFunction(kqTimeTransform::getClassMetaSafe(), &TransformFunctions::timeTransform,
                                      kqCommonTraversal::getClassMetaSafe());
}
void repeatHook()
{
    kqTraversal::registerNodeFunction(kqRepeatTimeTransform::getClassMetaSafe(),
                                      &TransformFunctions::repeatTimeTransform, kqCommonTraversal::getClassMetaSafe());
}
// Every class derived from the recorder, past or future, gets the function as its own.
void recorderHook()
{
    Core::kqAddMetaObjectRegisterCallback(&kqTransformRecorder::onMetaObjectRegistered);
}

// Once a run: a scene that indexes past its palette would otherwise report every frame.
void reportOnce(std::atomic<bool>& said, const char* what, const kqNode* node, int32_t index, int32_t length)
{
    // exchange() hands back the old value in one atomic step, so a single caller sees false and
    // reports even when several threads arrive together.
    if (said.exchange(true))
        return;
    const char* name = node->getNameOrNull();
    Core::kqReportHandler::reportError("transform recorder \"%s\": %s (index %d of %d); the entry is "
                                       "not recorded (reported once)",
                                       name ? name : "", what, index, length);
}
// One flag for each kind of problem, not for each node: the first node to report silences the
// others. The blend and the bone recorder share gNoPalette and gIndexOutside.
std::atomic<bool> gNoPalette{false};
std::atomic<bool> gIndexOutside{false};
std::atomic<bool> gPastCache{false};
} // namespace

// ---- time transforms ----

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTimeTransform, &timeHook)
KQ_FIELDS(kqTimeTransform)
{
    KQ_FIELD(_scale).setDefault(1.0f);
    KQ_FIELD(_bias);
}

float kqTimeTransform::transformTime(float t) const
{
    return t * _scale + _bias;
}

KQ_IMPLEMENT_CLASS(kqClampTimeTransform)
KQ_FIELDS(kqClampTimeTransform)
{
    KQ_FIELD(_cutoff).setDefault(-1.0f);
}

float kqClampTimeTransform::transformTime(float t) const
{
    float r = t * _scale + _bias;
    // With scale 2, bias 1 and cutoff 5, t = 3 maps to 7 and is held at 5. With scale -1, bias 10
    // and cutoff 4, t = 8 maps to 2 and is held at 4, because time then runs down towards the
    // cutoff.
    if (_cutoff >= 0.0f)
        r = _scale > 0.0f ? std::min(r, _cutoff) : std::max(r, _cutoff); // NaN scale: max
    return r;
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqRepeatTimeTransform, &repeatHook)
KQ_FIELDS(kqRepeatTimeTransform)
{
    const int32_t none = kRepeatNone;
    KQ_FIELD(_repeatMode).enumType(&kqGetRepeatModeEnum).setDefault(&none);
    KQ_FIELD(_initialTime).setDefault(-1.0f);
}

float kqRepeatTimeTransform::transformTime(float t) const
{
    switch (_repeatMode)
    {
    case kRepeatNone:
        return t * _scale + _bias;
    case kRepeatClamp:
        return kqClampTimeTransform::transformTime(t);
    case kRepeatLoop: {
        const float r = t * _scale + _bias;
        // The test is negated as a whole so that a NaN in any operand returns r unlooped. Times up
        // to and including _cutoff pass through, also those before _initialTime.
        if (!(_initialTime < _cutoff && _scale > 0.0f && r > _cutoff))
            return r;
        // d - P x trunc(d / P), without the quotient's integer range.
        const float period = _cutoff - _initialTime;
        // With _initialTime 1, _cutoff 3 and r = 8 the period is 2, fmod(7, 2) is 1 and the result
        // is 2. An infinite r makes fmod give NaN, which would spread into the children's time, so
        // the start of the loop is returned instead.
        const float back = std::fmod(r - _initialTime, period);
        return std::isfinite(back) ? _initialTime + back : _initialTime;
    }
    default:
        return t;
    }
}

// ---- recorders ----

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTransformRecorder, &recorderHook)

void kqTransformRecorder::onMetaObjectRegistered(Core::kqMetaObject* meta)
{
    Core::kqMetaObject* recorder = getClassMetaBase();
    // Walks from the new class up to the root, so a class counts as a recorder at any depth of
    // derivation. The function is registered for meta, not for the ancestor that matched.
    // kqStoreTransform derives from kqGroup, so it and its subclasses fall through here.
    for (Core::kqMetaObject* m = meta; m; m = m->_parent)
        if (m == recorder)
        {
            kqTraversal::registerNodeFunction(meta, &TransformFunctions::transformRecorder,
                                              kqCommonTraversal::getClassMetaSafe());
            return;
        }
}

KQ_FIELDS(kqTransformRecorder)
{
    KQ_FIELD(_m).setDefault(Math::kqMatrix44fIdentity);
    KQ_FIELD(_mvm).setDefault(Math::kqMatrix44fIdentity);
}

void kqTransformRecorder::record(kqCommonTraversalInstance* instance)
{
    const Math::kqMatrix44f& mv = instance->currentModelView();
    Math::kqMatrix44f world;
    // With row vectors model-view is world x view, so multiplying by the inverse view on the right
    // leaves world. Both results go through the virtual setters, which lets a subclass take them
    // elsewhere.
    Math::multiply(world, mv, instance->_inverseViewMatrix);
    setMatrix(&world);
    setMvmMatrix(&mv);
}

void kqTransformRecorder::setMatrix(const Math::kqMatrix44f* m)
{
    // Null leaves the matrix recorded before in place.
    if (m)
        _m = *m;
}

void kqTransformRecorder::setMvmMatrix(const Math::kqMatrix44f* m)
{
    if (m)
        _mvm = *m;
}

KQ_IMPLEMENT_CLASS(kqStoreTransform)
KQ_FIELDS(kqStoreTransform)
{
    KQ_FIELD(_matrix).persistent(false);
    KQ_FIELD(_renderListHandle).setDefault(-1).persistent(false);
}

void kqStoreTransform::record(kqCommonTraversalInstance* instance)
{
    if (_matrix)
        *_matrix = instance->currentModelView();
}

KQ_IMPLEMENT_CLASS(kqModelViewTransformRecorder)
KQ_FIELDS(kqModelViewTransformRecorder)
{
    KQ_FIELD(_attr);
    KQ_FIELD(_geometryRenderListHandle).setDefault(-1).persistent(false);
}

void kqModelViewTransformRecorder::record(kqCommonTraversalInstance* instance)
{
    // The attribute wins when both targets are set; with neither, nothing is written.
    Math::kqMatrix44f* to = _attr ? &_attr->_m : _matrix;
    if (to)
        *to = instance->currentModelView();
}

KQ_IMPLEMENT_CLASS(kqTextureTransformRecorder)
KQ_FIELDS(kqTextureTransformRecorder)
{
    KQ_FIELD(_attr);
}

void kqTextureTransformRecorder::record(kqCommonTraversalInstance* instance)
{
    Math::kqMatrix44f* to = _attr ? &_attr->_m : _matrix;
    if (to)
        *to = instance->currentModelView();
}

KQ_IMPLEMENT_CLASS(kqBlendTransformRecorder)
KQ_FIELDS(kqBlendTransformRecorder)
{
    KQ_OWNED(_blendMatrixIndices);
    KQ_FIELD(_attr);
    KQ_FIELD(_geometryRenderListHandle).setDefault(-1).persistent(false);
}

void kqBlendTransformRecorder::record(kqCommonTraversalInstance* instance)
{
    const int32_t n = _blendMatrixIndices ? _blendMatrixIndices->getCount() : 0;
    // Tested before the palette, so a recorder without indices stays silent when there is no
    // palette either.
    if (n == 0)
        return;
    const Math::kqMatrix44f* palette = instance->_blendMatrixPalette;
    const int32_t length = instance->_blendMatrixPaletteLength;
    if (!palette || length <= 0)
    {
        reportOnce(gNoPalette, "no blend-matrix palette", this, 0, 0);
        return;
    }
    Math::kqMatrix44f* to = _matrix;
    int64_t room = INT64_MAX; // the caller's matrices: as many as it gave indices for
    if (_attr)
    {
        to = static_cast<Math::kqMatrix44f*>(_attr->_matrixCache._block);
        // The cache size is in bytes and the division rounds down, so a partial matrix at the end
        // of the block is not written to. A missing block gives a null target, and the method
        // returns without a report.
        room = to ? int64_t(_attr->_matrixCache._size / sizeof(Math::kqMatrix44f)) : 0;
    }
    if (!to)
        return;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t k = (*_blendMatrixIndices)[i];
        if (i >= room)
        {
            reportOnce(gPastCache, "more indices than the attribute holds matrices", this, i, int32_t(room));
            // Later entries lie past the end too, so the loop stops here, whereas a bad palette
            // index costs just its own entry.
            return;
        }
        if (k < 0 || k >= length)
        {
            reportOnce(gIndexOutside, "a blend index outside the palette", this, k, length);
            // Entry i keeps what it held, and the following entries still land at their own
            // positions.
            continue;
        }
        to[i] = palette[k];
    }
}

KQ_IMPLEMENT_CLASS(kqBlendModelViewTransformRecorder)
KQ_FIELDS(kqBlendModelViewTransformRecorder)
{
    KQ_FIELD(_blendMatrixIndices);
}

void kqBlendModelViewTransformRecorder::record(kqCommonTraversalInstance* instance)
{
    Math::kqMatrix44f* to = _attr ? &_attr->_m : _matrix;
    if (!to)
        return;
    // The index is a bone's: bounded by the bone palette, not the blend one.
    const Math::kqMatrix44f* bones = instance->_boneMatrixPalette;
    const int32_t length = instance->_boneMatrixPaletteLength;
    const int32_t k = _blendMatrixIndices;
    if (!bones || length <= 0)
    {
        reportOnce(gNoPalette, "no bone-matrix palette", this, k, 0);
        return;
    }
    if (k >= length)
    {
        reportOnce(gIndexOutside, "a bone index outside the palette", this, k, length);
        return;
    }
    // For k = 3 the result is bones[3] x bones[0]. For k = 0 the product would apply bones[0]
    // twice, so it is copied alone; a negative k takes the same branch and so does not index the
    // palette.
    if (k > 0)
        Math::multiply(*to, bones[k], bones[0]);
    else
        *to = bones[0];
}

// ---- node functions ----

namespace TransformFunctions
{

namespace
{
KQ_TRAVERSAL_RETURN underTime(kqTraversalInstance* instance, kqGroup* group, float time)
{
    // The time belongs to the shared instance, so it is put back whatever the children return;
    // otherwise the siblings that follow this group would run on its remapped time.
    const float saved = instance->_time;
    instance->_time = time;
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(group->_childList);
    instance->_time = saved;
    return result;
}
} // namespace

// Scale and bias only, for the clamp's subclass too: its cutoff applies along node paths.
KQ_TRAVERSAL_RETURN timeTransform(kqTraversalInstance* instance, kqNode*& node)
{
    auto* t = static_cast<kqTimeTransform*>(node);
    return underTime(instance, t, t->kqTimeTransform::transformTime(instance->_time));
}

KQ_TRAVERSAL_RETURN repeatTimeTransform(kqTraversalInstance* instance, kqNode*& node)
{
    auto* t = static_cast<kqRepeatTimeTransform*>(node);
    // A virtual call, unlike the qualified one in timeTransform: the repeat mode, and with it the
    // clamp at _cutoff, takes effect during the traversal.
    return underTime(instance, t, t->transformTime(instance->_time));
}

KQ_TRAVERSAL_RETURN transformRecorder(kqTraversalInstance* instance, kqNode*& node)
{
    // The casts hold because this function is registered just for kqTransformRecorder and classes
    // derived from it, and for the common traversal.
    static_cast<kqTransformRecorder*>(node)->record(static_cast<kqCommonTraversalInstance*>(instance));
    return KQ_TRAVERSAL_CONTINUE;
}

void installRecorders()
{
    // The same hooks the classes name in their registration macros, run here by direct call.
    timeHook();
    repeatHook();
    recorderHook();
}

} // namespace TransformFunctions

} // namespace Vyx::Sg
