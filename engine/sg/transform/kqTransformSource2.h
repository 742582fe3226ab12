#pragma once
// Named transform sources: the animation system's keyframe sources, with integer key times
// and a caller-held key hint; every operation answers a kqResult (outputs unchanged on
// failure). Also the keyframe channels reached by name and the volume of every key pose.
//
// Keys from files are not trusted: no keys fail, one key is its value, a zero or negative
// duration holds the last key instead of dividing, hints stay inside the keys, and a channel
// list that does not hold the keys needed fails the channel.
#include "engine/core/base/kqBase.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg
{

class kqTransformSource2 : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqTransformSource2, Core::kqNamedObject)
public:
    virtual Core::kqResult getMatrix(Math::kqMatrix44f& out, int32_t time, int32_t& hint);
    virtual Core::kqResult getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t time,
                                                       int32_t& hint);
    // The base forms read the matrix.
    virtual Core::kqResult getTranslation(Math::kqVec3f& out, int32_t time, int32_t& hint);
    virtual Core::kqResult getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t& hint);
    virtual Core::kqResult getEulerRotation(float out[3], int32_t time, int32_t& hint);
    virtual Core::kqResult getScale(float out[3], int32_t time, int32_t& hint);
    virtual Core::kqResult getShear(float out[3], int32_t time, int32_t& hint);
    virtual uint32_t getSupportedTransforms() const { return 0; }
    virtual int32_t getLastKeyTime() const { return -1; }
    virtual int32_t getPlayMode() const { return Utils::KQ_UTILS_PLAY_MODE_MANUAL; }
};

