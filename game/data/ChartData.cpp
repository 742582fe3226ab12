/*
 * Ties the chart records to the object system and answers two questions for code that loads a
 * song: which file holds a given part of it, and which object in a loaded directory is the wanted
 * one. The path functions all end in one helper that checks the base name and adds the folder, so
 * a refused name comes back as an empty string and callers must test for that before opening
 * anything. The directory searches go by class and return null when nothing fits.
 */
#include "game/data/ChartData.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(Beat)
KQ_FIELDS(Beat)
{
    KQ_FIELD(mTimestamp);
    KQ_FIELD(mHoldLength);
    KQ_FIELD(mFlags);
    KQ_FIELD(mGems);
}

KQ_IMPLEMENT_CLASS(Fret)
KQ_FIELDS(Fret)
{
    KQ_FIELD(mTimestamp);
}

KQ_IMPLEMENT_CLASS(TimeSig)
KQ_FIELDS(TimeSig)
{
    KQ_FIELD(mNumerator);
    KQ_FIELD(mDenominator);
}

KQ_IMPLEMENT_CLASS(TimedEvent)
KQ_FIELDS(TimedEvent)
{
    KQ_FIELD(mTimestamp);
    KQ_FIELD(mEvent);
    KQ_FIELD(mScaledDuration);
}

KQ_IMPLEMENT_CLASS(TimedSection)
KQ_FIELDS(TimedSection)
{
    KQ_FIELD(mTimestamp);
    KQ_FIELD(mSectionName);
}

KQ_IMPLEMENT_CLASS(CameraEvent)
KQ_FIELDS(CameraEvent)
{
    KQ_FIELD(time);
    KQ_FIELD(eventID);
    KQ_FIELD(length);
}

KQ_IMPLEMENT_CLASS(LightShowEvent)
KQ_FIELDS(LightShowEvent)
{
    KQ_FIELD(time);
    KQ_FIELD(eventID);
    KQ_FIELD(custom);
}

// Token pasting has to give the same wrapper names as the header's declaring macro: BeatList gives
// BeatListObject, whose one field is List.
#define VQ_TIMED_LIST_ROWS(ListClass, Record)                                                                \
    KQ_OBJECT_LIST_ROWS(ListClass, Record)                                                                   \
    KQ_IMPLEMENT_CLASS(ListClass##Object)                                                                    \
    KQ_FIELDS(ListClass##Object)                                                                             \
    {                                                                                                        \
        KQ_FIELD(List);                                                                                      \
    }
VQ_TIMED_LIST_ROWS(BeatList, Beat)
VQ_TIMED_LIST_ROWS(FretList, Fret)
VQ_TIMED_LIST_ROWS(TimeSigList, TimeSig)
VQ_TIMED_LIST_ROWS(TimedEventList, TimedEvent)
VQ_TIMED_LIST_ROWS(TimedSectionList, TimedSection)
VQ_TIMED_LIST_ROWS(CameraEventList, CameraEvent)
VQ_TIMED_LIST_ROWS(LightShowEventList, LightShowEvent)
#undef VQ_TIMED_LIST_ROWS

namespace ChartFiles {

namespace {
// Grouped by instrument, then by difficulty, matching the index computed in gemsSuffix. If the
// enumerations grow without new names here, the array still compiles and its last entries are
// null.
const char* const kGemsSuffixes[kGemsSuffixCount] = {"easy",      "med",      "hard",      "expert",
                                                     "bass_easy", "bass_med", "bass_hard", "bass_expert"};

// A base name from song data becomes part of a path only when it is a plain relative name.
bool usable(const char* level) { return level && *level && FileSystem::isSafePath(level); }
// A null or empty variant means the plain file, so it passes; other text must pass the path check
// by itself, before it is joined to the rest.
bool usableVariant(const char* variant) { return !variant || !*variant || FileSystem::isSafePath(variant); }

// The name is tested before any joining, since making a std::string from a null pointer is
// undefined.
std::string build(const char* level, const std::string& tail)
{
    return usable(level) ? std::string(kFolder) + level + tail : std::string();
}
} // namespace

const char* gemsSuffix(int32_t instrument, int32_t difficulty)
{
    if (instrument < 0 || instrument >= INSTRUMENT_COUNT || difficulty < 0 || difficulty >= DIFFICULTY_COUNT)
        return nullptr;
    // Instrument 1 with difficulty 2 gives 1 * 4 + 2 = 6, "bass_hard".
    return kGemsSuffixes[instrument * DIFFICULTY_COUNT + difficulty];
}

std::string gems(const char* level, int32_t instrument, int32_t difficulty)
{
    const char* suffix = gemsSuffix(instrument, difficulty);
    // Level "song" with instrument 0 and difficulty 3 gives "Audio/KQZ/song_gems_expert.kqz".
    return suffix ? build(level, std::string("_gems_") + suffix + ".kqz") : std::string();
}

std::string frets(const char* level) { return build(level, "_frets.kqz"); }
std::string timeSignature(const char* level) { return build(level, "_timesig.kqz"); }
std::string sections(const char* level) { return build(level, "_sections.kqz"); }

std::string lightShow(const char* level, const char* variant)
{
    // No separator is added: variant "_b" gives "_lightshow_b.kqz", so the variant must bring its
    // own underscore.
    return usableVariant(variant) ? build(level, std::string("_lightshow") + (variant ? variant : "") + ".kqz")
                                  : std::string();
}

std::string camera(const char* level, const char* variant)
{
    return usableVariant(variant) ? build(level, std::string("_camera") + (variant ? variant : "") + ".kqz")
                                  : std::string();
}

std::string performerCues(const char* level, const char* variant)
{
    return usableVariant(variant) ? build(level, std::string("_anims") + (variant ? variant : "") + "_guitar.kqz")
                                  : std::string();
}

} // namespace ChartFiles

kqObject* findFirstOfClass(kqObjectDirectory* directory, kqMetaObject* meta)
{
    // A null directory or class ends the loop before its first step, giving null. With several
    // matches, directory order decides.
    for (int32_t i = 0; directory && meta && i < directory->getObjectCount(); ++i)
        if (kqObject* object = directory->getObject(i); object && object->isOfType(meta))
            return object;
    return nullptr;
}

std::string timeSignatureProblem(const TimeSig& signature)
{
    // The text has no subject, so a caller can put the song's or file's name in front.
    return signature.mNumerator == 0 ? "has 0 beats per measure" : "";
}

TimeSig* findTimeSignature(kqObjectDirectory* directory)
{
    kqMetaObject* meta = TimeSigList::getClassMetaSafe();
    for (int32_t i = 0; directory && i < directory->getObjectCount(); ++i)
        if (kqObject* object = directory->getObject(i); object && object->isOfType(meta))
        {
            auto* list = static_cast<TimeSigList*>(object);
            // Lists that are empty or hold several signatures are passed over and the search goes
            // on: sizes 0, 3 and 1 give the third list's element.
            if (list->size() == 1)
                return (*list)[0];
        }
    return nullptr;
}

} // namespace Vyx::Game::Data
