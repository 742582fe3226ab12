/*
 * Keeps the one list of songs and computes statistics over it. getInstance builds the list on
 * first use and loads the song file; load gives each song fresh records and takes a reference, and
 * unload gives both songs and file back. The counts, totals, averages and picks are computed anew
 * from the songs' records at each call, with nothing cached. Song pointers handed out carry no
 * added reference, so they rest on the list's own until unload.
 */
#include "game/data/SongList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/MemorySystem.h"
#include "game/data/DataSupport.h"
#include "game/data/TextData.h"
#include "game/ui2d/Random.h"

namespace Vyx::Game::Data {

namespace {

// The pool is kept beside the list because destroyInstance still needs it after the list's
// destructor has run.
struct ListInstance
{
    SongList* list = nullptr;
    GamePool* pool = nullptr;
};
ListInstance& instance()
{
    static ListInstance global;
    return global;
}

// Gold stars (6) count as 5; lower ranks pass unchanged.
int32_t rankAtMostFive(int32_t rank) { return rank > STARRANK_5_stars ? int32_t(STARRANK_5_stars) : rank; }

// Applies the instrument conventions to a per-instrument test of one song.
template <class F> int32_t countByInstrument(int32_t instrument, F holds)
{
    switch (instrument)
    {
    case INSTRUMENT_Guitar:
    case INSTRUMENT_Bass: return holds(instrument) ? 1 : 0;
    // A song that passes on both instruments adds 2 here but 1 under INSTRUMENT_Any; a song that
    // passes on one adds 1 in both cases.
    case INSTRUMENT_All: return (holds(0) ? 1 : 0) + (holds(1) ? 1 : 0);
    case INSTRUMENT_Any: return holds(0) || holds(1) ? 1 : 0;
    default: return 0;
    }
}

} // namespace

SongList* SongList::getInstance()
{
    ListInstance& global = instance();
    if (global.list)
        return global.list;
    GamePool* pool = MemorySystem::getInstance().getPool(MP_SONGLIST);
    void* memory = pool ? kqMemoryPool::allocateAligned(pool, sizeof(SongList), alignof(SongList))
                        : ::operator new(sizeof(SongList), std::nothrow);
    // Nothing has been recorded yet, so a later call tries again.
    if (!memory)
        return nullptr;
    // The list is recorded before load runs, so a call to getInstance made during loading finds
    // this object instead of building a second one. If the file cannot be loaded, the list stays
    // in place and empty, and later calls return it without trying again.
    global.list = new (memory) SongList(pool);
    global.pool = pool;
    global.list->load();
    return global.list;
}

SongList* SongList::getInstanceIfCreated() { return instance().list; }

void SongList::destroyInstance()
{
    ListInstance& global = instance();
    SongList* list = global.list;
    // Cleared before the destructor runs, so getInstanceIfCreated no longer hands out a list that
    // is being torn down.
    global.list = nullptr;
    if (!list)
        return;
    // The object was built by placement new, so its destructor is called by hand and the memory
    // then goes back to where it came from: the pool if there was one, otherwise the global heap.
    list->~SongList();
    if (global.pool)
        kqMemoryPool::free(global.pool, list);
    else
        ::operator delete(list);
    global.pool = nullptr;
}

SongList::SongList(GamePool* pool) : _pool(pool) {}

SongList::~SongList()
{
    unload();
}

// Replaces the song's records with one high score and one set of statistics per instrument. On
// false the song may be left with only part of them, which is why load does not list it.
bool SongList::addRecords(SongDefinition* song)
{
    kqObjectVector<HighScoreData> highScores{song, &song->_highScores, "_highScores"};
    kqObjectVector<PersistentInstrumentData> statistics{song, &song->_persistentData, "_persistentData"};
    // A file (a pack's above all) may carry records of its own: they would sit where the game
    // reads, so every song starts from fresh ones.
    highScores.clear();
    statistics.clear();
    for (int32_t i = 0; i < INSTRUMENT_COUNT; ++i)
    {
        HighScoreData* score = HighScoreData::instantiateFromPool(_pool);
        PersistentInstrumentData* perInstrument = PersistentInstrumentData::instantiateFromPool(_pool);
        // The chain stops at the first failure, so append never sees a null record, and the loop
        // below touches perInstrument only while ok holds.
        bool ok = score && perInstrument && highScores.append(score) == kSuccess &&
                  statistics.append(perInstrument) == kSuccess;
        for (int32_t d = 0; ok && d < DIFFICULTY_COUNT; ++d)
        {
            // A new container may already have an entry in this slot; it is released so that
            // overwriting the pointer does not leak it.
            if (perInstrument->_array[d])
                perInstrument->_array[d]->release();
            // The array keeps the reference that comes with creation, so there is no matching
            // release here.
            perInstrument->_array[d] = PersistentData::instantiateFromPool(_pool);
            ok = perInstrument->_array[d] != nullptr;
        }
        // The vectors hold references of their own after append, so the creation references are
        // dropped, on failure as well as on success.
        if (score)
            score->release();
        if (perInstrument)
            perInstrument->release();
        if (!ok)
            return false;
    }
    return true;
}

void SongList::load()
{
    kqObjectDirectory* directory = FileSystem::getInstance().loadFile(kFileName, _pool, FileSystem::kWithSongPacks);
    if (!directory)
        return;
    // Set as soon as the file is held, even if no song ends up listed, so that unload gives the
    // file back.
    _fileLoaded = true;
    kqMetaObject* songClass = SongDefinition::getClassMetaSafe();
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        kqObject* object = directory->getObject(i);
        // The file may hold objects of other classes; only songs are taken.
        if (!object || !object->isOfType(songClass))
            continue;
        auto* song = static_cast<SongDefinition*>(object);
        if (!addRecords(song))
            continue; // out of memory: a song without its records is not listed
        // The list's own reference keeps the song after the directory is released below; unload
        // drops it.
        song->addRef();
        _songs.push_back(song);
    }
    directory->release();
}

