/*
 * Samples keyed transforms at 32-bit integer times and inserts new keys. The matrix-based getters
 * take translation, rotation, scale and shear out of whatever getMatrix yields, while the sequence
 * class maps a time to a pair of keys through interval and hands that pair to its channels. The
 * key searches move a hint owned by the caller, the upper key of the last interval, which keeps
 * nearby lookups short. Key insertion samples the channels before it touches the time list, since
 * a new time would change the result. Channels are also found by field name, as a live list or as
 * a temporary copy of an array.
 */
#include "engine/sg/transform/kqTransformSource2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/transform/kqTransformSequence.h"

namespace Vyx::Sg
{

namespace
{

float fraction(int64_t x, int64_t from, int64_t to)
{
    const int64_t span = to - from;
    if (span < 1)
        return 0.0f;
    const double t = double(x - from) / double(span);
    return float(t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
}

} // namespace

// Walks linearly from the hint, so the keys must ascend. With keys {0, 10, 20, 30}, time 25 and
// hint 1, h climbs to 3, giving lower 2 and a fraction of 0.5. A time equal to a key may come back
// as fraction 1 of the interval before it or 0 of the one after, depending on where the walk
// began.
float kqIntegerKeySearch(const int32_t* keys, int32_t n, int64_t time, int32_t& lower, int32_t& hint)
{
    if (!keys || n < 2)
    {
        lower = hint = 0;
        return 0.0f;
    }
    // A hint left over from a longer list, or never set, is pulled into [1, n - 1], because both
    // keys[h - 1] and keys[h] are read below.
    int32_t h = hint < 1 ? 1 : (hint > n - 1 ? n - 1 : hint);
    if (time > keys[h])
        while (h < n - 1 && keys[h] < time)
            ++h;
    else
        while (h > 1 && time < keys[h - 1])
            --h;
    hint = h;
    lower = h - 1;
    return fraction(time, keys[h - 1], keys[h]);
}

// Answers times at or beyond the ends without a walk and moves the hint to the first or last
// interval. At the end the fraction is exactly 1, even when the last two keys share a time, where
// the plain search would give 0 for the empty span.
float kqIntegerKeySearchClamped(const int32_t* keys, int32_t n, int64_t time, int32_t& lower, int32_t& hint)
{
    if (!keys || n < 2)
    {
        lower = hint = 0;
        return 0.0f;
    }
    if (time <= keys[0])
    {
        lower = 0;
        hint = 1;
        return 0.0f;
    }
    if (time >= keys[n - 1])
    {
        lower = n - 2;
        hint = n - 1;
        return 1.0f;
    }
    return kqIntegerKeySearch(keys, n, time, lower, hint);
}

// ---- kqTransformSource2 ----

KQ_IMPLEMENT_ABSTRACT_CLASS(kqTransformSource2)
KQ_NO_FIELDS(kqTransformSource2)

Core::kqResult kqTransformSource2::getMatrix(Math::kqMatrix44f&, int32_t, int32_t&)
{
    // The getters below that start from getMatrix fail along with it, so a source that relies on
    // them has to supply a matrix.
    return Core::kFailure;
}

Core::kqResult kqTransformSource2::getQuaternionAndTranslation(Math::kqQuaternionf&, Math::kqVec3f&, int32_t,
                                                               int32_t&)
{
    return Core::kFailure;
}

Core::kqResult kqTransformSource2::getTranslation(Math::kqVec3f& out, int32_t time, int32_t& hint)
{
    Math::kqMatrix44f m;
    if (getMatrix(m, time, hint) != Core::kSuccess)
        return Core::kFailure;
    // Matrices here act on row vectors: elements 12 to 14 hold the translation. out is written
    // only after getMatrix has succeeded.
    out = {m.m[12], m.m[13], m.m[14]};
    return Core::kSuccess;
}

Core::kqResult kqTransformSource2::getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t& hint)
{
    Math::kqMatrix44f m;
    if (getMatrix(m, time, hint) != Core::kSuccess)
        return Core::kFailure;
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    out.setFromMatrix(m);
    return Core::kSuccess;
}

Core::kqResult kqTransformSource2::getEulerRotation(float out[3], int32_t time, int32_t& hint)
{
    Math::kqQuaternionf q;
    if (getQuaternion(q, time, hint) != Core::kSuccess)
        return Core::kFailure;
    q.getEuler(out[0], out[1], out[2]);
    return Core::kSuccess;
}

// Scale is the length of each of the first three rows, so it does not depend on rotation and is
// never negative; a mirrored axis also reads as positive. A row (0, 2, 0) gives 2.
Core::kqResult kqTransformSource2::getScale(float out[3], int32_t time, int32_t& hint)
{
    Math::kqMatrix44f m;
    if (getMatrix(m, time, hint) != Core::kSuccess)
        return Core::kFailure;
    for (int row = 0; row < 3; ++row)
        out[row] = std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                             m.m[4 * row + 2] * m.m[4 * row + 2]);
    return Core::kSuccess;
}

