#pragma once
// Animations: motion for a set of named tracks, either transform sources (generic and
// keyframed) or one Ombrel stream. An animation binds to a skeleton (one binding per skeleton
// and reflection type, made on first request) before it plays.
//
// Data from files is not trusted: key counts and time arrays must fit each other, Ombrel
// streams are checked against their block and never written, and Ombrel track indices must
// be below the stream's bones.
#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/anim/ombrel/PgOmbrelDecoder.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "engine/utils/pumps/kqDataPump.h"

namespace Vyx::Anim
{

class kqSkeleton2;
class kqAnimationBinding2;
class kqAnimationBinding2List;
class kqAnimationTransitionList;

class kqAnimation2 : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqAnimation2, kqNamedObject)
public:
    int32_t _priority;
    kqAnimationBinding2List* _bindingList;
    kqAnimationTransitionList* _transitionList;

    virtual int32_t getTransformSourceCount() const { return 0; }
    virtual int32_t getDuration() const { return 0; } // ms
    virtual int32_t getPlayMode() const { return Utils::KQ_UTILS_PLAY_MODE_MANUAL; }
    // Fills the binding for the skeleton; the result is the binding's set-skeleton result.
    virtual void bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton);

    // The binding for the skeleton and reflection type, made when missing; -1 when the
    // animation binds no bone of it, or for kReflectPlaneXY (it has no stored code, so each
    // request would make one more binding).
    int32_t getBindingIndex(kqSkeleton2* skeleton, int32_t reflectionType);
    // The lookup alone; -1 when missing or without a skeleton.
    int32_t findBindingIndex(const kqSkeleton2* skeleton, int32_t reflectionType) const;
    kqAnimationBinding2* getBinding(int32_t index) const;
    void removeBindings(const kqSkeleton2* skeleton);
    void rebindAll();
};
KQ_DECLARE_OBJECT_LIST(kqAnimation2List, kqAnimation2)

class kqAnimation2Generic : public kqAnimation2
{
    KQ_DECLARE_CLASS(kqAnimation2Generic, kqAnimation2)
public:
    Sg::kqTransformSource2List* _transformSourceList;

    int32_t getTransformSourceCount() const override;
    // Fewer than two sources: 0 and MANUAL; else source 1's last key time and play mode.
    int32_t getDuration() const override;
    int32_t getPlayMode() const override;
    void bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton) override;

    Sg::kqTransformSource2* getTransformSource(int32_t i) const;
    // Index of the source named so ignoring case, -1 when none.
    int32_t findTransformSource(const char* name) const;
    // The source a binding gives the bone; null for none.
    Sg::kqTransformSource2* getTransformSourceForBone(const kqAnimationBinding2* binding, int32_t bone) const;
};

class kqAnimation2Keyframed : public kqAnimation2Generic
{
    KQ_DECLARE_CLASS(kqAnimation2Keyframed, kqAnimation2Generic)
public:
    Core::kqMemoryRefValue _timeArray; // int32 ms, ascending
    int32_t _keyframeCount;

    // The keys the time array holds whole: _keyframeCount when it fits, else fewer.
    int32_t getKeyCount() const;
    const int32_t* getKeyTimes() const { return static_cast<const int32_t*>(_timeArray._block); }
    // The last key's time; 0 without keys.
    int32_t getDuration() const override;
    // The fraction of the time inside its key interval; high is also the search hint. The
    // base answers -1 and both indices -1.
    virtual float findKeyInterval(int32_t time, int32_t& low, int32_t& high) const;
    // Copies the key times (n of them).
    Core::kqResult setKeyTimes(const int32_t* times, int32_t n);
};

class kqAnimation2KeyframedClamp : public kqAnimation2Keyframed
{
    KQ_DECLARE_CLASS(kqAnimation2KeyframedClamp, kqAnimation2Keyframed)
public:
    int32_t getPlayMode() const override { return Utils::KQ_UTILS_PLAY_MODE_CLAMP; }
    float findKeyInterval(int32_t time, int32_t& low, int32_t& high) const override;
};

class kqAnimation2KeyframedRepeat : public kqAnimation2Keyframed
{
    KQ_DECLARE_CLASS(kqAnimation2KeyframedRepeat, kqAnimation2Keyframed)
public:
    int32_t getPlayMode() const override { return Utils::KQ_UTILS_PLAY_MODE_REPEAT; }
    // Times wrap into [0, last key); negative ones too.
    float findKeyInterval(int32_t time, int32_t& low, int32_t& high) const override;
};

