#pragma once
// Animation states: one animation playing on a combiner with its own clock, blend ratio and
// modes. The combiner (kqAnimationCombiner2) drives them; the per-class work is here: a
// keyframed state finds its key interval, an Ombrel state holds a decoder context while
// active and decodes its stream at the local time.
#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/anim/ombrel/PgOmbrelDecoder.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Anim
{

class kqAnimation2;

class kqAnimationState2 : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAnimationState2, kqObject)
public:
    kqAnimation2* _animation;
    kqAnimationState2* _baseState;
    uint8_t _combineMode;    // CombineMode
    uint8_t _transitionMode; // TransitionMode
    uint8_t _status;         // Status
    bool _new;               // default true
    int32_t _localTime;      // ms, default INT_MIN
    int32_t _baseTransitionTime;
    int32_t _timeBias;
    float _currentBlendRatio;
    int32_t _blendStartTime;
    float _blendStartRatio;
    float _blendRatioRange;
    int32_t _blendDuration;
    int32_t _animationStartTime;
    bool _additive;
    Core::kqIntList* _boneIndexList;

    // Sets the animation, the three modes and _localTime = INT_MIN.
    virtual void setup(kqAnimation2* animation, int32_t combineMode, int32_t transitionMode, int32_t status);
    virtual void activate() {}
    virtual void deactivate() {}
    virtual void evaluate() {}
    virtual void finishEvaluate() {}

    // Back to the pool of its class (keyframed, Ombrel, plain); false when that pool does not
    // own it (nothing happens then).
    bool returnToPool();

    // A base-state chain from a file that comes back to this state (a counted cycle, never
    // released) is cut here.
    void finishRead() override;
};
KQ_DECLARE_OBJECT_LIST(kqAnimationState2List, kqAnimationState2)

class kqAnimationState2Keyframed : public kqAnimationState2
{
    KQ_DECLARE_CLASS(kqAnimationState2Keyframed, kqAnimationState2)
public:
    int32_t _lowKeyframeIndex;
    int32_t _highKeyframeIndex; // default 1
    float _keyframeRatio;

    // The key interval of the local time (the previous high index is the hint).
    void evaluate() override;
};

class kqAnimationState2Ombrel : public kqAnimationState2
{
    KQ_DECLARE_CLASS(kqAnimationState2Ombrel, kqAnimationState2)
public:
    float _keyframeRatio;
    PgAnimationContext* _context; // held while active; never read from files

    // Takes a context for the animation's stream from the context pool; none (reported)
    // leaves _context null, and the combiner then refuses the animation.
    void activate() override;
    // Gives the context back and clears _context.
    void deactivate() override;
    // Decodes the stream at the local time when it left the decoded interval; the ratio is
    // the position between the two keys. Nothing without a context or when the stream ends short.
    void evaluate() override;
    // The context, activating first when there is none.
    PgAnimationContext* getContext();

    void finishRead() override;
    void userRelease() override;
};

} // namespace Vyx::Anim
