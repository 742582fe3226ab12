/*
 * Computes one bone's rotation and translation from a playing state. Setup binds an element to its
 * state, bone and track and loads starting values; evaluate then overwrites them from a transform
 * source or from decoded Ombrel keys, and mirrors the rotation when the bone has a reflection
 * type. The state has to be activated before an Ombrel element is set up and evaluated before
 * keyframed and Ombrel elements are, because they read its context, key interval and ratio.
 * Elements hold a counted reference to the state, which returning them to the pool drops.
 */
#include "engine/anim/animation/kqBoneElement.h"

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/transform/kqTransformSource2.h"

namespace Vyx::Anim
{

using Core::kSuccess;

KQ_IMPLEMENT_ABSTRACT_CLASS(kqBoneElement)
KQ_FIELDS(kqBoneElement)
{
    const int32_t none = kReflectNone;
    KQ_FIELD(_animationState).reset(Core::kResetByReference);
    KQ_FIELD(_quaternion).setDefault(Math::kqQuaternionf{0, 0, 0, 1});
    KQ_FIELD(_translation);
    KQ_FIELD(_priority);
    KQ_FIELD(_reflectionType).enumType(&getReflectionTypeEnum).setDefault(&none);
}
KQ_OBJECT_LIST_ROWS(kqBoneElementList, kqBoneElement)
KQ_OBJECT_LIST_ROWS(kqBoneElementListList, kqBoneElementList)

KQ_IMPLEMENT_CLASS(kqBoneElementConstant)
KQ_NO_FIELDS(kqBoneElementConstant)

KQ_IMPLEMENT_CLASS(kqBoneElementGeneric)
KQ_FIELDS(kqBoneElementGeneric)
{
    KQ_FIELD(_transformSource).reset(Core::kResetByReference);
    KQ_FIELD(_useTranslation);
    KQ_FIELD(_context).setDefault(1);
}

KQ_IMPLEMENT_CLASS(kqBoneElementKeyframed)
KQ_NO_FIELDS(kqBoneElementKeyframed)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqBoneElementOmbrel)
KQ_FIELDS(kqBoneElementOmbrel)
{
    // The element borrows this pointer from its state, so it is neither saved nor carried into a
    // copy.
    KQ_FIELD(_context).persistent(false).copy(Core::kCopyByReset);
    KQ_FIELD(_boneId).setDefault(-1);
}
KQ_IMPLEMENT_CLASS(kqBoneElementRotEn)
KQ_NO_FIELDS(kqBoneElementRotEn)
KQ_IMPLEMENT_CLASS(kqBoneElementRotTxEn)
KQ_NO_FIELDS(kqBoneElementRotTxEn)

namespace
{
// Adding the new reference before releasing the old one keeps an object alive when it is assigned
// to the field that already holds its last reference. Null is accepted on either side.
template <class T> void assignRef(T*& field, T* value)
{
    if (value)
        value->addRef();
    if (field)
        field->release();
    field = value;
}

template <class P> bool giveBack(P* pool, Core::kqObject* object)
{
    // Ownership is checked before anything is touched, and the reset runs while the slot still
    // belongs to this object.
    if (!pool || !pool->contains(object))
        return false;
    if (pool->_resetMode)
        pool->resetElement(object);
    pool->free(object, pool->_elementSize);
    return true;
}

constexpr Math::kqQuaternionf kIdentity{0, 0, 0, 1};
} // namespace

void kqBoneElement::setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding, int32_t priority)
{
    // The code is read here once, so a later change to the binding's reflection reaches this
    // element at its next setup.
    _reflectionType = ReflectionType(binding ? binding->getBoneReflection(bone) : kReflectNone);
    assignRef(_animationState, state);
    _priority = priority;
    _quaternion = kIdentity;
    _translation = {0, 0, 0};
    const kqSkeleton2* skeleton = binding ? binding->_skeleton : nullptr;
    // The bind translation is what remains when evaluate writes none. An additive state, a missing
    // skeleton or a bone out of range leaves zero.
    if (state && !state->_additive && skeleton && bone >= 0 && bone < skeleton->getBoneCount() &&
        skeleton->getBone(bone))
        _translation = skeleton->getBone(bone)->_translation;
}

void kqBoneElement::resetBoneElement()
{
    // The derived resets call this first and then clear their own fields.
    assignRef(_animationState, static_cast<kqAnimationState2*>(nullptr));
    _quaternion = kIdentity;
    _translation = {0, 0, 0};
    _reflectionType = kReflectNone;
}