// Shear is measured after making the rows orthogonal, so a zero row, or one lying in the span of
// those before it, fails. With rows (1, 0, 0) and (1, 2, 0), xy is 1, the remainder (0, 2, 0) has
// length 2, and out[0] is 0.5. The first value is stored before the third row is checked, so out
// counts only on success.
Core::kqResult kqTransformSource2::getShear(float out[3], int32_t time, int32_t& hint)
{
    Math::kqMatrix44f m;
    if (getMatrix(m, time, hint) != Core::kSuccess)
        return Core::kFailure;
    // Gram-Schmidt of the rows: xy, xz, yz shear over the scales.
    Math::kqVec3f r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[4], m.m[5], m.m[6]}, r2{m.m[8], m.m[9], m.m[10]};
    auto dot = [](const Math::kqVec3f& a, const Math::kqVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float sx = std::sqrt(dot(r0, r0));
    if (sx == 0.0f)
        return Core::kFailure;
    r0 = {r0.x / sx, r0.y / sx, r0.z / sx};
    float xy = dot(r0, r1);
    r1 = {r1.x - xy * r0.x, r1.y - xy * r0.y, r1.z - xy * r0.z};
    const float sy = std::sqrt(dot(r1, r1));
    if (sy == 0.0f)
        return Core::kFailure;
    r1 = {r1.x / sy, r1.y / sy, r1.z / sy};
    float xz = dot(r0, r2);
    // The xz part need not be removed from r2 first: r1 is already orthogonal to r0, so that part
    // adds nothing to this product.
    float yz = dot(r1, r2);
    out[0] = xy / sy;
    r2 = {r2.x - xz * r0.x - yz * r1.x, r2.y - xz * r0.y - yz * r1.y, r2.z - xz * r0.z - yz * r1.z};
    const float sz = std::sqrt(dot(r2, r2));
    if (sz == 0.0f)
        return Core::kFailure;
    out[1] = xz / sz;
    out[2] = yz / sz;
    return Core::kSuccess;
}

// ---- kqTransformSource2Keyframed ----

KQ_IMPLEMENT_ABSTRACT_CLASS(kqTransformSource2Keyframed)
KQ_NO_FIELDS(kqTransformSource2Keyframed)

float kqTransformSource2Keyframed::getKeyInterval(int32_t, int32_t& lower, int32_t& hint)
{
    // Without a key list of its own the base answers -1 throughout, which lies outside the valid
    // fractions and indices.
    lower = hint = -1;
    return -1.0f;
}

namespace
{
// Element i of a channel list from kqGetKeyframeChannelList, or false.
template <class T> bool element(Core::kqObject* list, int32_t i, T& out)
{
    auto* l = static_cast<Core::kqDataList*>(list);
    // The cast above checks nothing, so the element size is compared before the copy; a list of
    // another element type would otherwise be read at the wrong stride.
    if (!l || i < 0 || i >= l->getCount() || l->getElementSize() != int32_t(sizeof(T)))
        return false;
    std::memcpy(&out, static_cast<char*>(l->getData()) + size_t(i) * sizeof(T), sizeof(T));
    return true;
}

// Writes a list made from an array field back into "_<name>Array".
void writeBack(Core::kqObject* object, const char* field, Core::kqDataList* list)
{
    Core::kqMetaField* f = object->getMeta()->getField(field);
    if (!f || !list)
        return;
    // The cast relies on the caller: a list is written back only when kqGetKeyframeChannelList
    // built it from this array field, having checked that the field is a memory reference.
    auto* value = static_cast<Core::kqMemoryRefValue*>(f->address(object));
    const size_t bytes = size_t(list->getCount()) * size_t(list->getElementSize());
    if (!Core::kqFieldMemoryResize(*value, bytes))
        return;
    if (bytes)
        std::memcpy(value->_block, list->getData(), bytes);
}

// The lookup's result decides where the edit lands. A live list is changed in place, while a
// temporary copy must be stored back into the array or the new key is lost. A channel whose list
// is shorter than index is left alone.
template <class T> void insertInto(Core::kqObject* object, const char* name, const char* arrayField, int32_t index,
                                   const T& v)
{
    Core::kqObject* out = nullptr;
    const bool made = kqGetKeyframeChannelList(out, object, name);
    auto* list = static_cast<Core::kqDataList*>(out);
    if (list && list->getElementSize() == int32_t(sizeof(T)) && index <= list->getCount())
    {
        list->insertElements(index, 1, &v, int32_t(sizeof(T)));
        if (made)
            writeBack(object, arrayField, list);
    }
    if (out)
        out->release();
}
} // namespace

