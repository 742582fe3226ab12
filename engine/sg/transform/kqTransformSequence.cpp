/*
 * Evaluates keyframed translation, rotation and scale at a time in nanoseconds and edits the keys
 * behind them. A query goes through findInterval, which applies the offset and play mode and
 * yields two key indices with a fraction; the interpolated functions then blend each driven
 * channel, and interpolatedMatrix composes them. Queries without a hint of their own share
 * _lastTime, so they change the object. The kqTransformSource defaults derive quaternion and
 * translation from getMatrix, while the sequence answers them straight from its channels. Key
 * times, channel lists and Bezier pairs run parallel by key index, and the editing methods have to
 * keep them so.
 */
#include "engine/sg/transform/kqTransformSequence.h"

#include <cmath>
#include <cstdint>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Sg
{

namespace
{

constexpr double kNsPerSecond = 1e9;
constexpr double kMinSpan = 1e-6; // seconds: shorter key spans give the lower key
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

const Math::kqVec3f kZero3{0.0f, 0.0f, 0.0f};
const Math::kqVec3f kOne3{1.0f, 1.0f, 1.0f};
const Math::kqQuaternionf kIdentityQ{0.0f, 0.0f, 0.0f, 1.0f};

// Reads a key, or the fallback for a null list or an index outside it. A channel may therefore be
// absent or shorter than the time list, and its missing keys act as neutral values.
template <class L, class T> T at(const L* list, int32_t i, const T& fallback)
{
    return list && i >= 0 && i < list->getCount() ? (*list)[i] : fallback;
}

// Writes outside the list or to a null list are dropped without a sign to the caller.
template <class L, class T> void put(L* list, int32_t i, const T& value)
{
    if (list && i >= 0 && i < list->getCount())
        (*list)[i] = value;
}

Math::kqVec3f lerp3(float t, const Math::kqVec3f& a, const Math::kqVec3f& b)
{
    // At t = 1 this gives a + (b - a), which rounding can leave slightly off b.
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// The rotation block of q (x, y, z, w) into m's upper 3 x 3, the rest as identity.
void rotationBlock(const Math::kqQuaternionf& q, Math::kqMatrix44f& m)
{
    m = Math::kqMatrix44fIdentity;
    // The signs are those for row vectors. A quarter turn about z, q = (0, 0, 0.7071, 0.7071),
    // gives m[0] = 0, m[1] = -1, m[4] = 1 and m[5] = 0, so the row vector (1, 0, 0) goes to (0,
    // -1, 0).
    m.m[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m.m[1] = 2.0f * (q.x * q.y - q.z * q.w);
    m.m[2] = 2.0f * (q.x * q.z + q.y * q.w);
    m.m[4] = 2.0f * (q.x * q.y + q.z * q.w);
    m.m[5] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m.m[6] = 2.0f * (q.y * q.z - q.x * q.w);
    m.m[8] = 2.0f * (q.x * q.z - q.y * q.w);
    m.m[9] = 2.0f * (q.y * q.z + q.x * q.w);
    m.m[10] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
}

// Translation row = C - C x R: the rotation turns about C.
void aboutCentre(const Math::kqVec3f& c, Math::kqMatrix44f& m)
{
    // Assigns the translation row instead of adding to it, so it has to run after the rotation is
    // in place and before addTranslation. For C = (1, 0, 0) and a rotation whose first row is (0,
    // -1, 0), the row becomes (1, 1, 0), and C maps back to itself. (&c.x)[j] relies on x, y and z
    // lying next to each other.
    for (int j = 0; j < 3; ++j)
        m.m[12 + j] = (&c.x)[j] - (c.x * m.m[j] + c.y * m.m[4 + j] + c.z * m.m[8 + j]);
}

void addTranslation(const Math::kqVec3f& v, Math::kqMatrix44f& m)
{
    m.m[12] += v.x;
    m.m[13] += v.y;
    m.m[14] += v.z;
}

void scaleRows(const Math::kqVec3f& s, Math::kqMatrix44f& m)
{
    // Scaling rows makes the scale act on a row vector before the rotation does. The fourth row is
    // left out, so the translation is not scaled.
    for (int c = 0; c < 3; ++c)
    {
        m.m[c] *= s.x;
        m.m[4 + c] *= s.y;
        m.m[8 + c] *= s.z;
    }
}

// Translation, scale (row lengths, negated for a mirroring matrix) and the rotation of the
// rows divided by them, as used by every source's setKeyframeFromMatrix.
struct Decomposed
{
    Math::kqVec3f translation;
    Math::kqVec3f scale;
    Math::kqQuaternionf rotation;
};

Decomposed decompose(const Math::kqMatrix44f& m)
{
    Decomposed d;
    d.translation = {m.m[12], m.m[13], m.m[14]};
    Math::kqMatrix44f r = m;
    float s[3];
    for (int row = 0; row < 3; ++row)
        s[row] = std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                           m.m[4 * row + 2] * m.m[4 * row + 2]);
    // Negating all three lengths flips the sign of the determinant, so the divided rows form a
    // proper rotation that a quaternion can hold. A mirror in x, diag(-1, 1, 1), becomes scale
    // (-1, -1, -1) with rows (1, 0, 0), (0, -1, 0), (0, 0, -1), a half turn about x. Which axis
    // was mirrored is not kept, but scale times rotation gives the same matrix again.
    if (m.determinant() < 0.0f)
        for (float& v : s)
            v = -v;
    for (int row = 0; row < 3; ++row)
        if (s[row] != 0.0f)
            for (int c = 0; c < 3; ++c)
                r.m[4 * row + c] /= s[row];
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    d.scale = {s[0], s[1], s[2]};
    d.rotation.setFromMatrix(r);
    return d;
}

} // namespace

Math::kqQuaternionf kqNormalizedLerp(float t, const Math::kqQuaternionf& a, Math::kqQuaternionf b)
{
    // q and -q are the same rotation, so b is negated when it lies in the other half; the blend
    // then takes the shorter way round. b is passed by value for this.
    if (a.dot(b) < 0.0f)
        b.set(-b.x, -b.y, -b.z, -b.w);
    Math::kqQuaternionf out{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                            a.w + t * (b.w - a.w)};
    const float len2 = out.dot(out);
    // Guards the division. Two unit quaternions cannot get here with a tiny sum after the sign
    // flip: their squared length stays at 0.5 or more. Zero or very short keys can, and their
    // blend is returned unnormalised.
    if (len2 > 5e-7f)
    {
        const float inv = 1.0f / std::sqrt(len2);
        out.set(out.x * inv, out.y * inv, out.z * inv, out.w * inv);
    }
    return out;
}

double kqWrapTime(double x, double length, double& cycles)
{
    cycles = 0.0;
    // A length that is zero, negative, NaN or infinite has no cycles: x comes back unchanged with
    // cycles 0. Callers that need a wrapped value must rule such lengths out first.
    if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(x))
        return x;
    // Floor, not truncation, so that negative times count down from -1. For x = -1 and length 4,
    // cycles is -1 and fmod's -1 is lifted to 3.
    cycles = std::floor(x / length);
    double r = std::fmod(x, length);
    if (r < 0.0)
        r += length;
    if (r >= length) // fmod's result rounded up to the length
        r = 0.0;
    return r;
}

// ---- kqTransformSource: the base has no keys ----

int32_t kqTransformSource::getMatrix(Math::kqMatrix44f& out, int64_t)
{
    // The base returns 0 with an identity matrix; the sequence's queries return 1.
    out = Math::kqMatrix44fIdentity;
    return 0;
}

int32_t kqTransformSource::getMatrix(Math::kqMatrix44f& out, int64_t time, int32_t&, kqTransformSourceParameters*)
{
    return getMatrix(out, time);
}

int32_t kqTransformSource::getQuaternion(Math::kqQuaternionf& out, int64_t time)
{
    // A throwaway hint: 1 names the first interval by its upper key, and the value left by the
    // search is discarded.
    int32_t hint = 1;
    return getQuaternion(out, time, hint, nullptr);
}

int32_t kqTransformSource::getQuaternion(Math::kqQuaternionf& out, int64_t time, int32_t& hint,
                                         kqTransformSourceParameters* parameters)
{
    Math::kqMatrix44f m;
    // Goes through the virtual getMatrix, so a source that overrides just the matrix form still
    // answers quaternion queries.
    const int32_t result = getMatrix(m, time, hint, parameters);
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    out.setFromMatrix(m);
    return result;
}

int32_t kqTransformSource::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time)
{
    int32_t hint = 1;
    return getQuaternionAndTranslation(q, v, time, hint, nullptr);
}