// Empties the list before giving the file back, so no song pointer stays listed past that point.
// The flag makes a second call, such as the destructor's after an explicit unload, do nothing.
void SongList::unload()
{
    for (SongDefinition* song : _songs)
        song->release();
    _songs.clear();
    if (_fileLoaded)
        FileSystem::getInstance().unloadFile(kFileName, FileSystem::kWithSongPacks);
    _fileLoaded = false;
}

SongDefinition* SongList::getSong(int32_t index) const
{
    return index >= 0 && index < getSongCount() ? _songs[size_t(index)] : nullptr;
}

// Returns the first song whose string matches exactly, case included, or -1. The position is that
// in the list, as getSong takes it.
int32_t SongList::findSongIndex(const char* songString) const
{
    if (!songString)
        return -1;
    // A song without a string is passed over, since strcmp must not be given null.
    for (int32_t i = 0; i < getSongCount(); ++i)
        if (const char* s = _songs[size_t(i)]->_songString.c_str(); s && strcmp(s, songString) == 0)
            return i;
    return -1;
}

const char* SongList::getLocalizedBio(int32_t index) const
{
    SongDefinition* song = getSong(index);
    return song ? localizedText(song->_bioString.c_str()) : nullptr;
}

int32_t SongList::countCompletedSongs(int32_t instrument) const
{
    int32_t n = 0;
    for (SongDefinition* song : _songs)
        n += countByInstrument(instrument, [song](int32_t i) { return song->getTimesCompleted(i) > 0; });
    return n;
}

int32_t SongList::countSongsCompletedAtDifficulty(int32_t instrument, int32_t difficulty) const
{
    int32_t n = 0;
    for (SongDefinition* song : _songs)
        n += countByInstrument(instrument, [song, difficulty](int32_t i) {
            // A missing record counts as not completed.
            PersistentData* p = song->getPersistentData(i, difficulty);
            return p && p->_timesCompleted > 0;
        });
    return n;
}