// Adds a key at time holding the values the source already has there. A key with the same time
// counts as success and changes nothing. Each path out releases the reference taken on the time
// list.
Core::kqResult kqTransformSource2Keyframed::insertKeyframe(int32_t time)
{
    Core::kqObject* timesObject = nullptr;
    const bool made = kqGetKeyframeChannelList(timesObject, this, "time");
    auto* times = static_cast<Core::kqDataList*>(timesObject);
    if (!times || times->getElementSize() != int32_t(sizeof(int32_t)))
    {
        if (timesObject)
            timesObject->release();
        return Core::kFailure;
    }
    const int32_t n = times->getCount();
    const int32_t* keys = static_cast<const int32_t*>(times->getData());
    int32_t index = 0;
    // Stops at the first later key, which keeps the times ascending: 15 among {0, 10, 20} gets
    // index 2.
    while (index < n && keys[index] <= time)
    {
        if (keys[index] == time)
        {
            timesObject->release();
            return Core::kSuccess;
        }
        ++index;
    }
    // All channels are sampled while the time list is still unchanged, each from a fresh hint
    // because a search moves it. A channel whose getter fails gets no key.
    int32_t hint = 1;
    Math::kqVec3f translation{0, 0, 0}, scale{1, 1, 1}, shear{0, 0, 0};
    Math::kqQuaternionf quaternion{0, 0, 0, 1};
    const bool hasT = getTranslation(translation, time, hint) == Core::kSuccess;
    hint = 1;
    const bool hasQ = getQuaternion(quaternion, time, hint) == Core::kSuccess;
    hint = 1;
    // Passing the address of x as a three-float array relies on x, y and z lying next to each
    // other in the vector.
    const bool hasS = getScale(&scale.x, time, hint) == Core::kSuccess;
    hint = 1;
    const bool hasH = getShear(&shear.x, time, hint) == Core::kSuccess;
    times->insertElements(index, 1, &time, int32_t(sizeof(int32_t)));
    if (made)
        writeBack(this, "_timeArray", times);
    timesObject->release();
    if (hasT)
        insertInto(this, "translation", "_translationArray", index, translation);
    if (hasQ)
        insertInto(this, "quaternion", "_quaternionArray", index, quaternion);
    if (hasS)
        insertInto(this, "scale", "_scaleArray", index, scale);
    if (hasH)
        insertInto(this, "shear", "_shearArray", index, shear);
    return Core::kSuccess;
}

// ---- kqTransformSequence2 ----

KQ_IMPLEMENT_CLASS(kqTransformSequence2)
KQ_FIELDS(kqTransformSequence2)
{
    const int32_t repeat = Utils::KQ_UTILS_PLAY_MODE_REPEAT;
    KQ_OWNED(_timeList);
    KQ_OWNED(_translationList);
    KQ_OWNED(_quaternionList);
    KQ_OWNED(_scaleList);
    KQ_OWNED(_shearList);
    KQ_FIELD(_centerOfRotation);
    KQ_FIELD(_timeOffset);
    // The default is not positive, so interval has no cycle to wrap into until a duration is set.
    KQ_FIELD(_duration).setDefault(-1);
    KQ_FIELD(_playMode).enumType(&Utils::kqGetUtilsPlayModeEnum).setDefault(&repeat);
    KQ_FIELD(_interpolation);
    KQ_FIELD(_supportedTransforms);
    KQ_FIELD(_lastTime).persistent(false);
}

