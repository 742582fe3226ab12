#pragma once
// Animation data: the playback state of one model channel (AnimationController), the info of
// an animation file (its skeletal animation and the root motion), and the venue pieces'
// animations grouped by event name.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Anim {
class kqAnimation2;
}
namespace Vyx::Sg {
class kqTransformSequence1_5;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

// A time or duration that may come from data as an int: NaN is 0, the rest clamped to the
// int range (a cast of such values is undefined).
int32_t toSaturatedInt(double value);

// Times in milliseconds. A new controller is done: nothing plays until a range is set.
class AnimationController : public kqObject
{
    KQ_DECLARE_CLASS(AnimationController, kqObject)
public:
    int32_t _startTime;
    int32_t _endTime;
    float _currentTime;
    bool _loop;
    bool _done; // default true
    bool _reverse;
    float _speedScale; // default 1.0

    // Every field of a new range; the time starts at the end played from.
    void setRange(int32_t start, int32_t end, bool loop, bool reverse, float speed);
    // dt ms of playback at the speed scale; a range end reached exactly is not yet the end.
    void advance(int32_t dt);
    // Back to the range's first played end; done at once for an empty range.
    void rewind();
};

class MovementAnimation : public kqObject
{
    KQ_DECLARE_CLASS(MovementAnimation, kqObject)
public:
    Sg::kqTransformSequence1_5* _transformSource;

    // The span of the keys in ms; 0 without a source or keys.
    int32_t getDurationMs() const;
};

class AnimationInfo : public kqInfo
{
    KQ_DECLARE_CLASS(AnimationInfo, kqInfo)
public:
    Anim::kqAnimation2* _actorAnimation;
    MovementAnimation* _movementAnimation;

    // The skeletal animation's duration, else the movement's, else 0.
    int32_t getDurationMs() const;
};

class ModelAnimation : public kqObject
{
    KQ_DECLARE_CLASS(ModelAnimation, kqObject)
public:
    kqStringRef _modelName;
    kqStringRef _animName;
    int32_t _startFrame;
    int32_t _endFrame;
    bool _reverse;
    bool _loop;
};
KQ_DECLARE_OBJECT_LIST(ModelAnimationList, ModelAnimation)

KQ_DECLARE_HASH_TABLE(ModelAnimationEventHashTable, kqStringRef, kqTRef<ModelAnimationList>)

} // namespace Vyx::Game::Data