int32_t kqTransformSource::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time,
                                                       int32_t& hint, kqTransformSourceParameters* parameters)
{
    Math::kqMatrix44f m;
    const int32_t result = getMatrix(m, time, hint, parameters);
    // The translation is read before its row is cleared for the conversion to a quaternion.
    v = {m.m[12], m.m[13], m.m[14]};
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    q.setFromMatrix(m);
    return result;
}

// ---- kqTransformSequence ----

KQ_IMPLEMENT_ABSTRACT_CLASS(kqTransformSequence)
KQ_FIELDS(kqTransformSequence)
{
    const int32_t repeat = Utils::KQ_UTILS_PLAY_MODE_REPEAT;
    KQ_OWNED(_xlateList);
    KQ_OWNED(_quatList);
    KQ_OWNED(_scaleList);
    KQ_OWNED(_timeList);
    KQ_FIELD(_startTime).setDefault(-1.0);
    KQ_FIELD(_uniformTimeEnabled);
    // Stored files know this field's enumeration as an unnamed one without values.
    KQ_FIELD(_playMode).enumType(&Core::kqCoreGetEmptyMetaEnum).setDefault(&repeat);
    // Despite its name this holds no time: it is the upper key index of the interval found last,
    // where the next search starts. It is a cache, so it is not stored, and 1 is the lowest index
    // a search accepts.
    KQ_FIELD(_lastTime).setDefault(1).persistent(false);
    KQ_FIELD(_centerOfRotation);
    r.abstractProxy(&kqTransformSequence1_5::getClassMetaSafe);
}

bool kqTransformSequence::canBeTransformed() const
{
    // A centre within 5e-7 of the origin on each axis counts as none; a NaN component gives false.
    return std::fabs(_centerOfRotation.x) <= 5e-7f && std::fabs(_centerOfRotation.y) <= 5e-7f &&
           std::fabs(_centerOfRotation.z) <= 5e-7f;
}

int32_t kqTransformSequence::getKeyframeCount() const
{
    return _timeList ? _timeList->getCount() : 0;
}

void kqTransformSequence::getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const
{
    // The order is fixed: rotationBlock resets the whole matrix, aboutCentre assigns the
    // translation row, the key's own translation is added to it, and the scale touches the upper
    // rows last.
    rotationBlock(at(_quatList, index, kIdentityQ), out);
    aboutCentre(_centerOfRotation, out);
    addTranslation(at(_xlateList, index, kZero3), out);
    scaleRows(at(_scaleList, index, kOne3), out);
}

void kqTransformSequence::setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m)
{
    const Decomposed d = decompose(m);
    // A component whose list is absent or too short for index is dropped by put. The translation
    // is stored as it stands in m, with any centre offset still in it.
    put(_xlateList, index, d.translation);
    put(_scaleList, index, d.scale);
    put(_quatList, index, d.rotation);
}

void kqTransformSequence::transformKeys(const Math::kqMatrix44f& m)
{
    // Every key a channel holds: evenly spaced keys have no time of their own.
    int32_t n = getKeyframeCount();
    // An evenly spaced sequence may hold one time, the spacing, beside ten rotations; n then
    // becomes 10. Counting times alone would leave nine rotations untransformed.
    for (const Core::kqDataList* list : {static_cast<const Core::kqDataList*>(_xlateList),
                                         static_cast<const Core::kqDataList*>(_quatList),
                                         static_cast<const Core::kqDataList*>(_scaleList)})
        if (list && list->getCount() > n)
            n = list->getCount();
    for (int32_t k = 0; k < n; ++k)
    {
        Math::kqMatrix44f key;
        getKeyframeMatrix(k, key);
        key.postMultiply(m);
        setKeyframeFromMatrix(k, key);
    }
    // The rewritten translations already contain the offset of the centre, so keeping it would
    // apply it twice. It is cleared after the loop because getKeyframeMatrix reads it for each
    // key.
    _centerOfRotation = kZero3;
}