void kqTransformSequence2::userReset(bool full)
{
    kqTransformSource2Keyframed::userReset(full);
    // Slots 0, 1 and 2 are translation, rotation and scale, as in the accessors below; rotation
    // starts with spherical interpolation, the others linear.
    const uint8_t methods[5] = {Math::KQ_MATH_INTERPOLATION_LINEAR, Math::KQ_MATH_INTERPOLATION_SLERP,
                                Math::KQ_MATH_INTERPOLATION_LINEAR, Math::KQ_MATH_INTERPOLATION_LINEAR,
                                Math::KQ_MATH_INTERPOLATION_LINEAR};
    std::memcpy(_interpolation, methods, sizeof methods);
}

int32_t kqTransformSequence2::getLastKeyTime() const
{
    const int32_t n = getKeyCount();
    return n > 0 ? (*_timeList)[n - 1] : -1;
}

// An index out of range gives 0, which a real key can also hold, so compare the index with
// getKeyCount to tell them apart.
int32_t kqTransformSequence2::getKeyTime(int32_t i) const
{
    return i >= 0 && i < getKeyCount() ? (*_timeList)[i] : 0;
}

// Quaternion and Euler rotation share one slot, so setting either changes both. The switch matches
// a single channel; a combination of flags gives -1 here and is ignored by the setter.
int32_t kqTransformSequence2::getInterpolation(int32_t channel) const
{
    switch (channel)
    {
    case KQ_MATH_TRANSFORM_TRANSLATION:
        return _interpolation[0];
    case KQ_MATH_TRANSFORM_QUATERNION_ROTATION:
    case KQ_MATH_TRANSFORM_EULER_ROTATION:
        return _interpolation[1];
    case KQ_MATH_TRANSFORM_SCALE:
        return _interpolation[2];
    default:
        return -1;
    }
}

void kqTransformSequence2::setInterpolation(int32_t channel, int32_t value)
{
    switch (channel)
    {
    case KQ_MATH_TRANSFORM_TRANSLATION:
        _interpolation[0] = uint8_t(value);
        break;
    case KQ_MATH_TRANSFORM_QUATERNION_ROTATION:
    case KQ_MATH_TRANSFORM_EULER_ROTATION:
        _interpolation[1] = uint8_t(value);
        break;
    case KQ_MATH_TRANSFORM_SCALE:
        _interpolation[2] = uint8_t(value);
        break;
    default:
        break;
    }
}

namespace
{
// A list that already exists keeps its keys when switched on again. A new one starts empty and
// stays shorter than the time list until it is filled. Switching off drops the owner's reference.
template <class L> void keepList(Core::kqObject* owner, L*& list, bool on)
{
    if (on && !list)
        list = L::instantiateFromPool(owner->getMemoryPool());
    else if (!on && list)
    {
        list->release();
        list = nullptr;
    }
}
} // namespace

