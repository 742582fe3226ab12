/*
 * Registers the song data classes and answers questions about one song. The statistics totals all
 * go through getPersistentData, which gives null for an index out of range or a record that was
 * not made, and they count such gaps as zero. The records are filled by SongList::addRecords,
 * which replaces any that came with the song's file.
 */
#include "game/data/SongData.h"

#include <algorithm>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectVector.h"
#include "game/data/DataSupport.h"
#include "game/data/StoreData.h"

namespace Vyx::Game::Data {

// One record covers an instrument at all difficulties, so the difficulty is a field here;
// PersistentData takes its difficulty from its place in the array.
KQ_IMPLEMENT_CLASS(HighScoreData)
KQ_FIELDS(HighScoreData)
{
    KQ_FIELD(_highScore);
    KQ_FIELD(_starRank);
    KQ_FIELD(_difficulty).enumType(&getDifficultyEnum);
}

// Statistics of one instrument at one difficulty. The rank and accuracy are 8-bit and the note
// streak 16-bit, so values stored there must stay within 127 and 32767.
KQ_IMPLEMENT_CLASS(PersistentData)
KQ_FIELDS(PersistentData)
{
    KQ_FIELD(_starRank);
    KQ_FIELD(_accuracy);
    KQ_FIELD(_noteStreak);
    KQ_FIELD(_score);
    KQ_FIELD(_timesCompleted);
    KQ_FIELD(_timesQuit);
    KQ_FIELD(_timesPlayed);
    KQ_FIELD(_totalAverageMultiplierValue);
}

KQ_IMPLEMENT_CLASS(PersistentInstrumentData)
KQ_FIELDS(PersistentInstrumentData)
{
    KQ_FIELD(_array);
}

// Wraps one integer per difficulty in an object, so that an object list can hold one such row per
// instrument.
KQ_IMPLEMENT_CLASS(IntArrayContainer)
KQ_FIELDS(IntArrayContainer)
{
    KQ_FIELD(_array);
}

KQ_OBJECT_LIST_ROWS(IntArrayContainerList, IntArrayContainer)

// The elements are Genre values: an element field of that enumeration of the class's own.
KQ_IMPLEMENT_CLASS(GenreList)
KQ_FIELDS(GenreList)
{
    giveEnumElements(r.inheritedAs<kqMemoryRefMetaField>("_data").get(), &getGenreEnum);
}

KQ_IMPLEMENT_CLASS(SongDefinition)
KQ_FIELDS(SongDefinition)
{
    const int32_t unknownGenre = GENRE_Unknown;
    auto tracks = KQ_FIELD(_trackNames);
    for (int32_t i = 0; i < 2; ++i)
        tracks->setDefault(i, "");
    KQ_FIELD(_levelFileNoExtension).setDefault("");
    KQ_FIELD(_songString).setDefault("");
    KQ_FIELD(_artistString).setDefault("");
    KQ_FIELD(_genre).enumType(&getGenreEnum).setDefault(&unknownGenre);
    auto intensity = KQ_FIELD(_intensity).enumType(&getIntensityEnum);
    for (int32_t i = 0; i < INSTRUMENT_COUNT; ++i)
        intensity->setDefault(i, int32_t(INTENSITY_Moderate));
    KQ_FIELD(_clapEveryBeat);
    KQ_FIELD(_songLengthInSeconds);
    KQ_FIELD(_year);
    KQ_FIELD(_demoStartMS);
    KQ_FIELD(_demoLengthMS);
    KQ_FIELD(_baseScoresList);
    KQ_FIELD(_contentPack).persistent(false);
    KQ_FIELD(_bioString).setDefault("");
    // A kqVectorValue does not say what it holds, so the element class and the element kind are
    // stated here.
    KQ_FIELD(_highScores).target<HighScoreData>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_persistentData).target<PersistentInstrumentData>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_scoreBoard);
    KQ_FIELD(_genreTags);
    KQ_FIELD(_venues);
    KQ_FIELD(_tempo).enumType(&getSongTempoEnum);
}

HighScoreData* SongDefinition::getHighScore(int32_t instrument) const
{
    // The vector view takes a non-const owner even for reading; this method changes nothing
    // through it.
    auto* self = const_cast<SongDefinition*>(this);
    kqObjectVector<HighScoreData> records{self, &self->_highScores, "_highScores"};
    return instrument >= 0 && instrument < records.count() ? records[instrument] : nullptr;
}

