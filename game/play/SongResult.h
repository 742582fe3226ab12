#pragma once
// The record of the song just played: the sections tracker writes the playing statistics,
// the song mode the experience and the three record flags; the pause and song-over screens
// read it. One global record, all zero at creation.
#include <cstdint>

#include "game/core/GameAlloc.h"

namespace Vyx::Game {

struct SongSectionEntry
{
    static constexpr int32_t kNameSize = 16;
    char name[kNameSize]; // at most 15 characters, zero-terminated
    int32_t accuracy;     // percent
};

struct SongResult
{
    static constexpr int32_t kSectionCount = 32;

    int32_t notesHit;
    int32_t notesMissed;
    int32_t starPowerPoints;
    int32_t phraseLosses;
    int32_t bestStreak;
    int32_t accuracy; // whole-song percent, 0 until the song's end
    int32_t multiplierSum;
    int32_t averageMultiplierTenths;
    int32_t averageMultiplierUnits; // 0 until the song's end
    int32_t notesPassed;
    int32_t score;
    int32_t wholeStars;
    int32_t streakBreaksWithoutNote;
    int32_t streakBreaksWithNote;
    int32_t experienceEarned; // the song mode's, at completion
    uint8_t scoreRecord;
    uint8_t accuracyRecord;
    uint8_t streakRecord;
    int32_t sectionCount;
    // Kept in the record (a native pointer to it would add nothing); entries past
    // sectionCount keep what an earlier song left.
    SongSectionEntry sections[kSectionCount];

    // World initialisation makes it (null pool: the heap); get() makes it on first use when
    // nothing did, so writers never meet a null record. destroy() at world shut-down.
    static SongResult* create(GamePool* pool);
    static SongResult& get();
    static void destroy();
};

} // namespace Vyx::Game