// The keyframed layer: every value getter fails here; the key operations answer "no keys".
class kqTransformSource2Keyframed : public kqTransformSource2
{
    KQ_DECLARE_CLASS(kqTransformSource2Keyframed, kqTransformSource2)
public:
    Core::kqResult getMatrix(Math::kqMatrix44f&, int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getQuaternionAndTranslation(Math::kqQuaternionf&, Math::kqVec3f&, int32_t, int32_t&) override
    {
        return Core::kFailure;
    }
    Core::kqResult getTranslation(Math::kqVec3f&, int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getQuaternion(Math::kqQuaternionf&, int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getEulerRotation(float[3], int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getScale(float[3], int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getShear(float[3], int32_t, int32_t&) override { return Core::kFailure; }
    uint32_t getSupportedTransforms() const override { return 0; }
    int32_t getLastKeyTime() const override { return -1; }
    int32_t getPlayMode() const override { return Utils::KQ_UTILS_PLAY_MODE_MANUAL; }

    virtual Core::kqResult interpolateTranslation(Math::kqVec3f&, int32_t, int32_t, float) { return Core::kFailure; }
    virtual Core::kqResult interpolateQuaternion(Math::kqQuaternionf&, int32_t, int32_t, float)
    {
        return Core::kFailure;
    }
    virtual Core::kqResult interpolateQuaternionAndTranslation(Math::kqQuaternionf&, Math::kqVec3f&, int32_t, int32_t,
                                                               float)
    {
        return Core::kFailure;
    }
    // The fraction of time inside its key interval; lower and hint name the interval.
    virtual float getKeyInterval(int32_t time, int32_t& lower, int32_t& hint);
    virtual int32_t getKeyCount() const { return -1; }
    virtual int32_t getKeyTime(int32_t) const { return 0; }
    virtual int32_t getInterpolation(int32_t) const { return 0; }
    // Inserts a key at time holding the values there, through the channels found by name.
    virtual Core::kqResult insertKeyframe(int32_t time);
};

class kqTransformSequence2 : public kqTransformSource2Keyframed
{
    KQ_DECLARE_CLASS(kqTransformSequence2, kqTransformSource2Keyframed)
public:
    void userReset(bool full) override;

    Core::kqResult getMatrix(Math::kqMatrix44f&, int32_t, int32_t&) override { return Core::kFailure; }
    Core::kqResult getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t time,
                                               int32_t& hint) override;
    Core::kqResult getTranslation(Math::kqVec3f& out, int32_t time, int32_t& hint) override;
    Core::kqResult getQuaternion(Math::kqQuaternionf& out, int32_t time, int32_t& hint) override;
    uint32_t getSupportedTransforms() const override { return _supportedTransforms; }
    int32_t getLastKeyTime() const override;
    int32_t getPlayMode() const override { return _playMode; }
    Core::kqResult interpolateQuaternion(Math::kqQuaternionf& q, int32_t lower, int32_t upper, float t) override
    {
        return interpolateKeys(q, nullptr, lower, upper, t);
    }
    Core::kqResult interpolateQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t lower,
                                                       int32_t upper, float t) override
    {
        return interpolateKeys(q, &v, lower, upper, t);
    }
    // The two above in one, inline: the keyframed bone elements call it directly on an
    // exact sequence, once per bone and frame. Without v the rotation alone; on failure
    // neither output changes.
    Core::kqResult interpolateKeys(Math::kqQuaternionf& q, Math::kqVec3f* v, int32_t lower, int32_t upper,
                                   float t) const
    {
        if (lower < 0 || upper < 0)
            return Core::kFailure;
        const Keys k{lower, upper, t};
        Math::kqQuaternionf q2 = q;
        if (rotationOf(k, q2) != Core::kSuccess)
            return Core::kFailure;
        if (v)
        {
            Math::kqVec3f v2 = *v;
            if (translationOf(k, v2) != Core::kSuccess)
                return Core::kFailure;
            *v = v2;
        }
        q = q2;
        return Core::kSuccess;
    }
    float getKeyInterval(int32_t time, int32_t& lower, int32_t& hint) override;
    int32_t getKeyCount() const override { return _timeList ? _timeList->getCount() : 0; }
    int32_t getKeyTime(int32_t i) const override;
    int32_t getInterpolation(int32_t channel) const override;
    Core::kqResult insertKeyframe(int32_t time) override;

    // Channel 1 -> translation, 2 or 4 -> rotation, 8 -> scale; others ignored.
    void setInterpolation(int32_t channel, int32_t value);
    // Stores the flags, makes the list of each set channel and drops the others'.
    void setSupportedTransforms(uint32_t flags);
    // Key i's translation, quaternion and raw diagonal as scale, per supported channel.
    void setKeyframeFromMatrix(const Math::kqMatrix44f& m, int32_t i);

    Core::kqIntList* _timeList;
    Math::kqVec3fList* _translationList;
    Math::kqQuaternionfList* _quaternionList;
    Math::kqVec3fList* _scaleList;
    Math::kqVec3fList* _shearList;
    Math::kqVec3f _centerOfRotation;
    int32_t _timeOffset;
    int32_t _duration;
    Utils::KQ_UTILS_PLAY_MODE _playMode;
    uint8_t _interpolation[5];
    uint8_t _supportedTransforms;
    int32_t _lastTime;

private:
    struct Keys
    {
        int32_t lower;
        int32_t upper;
        float t;
    };
    bool interval(int32_t time, int32_t& hint, Keys& out) const;
    Core::kqResult translationOf(const Keys& k, Math::kqVec3f& out) const
    {
        const Math::kqVec3fList* l = _translationList;
        if (!l || k.lower >= l->getCount() || k.upper >= l->getCount())
            return Core::kFailure;
        const Math::kqVec3f& a = (*l)[k.lower];
        const Math::kqVec3f& b = (*l)[k.upper];
        if (_interpolation[0] == Math::KQ_MATH_INTERPOLATION_NONE)
            out = a;
        else if (_interpolation[0] == Math::KQ_MATH_INTERPOLATION_LINEAR)
            out = {a.x + k.t * (b.x - a.x), a.y + k.t * (b.y - a.y), a.z + k.t * (b.z - a.z)};
        return Core::kSuccess; // any other method leaves the output as it was
    }
    Core::kqResult rotationOf(const Keys& k, Math::kqQuaternionf& out) const
    {
        const Math::kqQuaternionfList* l = _quaternionList;
        if (!l || k.lower >= l->getCount() || k.upper >= l->getCount())
            return Core::kFailure;
        const Math::kqQuaternionf& a = (*l)[k.lower];
        const Math::kqQuaternionf& b = (*l)[k.upper];
        if (_interpolation[1] == Math::KQ_MATH_INTERPOLATION_NONE)
            out = a;
        else if (_interpolation[1] == Math::KQ_MATH_INTERPOLATION_SLERP)
            out.slerp(k.t, a, b);
        else
            out = normalizedLerp(k.t, a, b);
        return Core::kSuccess;
    }
    static Math::kqQuaternionf normalizedLerp(float t, const Math::kqQuaternionf& a, const Math::kqQuaternionf& b);
};

// A helper object of the named sources (no fields).
class kqTS2Helper : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTS2Helper, Core::kqObject)
};

// The helper's 80-byte record (no field names it): constructing it zero-fills it, destructing
// it leaves it as it is.
inline constexpr size_t kTS2HelperRecordSize = 80;
void kqTS2HelperRecordConstruct(void* record);
void kqTS2HelperRecordDestruct(void* record);

KQ_DECLARE_OBJECT_LIST(kqTransformSource2List, kqTransformSource2)

// The key interval of time over n ascending integer keys from the hint (kept in [1, n - 1]):
// lower = hint - 1, upper = hint, the fraction returned (0 for equal times). Fewer than two
// keys give lower = hint = 0 and 0. The clamped form answers the ends first: at or before
// key 0 lower 0, hint 1, 0; at or after the last key lower n - 2, hint n - 1, 1.
float kqIntegerKeySearch(const int32_t* keys, int32_t n, int64_t time, int32_t& lower, int32_t& hint);
float kqIntegerKeySearchClamped(const int32_t* keys, int32_t n, int64_t time, int32_t& lower, int32_t& hint);

// A keyframe channel ("time", "translation", ...) of any reflected source: the object's own
// list field "_<name>List" (answer false), or a new list in the temporary pool made from the
// memory field "_<name>Array" (answer true: the caller owns it and writes it back). Names
// too long for the field names, unknown channels and unusable arrays give null and false.
bool kqGetKeyframeChannelList(Core::kqObject*& out, Core::kqObject* object, const char* name);

// Extends the volume by its own image under every key pose of a legacy sequence; false and
// nothing changed for another source.
bool kqExtendVolumeBySequence(Math::kqVolume* volume, Core::kqObject* source);

} // namespace Vyx::Sg
