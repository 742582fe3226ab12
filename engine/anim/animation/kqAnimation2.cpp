/*
 * Holds animations as data that several skeletons can share: transform tracks, key times or a
 * packed Ombrel stream, plus a list of bindings from bones to tracks. getBindingIndex finds a
 * binding by skeleton and reflection, or makes one through the virtual bind, which matches bones
 * to tracks by name. At play time, integer milliseconds become a key interval or a stream time,
 * clamped or wrapped by the subclass. Stored counts are limited to what their blocks hold, and the
 * verdict on an Ombrel stream is cached by block address and size, so code that replaces the block
 * has to reset that cache.
 */
#include "engine/anim/animation/kqAnimation2.h"

#include <cmath>
#include <cstring>

#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Anim
{

using Core::kFailure;
using Core::kSuccess;

KQ_IMPLEMENT_ABSTRACT_CLASS(kqAnimation2)
KQ_FIELDS(kqAnimation2)
{
    KQ_FIELD(_priority);
    KQ_FIELD(_bindingList).construct(true).reconstruct(true);
    KQ_FIELD(_transitionList).construct(true).reconstruct(true);
}
KQ_OBJECT_LIST_ROWS(kqAnimation2List, kqAnimation2)

KQ_IMPLEMENT_CLASS(kqAnimation2Generic)
KQ_FIELDS(kqAnimation2Generic)
{
    KQ_FIELD(_transformSourceList).construct(true).reconstruct(true);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqAnimation2Keyframed)
KQ_FIELDS(kqAnimation2Keyframed)
{
    KQ_FIELD(_timeArray).elements<Core::kqIntMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    KQ_FIELD(_keyframeCount);
}
KQ_IMPLEMENT_CLASS(kqAnimation2KeyframedClamp)
KQ_NO_FIELDS(kqAnimation2KeyframedClamp)
KQ_IMPLEMENT_CLASS(kqAnimation2KeyframedRepeat)
KQ_NO_FIELDS(kqAnimation2KeyframedRepeat)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqAnimation2Ombrel)
KQ_FIELDS(kqAnimation2Ombrel)
{
    KQ_FIELD(_ombrelAnimationStream)
        .elements<Core::kqCharMetaField>()
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    KQ_FIELD(_transformSourceHasTranslationBitMask).construct(true).reconstruct(true);
    KQ_FIELD(_transformSourceNameList).construct(true).reconstruct(true);
    // This and the three fields below are not saved: checkStream derives them from the stream, and
    // finishRead has them worked out again after loading.
    KQ_FIELD(_checkedBlock).persistent(false);
    KQ_FIELD(_checkedBlockSize).persistent(false);
    KQ_FIELD(_streamBoneCount).persistent(false);
    KQ_FIELD(_streamDuration).persistent(false);
}
KQ_IMPLEMENT_CLASS(kqAnimation2RotSlpTxLrpClpEn)
KQ_NO_FIELDS(kqAnimation2RotSlpTxLrpClpEn)
KQ_IMPLEMENT_CLASS(kqAnimation2RotSlpTxLrpRepEn)
KQ_NO_FIELDS(kqAnimation2RotSlpTxLrpRepEn)

KQ_IMPLEMENT_CLASS(kqAnimationTransitionParameters)
KQ_FIELDS(kqAnimationTransitionParameters)
{
    KQ_FIELD(_startRatio);
    KQ_FIELD(_endRatio);
    KQ_FIELD(_duration);
    KQ_FIELD(_targetStartTime);
}

KQ_IMPLEMENT_CLASS(kqAnimationTransitionPoint2)
KQ_FIELDS(kqAnimationTransitionPoint2)
{
    KQ_FIELD(_transitionTime);
    KQ_FIELD(_parameters).reset(Core::kResetByReference);
}
KQ_OBJECT_LIST_ROWS(kqAnimationTransitionPoint2List, kqAnimationTransitionPoint2)

KQ_IMPLEMENT_CLASS(kqAnimationTransition)
KQ_FIELDS(kqAnimationTransition)
{
    // Not reference counted, in step with set(), which stores the pointer without an addRef.
    // Whoever sets it has to keep the base animation alive.
    KQ_FIELD(_baseAnimation).refCounted(false).reset(Core::kResetByReference);
    KQ_FIELD(_transitionPointArray)
        .elements<Core::kqObjectRefMetaField>()
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    KQ_FIELD(_transitionPointCount);
    KQ_FIELD(_defaultParameters).reset(Core::kResetByReference);
    // The array row above names its elements only as object references, so the point class is
    // asked for separately here.
    r.ensure(&kqAnimationTransitionPoint2::getClassMetaSafe);
}
KQ_OBJECT_LIST_ROWS(kqAnimationTransitionList, kqAnimationTransition)