void kqTransformSequence2::setSupportedTransforms(uint32_t flags)
{
    _supportedTransforms = uint8_t(flags);
    keepList(this, _translationList, flags & KQ_MATH_TRANSFORM_TRANSLATION);
    keepList(this, _quaternionList, flags & KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    keepList(this, _scaleList, flags & KQ_MATH_TRANSFORM_SCALE);
    keepList(this, _shearList, flags & KQ_MATH_TRANSFORM_SHEAR);
}

// Overwrites elements that already exist and never grows a list; an index outside a channel's list
// skips that channel.
void kqTransformSequence2::setKeyframeFromMatrix(const Math::kqMatrix44f& m, int32_t i)
{
    const uint32_t flags = getSupportedTransforms();
    if ((flags & KQ_MATH_TRANSFORM_TRANSLATION) && _translationList && i >= 0 && i < _translationList->getCount())
        (*_translationList)[i] = {m.m[12], m.m[13], m.m[14]};
    if ((flags & KQ_MATH_TRANSFORM_QUATERNION_ROTATION) && _quaternionList && i >= 0 &&
        i < _quaternionList->getCount())
        (*_quaternionList)[i].setFromMatrix(m);
    if ((flags & KQ_MATH_TRANSFORM_SCALE) && _scaleList && i >= 0 && i < _scaleList->getCount())
        (*_scaleList)[i] = {m.m[0], m.m[5], m.m[10]}; // the raw diagonal
}

// Turns a time into two key indices and a fraction, and returns false only without keys. Equal
// indices with fraction 0 mean the value of one key alone. The hint changes only on the wrap and
// search paths, not when a single key is returned directly.
bool kqTransformSequence2::interval(int32_t time, int32_t& hint, Keys& out) const
{
    const int32_t n = getKeyCount();
    if (n == 0)
        return false;
    const int32_t* keys = _timeList->data();
    auto single = [&](int32_t k) {
        out = {k, k, 0.0f};
        return true;
    };
    if (n == 1)
        return single(0);
    // The sums are done in 64 bits, since time minus offset or first key plus duration can exceed
    // 32 bits.
    int64_t a = int64_t(time) - _timeOffset;
    const int64_t c = keys[0];
    const int64_t last = keys[n - 1];
    const bool noCycle = _duration <= 0; // nothing to divide by: the last key holds
    // The cycle runs from the first key for the duration, so its end may lie after the last key.
    const int64_t e = noCycle ? last : c + _duration;
    if (a > e)
    {
        switch (_playMode)
        {
        case Utils::KQ_UTILS_PLAY_MODE_BOUNCEONCE:
        case Utils::KQ_UTILS_PLAY_MODE_MANUAL:
            return single(0);
        case Utils::KQ_UTILS_PLAY_MODE_CLAMP:
            return single(n - 1);
        case Utils::KQ_UTILS_PLAY_MODE_BOUNCE:
        case Utils::KQ_UTILS_PLAY_MODE_REPEAT:
        case Utils::KQ_UTILS_PLAY_MODE_LOOP: {
            if (noCycle)
                return single(n - 1);
            // With first key 100, duration 200 and a = 750, d is 650, q is 3 and r is 50. Bounce
            // runs backwards in odd cycles and gives 300 - 50 = 250; repeat and loop give 150. The
            // difference is positive because a lies past the end.
            const uint64_t d = uint64_t(a - c);
            const uint64_t q = d / uint64_t(_duration);
            const int64_t r = int64_t(d % uint64_t(_duration));
            if (_playMode == Utils::KQ_UTILS_PLAY_MODE_BOUNCE)
                a = (q & 1) ? e - r : c + r;
            else
            {
                a = c + r;
                // After a wrap the time is often back near the start, so restarting at the first
                // interval avoids walking down from a late one. The range tests come first because
                // the hint is used as an index.
                if (hint != 1 && hint >= 1 && hint < n && a < keys[hint - 1])
                    hint = 1;
            }
            break;
        }
        default:
            break;
        }
    }
    if (a < c)
        return single(0);
    if (last < a)
    {
        if (_playMode != Utils::KQ_UTILS_PLAY_MODE_LOOP)
            return single(n - 1);
        // Loop closes the gap between the last key and the end of the cycle by blending towards
        // key 0. With the last key at 100, the cycle end at 120 and a = 110, the fraction is 0.5.
        // Here the upper index is smaller than the lower one.
        out = {n - 1, 0, fraction(a, last, e)};
        return true;
    }
    int32_t lower;
    const float t = kqIntegerKeySearch(keys, n, a, lower, hint);
    // The search leaves the upper key's index in hint.
    out = {lower, hint, t};
    return true;
}

Math::kqQuaternionf kqTransformSequence2::normalizedLerp(float t, const Math::kqQuaternionf& a,
                                                        const Math::kqQuaternionf& b)
{
    return kqNormalizedLerp(t, a, b);
}

Core::kqResult kqTransformSequence2::getTranslation(Math::kqVec3f& out, int32_t time, int32_t& hint)
{
    Keys k;
    if (!interval(time, hint, k))
        return Core::kFailure;
    return translationOf(k, out);
}

Core::kqResult kqTransformSequence2::getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t& hint)
{
    Keys k;
    if (!interval(time, hint, k))
        return Core::kFailure;
    return rotationOf(k, out);
}

Core::kqResult kqTransformSequence2::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v,
                                                                 int32_t time, int32_t& hint)
{
    Keys k;
    if (!interval(time, hint, k))
        return Core::kFailure;
    // Both channels use one interval and are worked out in copies, so the caller's values stay
    // untouched unless both succeed. The copies start from those values rather than uninitialised.
    Math::kqQuaternionf q2 = q;
    Math::kqVec3f v2 = v;
    if (rotationOf(k, q2) != Core::kSuccess || translationOf(k, v2) != Core::kSuccess)
        return Core::kFailure;
    q = q2;
    v = v2;
    return Core::kSuccess;
}