int32_t SongList::getTotalHighScoreStarRank(int32_t instrument) const
{
    int32_t total = 0;
    for (SongDefinition* song : _songs)
    {
        // A song without a high-score record ranks 0, so it adds nothing to the total.
        auto rank = [song](int32_t i) {
            HighScoreData* h = song->getHighScore(i);
            return h ? h->_starRank : 0;
        };
        // For ranks 6 on guitar and 3 on bass, the guitar alone adds 5, INSTRUMENT_All adds 5 + 3
        // = 8, and INSTRUMENT_Any adds the better of the two, 5.
        if (instrument == INSTRUMENT_Guitar || instrument == INSTRUMENT_Bass)
            total += rankAtMostFive(rank(instrument));
        else if (instrument == INSTRUMENT_All)
            total += rankAtMostFive(rank(0)) + rankAtMostFive(rank(1));
        else if (instrument == INSTRUMENT_Any)
            total += rankAtMostFive(std::max(std::max(rank(0), 0), rank(1)));
    }
    return total;
}

// Defines a total over all songs from a query of SongDefinition. The instrument is passed straight
// on, so only a real instrument index gives a result: INSTRUMENT_All and INSTRUMENT_Any find no
// records and yield 0.
#define VQ_SONG_SUM(name, query)                                                                             \
    int32_t SongList::name(int32_t instrument) const                                                         \
    {                                                                                                        \
        int32_t total = 0;                                                                                   \
        for (SongDefinition* song : _songs)                                                                  \
            total += song->query(instrument);                                                                \
        return total;                                                                                        \
    }
VQ_SONG_SUM(getTotalTimesCompleted, getTimesCompleted)
VQ_SONG_SUM(getTotalTimesPlayed, getTimesPlayed)
VQ_SONG_SUM(getTotalTimesQuit, getTimesQuit)
VQ_SONG_SUM(getTotalBestScore, getBestScore)
VQ_SONG_SUM(getTotalStars, getTotalStars)
#undef VQ_SONG_SUM

#define VQ_SONG_MAX(name, Type, query)                                                                       \
    Type SongList::name(int32_t instrument) const                                                            \
    {                                                                                                        \
        Type best = 0;                                                                                       \
        for (SongDefinition* song : _songs)                                                                  \
            best = std::max(best, Type(song->query(instrument)));                                            \
        return best;                                                                                         \
    }
VQ_SONG_MAX(getHighestBestScore, int32_t, getBestScore)
VQ_SONG_MAX(getHighestTotalStars, int32_t, getTotalStars)
VQ_SONG_MAX(getHighestAverageMultiplier, float, getAverageMultiplier)
#undef VQ_SONG_MAX

// Sums and maxima of one PersistentData field over the songs, at an instrument and difficulty.
#define VQ_AT_DIFFICULTY(name, Type, start, combine)                                                         \
    Type SongList::name(int32_t instrument, int32_t difficulty) const                                        \
    {                                                                                                        \
        Type result = start;                                                                                 \
        for (SongDefinition* song : _songs)                                                                  \
            if (const PersistentData* p = song->getPersistentData(instrument, difficulty))                   \
                result = combine;                                                                            \
        return result;                                                                                       \
    }
VQ_AT_DIFFICULTY(getTotalTimesPlayedAtDifficulty, int32_t, 0, result + p->_timesPlayed)
VQ_AT_DIFFICULTY(getTotalTimesCompletedAtDifficulty, int32_t, 0, result + p->_timesCompleted)
VQ_AT_DIFFICULTY(getHighestScoreAtDifficulty, int32_t, 0, std::max(result, p->_score))
VQ_AT_DIFFICULTY(getHighestAccuracyAtDifficulty, float, 0.0f, std::max(result, float(p->_accuracy)))
VQ_AT_DIFFICULTY(getLongestNoteStreakAtDifficulty, int32_t, 0, std::max(result, int32_t(p->_noteStreak)))
#undef VQ_AT_DIFFICULTY

float SongList::getHighestStarRankAtDifficulty(int32_t instrument, int32_t difficulty) const
{
    float best = 0.0f;
    for (SongDefinition* song : _songs)
        if (const PersistentData* p = song->getPersistentData(instrument, difficulty))
            best = std::max(best, float(p->_starRank));
    // Capping the maximum once gives the same result as capping each rank: with ranks 6 and 4 the
    // answer is 5.
    return std::min(best, 5.0f);
}