void kqBoneElement::reflect()
{
    // Mirroring in a plane keeps the component along the plane's normal and w, and negates the
    // other two: for the YZ plane (0.5, 0.5, 0.5, 0.5) becomes (0.5, -0.5, -0.5, 0.5). A second
    // call would undo the first, so it must run once per newly written rotation.
    switch (_reflectionType)
    {
    case kReflectPlaneYZ:
        _quaternion.y = -_quaternion.y, _quaternion.z = -_quaternion.z;
        break;
    case kReflectPlaneXZ:
        _quaternion.x = -_quaternion.x, _quaternion.z = -_quaternion.z;
        break;
    case kReflectPlaneXY:
        _quaternion.x = -_quaternion.x, _quaternion.y = -_quaternion.y;
        break;
    default:
        break;
    }
}

bool kqBoneElement::returnToPool()
{
    // This call is virtual, so a derived element also drops its transform source or context
    // pointer. It runs before the pool is chosen, so the element is reset even when the answer is
    // false.
    resetBoneElement();
    // The class has to match exactly: a keyframed element is also a generic one by inheritance,
    // yet has a pool of its own.
    if (kqIsExactly<kqBoneElementKeyframed>(this))
        return giveBack(kqAnimPools::keyframedElementPool(), this);
    if (kqIsExactly<kqBoneElementRotEn>(this))
        return giveBack(kqAnimPools::rotEnElementPool(), this);
    if (kqIsExactly<kqBoneElementRotTxEn>(this))
        return giveBack(kqAnimPools::rotTxEnElementPool(), this);
    if (kqIsExactly<kqBoneElementGeneric>(this))
        return giveBack(kqAnimPools::genericElementPool(), this);
    if (kqIsExactly<kqBoneElementConstant>(this))
        return giveBack(kqAnimPools::constantElementPool(), this);
    return false;
}

// ---- constant ----

void kqBoneElementConstant::setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding,
                                  int32_t priority)
{
    // The base setup writes the identity, so the bind rotation has to be loaded after it.
    kqBoneElement::setup(state, bone, binding, priority);
    const kqSkeleton2* skeleton = binding ? binding->_skeleton : nullptr;
    if (!state || state->_additive || !skeleton || bone < 0 || bone >= skeleton->getBoneCount())
        return;
    // Starts as a failure, so the matrix is used on a reported success and the identity stays
    // otherwise.
    Core::kqResult r = Core::kFailure;
    Math::kqMatrix44f m;
    skeleton->getBindPoseLocalMatrix(r, m, bone);
    if (r == kSuccess)
        _quaternion.setFromMatrix(m);
}

// ---- generic and keyframed ----

void kqBoneElementGeneric::setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding,
                                 int32_t priority)
{
    kqBoneElement::setup(state, bone, binding, priority);
    auto* a = state ? kqAsA<kqAnimation2Generic>(state->_animation) : nullptr;
    // An animation that is not generic gives a null source; evaluate then does nothing and the
    // values from the base setup stay.
    assignRef(_transformSource, a ? a->getTransformSourceForBone(binding, bone) : nullptr);
    // A source without translation support leaves the bind translation from the base setup in
    // place.
    _useTranslation = _transformSource && (_transformSource->getSupportedTransforms() & Sg::KQ_MATH_TRANSFORM_TRANSLATION);
    _context = 1;
}

void kqBoneElementGeneric::evaluate()
{
    if (!_transformSource || !_animationState)
        return;
    // Failed evaluations leave the outputs as they were.
    Math::kqQuaternionf q = _quaternion;
    // The source works on copies, so a call that fails after writing part of its result cannot
    // leave the element half updated.
    Math::kqVec3f v = _translation;
    const int32_t t = _animationState->_localTime;
    if (_useTranslation ? _transformSource->getQuaternionAndTranslation(q, v, t, _context) == kSuccess
                        : _transformSource->getQuaternion(q, t, _context) == kSuccess)
    {
        // Only a value just written is mirrored.
        _quaternion = q;
        _translation = v;
        reflect();
    }
}

void kqBoneElementGeneric::resetBoneElement()
{
    kqBoneElement::resetBoneElement();
    // Drops the counted reference taken in setup, so an element waiting in the pool does not keep
    // the source alive.
    assignRef(_transformSource, static_cast<Sg::kqTransformSource2*>(nullptr));
    _useTranslation = false;
    _context = 1;
}

