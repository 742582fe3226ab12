// The flat source's evaluation and edits. Its arrays may come from a file: only keys that
// both arrays hold whole are read, a channel whose offset does not fit the stride is left
// out, and a zero or negative duration holds the ends instead of dividing.
#include <algorithm>
#include <cmath>

#include "engine/sg/transform/kqTransformFunctions.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/traversal/kqTraversalVector.h"

namespace Vyx::Sg
{

namespace
{

// Floats that a quaternion takes in a key's record; translation, scale and Euler angles take
// kVec3Width each. setComponentChannels lays the records out with these widths and channel()
// checks its bounds with the same ones, so the two must stay in step.
constexpr int32_t kQuaternionWidth = 4;
constexpr int32_t kVec3Width = 3;

// Keeps a blend fraction in [0, 1], so that key times out of order cannot make getMatrix
// extrapolate beyond its two keys.
float clamp01(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // NaN gives 0
}

// Sets the translation row to c - c * R, for row vectors, so that the rotation leaves the point c
// where it is. With c = (1, 0, 0) and a half turn about z, row 0 is (-1, 0, 0), the x offset is 1
// - (-1) = 2, and c maps to -1 + 2 = 1. The old translation row is overwritten, so this has to run
// before a key's translation is added.
void aboutCentre(const Math::kqVec4f& c, Math::kqMatrix44f& m)
{
    const float cv[3] = {c.x, c.y, c.z};
    for (int j = 0; j < 3; ++j)
        m.m[12 + j] = cv[j] - (c.x * m.m[j] + c.y * m.m[4 + j] + c.z * m.m[8 + j]);
}

} // namespace

// The smallest of four limits: whole records in the data count, the time count, and what each
// allocated block really holds in bytes. The divisions round down, so 30 floats at a stride of 12
// give 2 keys and the partial third is ignored. The channel getters and getMatrix rely on this
// bound for their reads.
int32_t kqTransformSource3::getKeyCount() const
{
    if (_dataStride <= 0)
        return 0;
    const uint32_t byData = _data._count / uint32_t(_dataStride);
    const uint32_t n = std::min(byData, _times._count);
    const uint32_t byTimeBlock = _times._storage._block ? uint32_t(_times._storage._size / sizeof(float)) : 0;
    const uint32_t byDataBlock =
        _data._storage._block ? uint32_t(_data._storage._size / sizeof(float)) / uint32_t(_dataStride) : 0;
    return int32_t(std::min({n, byTimeBlock, byDataBlock, uint32_t(INT32_MAX)}));
}

// Address of one channel inside key i's record, or null when the key or the channel does not fit.
// With a stride of 8, an offset of 7 and a width of 3 end at 10 and are refused. The pointer is
// writable, and the edit methods store through it.
float* kqTransformSource3::channel(int32_t i, int32_t offset, int32_t width) const
{
    if (i < 0 || i >= getKeyCount() || offset + width > _dataStride)
        return nullptr;
    // The index is widened before multiplying, so a large key number times the stride cannot
    // overflow 32 bits.
    return static_cast<float*>(_data._storage._block) + size_t(offset) + size_t(i) * size_t(_dataStride);
}

float* kqTransformSource3::getQuaternion(int32_t i) const
{
    if (!(_componentChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION))
        return nullptr;
    return channel(i, _channelOffsets[kChannelRotation], kQuaternionWidth);
}

// Null whenever the quaternion flag is also set: both kinds of rotation share one offset slot, and
// the quaternion then owns it.
float* kqTransformSource3::getEulerRotation(int32_t i) const
{
    if (!(_componentChannels & KQ_MATH_TRANSFORM_EULER_ROTATION) ||
        (_componentChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION))
        return nullptr;
    return channel(i, _channelOffsets[kChannelRotation], kVec3Width);
}

float* kqTransformSource3::getTranslation(int32_t i) const
{
    if (!(_componentChannels & KQ_MATH_TRANSFORM_TRANSLATION))
        return nullptr;
    return channel(i, _channelOffsets[kChannelTranslation], kVec3Width);
}

float* kqTransformSource3::getScale(int32_t i) const
{
    if (!(_componentChannels & KQ_MATH_TRANSFORM_SCALE))
        return nullptr;
    return channel(i, _channelOffsets[kChannelScale], kVec3Width);
}

// Packs the set channels one after another in the order of the tests below and gives each its
// default interpolation. Quaternion, translation and scale get offsets 0, 4 and 7. Stored floats
// are not moved, so a caller that changes the layout must call resize and fill the keys again, as
// buildFromSequence does.
void kqTransformSource3::setComponentChannels(uint32_t flags)
{
    int32_t offset = 0;
    _channelOffsets[0] = _channelOffsets[1] = _channelOffsets[2] = 0;
    if (flags & KQ_MATH_TRANSFORM_QUATERNION_ROTATION)
    {
        _channelOffsets[kChannelRotation] = uint8_t(offset);
        _interpolationMethod[kChannelRotation] = Math::KQ_MATH_INTERPOLATION_SLERP;
        offset += kQuaternionWidth;
    }
    if (flags & KQ_MATH_TRANSFORM_TRANSLATION)
    {
        _channelOffsets[kChannelTranslation] = uint8_t(offset);
        _interpolationMethod[kChannelTranslation] = Math::KQ_MATH_INTERPOLATION_LINEAR;
        offset += kVec3Width;
    }
    // Euler angles take the rotation's place; beside a quaternion they have none.
    if ((flags & KQ_MATH_TRANSFORM_EULER_ROTATION) && !(flags & KQ_MATH_TRANSFORM_QUATERNION_ROTATION))
    {
        _channelOffsets[kChannelRotation] = uint8_t(offset);
        _interpolationMethod[kChannelRotation] = Math::KQ_MATH_INTERPOLATION_LINEAR;
        offset += kVec3Width;
    }
    if (flags & KQ_MATH_TRANSFORM_SCALE)
    {
        _channelOffsets[kChannelScale] = uint8_t(offset);
        _interpolationMethod[kChannelScale] = Math::KQ_MATH_INTERPOLATION_LINEAR;
        offset += kVec3Width;
    }
    _componentChannels = flags;
    // Rounds the record up to a multiple of four floats: 10 used floats give a stride of 12. With
    // no channels the stride is 0 and getKeyCount answers 0.
    _dataStride = (offset + 3) & ~3;
}

bool kqTransformSource3::resize(int32_t keys)
{
    // The product is formed in 64 bits, so a count too large for the int32 setCount argument is
    // refused before either array is touched.
    if (keys < 0 || _dataStride < 0 || int64_t(keys) * _dataStride > INT32_MAX)
        return false;
    kqPlainVector<float> data{_data};
    kqPlainVector<float> times{_times};
    return data.setCount(keys * _dataStride) && times.setCount(keys);
}

// Checks the time array alone, by count and by block size, so it does not depend on the data array
// or stride. An index out of range is ignored.
void kqTransformSource3::setTime(int32_t i, float t)
{
    if (i >= 0 && uint32_t(i) < _times._count && size_t(i) < _times._storage._size / sizeof(float))
        static_cast<float*>(_times._storage._block)[i] = t;
}

float kqTransformSource3::getTime(int32_t i) const
{
    if (i >= 0 && uint32_t(i) < _times._count && size_t(i) < _times._storage._size / sizeof(float))
        return static_cast<const float*>(_times._storage._block)[i];
    // An index out of range reads as 0, which a caller cannot tell from a real key at time 0.
    return 0.0f;
}

// The channel is a single transform flag, not a mask: a combination of flags matches no branch and
// changes nothing. Quaternion and Euler rotation share one method slot.
void kqTransformSource3::setInterpolationMethod(int32_t channel, int32_t value)
{
    if (channel == KQ_MATH_TRANSFORM_TRANSLATION)
        _interpolationMethod[kChannelTranslation] = uint8_t(value);
    else if (channel == KQ_MATH_TRANSFORM_QUATERNION_ROTATION || channel == KQ_MATH_TRANSFORM_EULER_ROTATION)
        _interpolationMethod[kChannelRotation] = uint8_t(value);
    else if (channel == KQ_MATH_TRANSFORM_SCALE)
        _interpolationMethod[kChannelScale] = uint8_t(value);
}

int32_t kqTransformSource3::getInterpolationMethod(int32_t channel) const
{
    if (channel == KQ_MATH_TRANSFORM_TRANSLATION)
        return _interpolationMethod[kChannelTranslation];
    if (channel == KQ_MATH_TRANSFORM_QUATERNION_ROTATION || channel == KQ_MATH_TRANSFORM_EULER_ROTATION)
        return _interpolationMethod[kChannelRotation];
    if (channel == KQ_MATH_TRANSFORM_SCALE)
        return _interpolationMethod[kChannelScale];
    // Distinguishes an unknown channel from a stored method, which is a uint8_t and so never
    // negative.
    return -1;
}

// Finds the two keys around the time, then builds the matrix in a fixed order: rotation about the
// centre, translation, scale. The result is 1 even without keys, when out is the identity. A time
// before the first key is not wrapped and holds that key.
int32_t kqTransformSource3::getMatrix(Math::kqMatrix44f& out, float time) const
{
    out = Math::kqMatrix44fIdentity;
    const int32_t n = getKeyCount();
    if (n == 0)
        return 1;
    const float* times = static_cast<const float*>(_times._storage._block);
    const float d = _duration;
    float x = time - _keyframeTimeOffset;
    if (_playMode == Utils::KQ_UTILS_PLAY_MODE_CLAMP)
    {
        // Without a cycle length there is nothing to clamp to: the search holds the last key.
        if (d > 0.0f)
            x = std::min(x, d);
    }
    else if (x >= d && d > 0.0f && std::isfinite(d))
    {
        double cycles;
        // Brings x back into one cycle and reports the number of cycles passed. Bounce plays odd
        // cycles backwards: with a duration of 2, a wrapped x of 0.5 in cycle 1 becomes 1.5.
        x = float(kqWrapTime(double(x), double(d), cycles));
        if (_playMode == Utils::KQ_UTILS_PLAY_MODE_BOUNCE && std::fmod(cycles, 2.0) != 0.0)
            x = d - x;
    }
    // x >= D with no usable duration stays: the search then holds the last key.
    const int32_t index = int32_t(std::lower_bound(times, times + n, x) - times);
    int32_t lower, upper;
    float t = 0.0f;
    if (index == 0)
    {
        lower = 0;
        // A single key is paired with itself, so the reads of the upper key below stay valid.
        upper = n > 1 ? 1 : 0;
    }
    else if (index >= n)
    {
        lower = n - 1;
        // Past the last key the partner is key 0. Loop mode blends towards it over the gap before
        // the cycle ends: with the last key at 3, a duration of 4 and x = 3.5, t is 0.5. In the
        // other modes t stays 0 and the last key holds.
        upper = 0;
        if (_playMode == Utils::KQ_UTILS_PLAY_MODE_LOOP && d - times[n - 1] > 0.0f)
            t = clamp01((x - times[n - 1]) / (d - times[n - 1]));
    }
    else
    {
        // The search gives the first key not before x. For keys at 0, 1 and 2, x = 1.25 gives
        // index 2, so lower 1, upper 2 and t = 0.25; x = 1 gives index 1 and t = 1, which is key 1
        // exactly.
        lower = index - 1;
        upper = index;
        const float span = times[upper] - times[lower];
        t = span > 0.0f ? clamp01((x - times[lower]) / span) : 0.0f;
    }

    if (const float* qa = getQuaternion(lower))
    {
        // Needs no null check: upper is also below the key count, and the flag and offset tests
        // are the same ones lower has passed. The same holds for translation and scale.
        const float* qb = getQuaternion(upper);
        const Math::kqQuaternionf a{qa[0], qa[1], qa[2], qa[3]};
        const Math::kqQuaternionf b{qb[0], qb[1], qb[2], qb[3]};
        // Starts as the identity, which is what an unknown interpolation method leaves in place.
        Math::kqQuaternionf q{0.0f, 0.0f, 0.0f, 1.0f};
        switch (_interpolationMethod[kChannelRotation])
        {
        case Math::KQ_MATH_INTERPOLATION_NONE:
            q = a;
            break;
        case Math::KQ_MATH_INTERPOLATION_SLERP:
            q.slerp(t, a, b);
            break;
        case Math::KQ_MATH_INTERPOLATION_LINEAR:
            q = kqNormalizedLerp(t, a, b);
            break;
        default:
            break;
        }
        kqRotationBlock(out, q);
        // Must come before the translation is added, because it overwrites the translation row.
        aboutCentre(_centerOfRotation, out);
    }
    if (const float* ta = getTranslation(lower))
    {
        const float* tb = getTranslation(upper);
        // Step for 0; every other method blends linearly.
        const float f = _interpolationMethod[kChannelTranslation] == Math::KQ_MATH_INTERPOLATION_NONE ? 0.0f : t;
        for (int c = 0; c < 3; ++c)
            out.m[12 + c] += ta[c] + f * (tb[c] - ta[c]);
    }
    if (const float* sa = getScale(lower))
    {
        const float* sb = getScale(upper);
        const float f = _interpolationMethod[kChannelScale] == Math::KQ_MATH_INTERPOLATION_NONE ? 0.0f : t;
        // Scales the three axis rows, so scale acts before rotation on a row vector. The
        // translation row is left out, and neither the key's translation nor the centre offset is
        // scaled.
        for (int row = 0; row < 3; ++row)
        {
            const float s = sa[row] + f * (sb[row] - sa[row]);
            for (int c = 0; c < 3; ++c)
                out.m[4 * row + c] *= s;
        }
    }
    return 1;
}

// Builds the same matrix as getMatrix for one stored key, without time or blending. A bad index
// gives the identity, since each channel getter then answers null.
void kqTransformSource3::getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const
{
    out = Math::kqMatrix44fIdentity;
    if (const float* q = getQuaternion(index))
    {
        kqRotationBlock(out, Math::kqQuaternionf{q[0], q[1], q[2], q[3]});
        aboutCentre(_centerOfRotation, out);
    }
    if (const float* v = getTranslation(index))
        for (int c = 0; c < 3; ++c)
            out.m[12 + c] += v[c];
    if (const float* s = getScale(index))
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                out.m[4 * row + c] *= s[row];
}

// Splits m into row lengths as scale, a rotation and a translation, and stores those whose
// channels exist. The translation is stored whole, with no allowance for the centre of rotation,
// so getKeyframeMatrix gives it back unchanged only while that centre is zero.
void kqTransformSource3::setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m)
{
    float s[3];
    for (int row = 0; row < 3; ++row)
        s[row] = std::sqrt(m.m[4 * row] * m.m[4 * row] + m.m[4 * row + 1] * m.m[4 * row + 1] +
                           m.m[4 * row + 2] * m.m[4 * row + 2]);
    // Row lengths cannot show a mirroring. Negating all three flips the determinant's sign and
    // leaves a proper rotation for the quaternion: diag(-1, 1, 1) becomes scale (-1, -1, -1) and
    // rotation diag(1, -1, -1), a half turn about x.
    if (m.determinant() < 0.0f)
        for (float& v : s)
            v = -v;
    Math::kqMatrix44f r = m;
    for (int row = 0; row < 3; ++row)
        if (s[row] != 0.0f)
            for (int c = 0; c < 3; ++c)
                r.m[4 * row + c] /= s[row];
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    if (float* v = getTranslation(index))
        for (int c = 0; c < 3; ++c)
            v[c] = m.m[12 + c];
    if (float* sc = getScale(index))
        for (int c = 0; c < 3; ++c)
            sc[c] = s[c];
    if (float* q = getQuaternion(index))
    {
        Math::kqQuaternionf qq;
        qq.setFromMatrix(r);
        q[0] = qq.x;
        q[1] = qq.y;
        q[2] = qq.z;
        q[3] = qq.w;
    }
}