// Reports the interval without blending from the last key back to the first: a loop time in that
// gap gives the last interval with fraction 1. Times the play mode does not wrap are clamped to
// the ends by the search.
float kqTransformSequence2::getKeyInterval(int32_t time, int32_t& lower, int32_t& hint)
{
    const int32_t n = getKeyCount();
    if (n < 2)
    {
        lower = hint = 0;
        return 0.0f;
    }
    const int32_t* keys = _timeList->data();
    int64_t a = int64_t(time) - _timeOffset;
    const int64_t c = keys[0];
    if (_duration > 0 && a >= c + _duration)
    {
        const uint64_t d = uint64_t(a - c);
        const uint64_t q = d / uint64_t(_duration);
        const int64_t r = int64_t(d % uint64_t(_duration));
        if (_playMode == Utils::KQ_UTILS_PLAY_MODE_REPEAT || _playMode == Utils::KQ_UTILS_PLAY_MODE_LOOP)
        {
            a = c + r;
            if (hint != 1 && hint >= 1 && hint < n && a < keys[hint - 1])
                hint = 1;
        }
        else if (_playMode == Utils::KQ_UTILS_PLAY_MODE_BOUNCE)
            a = (q & 1) ? c + _duration - r : c + r;
    }
    return kqIntegerKeySearchClamped(keys, n, a, lower, hint);
}

