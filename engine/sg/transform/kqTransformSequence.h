#pragma once
// Legacy keyframe sequences: per-channel key lists at 64-bit nanosecond times, step, linear,
// spherical or Bezier interpolation, and play modes past the end. Evaluation only changes
// the key hint (the source's _lastTime or the caller's int); it allocates nothing except the
// first getMatrix of a sequence with fewer than two times, which completes the time list.
//
// Keys from files are not trusted: a channel list shorter than the key count gives the
// channel's neutral value for the missing keys, hints are kept in [1, n - 1], a zero or
// negative duration or uniform spacing holds the ends instead of dividing.
#include "engine/core/containers/kqDataList.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg
{

class kqTransformSequence : public kqTransformSource
{
    KQ_DECLARE_CLASS(kqTransformSequence, kqTransformSource)
public:
    // Centre of rotation within 5e-7 of zero in each component.
    bool canBeTransformed() const override;
    // Each key's matrix x m stored back into the key; the centre of rotation becomes zero.
    void transformKeys(const Math::kqMatrix44f& m) override;
    void resetSource() override { _lastTime = 1; }

    virtual int32_t getKeyframeCount() const;
    // Key k's matrix: rotation about the centre, translation, scale.
    virtual void getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const;
    // Key k's translation, scale and quaternion from m.
    virtual void setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m);

    int32_t getInterpolatedQuaternion(Math::kqQuaternionf& out, int64_t time)
    {
        return getQuaternion(out, time);
    }
    int32_t getInterpolatedQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time)
    {
        return getQuaternionAndTranslation(q, v, time);
    }
    void setUniformTimeState(bool on) { _uniformTimeEnabled = on; }

    Math::kqVec3fList* _xlateList;
    Math::kqQuaternionfList* _quatList;
    Math::kqVec3fList* _scaleList;
    Core::kqDoubleList* _timeList;
    double _startTime;
    bool _uniformTimeEnabled;
    Utils::KQ_UTILS_PLAY_MODE _playMode;
    int32_t _lastTime;
    Math::kqVec3f _centerOfRotation;
};

