/*
 * Keeps the playing position of one animation and turns a local time into what the bone elements
 * need. After setup and activate, evaluate runs once the local time is set: the keyframed state
 * stores a key interval and ratio, the Ombrel state moves its decoder context along the stream and
 * stores a ratio. The Ombrel context is borrowed from a shared pool, so deactivating, returning to
 * the pool and releasing the state all give it back.
 */
#include "engine/anim/animation/kqAnimationState2.h"

#include <climits>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Anim
{

KQ_IMPLEMENT_CLASS(kqAnimationState2)
KQ_FIELDS(kqAnimationState2)
{
    KQ_FIELD(_animation).reset(Core::kResetByReference);
    KQ_FIELD(_baseState).reset(Core::kResetByReference);
    KQ_FIELD(_combineMode);
    KQ_FIELD(_transitionMode);
    KQ_FIELD(_status);
    KQ_FIELD(_new).setDefault(true);
    KQ_FIELD(_localTime).setDefault(INT_MIN);
    KQ_FIELD(_baseTransitionTime);
    KQ_FIELD(_timeBias);
    KQ_FIELD(_currentBlendRatio);
    KQ_FIELD(_blendStartTime);
    KQ_FIELD(_blendStartRatio);
    KQ_FIELD(_blendRatioRange);
    KQ_FIELD(_blendDuration);
    KQ_FIELD(_animationStartTime);
    KQ_FIELD(_additive);
    KQ_FIELD(_boneIndexList).construct(true).reconstruct(true);
}
KQ_OBJECT_LIST_ROWS(kqAnimationState2List, kqAnimationState2)

KQ_IMPLEMENT_CLASS(kqAnimationState2Keyframed)
KQ_FIELDS(kqAnimationState2Keyframed)
{
    KQ_FIELD(_lowKeyframeIndex);
    KQ_FIELD(_highKeyframeIndex).setDefault(1);
    KQ_FIELD(_keyframeRatio);
}

namespace
{
// The context pool and the decoder's memory manager go at engine shutdown.
void ombrelStateHook() { Core::kqCoreAddShutdownCallback(&kqAnimLibrary::releaseContextPool); }
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqAnimationState2Ombrel, &ombrelStateHook)
KQ_FIELDS(kqAnimationState2Ombrel)
{
    KQ_FIELD(_keyframeRatio);
    // Contexts belong to the running process: never written, never read.
    KQ_FIELD(_context).persistent(false).copy(Core::kCopyByReset);
}

namespace
{
// A null pool or an object from elsewhere is refused untouched. The reset has to come before the
// free, since a freed slot can be handed out again.
template <class P> bool giveBack(P* pool, Core::kqObject* object)
{
    if (!pool || !pool->contains(object))
        return false;
    if (pool->_resetMode)
        pool->resetElement(object);
    pool->free(object, pool->_elementSize);
    return true;
}
} // namespace

void kqAnimationState2::setup(kqAnimation2* animation, int32_t combineMode, int32_t transitionMode, int32_t status)
{
    // The new reference is taken before the old one is dropped; otherwise setting the same
    // animation again could destroy it when this state holds its last reference. Null clears the
    // field.
    if (animation)
        animation->addRef();
    if (_animation)
        _animation->release();
    _animation = animation;
    _combineMode = uint8_t(combineMode);
    _transitionMode = uint8_t(transitionMode);
    _status = uint8_t(status);
    _localTime = INT_MIN;
}

bool kqAnimationState2::returnToPool()
{
    // Both derived classes are tested first because the plain pool is the fallback for whatever
    // they do not match.
    if (kqAsA<kqAnimationState2Keyframed>(this))
        return giveBack(kqAnimPools::keyframedStatePool(), this);
    if (auto* o = kqAsA<kqAnimationState2Ombrel>(this))
    {
        o->deactivate(); // a context must never leave with a reset
        return giveBack(kqAnimPools::ombrelStatePool(), this);
    }
    return giveBack(kqAnimPools::statePool(), this);
}

void kqAnimationState2::finishRead()
{
    kqObject::finishRead();
    // A chain into a cycle this state is not on is left alone: the cycle's own states cut it.
    int32_t steps = 0;
    // Example: with A based on B and B on A, A's walk meets A at step 2 and drops A's reference to
    // B, leaving B based on A. The step limit ends the walk when the chain enters a cycle that A
    // is not part of.
    for (const kqAnimationState2* s = _baseState; s && ++steps <= 4096; s = s->_baseState)
        if (s == this)
        {
            _baseState->release();
            _baseState = nullptr;
            break;
        }
}

void kqAnimationState2Keyframed::evaluate()
{
    auto* a = kqAsA<kqAnimation2Keyframed>(_animation);
    if (!a)
        return;
    // Keyframed elements read these three fields, so this has to run before their evaluate at a
    // new time.
    _keyframeRatio = a->findKeyInterval(_localTime, _lowKeyframeIndex, _highKeyframeIndex);
}

void kqAnimationState2Ombrel::activate()
{
    // Taking another context here would lose the pointer to the first, which could then not be
    // given back.
    if (_context)
        return; // one context per state: a second activation keeps it
    auto* a = kqAsA<kqAnimation2Ombrel>(_animation);
    kqOmbrelContextPool* pool = kqAnimLibrary::getContextPool();
    if (!a || !pool)
    {
        Core::kqReportHandler::reportError("kqAnimationState2Ombrel::activate: %s",
                                           !a ? "no Ombrel animation" : "no context pool");
        return;
    }
    const uint8_t* stream = a->getStream();
    if (!stream)
    {
        Core::kqReportHandler::reportError("kqAnimationState2Ombrel::activate: %s has no usable stream",
                                           a->getNameOrNull() ? a->getNameOrNull() : "(unnamed)");
        return;
    }
    _context = pool->activateStream(stream, a->getStreamBlockSize());
}

void kqAnimationState2Ombrel::deactivate()
{
    if (!_context)
        return;
    if (kqOmbrelContextPool* pool = kqAnimLibrary::getContextPool())
        pool->deactivate(_context);
    // Cleared even without a pool. Elements keep their own copy of the pointer and compare it with
    // this field, so clearing it also stops them from reading keys.
    _context = nullptr;
}

void kqAnimationState2Ombrel::evaluate()
{
    auto* a = kqAsA<kqAnimation2Ombrel>(_animation);
    if (!_context || !a)
        return;
    const float s = a->getStreamTime(_localTime);
    // Both ends of the decoded interval count as inside, so decoding is skipped while the time
    // stays between the two keys. A failed decode returns with the previous ratio kept.
    if (!(s >= _context->prevFrameTime && s <= _context->frameTime) && !decodeOmbrelFrame(_context, s))
        return;
    const float d = _context->frameDuration;
    // With prevFrameTime 1.0, frameDuration 0.5 and a stream time of 1.25 the ratio is 0.25 / 0.5
    // = 0.5. A duration of zero gives 0 instead of a division by zero.
    _keyframeRatio = d > 0.0f ? (s - _context->prevFrameTime) / d : 0.0f;
}

PgAnimationContext* kqAnimationState2Ombrel::getContext()
{
    if (!_context)
        activate();
    // Still null when the activation failed, so callers have to check.
    return _context;
}

void kqAnimationState2Ombrel::finishRead()
{
    kqAnimationState2::finishRead();
    // Without the library's context pool (a tool reading the file) the state activates when
    // it is first played.
    if (!_context && _animation && kqAnimLibrary::getContextPool())
        activate();
}

void kqAnimationState2Ombrel::userRelease()
{
    // The context goes back before the base class carries out the release, while the state's
    // fields can still be used.
    deactivate();
    kqAnimationState2::userRelease();
}

} // namespace Vyx::Anim