// ---- kqTransformSequence1_5 ----

KQ_IMPLEMENT_CLASS(kqTransformSequence1_5)
KQ_FIELDS(kqTransformSequence1_5)
{
    // -1 marks a duration that was not given; finishRead replaces it with the span of the key
    // times.
    const int64_t duration = -1;
    const uint8_t methods[3] = {Math::KQ_MATH_INTERPOLATION_LINEAR, Math::KQ_MATH_INTERPOLATION_SLERP,
                                Math::KQ_MATH_INTERPOLATION_LINEAR};
    r.inheritedAs<Core::kqObjectRefMetaField>("_timeList").construct(false).reconstruct(false);
    KQ_OWNED(_timeListLong);
    KQ_FIELD(_interpolationDataTranslation);
    KQ_FIELD(_interpolationDataRotation);
    KQ_FIELD(_interpolationDataScale);
    KQ_FIELD(_drivenChannels).setDefault(uint8_t(11));
    KQ_FIELD(_interpolationMethod).setDefault(methods);
    KQ_FIELD(_keyframeTimeOffset);
    KQ_FIELD(_animationDuration).setDefault(duration);
    KQ_FIELD(_deprecatedField);
}

int32_t kqTransformSequence1_5::getKeyframeCount() const
{
    // The 64-bit times replace the base's _timeList as the measure of the key count. As the method
    // is virtual, the base's transformKeys uses this count as well.
    return _timeListLong ? _timeListLong->getCount() : 0;
}

bool kqTransformSequence1_5::canBeTransformed() const
{
    // transformKeys rewrites key values but not Bezier control points, so a channel with such
    // points would bend towards untransformed positions.
    return kqTransformSequence::canBeTransformed() && !_interpolationDataTranslation &&
           !_interpolationDataRotation && !_interpolationDataScale;
}

namespace
{
// Offsets, times and durations come from files: their sums hold at the 64-bit ends.
int64_t saturatedSum(int64_t a, int64_t b)
{
    int64_t sum;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells which
    // end was passed. INT64_MAX + 1 stays at INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}
} // namespace

int64_t kqTransformSequence1_5::getFirstFrameTime() const
{
    if (getKeyframeCount() == 0)
        return _keyframeTimeOffset;
    return saturatedSum(_keyframeTimeOffset, (*_timeListLong)[0]);
}

int64_t kqTransformSequence1_5::getLastFrameTime() const
{
    if (getKeyframeCount() == 0)
        return _keyframeTimeOffset;
    // The end of the cycle, not the time of the last key. With offset 2 s, first key at 1 s and
    // duration 5 s, the first frame is at 3 s and the last at 8 s, wherever the final key lies.
    return saturatedSum(getFirstFrameTime(), _animationDuration);
}

void kqTransformSequence1_5::ensureTwoTimes()
{
    if (!_timeListLong)
        return;
    // An empty list becomes the times 0 and _animationDuration; a list of one time gets the
    // duration appended. getMatrix calls this before its search, so a query can lengthen the time
    // list and raise getKeyframeCount. A null list stays null.
    if (_timeListLong->getCount() == 0)
        _timeListLong->append(0);
    if (_timeListLong->getCount() == 1)
        _timeListLong->append(_animationDuration);
}

bool kqFindKeyframeInterval(kqTransformSequence1_5* sequence, double time, int32_t& lower, int32_t& upper,
                            float& t, int32_t& hint)
{
    Core::kqLongList* keys = sequence ? sequence->_timeListLong : nullptr;
    if (!keys)
        return false;
    // Pads with the duration until there are two keys. From an empty list both keys are equal, and
    // the short span below yields t = 0. A failed append ends the search, which also keeps this
    // loop from running on.
    while (keys->getCount() < 2)
        if (keys->append(sequence->_animationDuration) != Core::kSuccess)
            return false;
    const int32_t n = keys->getCount();
    auto key = [&](int32_t i) { return double((*keys)[i]) / kNsPerSecond; };
    // The hint is the upper key of an interval, so its range is 1 to n - 1. A stale one, kept from
    // before keys were removed, is pulled back into the list.
    int32_t h = hint < 1 ? 1 : (hint > n - 1 ? n - 1 : hint);
    // Walks from the hinted interval instead of searching the whole list, so times that advance
    // little by little need few steps. For keys at 0, 1, 2 and 3 s, time 2.5 and hint 1, h moves
    // to 3: lower 2, upper 3, t = 0.5. The walk relies on ascending key times.
    if (time > key(h))
        while (h < n - 1 && key(h) < time)
            ++h;
    else
        while (h > 1 && time < key(h - 1))
            --h;
    lower = h - 1;
    upper = h;
    const double span = key(upper) - key(lower);
    const double f = span < kMinSpan ? 0.0 : (time - key(lower)) / span;
    // Times before the first or after the last key hold at that key. Play mode and time offset are
    // not applied in this function.
    t = float(f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f));
    hint = h;
    return true;
}

