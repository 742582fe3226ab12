#pragma once
// Everything of a song that happens at a moment: note charts, fret bars, the time signature,
// performer cues, sections, camera cuts and light-show cues. Times are milliseconds from the
// start of the song; lists are stored in ascending time order.
#include <string>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "game/data/GameEnums.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class Beat : public kqObject
{
    KQ_DECLARE_CLASS(Beat, kqObject)
public:
    static constexpr uint8_t kLaneMask = 0x0f;
    static constexpr uint8_t kMuteBit = 1u << GEM_Mute;

    bool isSustain() const { return mHoldLength != 0; }
    bool isMuted() const { return (mGems & kMuteBit) != 0; }
    bool isStrum() const { return (mFlags & (STRUM_left | STRUM_right)) != 0; }

    int32_t mTimestamp;
    uint16_t mHoldLength; // 0: a plain note
    uint16_t mFlags;      // Flags bits
    uint8_t mGems;        // bit n: lane n (GemColor); bit 4: a muted strum
};

class Fret : public kqObject
{
    KQ_DECLARE_CLASS(Fret, kqObject)
public:
    int32_t mTimestamp;
};

class TimeSig : public kqObject
{
    KQ_DECLARE_CLASS(TimeSig, kqObject)
public:
    uint8_t mNumerator;
    uint8_t mDenominator;
};

class TimedEvent : public kqObject
{
    KQ_DECLARE_CLASS(TimedEvent, kqObject)
public:
    int32_t mTimestamp;
    kqStringRef mEvent;
    uint32_t mScaledDuration;
};

class TimedSection : public kqObject
{
    KQ_DECLARE_CLASS(TimedSection, kqObject)
public:
    int32_t mTimestamp;
    kqStringRef mSectionName;
};

class CameraEvent : public kqObject
{
    KQ_DECLARE_CLASS(CameraEvent, kqObject)
public:
    int32_t time;
    kqStringRef eventID;
    int32_t length;
};

class LightShowEvent : public kqObject
{
    KQ_DECLARE_CLASS(LightShowEvent, kqObject)
public:
    int32_t time;
    kqStringRef eventID;
    int32_t custom;
};

// A record list and the wrapper object named after it (one field, List).
#define VQ_DECLARE_TIMED_LIST(ListClass, Record)                                                             \
    KQ_DECLARE_OBJECT_LIST(ListClass, Record)                                                                \
    class ListClass##Object : public kqObject                                                                \
    {                                                                                                        \
        KQ_DECLARE_CLASS(ListClass##Object, kqObject)                                                        \
    public:                                                                                                  \
        ListClass* List;                                                                                     \
    };
VQ_DECLARE_TIMED_LIST(BeatList, Beat)
VQ_DECLARE_TIMED_LIST(FretList, Fret)
VQ_DECLARE_TIMED_LIST(TimeSigList, TimeSig)
VQ_DECLARE_TIMED_LIST(TimedEventList, TimedEvent)
VQ_DECLARE_TIMED_LIST(TimedSectionList, TimedSection)
VQ_DECLARE_TIMED_LIST(CameraEventList, CameraEvent)
VQ_DECLARE_TIMED_LIST(LightShowEventList, LightShowEvent)
#undef VQ_DECLARE_TIMED_LIST

// The chart and event files of a song, under the folder "Audio/KQZ/". Names come from song
// data (content packs too): a base name that is no plain relative name gives "".
namespace ChartFiles {
inline constexpr const char* kFolder = "Audio/KQZ/";
inline constexpr int32_t kGemsSuffixCount = int32_t(INSTRUMENT_COUNT) * int32_t(DIFFICULTY_COUNT);
// "easy" ... "bass_expert", at instrument * 4 + difficulty; null out of range.
const char* gemsSuffix(int32_t instrument, int32_t difficulty);
std::string gems(const char* level, int32_t instrument, int32_t difficulty);
std::string frets(const char* level);
std::string timeSignature(const char* level);
std::string sections(const char* level);
std::string lightShow(const char* level, const char* variant = "");
std::string camera(const char* level, const char* variant = "");
// The performer's timed animations "<level>_anims<variant>_guitar.kqz".
std::string performerCues(const char* level, const char* variant = "");
} // namespace ChartFiles

// The first object of a class in a loaded directory (the loaders' rule); null when none.
kqObject* findFirstOfClass(kqObjectDirectory* directory, kqMetaObject* meta);
template <class T> T* findFirst(kqObjectDirectory* directory)
{
    return static_cast<T*>(findFirstOfClass(directory, T::getClassMetaSafe()));
}
// The time signature the song uses: the element of the first TimeSigList holding exactly one.
TimeSig* findTimeSignature(kqObjectDirectory* directory);
// Why the game cannot play a time signature ("" when it can): its beat logic divides by
// the beats per measure.
std::string timeSignatureProblem(const TimeSig& signature);

} // namespace Vyx::Game::Data