KQ_IMPLEMENT_CLASS(kqAnimation2Info)
KQ_FIELDS(kqAnimation2Info)
{
    KQ_FIELD(_animationList).construct(true).reconstruct(true);
}
KQ_OBJECT_LIST_ROWS(kqAnimation2InfoList, kqAnimation2Info)

namespace
{
// Swaps a counted reference. The new value is retained before the old one is released, so
// assigning the object already held cannot destroy it on the way. Either side may be null.
template <class T> void assignRef(T*& field, T* value)
{
    if (value)
        value->addRef();
    if (field)
        field->release();
    field = value;
}
} // namespace

// ---- kqAnimation2 --------------------------------------------------------------------------

void kqAnimation2::bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton)
{
    // The base class knows no tracks, so it only attaches the skeleton; subclasses fill in the
    // source index of each bone.
    result = binding ? binding->setSkeleton(skeleton) : kFailure;
}

kqAnimationBinding2* kqAnimation2::getBinding(int32_t index) const
{
    return _bindingList && index >= 0 && index < _bindingList->size() ? (*_bindingList)[index] : nullptr;
}

// Returns the first binding that fits both skeleton and reflection type, or -1, also when either
// the skeleton or the list is null.
int32_t kqAnimation2::findBindingIndex(const kqSkeleton2* skeleton, int32_t reflectionType) const
{
    if (!skeleton || !_bindingList)
        return -1;
    for (int32_t i = 0; i < _bindingList->size(); ++i)
    {
        const kqAnimationBinding2* b = (*_bindingList)[i];
        if (!b || b->_skeleton != skeleton)
            continue;
        // An unreflected binding is recognised by having no reflection mask, not by its stored
        // type, which is only compared for the other requests.
        if (reflectionType == kReflectNone ? !b->_reflectionMask : b->getReflectionType() == reflectionType)
            return i;
    }
    return -1;
}

// Finds a binding or makes it on first use. Returns -1 for a null skeleton, a failed allocation, a
// failed bind or a skeleton on which no bone matched a track. Such a failure is not remembered, so
// the next request tries again.
int32_t kqAnimation2::getBindingIndex(kqSkeleton2* skeleton, int32_t reflectionType)
{
    // kReflectPlaneXY has no stored code: its bindings could never be found again, and every
    // request would make one more.
    if (reflectionType < kReflectNone || reflectionType >= kReflectPlaneXY)
    {
        Core::kqReportHandler::reportError("kqAnimation2::getBindingIndex: %s: reflection type %d cannot be bound",
                                           _name.c_str() ? _name.c_str() : "(unnamed)", reflectionType);
        return -1;
    }
    if (!skeleton || !_bindingList)
        return -1;
    const int32_t found = findBindingIndex(skeleton, reflectionType);
    if (found >= 0)
        return found;
    kqAnimationBinding2* binding = kqAnimationBinding2::instantiateFromPool(getMemoryPool());
    if (!binding)
        return -1;
    Core::kqResult result = kFailure;
    bind(result, binding, skeleton);
    int32_t index = -1;
    // A binding that drives no bone is dropped rather than stored, so an index handed out stands
    // for at least one matched track.
    if (result == kSuccess && binding->_bindCount > 0)
    {
        // The naming styles are tried in turn until one swaps something: a skeleton with l_ and r_
        // bones is done after the first call, and only a result of 0 leads on to left and right,
        // then to the suffixes.
        if (reflectionType != kReflectNone && binding->swapByNames("l_", "r_", 0, reflectionType) == 0 &&
            binding->swapByNames("left", "right", 0, reflectionType) == 0)
            binding->swapByNames("_l", "_r", 0, reflectionType);
        if (_bindingList->append(binding) == kSuccess)
            index = _bindingList->size() - 1;
    }
    // Drops the creating reference on every path, whether or not the list took the binding.
    binding->release();
    return index;
}

void kqAnimation2::removeBindings(const kqSkeleton2* skeleton)
{
    // One removal per type is enough, because getBindingIndex adds a binding only after the search
    // for the same pair has failed. A null list is covered too, as the search then returns -1.
    for (int32_t type = kReflectNone; type <= kReflectPlaneXY; ++type)
    {
        const int32_t i = findBindingIndex(skeleton, type);
        if (i >= 0)
            _bindingList->remove(i);
    }
}

