#include "game/data/AnimationData.h"

#include <climits>
#include <cmath>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/transform/kqTransformSequence.h"

namespace Vyx::Game::Data {

int32_t toSaturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

KQ_IMPLEMENT_CLASS(AnimationController)
KQ_FIELDS(AnimationController)
{
    KQ_FIELD(_startTime);
    KQ_FIELD(_endTime);
    KQ_FIELD(_currentTime);
    KQ_FIELD(_loop);
    KQ_FIELD(_done).setDefault(true);
    KQ_FIELD(_reverse);
    KQ_FIELD(_speedScale).setDefault(1.0f);
}

void AnimationController::setRange(int32_t start, int32_t end, bool loop, bool reverse, float speed)
{
    _startTime = start;
    _endTime = end;
    _loop = loop;
    _reverse = reverse;
    _currentTime = float(reverse ? end : start);
    _done = start == end;
    _speedScale = speed;
}

void AnimationController::rewind()
{
    _currentTime = float(_reverse ? _endTime : _startTime);
    _done = _startTime == _endTime;
}

void AnimationController::advance(int32_t dt)
{
    if (_done)
        return;
    // The wrap works in 64 bits over saturated times: a range or a time from data may reach
    // past the int range, where the casts and the difference would overflow.
    const int64_t start = _startTime, end = _endTime, span = end - start;
    const bool loops = _loop && std::fabs(float(span)) > 5e-7f;
    const float step = float(dt) * _speedScale;
    if (!_reverse)
    {
        _currentTime += step;
        if (!(_currentTime > float(_endTime)))
            return;
        if (loops)
            _currentTime = float(start + (int64_t(toSaturatedInt(_currentTime)) - start) % span);
        else
        {
            _currentTime = float(_endTime);
            _done = true;
        }
        return;
    }
    _currentTime -= step;
    if (!(_currentTime < float(_startTime)))
        return;
    if (loops)
    {
        _currentTime = float(end - (end - int64_t(toSaturatedInt(_currentTime))) % span);
        _done = false;
    }
    else
    {
        _currentTime = float(_startTime);
        _done = true;
    }
}

KQ_IMPLEMENT_CLASS(MovementAnimation)
KQ_FIELDS(MovementAnimation)
{
    KQ_FIELD(_transformSource);
}

int32_t MovementAnimation::getDurationMs() const
{
    const Sg::kqTransformSequence1_5* track = _transformSource;
    const int32_t keys = track ? track->getKeyframeCount() : 0;
    if (keys <= 0)
        return 0;
    const float first = float(track->getTimeAsLong(0)) / 1e9f;
    const float last = float(track->getTimeAsLong(keys - 1)) / 1e9f;
    return toSaturatedInt(double((last - first) * 1000.0f));
}

KQ_IMPLEMENT_CLASS(AnimationInfo)
KQ_FIELDS(AnimationInfo)
{
    KQ_FIELD(_actorAnimation);
    KQ_FIELD(_movementAnimation);
}

int32_t AnimationInfo::getDurationMs() const
{
    if (_actorAnimation)
        return _actorAnimation->getDuration();
    return _movementAnimation ? _movementAnimation->getDurationMs() : 0;
}

KQ_IMPLEMENT_CLASS(ModelAnimation)
KQ_FIELDS(ModelAnimation)
{
    KQ_FIELD(_modelName);
    KQ_FIELD(_animName);
    KQ_FIELD(_startFrame);
    KQ_FIELD(_endFrame);
    KQ_FIELD(_reverse);
    KQ_FIELD(_loop);
}

KQ_OBJECT_LIST_ROWS(ModelAnimationList, ModelAnimation)

// Read from the venue's animation file: event names to the lists they start.
KQ_IMPLEMENT_CLASS(ModelAnimationEventHashTable)
KQ_FIELDS(ModelAnimationEventHashTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>();
}

} // namespace Vyx::Game::Data
