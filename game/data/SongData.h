#pragma once
// Songs: one SongDefinition per song, with the per-player records the song list creates for
// it (high scores and statistics per instrument and difficulty), and the build's version
// record.
#include <string>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"
#include "game/data/GameEnums.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class ContentPackInfo;

class HighScoreData : public kqObject
{
    KQ_DECLARE_CLASS(HighScoreData, kqObject)
public:
    int32_t _highScore;
    int32_t _starRank; // a StarRank value, 6 for gold stars
    Difficulty _difficulty;
};

class PersistentData : public kqObject
{
    KQ_DECLARE_CLASS(PersistentData, kqObject)
public:
    int8_t _starRank;
    int8_t _accuracy;
    int16_t _noteStreak;
    int32_t _score;
    int32_t _timesCompleted;
    int32_t _timesQuit;
    int32_t _timesPlayed;
    float _totalAverageMultiplierValue;
};

class PersistentInstrumentData : public kqObject
{
    KQ_DECLARE_CLASS(PersistentInstrumentData, kqObject)
public:
    PersistentData* _array[DIFFICULTY_COUNT];
};

class IntArrayContainer : public kqObject
{
    KQ_DECLARE_CLASS(IntArrayContainer, kqObject)
public:
    int32_t _array[DIFFICULTY_COUNT];
};

KQ_DECLARE_OBJECT_LIST(IntArrayContainerList, IntArrayContainer)
KQ_DECLARE_DATA_LIST(GenreList, Genre)

class SongDefinition : public kqObject
{
    KQ_DECLARE_CLASS(SongDefinition, kqObject)
public:
    // Instrument 0 or 1; anything else answers 0 (0.0), as does a song without its records.
    int32_t getTimesCompleted(int32_t instrument) const;
    int32_t getTimesQuit(int32_t instrument) const;
    int32_t getTimesPlayed(int32_t instrument) const;
    float getAverageMultiplier(int32_t instrument) const;
    int32_t getBestScore(int32_t instrument) const;
    int32_t getTotalStars(int32_t instrument) const;

    // The records the song list made; null when out of range or not made.
    HighScoreData* getHighScore(int32_t instrument) const;
    PersistentData* getPersistentData(int32_t instrument, int32_t difficulty) const;
    // The data path of track 0 or 1 ("" when unset or not a plain relative name).
    std::string getTrackPath(int32_t track) const;
    // The base score of an instrument and difficulty, 0 when the song has none.
    int32_t getBaseScore(int32_t instrument, int32_t difficulty) const;

    int32_t _scoreBoard[INSTRUMENT_COUNT];
    GenreList* _genreTags;
    kqStringRef _trackNames[2];
    kqStringRef _levelFileNoExtension;
    kqStringRef _songString;
    kqStringRef _artistString;
    Genre _genre;
    Intensity _intensity[INSTRUMENT_COUNT];
    bool _clapEveryBeat;
    int32_t _songLengthInSeconds;
    int32_t _year;
    int32_t _demoStartMS;
    int32_t _demoLengthMS;
    IntArrayContainerList* _baseScoresList;
    ContentPackInfo* _contentPack; // not stored: set when a pack supplied the song
    kqStringRef _bioString;
    kqVectorValue _highScores;     // HighScoreData per instrument
    kqVectorValue _persistentData; // PersistentInstrumentData per instrument
    kqHandleList* _venues;
    SongTempo _tempo;

private:
    template <class F> int32_t sumOverDifficulties(int32_t instrument, F value) const;
};

class VersionData : public kqObject
{
    KQ_DECLARE_CLASS(VersionData, kqObject)
public:
    int32_t _changelist;
    kqStringRef _timestamp;
    kqStringRef _user;
    kqStringRef _machine;
};

} // namespace Vyx::Game::Data
