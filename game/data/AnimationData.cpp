/*
 * Describes animation data to the engine's field system and holds the small amount of logic that
 * works on it. The registration blocks list the fields of each class with their defaults and
 * element kinds. AnimationController is the part with changing state: setRange or rewind places
 * the time and clears or sets _done, then advance moves the time until it wraps or stops at a
 * range end. Durations and times pass through toSaturatedInt before they become ints. The
 * remaining methods pick an entry and answer null or 0 when there is none.
 */
#include "game/data/AnimationData.h"

#include <climits>
#include <cmath>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Data {

// NaN has to be tested first: it fails both range comparisons and would otherwise reach the cast.
// Values inside the range are cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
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
    // An empty range is done even with loop set, so advance never has to step through it.
    _done = start == end;
    _speedScale = speed;
}

// Keeps the range, direction, loop flag and speed of the last setRange, so a finished controller
// can play the same range again.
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
    // The span is a whole number, so this test only rules out 0, which would make the % below
    // divide by zero. A looping range without length takes the clamping branch instead.
    const bool loops = _loop && std::fabs(float(span)) > 5e-7f;
    const float step = float(dt) * _speedScale;
    if (!_reverse)
    {
        _currentTime += step;
        // Written as a negated comparison so that a NaN time also returns here and never reaches
        // the wrap.
        if (!(_currentTime > float(_endTime)))
            return;
        // The overshoot carries into the next round. With range 100 to 500 and a time of 530, (530
        // - 100) % 400 is 30 and playback goes on at 130. The fraction of a millisecond is
        // dropped.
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
    // Mirror of the forward wrap, measured back from the end. With range 100 to 500 and a time of
    // 70, (500 - 70) % 400 is 30 and playback goes on at 470.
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

// Measures from the first key, not from zero, and relies on the keys being in time order. Keys at
// 500000000 and 2500000000 become 0.5 and 2.5, which gives 2000. A single key gives 0.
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
    // A skeletal animation decides the result even if its own duration is 0; the movement is asked
    // only when there is no skeletal animation.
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
    // The two arrays are inherited from the table's base, so only their element kinds are set
    // here, and they must agree with the key and value types in the table's declaration.
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>();
}

// ---- character animations ---------------------------------------------------------------

KQ_IMPLEMENT_CLASS(AnimLayerList)
KQ_FIELDS(AnimLayerList)
{
    giveEnumElements(r.inheritedAs<kqMemoryRefMetaField>("_data").get(), &getAnimLayerEnum);
}

KQ_IMPLEMENT_CLASS(AnimationDatum)
KQ_FIELDS(AnimationDatum)
{
    // Enum defaults are passed by address, which is why they need named int32_t locals.
    const int32_t unknownInstrument = INSTRUMENT_Unknown, baseLayer = ANIMLAYER_base, allTempos = TEMPO_All;
    KQ_FIELD(_key);
    KQ_FIELD(_femaleFilename);
    KQ_FIELD(_maleFilename);
    KQ_FIELD(_instrument).enumType(&getInstrumentEnum).setDefault(&unknownInstrument);
    KQ_FIELD(_stance).enumType(&getStanceEnum);
    KQ_FIELD(_loop).setDefault(true);
    KQ_FIELD(_scaledDuration).setDefault(-1);
    KQ_FIELD(_awfulPlayDatum);
    KQ_FIELD(_starPowerDatum);
    KQ_FIELD(_layer).enumType(&getAnimLayerEnum).setDefault(&baseLayer);
    KQ_FIELD(_linkedAnimations);
    KQ_FIELD(_haltLayers);
    KQ_FIELD(_hotFrameFemale).setDefault(-1);
    KQ_FIELD(_hotFrameMale).setDefault(-1);
    KQ_FIELD(_tempo).enumType(&getSongTempoEnum).setDefault(&allTempos);
}

// There is no fallback to the other gender: with only _maleFilename set, asking for the female
// file gives null. The pointer belongs to the datum's string, so it must not outlive it.
const char* AnimationDatum::fileFor(bool male) const
{
    const char* name = male ? _maleFilename.c_str() : _femaleFilename.c_str();
    return name && *name ? name : nullptr;
}

KQ_OBJECT_LIST_ROWS(AnimationDatumList, AnimationDatum)

KQ_IMPLEMENT_CLASS(AnimationDatumHashTable)
KQ_NO_FIELDS(AnimationDatumHashTable)

// Read from files: byte keys, object values.
KQ_IMPLEMENT_CLASS(FingerAnimationHashTable)
KQ_FIELDS(FingerAnimationHashTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqUnsignedCharMetaField>();
}

KQ_IMPLEMENT_CLASS(FretPositionsHashTable)
KQ_FIELDS(FretPositionsHashTable)
{
    r.ensure(&kqFloatList::getClassMetaSafe);
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqUnsignedCharMetaField>();
}

KQ_IMPLEMENT_CLASS(FacialAnimations)
KQ_FIELDS(FacialAnimations)
{
    KQ_FIELD(_awfulPlayAnims);
    KQ_FIELD(_badPlayAnims);
    KQ_FIELD(_okayPlayAnims);
    KQ_FIELD(_goodPlayAnims);
}

// Null can also come back for a level from 0 to 3 whose list was not set, so callers must check
// the result in every case.
AnimationDatumList* FacialAnimations::forLevel(int32_t level) const
{
    switch (level)
    {
    case 0:
        return _awfulPlayAnims;
    case 1:
        return _badPlayAnims;
    case 2:
        return _okayPlayAnims;
    case 3:
        return _goodPlayAnims;
    default:
        return nullptr;
    }
}

KQ_IMPLEMENT_CLASS(FingerAnimations)
KQ_FIELDS(FingerAnimations)
{
    KQ_FIELD(_neckArmAnim);
    KQ_FIELD(_fretPositions);
    KQ_FIELD(_neckFingerAnims);
    KQ_FIELD(_guitarStrumAnims);
    KQ_FIELD(_bassStrumAnims);
}

KQ_IMPLEMENT_CLASS(StarPowerAnimations)
KQ_FIELDS(StarPowerAnimations)
{
    KQ_FIELD(_introAnim);
    KQ_FIELD(_slideshowAnim);
}

KQ_OBJECT_LIST_ROWS(StarPowerAnimationsSet, StarPowerAnimations)

KQ_IMPLEMENT_CLASS(SpecialAnimations)
KQ_FIELDS(SpecialAnimations)
{
    KQ_FIELD(_defaultAnim);
    KQ_FIELD(_introAnim);
    KQ_FIELD(_starPowerAnims);
    // Instrument 1 with result 2 is entry 1 x 6 + 2 = 8. Twelve entries leave room for instruments
    // 0 and 1 only.
    KQ_FIELD(_songOverAnim);
}

} // namespace Vyx::Game::Data