PersistentData* SongDefinition::getPersistentData(int32_t instrument, int32_t difficulty) const
{
    auto* self = const_cast<SongDefinition*>(this);
    kqObjectVector<PersistentInstrumentData> records{self, &self->_persistentData, "_persistentData"};
    // The bound is the number of records present, not INSTRUMENT_COUNT, so a song that has not
    // been given its records answers null instead of being indexed.
    if (instrument < 0 || instrument >= records.count() || difficulty < 0 || difficulty >= DIFFICULTY_COUNT)
        return nullptr;
    PersistentInstrumentData* perInstrument = records[instrument];
    return perInstrument ? perInstrument->_array[difficulty] : nullptr;
}

std::string SongDefinition::getTrackPath(int32_t track) const
{
    // The index is tested before the array is read, and a name that safeDataName turns down comes
    // back as null and ends as the empty string.
    const char* name = track >= 0 && track < 2 ? safeDataName(_trackNames[track].c_str()) : nullptr;
    return name ? std::string(name) : std::string();
}

int32_t SongDefinition::getBaseScore(int32_t instrument, int32_t difficulty) const
{
    // The list may be absent or shorter than the number of instruments, and an entry in it may be
    // null; each case answers 0.
    if (!_baseScoresList || instrument < 0 || instrument >= _baseScoresList->size() || difficulty < 0 ||
        difficulty >= DIFFICULTY_COUNT)
        return 0;
    IntArrayContainer* scores = (*_baseScoresList)[instrument];
    return scores ? scores->_array[difficulty] : 0;
}

// Adds up value(record) over the difficulties. The instrument needs no check of its own: a bad one
// yields null for every difficulty and the sum stays 0.
template <class F> int32_t SongDefinition::sumOverDifficulties(int32_t instrument, F value) const
{
    int32_t sum = 0;
    for (int32_t d = 0; d < DIFFICULTY_COUNT; ++d)
        if (PersistentData* p = getPersistentData(instrument, d))
            sum += value(*p);
    return sum;
}

int32_t SongDefinition::getTimesCompleted(int32_t instrument) const
{
    return sumOverDifficulties(instrument, [](const PersistentData& p) { return p._timesCompleted; });
}

int32_t SongDefinition::getTimesQuit(int32_t instrument) const
{
    return sumOverDifficulties(instrument, [](const PersistentData& p) { return p._timesQuit; });
}

int32_t SongDefinition::getTimesPlayed(int32_t instrument) const
{
    return sumOverDifficulties(instrument, [](const PersistentData& p) { return p._timesPlayed; });
}

int32_t SongDefinition::getTotalStars(int32_t instrument) const
{
    // Gold stars rank 6 but count as five, so ranks 6, 5, 3 and 0 add up to 13, not 14.
    return sumOverDifficulties(instrument, [](const PersistentData& p) {
        return p._starRank == STARRANK_GoldStars ? int32_t(STARRANK_5_stars) : int32_t(p._starRank);
    });
}

int32_t SongDefinition::getBestScore(int32_t instrument) const
{
    int32_t best = 0;
    for (int32_t d = 0; d < DIFFICULTY_COUNT; ++d)
        if (PersistentData* p = getPersistentData(instrument, d))
            best = std::max(best, p->_score);
    return best;
}

float SongDefinition::getAverageMultiplier(int32_t instrument) const
{
    float total = 0.0f;
    for (int32_t d = 0; d < DIFFICULTY_COUNT; ++d)
        if (PersistentData* p = getPersistentData(instrument, d))
            total += p->_totalAverageMultiplierValue;
    // The stored values are running totals, so they are divided by completions, not by
    // difficulties: totals of 6.0 from two completions and 3.0 from one give 9.0 / 3 = 3.0. A song
    // never completed gives 0.
    int32_t completed = getTimesCompleted(instrument);
    return completed > 0 ? total / float(completed) : 0.0f;
}

KQ_IMPLEMENT_CLASS(VersionData)
KQ_FIELDS(VersionData)
{
    KQ_FIELD(_changelist);
    KQ_FIELD(_timestamp);
    KQ_FIELD(_user);
    KQ_FIELD(_machine);
}

} // namespace Vyx::Game::Data