// Binds again in place, for instance after tracks or names changed. Bindings keep their position
// in the list even if they no longer match anything, so indices handed out earlier still refer to
// the same skeleton and reflection.
void kqAnimation2::rebindAll()
{
    for (int32_t i = 0; _bindingList && i < _bindingList->size(); ++i)
    {
        kqAnimationBinding2* b = (*_bindingList)[i];
        if (!b)
            continue;
        Core::kqResult result = kFailure;
        bind(result, b, b->_skeleton);
        // bind writes plain source indices for all bones and so overwrites the mirrored ones; the
        // swaps have to be applied again afterwards.
        if (result == kSuccess && b->_bindCount > 0)
            b->reapplySwaps();
    }
}

// ---- generic and keyframed -------------------------------------------------------------------

int32_t kqAnimation2Generic::getTransformSourceCount() const
{
    return _transformSourceList ? _transformSourceList->size() : 0;
}

Sg::kqTransformSource2* kqAnimation2Generic::getTransformSource(int32_t i) const
{
    return i >= 0 && i < getTransformSourceCount() ? (*_transformSourceList)[i] : nullptr;
}

int32_t kqAnimation2Generic::getDuration() const
{
    // Track 1 speaks for the whole animation. With fewer than two tracks, or a null entry there,
    // the duration is 0, whatever the other tracks hold.
    const Sg::kqTransformSource2* s = getTransformSourceCount() < 2 ? nullptr : getTransformSource(1);
    return s ? s->getLastKeyTime() : 0;
}

int32_t kqAnimation2Generic::getPlayMode() const
{
    // Taken from the same track as the duration, so the two agree; without that track the mode is
    // manual.
    const Sg::kqTransformSource2* s = getTransformSourceCount() < 2 ? nullptr : getTransformSource(1);
    return s ? s->getPlayMode() : Utils::KQ_UTILS_PLAY_MODE_MANUAL;
}

// Ignores case and returns the first match, so of two tracks with the same name the later one is
// not found. Null and unnamed tracks are skipped, and a null name gives -1.
int32_t kqAnimation2Generic::findTransformSource(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < getTransformSourceCount(); ++i)
    {
        const Sg::kqTransformSource2* s = (*_transformSourceList)[i];
        if (s && s->getNameOrNull() && Core::kqCompareStringsNoCase(s->getNameOrNull(), name) == 0)
            return i;
    }
    return -1;
}

Sg::kqTransformSource2* kqAnimation2Generic::getTransformSourceForBone(const kqAnimationBinding2* binding,
                                                                        int32_t bone) const
{
    // A bone without a track has the source index -1, which the range check in getTransformSource
    // turns into null.
    return binding ? getTransformSource(binding->getSourceIndex(bone)) : nullptr;
}

void kqAnimation2Generic::bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton)
{
    result = binding ? binding->setSkeleton(skeleton) : kFailure;
    // The skeleton is dereferenced below, so nothing goes on unless setSkeleton accepted it.
    if (result != kSuccess)
        return;
    int32_t found = 0;
    for (int32_t j = 0; j < binding->getBoneCount(); ++j)
    {
        const kqSkeletonBone* bone = skeleton->getBone(j);
        // An unnamed bone drives no track.
        const int32_t s = bone ? findTransformSource(bone->getNameOrNull()) : -1;
        // Written for unmatched bones too, as -1, so that a rebind leaves no index from the
        // earlier tracks behind.
        binding->setSourceIndex(j, s);
        found += s >= 0;
    }
    // With no match the count stays as setSkeleton left it.
    if (found > 0)
        binding->_bindCount = found;
}

int32_t kqAnimation2Keyframed::getKeyCount() const
{
    // The stored count may claim more keys than the block has, so the smaller number wins: a count
    // of 10 over a 12-byte block gives 3 keys. A negative count gives 0.
    const int64_t held = int64_t(_timeArray._block ? _timeArray._size / sizeof(int32_t) : 0);
    const int64_t n = _keyframeCount < held ? _keyframeCount : held;
    return n > 0 ? int32_t(n) : 0;
}

int32_t kqAnimation2Keyframed::getDuration() const
{
    const int32_t n = getKeyCount();
    // The last key is taken as the end, which relies on the times being in ascending order.
    return n > 0 ? getKeyTimes()[n - 1] : 0;
}