// Turns a time into lower key, upper key and fraction, and returns false just when there are no
// key times. The steps depend on their order: remove the offset, fold times past the cycle end by
// the play mode, hold before the first key, treat the gap after the last key, and then search
// between keys. The hint is left alone where the keys are evenly spaced or a single key is
// returned before the search.
bool kqTransformSequence1_5::findInterval(int64_t time, int32_t& hint, Interval& out) const
{
    const int32_t n = getKeyframeCount();
    if (n == 0)
        return false;
    auto key = [&](int32_t i) { return double((*_timeListLong)[i]) / kNsPerSecond; };
    auto single = [&](int32_t k) {
        out = {k, k, 0.0f, true};
        return true;
    };
    const bool uniform = _uniformTimeEnabled;
    // With even spacing, entry 0 of the time list holds the distance between keys, not the time of
    // the first key.
    const double spacing = key(0);
    // With even spacing the keys are the rotations; otherwise the times.
    const int32_t keys = uniform ? (getRotationCount() > 0 ? getRotationCount() : 1) : n;
    const int32_t last = keys - 1;
    if (keys < 2)
        return single(0);
    const double duration = double(_animationDuration) / kNsPerSecond;
    // Both values are converted before the subtraction, so a far-off offset cannot overflow 64
    // bits.
    double x = double(time) / kNsPerSecond - double(_keyframeTimeOffset) / kNsPerSecond;
    // c is the first key, e the last key and f the end of the cycle, all without the offset. Keys
    // at 1, 2 and 4 s with duration 5 s give c = 1, e = 4 and f = 6, which leaves a gap from 4 to
    // 6 with no key in it. Even spacing of 0.5 s with five rotations gives c = 0 and e = 2.
    const double c = uniform ? 0.0 : key(0);
    const double e = uniform ? spacing * double(keys - 1) : key(n - 1);
    // Without a cycle length the sequence ends at its last key and holds there.
    const bool noCycle = !(duration > 0.0);
    const double f = noCycle ? e : duration + (uniform ? 0.0 : key(0));
    // A spacing or a cycle of no length cannot be divided by: the ends hold.
    if ((uniform && !(spacing > 0.0)) || !std::isfinite(x))
        return single(x > c ? last : 0);

    if (x > f)
    {
        switch (_playMode)
        {
        case Utils::KQ_UTILS_PLAY_MODE_CLAMP:
            return single(last);
        case Utils::KQ_UTILS_PLAY_MODE_BOUNCEONCE:
        case Utils::KQ_UTILS_PLAY_MODE_MANUAL:
            return single(0);
        case Utils::KQ_UTILS_PLAY_MODE_BOUNCE:
        case Utils::KQ_UTILS_PLAY_MODE_REPEAT:
        case Utils::KQ_UTILS_PLAY_MODE_LOOP: {
            if (noCycle)
                return single(last);
            double cycles;
            // With c = 1, duration 5 and f = 6, x = 13 lies 12 past c: two cycles and r = 2, so x
            // becomes 3. On BOUNCE an odd cycle runs backwards: x = 8 gives one cycle and r = 2,
            // so x becomes f - r = 4.
            const double r = kqWrapTime(x - c, duration, cycles);
            if (_playMode == Utils::KQ_UTILS_PLAY_MODE_BOUNCE)
                x = std::fmod(cycles, 2.0) != 0.0 ? f - r : c + r;
            else
            {
                x = c + r;
                // After a wrap the time is back near the start while the hint still points near
                // the end. Starting again at 1 saves the walk back down; the interval found is the
                // same.
                if (!uniform && hint != 1 && hint >= 1 && hint < n && x < key(hint - 1))
                    hint = 1;
            }
            break;
        }
        default:
            break;
        }
    }
    if (x < c)
        return single(0);
    if (e < x)
    {
        // Between the last key and the cycle end, LOOP alone blends back to key 0; the other modes
        // hold the last key.
        if (_playMode != Utils::KQ_UTILS_PLAY_MODE_LOOP)
            return single(last);
        double t;
        if (uniform)
            t = std::fmod(x, spacing) / spacing;
        else
            t = f - e < kMinSpan ? 0.0 : (x - e) / (f - e);
        // The lower index is larger than the upper here, so code using an Interval must not assume
        // upper = lower + 1. Bezier data has two points for the last key as well, and they shape
        // this closing stretch.
        out = {last, 0, float(t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t)), false};
        return true;
    }
    if (uniform)
    {
        double whole = std::trunc(x / spacing);
        // With spacing 0.5 and five keys, x = 2 gives whole = 4, which is cut to 3; t is then 1
        // and the result is key 4. The comparison is made in double, before the cast to a 32-bit
        // index.
        if (whole > double(keys - 2))
            whole = double(keys - 2); // x = e lands on the last interval's end, not past it
        const int32_t lower = int32_t(whole);
        double t = (x - whole * spacing) / spacing;
        out = {lower, lower + 1, float(t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t)), false};
        return true;
    }
    // The same walk as in kqFindKeyframeInterval, on the folded time. By now x lies between the
    // first and last key, so the interval found contains it.
    int32_t h = hint < 1 ? 1 : (hint > n - 1 ? n - 1 : hint);
    if (x > key(h))
        while (h < n - 1 && key(h) < x)
            ++h;
    else
        while (h > 1 && x < key(h - 1))
            --h;
    hint = h;
    const double span = key(h) - key(h - 1);
    const double t = span < kMinSpan ? 0.0 : (x - key(h - 1)) / span;
    out = {h - 1, h, float(t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t)), false};
    return true;
}

