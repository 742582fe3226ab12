#pragma once
// Animation data: the playback state of one model channel (AnimationController), the info of
// an animation file (its skeletal animation and the root motion), the venue pieces'
// animations grouped by event name, and the character animations of the performer with the
// sets it draws from (read from "Kqx/AnimationData.kqx").
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqStringRef.h"
#include "game/data/GameEnums.h"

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

// ---- character animations ---------------------------------------------------------------

// Layers as AnimLayer names in files. AnimationDatum names it as its nested type.
KQ_DECLARE_DATA_LIST(AnimLayerList, AnimLayer)

class AnimationDatumList;

class AnimationDatum : public kqObject
{
    KQ_DECLARE_CLASS(AnimationDatum, kqObject)
public:
    using AnimLayer = Data::AnimLayer;
    using AnimLayerList = Data::AnimLayerList;

    // The file for the gender ("Animations/<name>"): male or else female; null when unset.
    const char* fileFor(bool male) const;

    kqStringRef _key;
    kqStringRef _femaleFilename;
    kqStringRef _maleFilename;
    Instrument _instrument; // default INSTRUMENT_Unknown
    Stance _stance;
    bool _loop;              // default true
    int32_t _scaledDuration; // ms; default -1 (natural speed)
    AnimationDatum* _awfulPlayDatum;
    AnimationDatum* _starPowerDatum;
    AnimLayer _layer; // default ANIMLAYER_base
    AnimationDatumList* _linkedAnimations;
    AnimLayerList* _haltLayers;
    int32_t _hotFrameFemale; // default -1
    int32_t _hotFrameMale;   // default -1
    SongTempo _tempo;        // default TEMPO_All
};
KQ_DECLARE_OBJECT_LIST(AnimationDatumList, AnimationDatum)

// Built at run time by the animation library; the inherited key and value fields stay.
KQ_DECLARE_HASH_TABLE(AnimationDatumHashTable, kqStringRef, kqTRef<AnimationDatum>)
// Read from files: a fret key (lane bits, 0 empty) to its lists.
KQ_DECLARE_HASH_TABLE(FingerAnimationHashTable, uint8_t, kqTRef<AnimationDatumList>)
KQ_DECLARE_HASH_TABLE(FretPositionsHashTable, uint8_t, kqTRef<kqFloatList>)

class FacialAnimations : public kqObject
{
    KQ_DECLARE_CLASS(FacialAnimations, kqObject)
public:
    static constexpr int32_t kLevelCount = 4;

    // Levels 0 (awful) to 3 (good); null for another level.
    AnimationDatumList* forLevel(int32_t level) const;

    AnimationDatumList* _awfulPlayAnims;
    AnimationDatumList* _badPlayAnims;
    AnimationDatumList* _okayPlayAnims;
    AnimationDatumList* _goodPlayAnims;
};

class FingerAnimations : public kqObject
{
    KQ_DECLARE_CLASS(FingerAnimations, kqObject)
public:
    AnimationDatum* _neckArmAnim;
    FretPositionsHashTable* _fretPositions;
    FingerAnimationHashTable* _neckFingerAnims;
    AnimationDatumList* _guitarStrumAnims;
    AnimationDatumList* _bassStrumAnims;
};

// The arrays are indexed by instrument x 2 + tempo (4) and instrument x 6 + result (12).
class StarPowerAnimations : public kqObject
{
    KQ_DECLARE_CLASS(StarPowerAnimations, kqObject)
public:
    AnimationDatum* _introAnim[4];
    AnimationDatumList* _slideshowAnim[4];
};
KQ_DECLARE_OBJECT_LIST(StarPowerAnimationsSet, StarPowerAnimations)

class SpecialAnimations : public kqObject
{
    KQ_DECLARE_CLASS(SpecialAnimations, kqObject)
public:
    static constexpr int32_t kTempoEntries = 4;
    static constexpr int32_t kResultEntries = 12;
    static constexpr int32_t kResultsPerInstrument = 6;

    AnimationDatum* _defaultAnim[kTempoEntries];
    AnimationDatum* _introAnim[kTempoEntries];
    StarPowerAnimationsSet* _starPowerAnims;
    AnimationDatum* _songOverAnim[kResultEntries];
};

} // namespace Vyx::Game::Data