float SongList::getAverageStarRank(int32_t instrument, int32_t difficulty) const
{
    float sum = 0.0f;
    for (SongDefinition* song : _songs)
        if (const PersistentData* p = song->getPersistentData(instrument, difficulty))
            sum += p->_starRank > 5 ? 5.0f : float(p->_starRank);
    // The divisor is the number of songs completed at this difficulty, not the length of the list:
    // ranks 6 and 3 on two completed songs, beside an unplayed one at 0, give (5 + 3) / 2 = 4.0.
    int32_t completed = countSongsCompletedAtDifficulty(instrument, difficulty);
    return completed ? sum / float(completed) : 0.0f;
}

// Averages the songs' own averages, so each completed song weighs the same however often it was
// played: 2.0 over ten completions and 4.0 over one give 3.0.
float SongList::getAverageMultiplier(int32_t instrument) const
{
    float sum = 0.0f;
    for (SongDefinition* song : _songs)
        sum += song->getAverageMultiplier(instrument);
    int32_t completed = countCompletedSongs(instrument);
    return completed > 0 ? sum / float(completed) : 0.0f;
}

template <class F> SongDefinition* SongList::drawUntil(Random& random, F pick) const
{
    // Draws come from a copy, so the list keeps its order and no song is drawn twice; the loop
    // therefore ends after at most as many draws as there are songs.
    std::vector<SongDefinition*> left(_songs.begin(), _songs.end());
    SongDefinition* chosen = nullptr;
    while (!left.empty())
    {
        size_t at = size_t(random.next()) % left.size();
        SongDefinition* song = left[at];
        left.erase(left.begin() + std::ptrdiff_t(at));
        // The pick may set chosen and still answer false; the draw then goes on and chosen holds
        // the latest choice.
        if (pick(song, chosen))
            return chosen;
    }
    return chosen;
}

SongDefinition* SongList::pickLowestStarRankSong(int32_t instrument, Random& random) const
{
    int32_t best = STARRANK_5_stars;
    return drawUntil(random, [&](SongDefinition* song, SongDefinition*& chosen) {
        HighScoreData* h = song->getHighScore(instrument);
        // The strict comparison keeps the first song drawn among equals, and the random order is
        // what spreads the choice between them. With ranks 3, 1 and 1, whichever 1 is drawn first
        // wins. Starting at 5 leaves out songs at five stars or gold.
        if (h && h->_starRank < best)
            best = h->_starRank, chosen = song;
        return false; // every song is drawn
    });
}

SongDefinition* SongList::pickLowPlaycountSong(Random& random) const
{
    // Also keeps the division below from dividing by zero.
    if (_songs.empty())
        return nullptr;
    int32_t total = 0;
    for (SongDefinition* song : _songs)
        total += song->getTimesCompleted(0) + song->getTimesCompleted(1);
    // Integer division: completions of 0, 1 and 6 average 7 / 3 = 2, so only the song with 1 can
    // be picked. With 0, 0 and 1 the average is 0, no song fits and the result is null.
    int32_t average = total / getSongCount();
    return drawUntil(random, [average](SongDefinition* song, SongDefinition*& chosen) {
        int32_t c = song->getTimesCompleted(0) + song->getTimesCompleted(1);
        if (c < 1 || c > average)
            return false;
        chosen = song;
        return true;
    });
}

// Resets the high-score records in place, so pointers to them stay valid. The statistics in
// PersistentData are not touched, and totals such as getTotalBestScore keep their values.
void SongList::clearHighScores()
{
    for (SongDefinition* song : _songs)
        for (int32_t i = 0; i < INSTRUMENT_COUNT; ++i)
            if (HighScoreData* h = song->getHighScore(i))
                h->_highScore = 0, h->_starRank = 0, h->_difficulty = DIFFICULTY_Easy;
}

} // namespace Vyx::Game::Data