class kqAnimation2Ombrel : public kqAnimation2
{
    KQ_DECLARE_CLASS(kqAnimation2Ombrel, kqAnimation2)
public:
    Core::kqMemoryRefValue _ombrelAnimationStream; // bytes
    Core::kqBitMask* _transformSourceHasTranslationBitMask;
    Core::kqStringRefList* _transformSourceNameList;

    // The stream's bone count; 0 when the stream fails its check.
    int32_t getTransformSourceCount() const override;
    int32_t getDuration() const override; // trunc(seconds x 1000)
    void bind(Core::kqResult& result, kqAnimationBinding2* binding, kqSkeleton2* skeleton) override;

    // Seconds in the stream for a local time in ms, in [0, D] (clamp) or [0, D) (repeat).
    virtual float getStreamTime(int32_t localTime) const;
    virtual void interpolateRotation(Math::kqQuaternionf& out, const OmbrelKey& older, const OmbrelKey& newer,
                                     float t) const;
    virtual void interpolateRotationAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, const OmbrelKey& older,
                                                   const OmbrelKey& newer, float t) const;

    // Copies the stream in and checks it; failure (reported) keeps no stream.
    Core::kqResult setOmbrelAnimationStream(const uint8_t* bytes, uint32_t size);
    // The checked stream, null when there is none or it fails its check.
    const uint8_t* getStream() const;
    uint32_t getStreamBlockSize() const { return _ombrelAnimationStream._size; }
    bool hasTranslation(int32_t track) const;
    float getStreamDuration() const; // seconds, 0 without a stream

    void finishRead() override;

    // Run-time, from the header checked against the block it was checked in (checked again
    // whenever the block changes): 0 bones when the stream failed its check.
    mutable uint64_t _checkedBlock; // the block's address
    mutable uint32_t _checkedBlockSize;
    mutable int32_t _streamBoneCount;
    mutable float _streamDuration; // seconds

protected:
    void checkStream() const;
};

class kqAnimation2RotSlpTxLrpClpEn : public kqAnimation2Ombrel
{
    KQ_DECLARE_CLASS(kqAnimation2RotSlpTxLrpClpEn, kqAnimation2Ombrel)
public:
    int32_t getPlayMode() const override { return Utils::KQ_UTILS_PLAY_MODE_CLAMP; }
    float getStreamTime(int32_t localTime) const override;
};

class kqAnimation2RotSlpTxLrpRepEn : public kqAnimation2Ombrel
{
    KQ_DECLARE_CLASS(kqAnimation2RotSlpTxLrpRepEn, kqAnimation2Ombrel)
public:
    int32_t getPlayMode() const override { return Utils::KQ_UTILS_PLAY_MODE_REPEAT; }
    float getStreamTime(int32_t localTime) const override;
};

// ---- transitions -----------------------------------------------------------------------

class kqAnimationTransitionParameters : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAnimationTransitionParameters, kqObject)
public:
    float _startRatio;
    float _endRatio;
    int32_t _duration;        // ms
    int32_t _targetStartTime; // ms
};

class kqAnimationTransitionPoint2 : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAnimationTransitionPoint2, kqObject)
public:
    int32_t _transitionTime; // ms in the base animation
    kqAnimationTransitionParameters* _parameters;
};
KQ_DECLARE_OBJECT_LIST(kqAnimationTransitionPoint2List, kqAnimationTransitionPoint2)

class kqAnimationTransition : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAnimationTransition, kqObject)
public:
    kqAnimation2* _baseAnimation;               // not counted
    Core::kqMemoryRefValue _transitionPointArray; // kqAnimationTransitionPoint2*, counted
    int32_t _transitionPointCount;
    kqAnimationTransitionParameters* _defaultParameters;

    // The points that the array holds whole (at most _transitionPointCount).
    int32_t getPointCount() const;
    kqAnimationTransitionPoint2* getPoint(int32_t i) const;
    // Copies the points with references (none clears them).
    Core::kqResult set(kqAnimation2* base, kqAnimationTransitionPoint2* const* points, int32_t count,
                       kqAnimationTransitionParameters* defaults);
};
KQ_DECLARE_OBJECT_LIST(kqAnimationTransitionList, kqAnimationTransition)

// The animations of an object file.
class kqAnimation2Info : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqAnimation2Info, kqInfo)
public:
    kqAnimation2List* _animationList;
};
KQ_DECLARE_OBJECT_LIST(kqAnimation2InfoList, kqAnimation2Info)

} // namespace Vyx::Anim