// Rebuilds each key as a matrix, multiplies it by m and splits it again. A key has no place for
// shear, so any that m introduces is not kept.
void kqTransformSource3::transformKeys(const Math::kqMatrix44f& m)
{
    const int32_t n = getKeyCount();
    for (int32_t k = 0; k < n; ++k)
    {
        Math::kqMatrix44f key;
        getKeyframeMatrix(k, key);
        key.postMultiply(m);
        setKeyframeFromMatrix(k, key);
    }
    // Cleared only after the loop: each getKeyframeMatrix call still needs the old centre, whose
    // offset is by then part of the matrix translation and would otherwise be added twice.
    _centerOfRotation = Math::kqVec4f{0.0f, 0.0f, 0.0f, 0.0f};
}

// Converts a legacy sequence into flat keys, with times in float seconds. A null source or one of
// another type changes nothing.
void kqTransformSource3::buildFromSequence(kqTransformSource* source)
{
    if (!source || !source->getMeta()->isOfType(kqTransformSequence::getClassMetaSafe()))
        return;
    auto* seq = static_cast<kqTransformSequence*>(source);
    auto* seq15 = source->getMeta()->isOfType(kqTransformSequence1_5::getClassMetaSafe())
                      ? static_cast<kqTransformSequence1_5*>(source)
                      : nullptr;
    const int32_t keys = seq->getKeyframeCount();
    // Takes the longest of the lists, so there can be more keys than key times; the surplus keys
    // are placed at the duration.
    const int32_t k = std::max({keys, seq->_xlateList ? seq->_xlateList->getCount() : 0,
                                seq->_quatList ? seq->_quatList->getCount() : 0,
                                seq->_scaleList ? seq->_scaleList->getCount() : 0});
    const uint32_t flags = seq15 ? seq15->_drivenChannels
                                 : uint32_t(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION |
                                            KQ_MATH_TRANSFORM_SCALE);
    // Has to precede resize, which computes the data size from the stride set here.
    setComponentChannels(flags);
    if (!resize(k))
        return;
    const int64_t duration = seq15 ? seq15->_animationDuration : 0;
    // The duration's bits as an unsigned count: a negative one becomes its magnitude.
    const uint64_t magnitude = duration < 0 ? uint64_t(0) - uint64_t(duration) : uint64_t(duration);
    _duration = float(double(magnitude) / 1e9);
    _keyframeTimeOffset = seq15 ? float(double(seq15->_keyframeTimeOffset) / 1e9) : 0.0f;
    _playMode = seq->_playMode;
    _centerOfRotation = Math::kqVec4f{seq->_centerOfRotation.x, seq->_centerOfRotation.y,
                                      seq->_centerOfRotation.z, 0.0f};
    // Evenly spaced keys keep only the spacing in their time list: key i lies at i spacings.
    const bool uniform = seq->_uniformTimeEnabled && keys > 0;
    // The first list entry is the spacing here: 0.5 s puts key 3 at 1.5 s. The keys > 0 test above
    // keeps an empty list from being read.
    const double spacing =
        uniform ? std::fabs(double(seq15 ? (*seq15->_timeListLong)[0] : int64_t((*seq->_timeList)[0] * 1e9))) / 1e9
                : 0.0;
    for (int32_t i = 0; i < k; ++i)
    {
        double t = _duration;
        if (uniform)
            t = double(i) * spacing;
        else if (i < keys)
        {
            // The 1_5 list is already in nanoseconds; the older one holds seconds and is scaled to
            // match, dropping fractions of a nanosecond. The sign is discarded, as for the
            // duration.
            const int64_t ns = seq15 ? (*seq15->_timeListLong)[i] : int64_t((*seq->_timeList)[i] * 1e9);
            t = std::fabs(double(ns)) / 1e9;
        }
        setTime(i, float(t));
        const Math::kqVec3f zero{0.0f, 0.0f, 0.0f};
        if (float* v = getTranslation(i))
        {
            const Math::kqVec3f x = seq15 ? seq15->getTranslation(i) : zero;
            v[0] = x.x;
            v[1] = x.y;
            v[2] = x.z;
        }
        if (float* q = getQuaternion(i))
        {
            const Math::kqQuaternionf x = seq15 ? seq15->getQuaternion(i) : Math::kqQuaternionf{0, 0, 0, 1};
            q[0] = x.x;
            q[1] = x.y;
            q[2] = x.z;
            q[3] = x.w;
        }
        // At most one of this and the quaternion branch runs for a key, since both would write the
        // same floats.
        if (float* e = getEulerRotation(i))
        {
            const Math::kqVec3f x = seq15 ? seq15->getEulerRotation(i) : zero;
            e[0] = x.x;
            e[1] = x.y;
            e[2] = x.z;
        }
        if (float* s = getScale(i))
        {
            const Math::kqVec3f x = seq15 ? seq15->getScale(i) : Math::kqVec3f{1, 1, 1};
            s[0] = x.x;
            s[1] = x.y;
            s[2] = x.z;
        }
    }
}

} // namespace Vyx::Sg