// The base has no rule for times outside the keys, so it reports no interval: both indices and the
// fraction are -1.
float kqAnimation2Keyframed::findKeyInterval(int32_t, int32_t& low, int32_t& high) const
{
    low = high = -1;
    return -1.0f;
}

Core::kqResult kqAnimation2Keyframed::setKeyTimes(const int32_t* times, int32_t n)
{
    // The old keys are freed before the new ones are copied, so times must not point into this
    // array. They are gone on failure as well, leaving an animation without keys.
    _timeArray.freeBlock();
    _keyframeCount = 0;
    if (n <= 0)
        return kSuccess;
    // The size is checked in 64 bits before it is narrowed: 1073741824 keys of 4 bytes would wrap
    // to a size of 0.
    if (uint64_t(n) * sizeof(int32_t) > UINT32_MAX || _timeArray.allocate(uint32_t(n) * sizeof(int32_t), 4) != kSuccess)
        return kFailure;
    std::memcpy(_timeArray._block, times, size_t(n) * sizeof(int32_t));
    // Set only once the block is filled, so a failed allocation leaves the count at 0.
    _keyframeCount = n;
    return kSuccess;
}

float kqAnimation2KeyframedClamp::findKeyInterval(int32_t time, int32_t& low, int32_t& high) const
{
    return Sg::kqIntegerKeySearchClamped(getKeyTimes(), getKeyCount(), time, low, high);
}

float kqAnimation2KeyframedRepeat::findKeyInterval(int32_t time, int32_t& low, int32_t& high) const
{
    const int32_t n = getKeyCount();
    const int32_t last = n > 0 ? getKeyTimes()[n - 1] : 0;
    // A last key at or before 0 has no period to wrap by: the keys are held as clamped.
    if (last <= 0)
        return Sg::kqIntegerKeySearchClamped(getKeyTimes(), n, time, low, high);
    // The remainder takes the sign of the time, hence the correction below. With a last key at
    // 1000, 2300 becomes 300, -200 becomes 800, and 1000 itself becomes 0.
    int64_t t = int64_t(time) % last;
    if (t < 0)
        t += last;
    // Times before a first key above 0 fall in the first interval (the search keeps its
    // indices inside the keys and the fraction is held at its start).
    if (t < getKeyTimes()[0])
        return Sg::kqIntegerKeySearchClamped(getKeyTimes(), n, t, low, high);
    return Sg::kqIntegerKeySearch(getKeyTimes(), n, t, low, high);
}

// ---- Ombrel ----------------------------------------------------------------------------------

void kqAnimation2Ombrel::checkStream() const
{
    // Checks the stream only when its block or size differs from the last one seen, so the getters
    // can call this each time. Bytes changed in place under the same address and size go unnoticed
    // until _checkedBlock is reset.
    const uint64_t block = uint64_t(reinterpret_cast<uintptr_t>(_ombrelAnimationStream._block));
    if (block == _checkedBlock && _ombrelAnimationStream._size == _checkedBlockSize)
        return;
    // The key is stored before the check, and the results start at zero, so a rejected stream
    // simply counts as having no bones and is not checked again on each call.
    _checkedBlock = block;
    _checkedBlockSize = _ombrelAnimationStream._size;
    _streamBoneCount = 0;
    _streamDuration = 0.0f;
    const auto* bytes = static_cast<const uint8_t*>(_ombrelAnimationStream._block);
    OmbrelStreamHeader header{};
    if (!bytes || checkOmbrelStream(bytes, _checkedBlockSize, 0, "kqAnimation2Ombrel") == 0 ||
        !readOmbrelHeader(bytes, _checkedBlockSize, header))
        return;
    _streamBoneCount = header.boneCount;
    _streamDuration = header.duration;
}

const uint8_t* kqAnimation2Ombrel::getStream() const
{
    checkStream();
    // A non-null result means that the current block passed the check; a present but rejected
    // block gives null.
    return _streamBoneCount > 0 ? static_cast<const uint8_t*>(_ombrelAnimationStream._block) : nullptr;
}

int32_t kqAnimation2Ombrel::getTransformSourceCount() const
{
    checkStream();
    return _streamBoneCount;
}

float kqAnimation2Ombrel::getStreamDuration() const
{
    checkStream();
    return _streamBoneCount > 0 ? _streamDuration : 0.0f;
}

