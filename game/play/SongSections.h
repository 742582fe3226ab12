#pragma once
// The song's section markers and the playing statistics kept per section: each marker that
// passes announces its section, the last one completes the song, and the statistics go into
// the song result. Timed events are walked the same way and handed to their owner.
#include <cstdint>
#include <string>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

struct ContentPack;

// The marker walker: {26, 0, name} per marker reached, {20, 0, 0} for the last one.
class TimedSections : public Object
{
public:
    TimedSections() = default;
    ~TimedSections() override;
    TimedSections(const TimedSections&) = delete;
    TimedSections& operator=(const TimedSections&) = delete;

    // fileName: "<level>_sections.kqz", read under the chart folder. False when nothing loaded.
    bool load(const std::string& fileName, const ContentPack* pack, GamePool* pool = nullptr);
    void update() override;

    int32_t getMarkerCount() const { return _markers ? _markers->size() : 0; }
    int32_t getCursor() const { return _cursor; }
    // Whether a marker still ahead is the list's last (its passing completes the song).
    bool hasLastMarkerAhead() const { return _markers && _cursor < _markers->size(); }
    const std::string& getPath() const { return _path; }

private:
    void unload();

    Data::TimedSectionList* _markers = nullptr;
    int32_t _cursor = 0;
    std::string _path;
    const ContentPack* _pack = nullptr;
    bool _loaded = false;
};

class SongSections : public Object
{
public:
    static constexpr int32_t kMaxSections = 32;

    struct Counters
    {
        int32_t hits = 0, misses = 0, notesPassed = 0, starPowerPoints = 0, phraseLosses = 0, multiplierSum = 0;
        void add(const Counters& o)
        {
            hits += o.hits, misses += o.misses, notesPassed += o.notesPassed;
            starPowerPoints += o.starPowerPoints, phraseLosses += o.phraseLosses, multiplierSum += o.multiplierSum;
        }
    };
    struct Record
    {
        std::string name;
        Counters counts;
        int32_t accuracy = 0;
        int32_t averageMultiplier = 0;
    };

    // sectionsFile: "<level>_sections.kqz"; scoreSource: the shown score (may be null).
    // songEndMs: where the song's audio ends; a song whose section list holds no marker still
    // ahead completes when the song time passes it (0 or less: at the song's start).
    SongSections(const std::string& sectionsFile, const int32_t* scoreSource, const ContentPack* pack,
                 int32_t songEndMs, GamePool* pool = nullptr);
    ~SongSections() override;
    SongSections(const SongSections&) = delete;
    SongSections& operator=(const SongSections&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;

    int32_t getSlotCount() const { return _slots; }
    int32_t getCurrentSection() const { return _current; }
    const std::string& getSectionName() const { return _sectionName; }
    const Record& getRecord(int32_t i) const { return _records[i]; }
    const Counters& getRunning() const { return _running; }
    const Counters& getTotals() const { return _totals; }
    int32_t getBestStreak() const { return _bestStreak; }
    bool isDone() const { return _done; }
    bool completedAtSongEnd() const { return _completedAtEnd; }
    const TimedSections& getMarkers() const { return _markers; }

    // The tracker's part of the song result.
    void writeSongResult() const;

private:
    void closeSection();
    void songDone();

    TimedSections _markers;
    const int32_t* _scoreSource;
    int32_t _songEndMs;
    int32_t _slots = 0;
    int32_t _current = -1;
    int32_t _multiplier = 1;
    bool _done = false;
    bool _completeAtEnd = false;
    bool _completedAtEnd = false;
    std::string _sectionName;
    Counters _running, _totals;
    int32_t _bestStreak = 0;
    int32_t _accuracy = 0, _averageMultiplier = 0;
    int32_t _wholeStars = 0;
    int32_t _breaksWithoutNote = 0, _breaksWithNote = 0;
    Record _records[kMaxSections];
};

// Hands a timed-event file's events to an owner (or broadcasts them): {25, 0, data} with the
// animation event the library builds for the event's name, or null data when it has none.
class TimedEventPlayer : public Object
{
public:
    // The presentation's animation library: an animation event for a name and scaled
    // duration, or null. Without one, every event goes out with null data.
    using AnimationLookup = void* (*)(const char* name, uint32_t scaledDuration, void* context);
    static void setAnimationLookup(AnimationLookup lookup, void* context);

    explicit TimedEventPlayer(Object* owner = nullptr);
    ~TimedEventPlayer() override;
    TimedEventPlayer(const TimedEventPlayer&) = delete;
    TimedEventPlayer& operator=(const TimedEventPlayer&) = delete;

    bool load(const std::string& fileName, const ContentPack* pack, GamePool* pool = nullptr);
    void update() override;

    int32_t getLeadTimeMs() const { return _leadTimeMs; }
    int32_t getCursor() const { return _cursor; }

private:
    void unload();

    Object* _owner;
    std::string _path;
    const ContentPack* _pack = nullptr;
    bool _loaded = false;
    Data::TimedEventList* _events = nullptr;
    int32_t _cursor = 0;
    int32_t _leadTimeMs;
};

} // namespace Vyx::Game