void kqBoneElementKeyframed::evaluate()
{
    kqAnimationState2* state = _animationState;
    Sg::kqTransformSource2* source = _transformSource;
    if (!state || !source)
        return;
    // The exact class is tested first as the quick path; the general cast then accepts classes
    // derived from the keyframed state.
    auto* s = kqIsExactlyFast<kqAnimationState2Keyframed>(state) ? static_cast<kqAnimationState2Keyframed*>(state)
                                                                   : kqAsA<kqAnimationState2Keyframed>(state);
    if (!s)
        return;
    // The state's evaluate found this interval, and elements of the same state share it instead of
    // searching for the time again.
    const int32_t low = s->_lowKeyframeIndex, high = s->_highKeyframeIndex;
    Math::kqQuaternionf q = _quaternion;
    Math::kqVec3f v = _translation;
    Core::kqResult r = Core::kFailure;
    // The animation's key times and the source's keys come from files separately: an
    // interval the source does not hold is not interpolated.
    const Core::kqMetaObject* sequence = Sg::kqTransformSequence2::getClassMetaBase();
    // The match must be exact, because the qualified getKeyCount call below bypasses virtual
    // dispatch and would ignore an override in a derived class. The null test on sequence stops a
    // source without a meta object from matching a missing one.
    if (kqIsExactlyFast<Sg::kqTransformSequence2>(source) || (sequence && source->getMeta() == sequence))
    {
        // The common source, called directly: no virtual calls per bone.
        auto* k = static_cast<const Sg::kqTransformSequence2*>(source);
        const int32_t keys = k->kqTransformSequence2::getKeyCount();
        // With 4 keys the valid indexes are 0 to 3, so an interval of 3 to 4 is refused and the
        // element keeps its last values.
        if (low < 0 || high < 0 || low >= keys || high >= keys)
            return;
        // A null translation pointer asks for the rotation alone; v then still holds the old
        // translation, and writing it back below changes nothing.
        r = k->interpolateKeys(q, _useTranslation ? &v : nullptr, low, high, s->_keyframeRatio);
    }
    else
    {
        auto* k = kqAsA<Sg::kqTransformSource2Keyframed>(source);
        if (!k)
            return;
        const int32_t keys = k->getKeyCount();
        // The same range rule as for the common source, with the key count asked through the
        // object's own class.
        if (low < 0 || high < 0 || low >= keys || high >= keys)
            return;
        r = _useTranslation ? k->interpolateQuaternionAndTranslation(q, v, low, high, s->_keyframeRatio)
                            : k->interpolateQuaternion(q, low, high, s->_keyframeRatio);
    }
    if (r == kSuccess)
    {
        // Only a value just written is mirrored.
        _quaternion = q;
        _translation = v;
        reflect();
    }
}

// ---- Ombrel ----

void kqBoneElementOmbrel::setup(kqAnimationState2* state, int32_t bone, kqAnimationBinding2* binding,
                                int32_t priority)
{
    kqBoneElement::setup(state, bone, binding, priority);
    auto* s = kqAsA<kqAnimationState2Ombrel>(state);
    // A copy of the state's pointer at this moment: if the state is activated later, this element
    // stays without a context until it is set up again.
    _context = s ? s->_context : nullptr;
    // The track number from the binding, not the skeleton's bone index; -1 means that no track
    // drives the bone.
    _boneId = binding ? binding->getSourceIndex(bone) : -1;
}

void kqBoneElementOmbrel::resetBoneElement()
{
    kqBoneElement::resetBoneElement();
    // The pointer is just forgotten: the state owns the context and gives it back to the pool.
    _context = nullptr;
    _boneId = -1;
}

void kqBoneElementOmbrel::finishRead()
{
    kqBoneElement::finishRead();
    // Without the library's context pool (a tool reading the file) the element takes its
    // state's context when it is first set up.
    if (auto* s = kqAsA<kqAnimationState2Ombrel>(_animationState); s && !_context && kqAnimLibrary::getContextPool())
        _context = s->getContext();
}

bool kqBoneElementOmbrel::keys(const OmbrelKey*& older, const OmbrelKey*& newer, float& t) const
{
    auto* s = kqAsA<kqAnimationState2Ombrel>(_animationState);
    // A context the state no longer holds may already decode another stream.
    if (!_context || !s || s->_context != _context || _context->fault)
        return false;
    older = ombrelOlderKey(_context, _boneId);
    newer = ombrelNewerKey(_context, _boneId);
    t = s->_keyframeRatio;
    // Either key can be null, so callers may dereference them after a true answer and not before.
    return older && newer;
}

void kqBoneElementRotEn::evaluate()
{
    const OmbrelKey *older = nullptr, *newer = nullptr;
    float t = 0;
    auto* a = _animationState ? kqAsA<kqAnimation2Ombrel>(_animationState->_animation) : nullptr;
    if (!a || !keys(older, newer, t))
        return;
    // The rotation alone is replaced here; _translation keeps the value that setup gave it.
    a->interpolateRotation(_quaternion, *older, *newer, t);
    reflect();
}

void kqBoneElementRotTxEn::evaluate()
{
    const OmbrelKey *older = nullptr, *newer = nullptr;
    float t = 0;
    auto* a = _animationState ? kqAsA<kqAnimation2Ombrel>(_animationState->_animation) : nullptr;
    if (!a || !keys(older, newer, t))
        return;
    // Both parts come from the same two keys and ratio, so the bind translation from setup is
    // replaced too.
    a->interpolateRotationAndTranslation(_quaternion, _translation, *older, *newer, t);
    reflect();
}

} // namespace Vyx::Anim