int32_t kqAnimation2Ombrel::getDuration() const
{
    // Truncated, not rounded: a float 0.7 is slightly below 0.7 and gives 699 ms. Long streams are
    // held at INT32_MAX, since converting a larger double to int32_t is undefined.
    const double ms = std::trunc(double(getStreamDuration()) * 1000.0);
    return ms >= double(INT32_MAX) ? INT32_MAX : int32_t(ms);
}

bool kqAnimation2Ombrel::hasTranslation(int32_t track) const
{
    const Core::kqBitMask* m = _transformSourceHasTranslationBitMask;
    // False without a mask and for tracks past its end. kqHeldBits limits the end to the words
    // really present, so testBit stays inside them.
    return track >= 0 && unsigned(track) < kqHeldBits(m) && m->testBit(unsigned(track));
}

// Copies the bytes, so the caller keeps its own buffer. Null or empty input clears the stream and
// succeeds; a failed allocation or a stream that does not pass the check leaves no stream and
// returns failure.
Core::kqResult kqAnimation2Ombrel::setOmbrelAnimationStream(const uint8_t* bytes, uint32_t size)
{
    // Freed before the copy below, so bytes must not point into the current stream.
    _ombrelAnimationStream.freeBlock();
    Core::kqResult r = kSuccess;
    if (bytes && size)
    {
        if (_ombrelAnimationStream.allocate(size, 16) == kSuccess)
            std::memcpy(_ombrelAnimationStream._block, bytes, size);
        else
            r = kFailure;
    }
    // The new block may land at the old address with the same size, which would look unchanged. A
    // key that no block has forces the check.
    _checkedBlock = ~uint64_t(0);
    checkStream();
    if (r == kSuccess && bytes && size && _streamBoneCount == 0)
    {
        _ombrelAnimationStream.freeBlock();
        // The second check runs on the now empty block, so the cached fields describe no stream
        // instead of the rejected one.
        _checkedBlock = ~uint64_t(0);
        checkStream();
        return kFailure;
    }
    return r;
}

void kqAnimation2Ombrel::finishRead()
{
    kqAnimation2::finishRead();
    // Loading fills the block without going through the setter, so the cached verdict is dropped
    // here and the stream checked once before use.
    _checkedBlock = ~uint64_t(0);
    checkStream();
}

void kqAnimation2Ombrel::bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton)
{
    result = binding ? binding->setSkeleton(skeleton) : kFailure;
    if (result != kSuccess)
        return;
    // Only names of tracks the stream has can bind.
    const int32_t names = _transformSourceNameList ? _transformSourceNameList->size() : 0;
    // The smaller of the two counts: 5 names over a stream of 3 tracks leave only the first 3 to
    // match.
    const int32_t tracks = names < getTransformSourceCount() ? names : getTransformSourceCount();
    int32_t found = 0;
    int32_t last = -1;
    for (int32_t j = 0; j < binding->getBoneCount(); ++j)
    {
        const kqSkeletonBone* bone = skeleton->getBone(j);
        int32_t s = -1;
        if (bone && bone->getNameOrNull())
            for (int32_t k = 0; k < tracks; ++k)
            {
                // The search starts just after the last match and wraps round. With 4 tracks and
                // the last match at 1 the order is 2, 3, 0, 1, so bones listed in track order
                // match at the first try. With no tracks the loop does not run, and the remainder
                // by 0 is not reached.
                const int32_t i = (last + 1 + k) % tracks;
                if ((*_transformSourceNameList)[i] == bone->_name)
                {
                    s = i;
                    break;
                }
            }
        binding->setSourceIndex(j, s);
        if (s >= 0)
        {
            ++found;
            // Moved only by a match, so bones without a track do not disturb the starting point
            // for the next one.
            last = s;
        }
    }
    if (found > 0)
        binding->_bindCount = found;
}

// Only converts milliseconds to seconds; keeping the time inside the stream is left to the
// clamping and repeating classes.
float kqAnimation2Ombrel::getStreamTime(int32_t localTime) const
{
    return float(localTime) / 1000.0f;
}

float kqAnimation2RotSlpTxLrpClpEn::getStreamTime(int32_t localTime) const
{
    const float s = float(localTime) / 1000.0f;
    const float d = getStreamDuration();
    // Held at both ends: in a stream of 1 second, -100 ms reads at 0 and 1250 ms at 1. Without a
    // valid stream the duration is 0, and so is the result.
    return s < 0.0f ? 0.0f : (s >= d ? d : s);
}