// Quaternion keys win when both rotation bits are set. NONE holds the lower key until the next one
// is reached, SLERP follows the arc, and any other method falls to the normalised blend. Without a
// rotation bit the result is identity even if the list holds keys.
Math::kqQuaternionf kqTransformSequence1_5::interpolatedRotation(const Interval& k) const
{
    if (_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
    {
        const Math::kqQuaternionf a = at(_quatList, k.lower, kIdentityQ);
        if (k.single || _interpolationMethod[kChannelRotation] == Math::KQ_MATH_INTERPOLATION_NONE)
            return a;
        const Math::kqQuaternionf b = at(_quatList, k.upper, kIdentityQ);
        Math::kqQuaternionf q;
        if (_interpolationMethod[kChannelRotation] == Math::KQ_MATH_INTERPOLATION_SLERP)
            return q.slerp(k.t, a, b);
        return kqNormalizedLerp(k.t, a, b);
    }
    if (_drivenChannels & KQ_MATH_TRANSFORM_EULER_ROTATION)
    {
        // The rotation the matrix form turns by.
        Math::kqMatrix44f m;
        eulerRotation(k, m);
        Math::kqQuaternionf q;
        q.setFromMatrix(m);
        return q;
    }
    return kIdentityQ;
}

void kqTransformSequence1_5::eulerRotation(const Interval& k, Math::kqMatrix44f& out) const
{
    // Euler keys live in the quaternion list as degrees in x, y and z. The driven-channel bit is
    // what tells the two forms apart, so the fallback is zero angles, not the identity quaternion.
    const Math::kqQuaternionf a4 = at(_quatList, k.lower, Math::kqQuaternionf{0, 0, 0, 0});
    const Math::kqQuaternionf b4 = at(_quatList, k.upper, Math::kqQuaternionf{0, 0, 0, 0});
    const Math::kqVec3f a{a4.x, a4.y, a4.z};
    const Math::kqVec3f b{b4.x, b4.y, b4.z};
    Math::kqVec3f deg = a;
    const int32_t method = _interpolationMethod[kChannelRotation];
    const Math::kqVec3fList* data = _interpolationDataRotation;
    if (!k.single && method == Math::KQ_MATH_INTERPOLATION_LINEAR)
        deg = lerp3(k.t, a, b);
    else if (!k.single && method != Math::KQ_MATH_INTERPOLATION_NONE)
    {
        // Both control points of the lower key must exist: key 3 uses entries 6 and 7, so the list
        // needs at least 8. Otherwise the interval is blended linearly.
        if (data && 2 * k.lower + 1 < data->getCount())
            deg.interpolateBezier(k.t, a, (*data)[2 * k.lower], (*data)[2 * k.lower + 1], b);
        else
            deg = lerp3(k.t, a, b);
    }
    out = Math::kqMatrix44fIdentity;
    out.setRotation(deg.x * kDegreesToRadians, deg.y * kDegreesToRadians, deg.z * kDegreesToRadians);
}

Math::kqVec3f kqTransformSequence1_5::interpolatedTranslation(const Interval& k) const
{
    // The driven bit decides, not the list: keys of a channel that is switched off have no effect.
    if (!(_drivenChannels & KQ_MATH_TRANSFORM_TRANSLATION))
        return kZero3;
    const Math::kqVec3f a = at(_xlateList, k.lower, kZero3);
    const int32_t method = _interpolationMethod[kChannelTranslation];
    if (k.single || method == Math::KQ_MATH_INTERPOLATION_NONE)
        return a;
    const Math::kqVec3f b = at(_xlateList, k.upper, kZero3);
    const Math::kqVec3fList* data = _interpolationDataTranslation;
    // Any method besides NONE and LINEAR takes the Bezier path, provided the lower key has both of
    // its points; without them the blend is linear.
    if (method != Math::KQ_MATH_INTERPOLATION_LINEAR && data && 2 * k.lower + 1 < data->getCount())
    {
        Math::kqVec3f out;
        return out.interpolateBezier(k.t, a, (*data)[2 * k.lower], (*data)[2 * k.lower + 1], b);
    }
    return lerp3(k.t, a, b);
}

void kqTransformSequence1_5::interpolatedMatrix(const Interval& k, Math::kqMatrix44f& out) const
{
    // The same composition order as in the base's getKeyframeMatrix: rotation, centre,
    // translation, scale. Identity comes first because with no rotation channel nothing else would
    // fill the matrix.
    out = Math::kqMatrix44fIdentity;
    if (_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
    {
        rotationBlock(interpolatedRotation(k), out);
        aboutCentre(_centerOfRotation, out);
    }
    else if (_drivenChannels & KQ_MATH_TRANSFORM_EULER_ROTATION)
    {
        eulerRotation(k, out);
        aboutCentre(_centerOfRotation, out);
    }
    addTranslation(interpolatedTranslation(k), out);
    if (_drivenChannels & KQ_MATH_TRANSFORM_SCALE)
    {
        const Math::kqVec3f a = at(_scaleList, k.lower, kOne3);
        Math::kqVec3f s = a;
        const int32_t method = _interpolationMethod[kChannelScale];
        if (!k.single && method != Math::KQ_MATH_INTERPOLATION_NONE)
        {
            const Math::kqVec3f b = at(_scaleList, k.upper, kOne3);
            const Math::kqVec3fList* data = _interpolationDataScale;
            if (method != Math::KQ_MATH_INTERPOLATION_LINEAR && data && 2 * k.lower + 1 < data->getCount())
                s.interpolateBezier(k.t, a, (*data)[2 * k.lower], (*data)[2 * k.lower + 1], b);
            else
                s = lerp3(k.t, a, b);
        }
        // Scales the three rotation rows after the translation is in, which is harmless to it
        // because scaleRows leaves the fourth row out.
        scaleRows(s, out);
    }
}

int32_t kqTransformSequence1_5::getMatrix(Math::kqMatrix44f& out, int64_t time)
{
    // _lastTime goes in by reference as the hint and is updated by the search. Callers that
    // evaluate one sequence at unrelated times can pass a hint of their own and so keep their
    // searches apart.
    return getMatrix(out, time, _lastTime, nullptr);
}

int32_t kqTransformSequence1_5::getMatrix(Math::kqMatrix44f& out, int64_t time, int32_t& hint,
                                          kqTransformSourceParameters*)
{
    ensureTwoTimes();
    Interval k;
    if (!findInterval(time, hint, k))
    {
        out = Math::kqMatrix44fIdentity;
        // A sequence without key times gives identity and still returns 1, so the return value
        // does not tell an empty sequence from one with keys.
        return 1;
    }
    interpolatedMatrix(k, out);
    return 1;
}

int32_t kqTransformSequence1_5::getQuaternion(Math::kqQuaternionf& out, int64_t time)
{
    return getQuaternion(out, time, _lastTime, nullptr);
}

int32_t kqTransformSequence1_5::getQuaternion(Math::kqQuaternionf& out, int64_t time, int32_t& hint,
                                              kqTransformSourceParameters*)
{
    Interval k;
    // The time list is not padded here: with one key time and no even spacing, findInterval
    // answers with key 0.
    out = findInterval(time, hint, k) ? interpolatedRotation(k) : kIdentityQ;
    return 1;
}

int32_t kqTransformSequence1_5::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time)
{
    return getQuaternionAndTranslation(q, v, time, _lastTime, nullptr);
}

int32_t kqTransformSequence1_5::getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time,
                                                            int32_t& hint, kqTransformSourceParameters*)
{
    Interval k;
    // One search serves both results, so the rotation and the translation belong to the same
    // instant. The scale is not part of the answer.
    if (findInterval(time, hint, k))
    {
        q = interpolatedRotation(k);
        v = interpolatedTranslation(k);
    }
    else
    {
        q = kIdentityQ;
        v = kZero3;
    }
    return 1;
}

void kqTransformSequence1_5::getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const
{
    // A single-key interval makes each channel return its key at index without blending. Channels
    // that are not driven contribute their neutral value, unlike in the base version.
    interpolatedMatrix(Interval{index, index, 0.0f, true}, out);
}