// Refuses sequences with Euler rotation and those without a time list. An existing key at the same
// time is success without change.
Core::kqResult kqTransformSequence2::insertKeyframe(int32_t time)
{
    if (_supportedTransforms & KQ_MATH_TRANSFORM_EULER_ROTATION)
        return Core::kFailure;
    const int32_t n = getKeyCount();
    if (!_timeList)
        return Core::kFailure;
    int32_t index = 0;
    while (index < n && (*_timeList)[index] <= time)
    {
        if ((*_timeList)[index] == time)
            return Core::kSuccess;
        ++index;
    }
    int32_t hint = 1;
    // These values stand when sampling fails, so the first key of an empty sequence gets zero
    // translation and the identity rotation.
    Math::kqVec3f v{0, 0, 0};
    Math::kqQuaternionf q{0, 0, 0, 1};
    if (_supportedTransforms & KQ_MATH_TRANSFORM_TRANSLATION)
        getTranslation(v, time, hint);
    hint = 1;
    if (_supportedTransforms & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
        getQuaternion(q, time, hint);
    if (!_timeList->insertAt(index, time))
        return Core::kFailure;
    const Math::kqVec3f zero{0, 0, 0};
    // A channel list may be shorter than the time list, so the index is limited to its count:
    // index 5 in a list of 2 appends at 2.
    if ((_supportedTransforms & KQ_MATH_TRANSFORM_TRANSLATION) && _translationList)
        _translationList->insertAt(std::min(index, _translationList->getCount()), v);
    if ((_supportedTransforms & KQ_MATH_TRANSFORM_QUATERNION_ROTATION) && _quaternionList)
        _quaternionList->insertAt(std::min(index, _quaternionList->getCount()), q);
    if ((_supportedTransforms & KQ_MATH_TRANSFORM_SCALE) && _scaleList)
        _scaleList->insertAt(std::min(index, _scaleList->getCount()), zero);
    if ((_supportedTransforms & KQ_MATH_TRANSFORM_SHEAR) && _shearList)
        _shearList->insertAt(std::min(index, _shearList->getCount()), zero);
    return Core::kSuccess;
}

KQ_IMPLEMENT_CLASS(kqTS2Helper)
KQ_NO_FIELDS(kqTS2Helper)

void kqTS2HelperRecordConstruct(void* record)
{
    if (record)
        std::memset(record, 0, kTS2HelperRecordSize);
}

void kqTS2HelperRecordDestruct(void*) {}

KQ_OBJECT_LIST_ROWS(kqTransformSource2List, kqTransformSource2)

// ---- channels by name ----

bool kqGetKeyframeChannelList(Core::kqObject*& out, Core::kqObject* object, const char* name)
{
    // Whatever out holds on entry is released, so callers must pass null or a reference they own,
    // never an uninitialised pointer.
    if (out)
        out->release();
    out = nullptr;
    if (!object || !name)
        return false;
    char field[128];
    // A name that does not fit the buffer overran it: refused.
    const int listLength = std::snprintf(field, sizeof field, "_%sList", name);
    // Both names are measured before any lookup, as a truncated one could match a different field.
    // The longest name accepted has 121 characters.
    if (listLength < 0 || size_t(listLength) >= sizeof field ||
        size_t(std::snprintf(nullptr, 0, "_%sArray", name)) >= sizeof field)
        return false;
    Core::kqMetaObject* meta = object->getMeta();
    // A list field takes precedence, even when it is null. The result is then false with out set
    // to the object's own list and a reference added, so edits reach the object directly. True is
    // kept for a temporary copy, and false with a null out means no channel was found.
    if (Core::kqMetaField* f = meta->getField(field))
    {
        if (!f->getMeta()->isOfType(Core::kqObjectRefMetaField::getClassMetaSafe()))
            return false;
        out = *static_cast<Core::kqObject**>(f->address(object));
        if (out)
            out->addRef();
        return false;
    }
    std::snprintf(field, sizeof field, "_%sArray", name);
    Core::kqMetaField* f = meta->getField(field);
    if (!f || !f->getMeta()->isOfType(Core::kqMemoryRefMetaField::getClassMetaSafe()))
        return false;
    auto* array = static_cast<Core::kqMemoryRefMetaField*>(f);
    Core::kqMetaField* element = array->_memType;
    if (!element)
        return false;
    // The list class is derived from the element's meta class name by replacing everything from
    // "MetaField" on with "List". The check on the prefix length uses the size of field, so
    // listClass must not be made smaller than that buffer.
    const char* kind = element->getMeta()->getName();
    const char* cut = kind ? std::strstr(kind, "MetaField") : nullptr;
    if (!cut || size_t(cut - kind) + sizeof "List" > sizeof field)
        return false;
    char listClass[128];
    std::memcpy(listClass, kind, size_t(cut - kind));
    std::memcpy(listClass + (cut - kind), "List", sizeof "List");
    Core::kqMetaObject* listMeta = Core::kqFindMetaObject(listClass);
    const uint32_t size = element->getSize();
    // The type test makes the cast to a data list below valid, and a zero size would divide by
    // zero when counting elements.
    if (!listMeta || size == 0 || !listMeta->isOfType(Core::kqDataList::getClassMetaSafe()))
        return false;
    auto* list = static_cast<Core::kqDataList*>(
        Core::kqMetaObject::createInstance(listMeta, Core::kqGetMemoryPool(Core::kqTemporaryPoolId)));
    if (!list)
        return false;
    if (list->getElementSize() != int32_t(size))
    {
        list->release();
        return false;
    }
    const auto* value = static_cast<const Core::kqMemoryRefValue*>(f->address(object));
    // A trailing partial element is dropped: 50 bytes at 12 per element give 4. An array without a
    // block gives an empty list.
    const uint32_t count = value->_block ? uint32_t(value->_size / size) : 0;
    if (list->setCount(int32_t(count), int32_t(size)) != Core::kSuccess)
    {
        list->release();
        return false;
    }
    if (count)
        std::memcpy(list->getData(), value->_block, size_t(count) * size);
    out = list;
    return true;
}

// Grows the volume to cover its starting extent under every key's matrix, as well as where it
// already was. Only legacy sequences are accepted; other sources return false.
bool kqExtendVolumeBySequence(Math::kqVolume* volume, Core::kqObject* source)
{
    if (!volume || !source || !source->getMeta()->isOfType(kqTransformSequence::getClassMetaSafe()))
        return false;
    auto* seq = static_cast<kqTransformSequence*>(source);
    Core::kqMemoryPool* temporary = Core::kqGetMemoryPool(Core::kqTemporaryPoolId);
    auto* copy = static_cast<Math::kqVolume*>(Core::kqMetaObject::createInstance(volume->getMeta(), temporary));
    auto* pose = static_cast<Math::kqVolume*>(Core::kqMetaObject::createInstance(volume->getMeta(), temporary));
    if (copy && pose)
    {
        // The starting volume is kept in copy because volume grows inside the loop; posing the
        // grown one would compound the transforms from key to key.
        copy->empty();
        copy->extendByVolume(*volume);
        const int32_t n = seq->getKeyframeCount();
        for (int32_t k = 0; k < n; ++k)
        {
            Math::kqMatrix44f m;
            seq->getKeyframeMatrix(k, m);
            pose->empty();
            pose->extendByVolume(*copy);
            pose->transform(m);
            volume->extendByVolume(*pose);
        }
    }
    if (copy)
        copy->release();
    if (pose)
        pose->release();
    return true;
}

} // namespace Vyx::Sg