float kqAnimation2RotSlpTxLrpRepEn::getStreamTime(int32_t localTime) const
{
    const float d = getStreamDuration();
    // Written as a negated test so that a NaN duration is caught along with 0, for which fmod
    // would return NaN.
    if (!(d > 0.0f))
        return 0.0f;
    // Wrapped into [0, D), negative times too (they would read before the stream's start).
    float s = std::fmod(float(localTime) / 1000.0f, d);
    // fmod keeps the sign of the time: with a duration of 1, -250 ms gives -0.25 and ends at 0.75.
    if (s < 0.0f)
        s += d;
    // A tiny negative remainder plus d can round to d itself, which lies outside the half-open
    // range, so it becomes the start.
    return s >= d ? 0.0f : s;
}

void kqAnimation2Ombrel::interpolateRotation(Math::kqQuaternionf& out, const OmbrelKey& older, const OmbrelKey& newer,
                                             float t) const
{
    const Math::kqQuaternionf a{older.rotation[0], older.rotation[1], older.rotation[2], older.rotation[3]};
    const Math::kqQuaternionf b{newer.rotation[0], newer.rotation[1], newer.rotation[2], newer.rotation[3]};
    out.slerp(t, a, b);
}

void kqAnimation2Ombrel::interpolateRotationAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v,
                                                           const OmbrelKey& older, const OmbrelKey& newer,
                                                           float t) const
{
    // The virtual call lets a subclass change how rotations blend while the linear translation
    // below stays as it is.
    interpolateRotation(q, older, newer, t);
    // At t = 0 this is the older key and at 1 the newer one; from 2 to 6 at 0.25 it gives 3.
    v.x = older.translation[0] + t * (newer.translation[0] - older.translation[0]);
    v.y = older.translation[1] + t * (newer.translation[1] - older.translation[1]);
    v.z = older.translation[2] + t * (newer.translation[2] - older.translation[2]);
}

// ---- transitions -----------------------------------------------------------------------------

int32_t kqAnimationTransition::getPointCount() const
{
    // Limited to the pointers the block has room for, as with the key times, so getPoint cannot
    // index past it.
    const int64_t held = int64_t(_transitionPointArray._block ? _transitionPointArray._size / sizeof(void*) : 0);
    const int64_t n = _transitionPointCount < held ? _transitionPointCount : held;
    return n > 0 ? int32_t(n) : 0;
}

kqAnimationTransitionPoint2* kqAnimationTransition::getPoint(int32_t i) const
{
    return i >= 0 && i < getPointCount() ? static_cast<kqAnimationTransitionPoint2**>(_transitionPointArray._block)[i]
                                         : nullptr;
}

// Replaces everything at once. Old points are released before the new ones are retained, so a
// point passed in again needs a reference held by the caller, and points must not be this
// transition's own block. If the allocation fails, the base and the defaults are already the new
// ones and the point list is empty.
Core::kqResult kqAnimationTransition::set(kqAnimation2* base, kqAnimationTransitionPoint2* const* points,
                                          int32_t count, kqAnimationTransitionParameters* defaults)
{
    _baseAnimation = base;
    assignRef(_defaultParameters, defaults);
    auto** old = static_cast<kqAnimationTransitionPoint2**>(_transitionPointArray._block);
    // Counts the slots of the block, not _transitionPointCount, so references beyond a smaller
    // stored count are released too.
    const int32_t oldCount = int32_t(old ? _transitionPointArray._size / sizeof(void*) : 0);
    for (int32_t i = 0; i < oldCount; ++i)
        if (old[i])
            old[i]->release();
    _transitionPointArray.freeBlock();
    _transitionPointCount = 0;
    if (!points || count <= 0)
        return kSuccess;
    if (uint64_t(count) * sizeof(void*) > UINT32_MAX ||
        _transitionPointArray.allocate(uint32_t(count) * uint32_t(sizeof(void*)), alignof(void*)) != kSuccess)
        return kFailure;
    auto** to = static_cast<kqAnimationTransitionPoint2**>(_transitionPointArray._block);
    for (int32_t i = 0; i < count; ++i)
    {
        to[i] = points[i];
        // Null entries are kept in place, so the indices match the caller's array; getPoint can
        // therefore return null inside the range.
        if (to[i])
            to[i]->addRef();
    }
    _transitionPointCount = count;
    return kSuccess;
}

} // namespace Vyx::Anim