void kqTransformSequence1_5::setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m)
{
    const Decomposed d = decompose(m);
    // Only driven channels are written, so whatever m holds of the others is lost. A driven
    // channel whose list is too short drops its value in put.
    if (_drivenChannels & KQ_MATH_TRANSFORM_TRANSLATION)
        put(_xlateList, index, d.translation);
    if (_drivenChannels & KQ_MATH_TRANSFORM_SCALE)
        put(_scaleList, index, d.scale);
    if (_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
        put(_quatList, index, d.rotation);
    else if (_drivenChannels & KQ_MATH_TRANSFORM_EULER_ROTATION)
    {
        float x, y, z;
        // The angles arrive in radians and are stored as degrees, the unit eulerRotation reads.
        d.rotation.getEuler(x, y, z);
        put(_quatList, index, Math::kqQuaternionf{x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees, 0.0f});
    }
}

void kqTransformSequence1_5::finishRead()
{
    // The base finishes first; after that a duration other than -1 is kept as read.
    kqTransformSequence::finishRead();
    if (_animationDuration != -1)
        return;
    const int32_t n = getKeyframeCount();
    // Keys from 1 s to 4 s give 3 s, which puts the cycle end on the last key, so LOOP has no
    // closing gap. The subtraction is unsigned because times from a file may lie far enough apart
    // to overflow a signed one.
    _animationDuration = n == 0 ? 0 : int64_t(uint64_t((*_timeListLong)[n - 1]) - uint64_t((*_timeListLong)[0]));
}

void kqTransformSequence1_5::removeTranslationChannel()
{
    // The bit is cleared and the pointer set to null together with the release, so later queries
    // get a zero translation and do not touch the released list.
    _drivenChannels &= uint8_t(~KQ_MATH_TRANSFORM_TRANSLATION);
    if (_xlateList)
        _xlateList->release();
    _xlateList = nullptr;
}

void kqTransformSequence1_5::removeQuaternionRotationChannel()
{
    _drivenChannels &= uint8_t(~KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    if (_quatList)
        _quatList->release();
    _quatList = nullptr;
}

void kqTransformSequence1_5::removeScaleChannel()
{
    _drivenChannels &= uint8_t(~KQ_MATH_TRANSFORM_SCALE);
    if (_scaleList)
        _scaleList->release();
    _scaleList = nullptr;
}

bool kqTransformSequence1_5::setKeyframeCount(int32_t n)
{
    // The times are resized first, and if that fails no channel is touched.
    if (n < 0 || !_timeListLong || _timeListLong->setCount(n) != Core::kSuccess)
        return false;
    bool ok = true;
    if (_xlateList && (_drivenChannels & KQ_MATH_TRANSFORM_TRANSLATION))
        ok = _xlateList->setCount(n) == Core::kSuccess && ok;
    if (_quatList && (_drivenChannels & (KQ_MATH_TRANSFORM_QUATERNION_ROTATION | KQ_MATH_TRANSFORM_EULER_ROTATION)))
        ok = _quatList->setCount(n) == Core::kSuccess && ok;
    if (_scaleList && (_drivenChannels & KQ_MATH_TRANSFORM_SCALE))
        ok = _scaleList->setCount(n) == Core::kSuccess && ok;
    return ok;
}

// Doubles the key at index: A, B, C with index 1 becomes A, B, B, C. The new key has the same time
// as the old one, an interval of no length that evaluates to its lower key until a new time is
// set. An index equal to the count is refused, so this cannot append.
bool kqTransformSequence1_5::insertKeyframe(int32_t index)
{
    const int32_t n = getKeyframeCount();
    if (index < 0 || index >= n)
        return false;
    _timeListLong->insertAt(index, (*_timeListLong)[index]);
    // Each list is checked by its own length, since a channel may be absent or hold fewer keys
    // than there are times.
    if (index < getTranslationCount())
        _xlateList->insertAt(index, (*_xlateList)[index]);
    if (index < getRotationCount())
        _quatList->insertAt(index, (*_quatList)[index]);
    if (index < getScaleCount())
        _scaleList->insertAt(index, (*_scaleList)[index]);
    for (Math::kqVec3fList* data : {_interpolationDataTranslation, _interpolationDataRotation, _interpolationDataScale})
        if (data && 2 * index + 1 < data->getCount())
        {
            // Copied out first, because inserting into the list may move the storage the two
            // points are read from.
            const Math::kqVec3f pair[2] = {(*data)[2 * index], (*data)[2 * index + 1]};
            data->insert(2 * index, 2, pair);
        }
    return true;
}

bool kqTransformSequence1_5::removeKeyframe(int32_t index)
{
    if (index < 0 || index >= getKeyframeCount())
        return false;
    // The second argument is the size of one element in bytes.
    _timeListLong->removeElement(index, int32_t(sizeof(int64_t)));
    if (index < getTranslationCount())
        _xlateList->removeElement(index, int32_t(sizeof(Math::kqVec3f)));
    if (index < getRotationCount())
        _quatList->removeElement(index, int32_t(sizeof(Math::kqQuaternionf)));
    if (index < getScaleCount())
        _scaleList->removeElement(index, int32_t(sizeof(Math::kqVec3f)));
    for (Math::kqVec3fList* data : {_interpolationDataTranslation, _interpolationDataRotation, _interpolationDataScale})
        if (data && 2 * index + 1 < data->getCount())
            data->remove(2 * index, 2, int32_t(sizeof(Math::kqVec3f)));
    return true;
}

// These accessors look at the lists alone and not at the driven channels. A write outside the list
// is dropped, and a read gives zero translation, identity rotation, unit scale or time 0.
void kqTransformSequence1_5::setTranslation(int32_t index, const Math::kqVec3f& v) { put(_xlateList, index, v); }
Math::kqVec3f kqTransformSequence1_5::getTranslation(int32_t index) const { return at(_xlateList, index, kZero3); }
void kqTransformSequence1_5::setQuaternion(int32_t index, const Math::kqQuaternionf& q) { put(_quatList, index, q); }
Math::kqQuaternionf kqTransformSequence1_5::getQuaternion(int32_t index) const { return at(_quatList, index, kIdentityQ); }
void kqTransformSequence1_5::setEulerRotation(int32_t index, const Math::kqVec3f& d)
{
    // Degrees in x, y and z with w = 0, sharing the list with quaternion keys. Nothing marks the
    // entry as Euler angles; that depends on the driven channel.
    put(_quatList, index, Math::kqQuaternionf{d.x, d.y, d.z, 0.0f});
}
Math::kqVec3f kqTransformSequence1_5::getEulerRotation(int32_t index) const
{
    // Returns x, y and z as stored; for a sequence of quaternion keys these are quaternion
    // components, not degrees.
    const Math::kqQuaternionf q = at(_quatList, index, Math::kqQuaternionf{0, 0, 0, 0});
    return {q.x, q.y, q.z};
}
void kqTransformSequence1_5::setScale(int32_t index, const Math::kqVec3f& v) { put(_scaleList, index, v); }
Math::kqVec3f kqTransformSequence1_5::getScale(int32_t index) const { return at(_scaleList, index, kOne3); }
void kqTransformSequence1_5::setTimeAsLong(int32_t index, int64_t ns) { put(_timeListLong, index, ns); }
int64_t kqTransformSequence1_5::getTimeAsLong(int32_t index) const { return at(_timeListLong, index, int64_t(0)); }

namespace
{
// A channel's Bezier data list: two points per key, made in the sequence's pool.
void setData(Core::kqObject* owner, Math::kqVec3fList*& data, bool on, int32_t keys)
{
    if (!on)
    {
        if (data)
            data->release();
        data = nullptr;
        return;
    }
    if (!data)
        data = Math::kqVec3fList::instantiateFromPool(owner->getMemoryPool());
    // Grows but does not shrink, so control points already set survive. Four keys need eight
    // points.
    if (data && data->getCount() < 2 * keys)
        data->setCount(2 * keys);
}

// A channel's key list made (sized to the keys) or dropped.
template <class L> void setList(Core::kqObject* owner, L*& list, bool on, int32_t keys)
{
    if (!on)
    {
        if (list)
            list->release();
        list = nullptr;
        return;
    }
    if (!list)
        list = L::instantiateFromPool(owner->getMemoryPool());
    // A list that is already long enough is left as it is, with its values.
    if (list && list->getCount() < keys)
        list->setCount(keys);
}
} // namespace

void kqTransformSequence1_5::setInterpolationMethod(int32_t channel, int32_t value)
{
    // channel is a channel flag, not an index into _interpolationMethod. A channel set to anything
    // but BEZIER here loses its control points, so switching away and back does not restore them.
    const bool bezier = value == Math::KQ_MATH_INTERPOLATION_BEZIER;
    const int32_t keys = getKeyframeCount();
    switch (channel)
    {
    case KQ_MATH_TRANSFORM_TRANSLATION:
        _interpolationMethod[kChannelTranslation] = uint8_t(value);
        setData(this, _interpolationDataTranslation, bezier, keys);
        break;
    case KQ_MATH_TRANSFORM_QUATERNION_ROTATION:
        _interpolationMethod[kChannelRotation] = uint8_t(value);
        // Quaternion keys have no Bezier form: the data is dropped even when value is BEZIER, and
        // interpolatedRotation then uses the normalised blend.
        setData(this, _interpolationDataRotation, false, keys);
        break;
    case KQ_MATH_TRANSFORM_EULER_ROTATION:
        _interpolationMethod[kChannelRotation] = uint8_t(value);
        setData(this, _interpolationDataRotation, bezier, keys);
        break;
    case KQ_MATH_TRANSFORM_SCALE:
        _interpolationMethod[kChannelScale] = uint8_t(value);
        setData(this, _interpolationDataScale, bezier, keys);
        break;
    default:
        break;
    }
}

int32_t kqTransformSequence1_5::getInterpolationMethod(int32_t channel) const
{
    switch (channel)
    {
    case KQ_MATH_TRANSFORM_TRANSLATION:
        return _interpolationMethod[kChannelTranslation];
    case KQ_MATH_TRANSFORM_QUATERNION_ROTATION:
    case KQ_MATH_TRANSFORM_EULER_ROTATION:
        return _interpolationMethod[kChannelRotation];
    case KQ_MATH_TRANSFORM_SCALE:
        return _interpolationMethod[kChannelScale];
    default:
        // Also the answer for several flags combined, since each case matches one flag alone.
        return -1;
    }
}

// Resets the sequence to a new set of channels: methods go back to their defaults, and the Bezier
// data of all three channels is dropped. Translation and scale lists are made or released to match
// the flags, while key times stay.
void kqTransformSequence1_5::setComponentChannels(uint32_t flags)
{
    const uint32_t before = _drivenChannels;
    const int32_t keys = getKeyframeCount();
    const uint32_t rotation = KQ_MATH_TRANSFORM_QUATERNION_ROTATION | KQ_MATH_TRANSFORM_EULER_ROTATION;
    _drivenChannels = uint8_t(flags);
    setList(this, _xlateList, flags & KQ_MATH_TRANSFORM_TRANSLATION, keys);
    _interpolationMethod[kChannelTranslation] = Math::KQ_MATH_INTERPOLATION_LINEAR;
    if (flags & rotation)
    {
        // Both rotation forms share one list, so it is made here just when neither was driven
        // before. Its stored values are not converted on a change of form, and it is not released
        // when rotation is switched off.
        if (!(before & rotation))
            setList(this, _quatList, true, keys);
        _interpolationMethod[kChannelRotation] = (flags & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
                                                     ? Math::KQ_MATH_INTERPOLATION_SLERP
                                                     : Math::KQ_MATH_INTERPOLATION_LINEAR;
    }
    setList(this, _scaleList, flags & KQ_MATH_TRANSFORM_SCALE, keys);
    _interpolationMethod[kChannelScale] = Math::KQ_MATH_INTERPOLATION_LINEAR;
    setData(this, _interpolationDataTranslation, false, keys);
    setData(this, _interpolationDataRotation, false, keys);
    setData(this, _interpolationDataScale, false, keys);
}

void kqTransformSequence1_5::setBezierControlPoints(int32_t index, int32_t channel, const Math::kqVec3f& out,
                                                    const Math::kqVec3f& in)
{
    // Points at the member itself, so that setData can store a newly made list in it.
    Math::kqVec3fList** data = nullptr;
    if (channel == KQ_MATH_TRANSFORM_TRANSLATION)
        data = &_interpolationDataTranslation;
    else if (channel == KQ_MATH_TRANSFORM_QUATERNION_ROTATION || channel == KQ_MATH_TRANSFORM_EULER_ROTATION)
        data = &_interpolationDataRotation;
    else if (channel == KQ_MATH_TRANSFORM_SCALE)
        data = &_interpolationDataScale;
    if (!data || index < 0)
        return;
    setData(this, *data, true, getKeyframeCount());
    // For key 3, out goes to entry 6 and in to entry 7: the point after this key and the one
    // before the next, in the order interpolateBezier gets them. The interpolation method is not
    // changed, so with LINEAR or NONE set the points have no effect.
    put(*data, 2 * index, out);
    put(*data, 2 * index + 1, in);
}

void kqTransformSequence1_5::makeQuaternionsContinuous()
{
    for (int32_t k = 1; k < getRotationCount(); ++k)
    {
        Math::kqQuaternionf& q = (*_quatList)[k];
        // Flips a key that is nearly the exact negative of the one before, the same rotation with
        // opposite sign. Because each key is compared with its already corrected neighbour, q, -q,
        // -q ends as q, q, q. Keys further apart keep their sign even when the dot product is
        // negative.
        if ((*_quatList)[k - 1].dot(q) < -0.99999f)
            q.set(-q.x, -q.y, -q.z, -q.w);
    }
}

void kqTransformSequence1_5::addTranslationChannel()
{
    // A channel that is already driven keeps its method and control points; the reset below is for
    // a newly added one.
    if (_drivenChannels & KQ_MATH_TRANSFORM_TRANSLATION)
        return;
    _drivenChannels |= uint8_t(KQ_MATH_TRANSFORM_TRANSLATION);
    setList(this, _xlateList, true, getKeyframeCount());
    _interpolationMethod[kChannelTranslation] = Math::KQ_MATH_INTERPOLATION_LINEAR;
    setData(this, _interpolationDataTranslation, false, 0);
}

void kqTransformSequence1_5::addQuaternionChannel()
{
    if (_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
        return;
    _drivenChannels |= uint8_t(KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    setList(this, _quatList, true, getKeyframeCount());
    // LINEAR here means the normalised blend, whereas setComponentChannels starts quaternions with
    // SLERP.
    _interpolationMethod[kChannelRotation] = Math::KQ_MATH_INTERPOLATION_LINEAR;
    setData(this, _interpolationDataRotation, false, 0);
}

void kqTransformSequence1_5::addScaleChannel()
{
    if (_drivenChannels & KQ_MATH_TRANSFORM_SCALE)
        return;
    _drivenChannels |= uint8_t(KQ_MATH_TRANSFORM_SCALE);
    setList(this, _scaleList, true, getKeyframeCount());
    _interpolationMethod[kChannelScale] = Math::KQ_MATH_INTERPOLATION_LINEAR;
    setData(this, _interpolationDataScale, false, 0);
}

bool kqTransformSequence1_5::isTranslationListEqual(const kqTransformSequence1_5* other, float tolerance) const
{
    // True means two separate lists with matching keys. The same object, or two sequences sharing
    // one list, gives false, so false does not prove that the keys differ.
    if (!other || other == this || !_xlateList || !other->_xlateList || _xlateList == other->_xlateList)
        return false;
    if (!(_drivenChannels & other->_drivenChannels & KQ_MATH_TRANSFORM_TRANSLATION))
        return false;
    const int32_t n = _xlateList->getCount();
    if (n != other->_xlateList->getCount())
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        const Math::kqVec3f& a = (*_xlateList)[i];
        const Math::kqVec3f& b = (*other->_xlateList)[i];
        // Written as a negated "within tolerance" so that a NaN in either key makes the lists
        // unequal.
        if (!(std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
              std::fabs(a.z - b.z) <= tolerance))
            return false;
    }
    return true;
}

bool kqTransformSequence1_5::isQuaternionListEqual(const kqTransformSequence1_5* other, float tolerance) const
{
    if (!other || other == this || !_quatList || !other->_quatList || _quatList == other->_quatList)
        return false;
    const int32_t n = _quatList->getCount();
    if (n != other->_quatList->getCount())
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        const float dot = (*_quatList)[i].dot((*other->_quatList)[i]);
        // A dot product near 1 means nearly the same rotation for unit keys. The sign counts too:
        // q and -q are reported as different although they turn alike.
        if (!(dot >= 0.0f && 1.0f - dot <= tolerance))
            return false;
    }
    return true;
}

bool kqTransformSequence1_5::isTimeListEqual(const kqTransformSequence1_5* other, int64_t tolerance) const
{
    if (!other || other == this || !_timeListLong || !other->_timeListLong || _timeListLong == other->_timeListLong)
        return false;
    const int32_t n = _timeListLong->getCount();
    if (n != other->_timeListLong->getCount())
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        const int64_t a = (*_timeListLong)[i];
        const int64_t b = (*other->_timeListLong)[i];
        // The difference in unsigned arithmetic: times of opposite extremes do not overflow.
        const uint64_t d = a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
        // A negative tolerance matches nothing; it is tested first because its conversion to
        // unsigned would give a huge limit. A tolerance of 0 asks for identical times.
        if (tolerance < 0 || d > uint64_t(tolerance))
            return false;
    }
    return true;
}

bool kqTransformSequence1_5::areKeysEqual(int32_t i, int32_t j, float translationTolerance, float eulerTolerance,
                                          float scaleTolerance, double quaternionTolerance) const
{
    const int32_t n = getKeyframeCount();
    if (i < 0 || j < 0 || i >= n || j >= n)
        return false;
    auto near3 = [](const Math::kqVec3f& a, const Math::kqVec3f& b, float tol) {
        return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
    };
    // Keys missing from a channel read as the same neutral value, so an absent channel compares
    // equal. Key times are not compared.
    if (!near3(getTranslation(i), getTranslation(j), translationTolerance) ||
        !near3(getEulerRotation(i), getEulerRotation(j), eulerTolerance) ||
        !near3(getScale(i), getScale(j), scaleTolerance))
        return false;
    const Math::kqQuaternionf a = getQuaternion(i);
    const Math::kqQuaternionf b = getQuaternion(j);
    // Summed in double, to suit a tolerance that may be finer than float can resolve. As in
    // isQuaternionListEqual, keys of opposite sign count as different.
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    return dot >= 0.0 && std::fabs(1.0 - dot) <= quaternionTolerance;
}

} // namespace Vyx::Sg