class kqTransformSequence1_5 : public kqTransformSequence
{
    KQ_DECLARE_CLASS(kqTransformSequence1_5, kqTransformSequence)
public:
    int32_t getMatrix(Math::kqMatrix44f& out, int64_t time) override;
    int32_t getMatrix(Math::kqMatrix44f& out, int64_t time, int32_t& hint,
                      kqTransformSourceParameters* parameters) override;
    int32_t getQuaternion(Math::kqQuaternionf& out, int64_t time) override;
    int32_t getQuaternion(Math::kqQuaternionf& out, int64_t time, int32_t& hint,
                          kqTransformSourceParameters* parameters) override;
    int32_t getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time) override;
    int32_t getQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int64_t time,
                                        int32_t& hint, kqTransformSourceParameters* parameters) override;
    // Also no Bezier data list.
    bool canBeTransformed() const override;
    int64_t getFirstFrameTime() const override;
    int64_t getLastFrameTime() const override;

    int32_t getKeyframeCount() const override;
    void getKeyframeMatrix(int32_t index, Math::kqMatrix44f& out) const override;
    void setKeyframeFromMatrix(int32_t index, const Math::kqMatrix44f& m) override;
    // A stored duration of -1 becomes the span of the key times (0 without keys).
    void finishRead() override;

    // Clear the channel's flag and drop its list.
    void removeTranslationChannel();
    void removeQuaternionRotationChannel();
    void removeScaleChannel();

    // Key lists. setKeyframeCount sizes the time list and every driven channel's list.
    bool setKeyframeCount(int32_t n);
    // Inserts a copy of key index before it in every list; removes key index from every list.
    bool insertKeyframe(int32_t index);
    bool removeKeyframe(int32_t index);
    void setTranslation(int32_t index, const Math::kqVec3f& v);
    Math::kqVec3f getTranslation(int32_t index) const;
    int32_t getTranslationCount() const { return _xlateList ? _xlateList->getCount() : 0; }
    void setQuaternion(int32_t index, const Math::kqQuaternionf& q);
    Math::kqQuaternionf getQuaternion(int32_t index) const;
    int32_t getRotationCount() const { return _quatList ? _quatList->getCount() : 0; }
    // Euler angles in degrees, kept in the quaternion list with w = 0.
    void setEulerRotation(int32_t index, const Math::kqVec3f& degrees);
    Math::kqVec3f getEulerRotation(int32_t index) const;
    void setScale(int32_t index, const Math::kqVec3f& v);
    Math::kqVec3f getScale(int32_t index) const;
    int32_t getScaleCount() const { return _scaleList ? _scaleList->getCount() : 0; }
    void setTimeAsLong(int32_t index, int64_t ns);
    int64_t getTimeAsLong(int32_t index) const;

    // Channel 1 translation, 2 or 4 rotation, 8 scale; others ignored (-1 from the getter).
    void setInterpolationMethod(int32_t channel, int32_t value);
    int32_t getInterpolationMethod(int32_t channel) const;
    void setComponentChannels(uint32_t flags);
    uint32_t getComponentChannels() const { return _drivenChannels; }
    // Stores key index's outgoing and incoming control points in the channel's data list.
    void setBezierControlPoints(int32_t index, int32_t channel, const Math::kqVec3f& out,
                                const Math::kqVec3f& in);
    void setKeyframeTimeOffset(int64_t ns) { _keyframeTimeOffset = ns; }
    int64_t getKeyframeTimeOffset() const { return _keyframeTimeOffset; }
    void setDuration(int64_t ns) { _animationDuration = ns; }
    int64_t getDuration() const { return _animationDuration; }
    // Negates a quaternion key whose dot with the one before is below -0.99999.
    void makeQuaternionsContinuous();
    Math::kqVec3fList* getTranslationList() const { return _xlateList; }
    Math::kqQuaternionfList* getQuaternionList() const { return _quatList; }
    Math::kqVec3fList* getScaleList() const { return _scaleList; }

    // A channel not driven yet gets its flag, a list sized to the keys, LINEAR interpolation
    // and no Bezier data; a driven one is left as it is.
    void addTranslationChannel();
    void addQuaternionChannel();
    void addScaleChannel();

    // Comparisons with another sequence; false for the same object or a list both share.
    bool isTranslationListEqual(const kqTransformSequence1_5* other, float tolerance) const;
    bool isQuaternionListEqual(const kqTransformSequence1_5* other, float tolerance) const;
    bool isTimeListEqual(const kqTransformSequence1_5* other, int64_t tolerance) const;
    // Keys i and j of this sequence within the tolerances (quaternions: same side, 1 - dot).
    bool areKeysEqual(int32_t i, int32_t j, float translationTolerance, float eulerTolerance,
                      float scaleTolerance, double quaternionTolerance) const;

    Core::kqLongList* _timeListLong;
    Math::kqVec3fList* _interpolationDataTranslation;
    Math::kqVec3fList* _interpolationDataRotation;
    Math::kqVec3fList* _interpolationDataScale;
    uint8_t _drivenChannels;
    uint8_t _interpolationMethod[3];
    int64_t _keyframeTimeOffset;
    int64_t _animationDuration;
    Core::kqObject* _deprecatedField;

private:
    struct Interval
    {
        int32_t lower;
        int32_t upper;
        float t;
        bool single; // the value of key `lower` alone
    };
    // The key interval of a time (steps 2 to 6 of the evaluation), or false without keys.
    bool findInterval(int64_t time, int32_t& hint, Interval& out) const;
    void interpolatedMatrix(const Interval& k, Math::kqMatrix44f& out) const;
    Math::kqQuaternionf interpolatedRotation(const Interval& k) const;
    // The Euler keys' rotation block (identity elsewhere).
    void eulerRotation(const Interval& k, Math::kqMatrix44f& out) const;
    Math::kqVec3f interpolatedTranslation(const Interval& k) const;
    void ensureTwoTimes();
};

// The key interval of a legacy time list: from the hint, up while key[h] < time, else down
// while time < key[h - 1]; lower = h - 1, upper = h, t the fraction (0 for spans under
// 1 µs). A list of fewer than two times first gets `_animationDuration` appended. The hint
// stays in [1, n - 1]. False when the list cannot hold two times.
bool kqFindKeyframeInterval(kqTransformSequence1_5* sequence, double time, int32_t& lower, int32_t& upper,
                            float& t, int32_t& hint);

// Negates b when a.b < 0, lerps per component, normalises unless the squared length is at
// most 5e-7.
Math::kqQuaternionf kqNormalizedLerp(float t, const Math::kqQuaternionf& a, Math::kqQuaternionf b);

// x wrapped into [0, length) for length > 0, and the whole cycles before it (floor).
// Non-finite or non-positive lengths give x unchanged and 0 cycles.
double kqWrapTime(double x, double length, double& cycles);

} // namespace Vyx::Sg
