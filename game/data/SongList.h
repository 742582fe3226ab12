#pragma once
// Every song of the game and of the installed content packs, loaded from one object file
// (packs merged in), with the lookups, totals, maxima and random picks the screens ask for.
// Instrument arguments are 0 or 1, and where stated also INSTRUMENT_All (-2: each
// instrument counted) and INSTRUMENT_Any (-3: counted once); difficulties 0 to 3.
#include <cstdint>

#include <vector>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/data/SongData.h"
#include "game/ui2d/Random.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Data {

class SongList : public Object
{
public:
    static constexpr const char* kFileName = "Kqx/Songlist.kqx";

    // Made (and loaded) on first use in the song-list pool; null when it cannot be made.
    static SongList* getInstance();
    static SongList* getInstanceIfCreated();
    static void destroyInstance();

    ~SongList() override;

    // Appends the songs of the file (content packs merged in); gives each song fresh
    // high-score and statistics records, dropping any the file held.
    void load();
    void unload();

    int32_t getSongCount() const { return int32_t(_songs.size()); }
    SongDefinition* getSong(int32_t index) const;
    int32_t findSongIndex(const char* songString) const;
    const char* getLocalizedBio(int32_t index) const;

    int32_t countCompletedSongs(int32_t instrument) const;
    int32_t countSongsCompletedAtDifficulty(int32_t instrument, int32_t difficulty) const;
    int32_t getTotalHighScoreStarRank(int32_t instrument) const;
    int32_t getTotalTimesCompleted(int32_t instrument) const;
    int32_t getTotalTimesPlayed(int32_t instrument) const;
    int32_t getTotalTimesQuit(int32_t instrument) const;
    int32_t getTotalBestScore(int32_t instrument) const;
    int32_t getTotalStars(int32_t instrument) const;
    int32_t getTotalTimesPlayedAtDifficulty(int32_t instrument, int32_t difficulty) const;
    int32_t getTotalTimesCompletedAtDifficulty(int32_t instrument, int32_t difficulty) const;
    float getAverageStarRank(int32_t instrument, int32_t difficulty) const;
    float getAverageMultiplier(int32_t instrument) const;
    int32_t getHighestBestScore(int32_t instrument) const;
    int32_t getHighestTotalStars(int32_t instrument) const;
    float getHighestAverageMultiplier(int32_t instrument) const;
    int32_t getHighestScoreAtDifficulty(int32_t instrument, int32_t difficulty) const;
    float getHighestStarRankAtDifficulty(int32_t instrument, int32_t difficulty) const;
    float getHighestAccuracyAtDifficulty(int32_t instrument, int32_t difficulty) const;
    int32_t getLongestNoteStreakAtDifficulty(int32_t instrument, int32_t difficulty) const;

    // Uniform among the songs of the lowest high-score rank below 5; null when none. The
    // draws come from random (the game's numbers unless a caller has its own).
    SongDefinition* pickLowestStarRankSong(int32_t instrument, Random& random = gameRandom()) const;
    // A song completed at least once and at most the truncated average number of times.
    SongDefinition* pickLowPlaycountSong(Random& random = gameRandom()) const;

    void clearHighScores();

private:
    explicit SongList(GamePool* pool);
    bool addRecords(SongDefinition* song);
    // Draws the songs in a random order until pick answers true; the song it chose or null.
    template <class F> SongDefinition* drawUntil(Random& random, F pick) const;

    GamePool* _pool;
    std::vector<SongDefinition*> _songs; // one reference each
    bool _fileLoaded = false;
};

} // namespace Vyx::Game::Data
