/*
 * Walks time-ordered lists from song data with cursors that move forward, and turns what passes
 * into messages and statistics. TimedSections broadcasts each section it reaches; SongSections
 * subscribes to that message, so its own marker walk comes back through receive(), where the
 * running counters are filed under the finished section. The score type's kSongDone closes the
 * last span and writes SongResult. TimedEventPlayer runs apart from both and passes its events to
 * an owner or the messenger.
 */
#include "game/play/SongSections.h"

#include <algorithm>
#include <cstring>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongClock.h"
#include "game/play/SongResult.h"

namespace Vyx::Game {

using namespace Data;

namespace {

constexpr int32_t kModeType = 0;
constexpr int32_t kPauseRequest = 3;
constexpr int32_t kNoteEvent = Vyx::Game::MessageType::kNoteEvent;
constexpr int32_t kStarPowerType = 13;
constexpr int32_t kPhraseCompleted = 0;
constexpr int32_t kScoreType = 15;
enum : int32_t
{
    kStreakReport = 0,
    kMultiplierReport = 1,
    kSongDone = 2,
    kWholeStarsReport = 4,
};

// A name from song data under the chart folder: the whole name or nothing.
std::string chartPath(const std::string& fileName, const char* who)
{
    if (fileName.empty() || !FileSystem::isSafePath(fileName))
    {
        VQ_ERROR(who, "'%s' is no plain relative file name: nothing is read", fileName.c_str());
        return {};
    }
    return std::string(ChartFiles::kFolder) + fileName;
}

// Loads the first list of a class; the directory stays registered until unloadFile.
template <class List>
List* loadList(const std::string& path, const ContentPack* pack, GamePool* pool, bool& loaded, const char* who)
{
    loaded = false;
    if (path.empty())
        return nullptr;
    kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, pool, FileSystem::kOneContentPack, pack);
    if (!d)
        return nullptr;
    // Set before the list is judged: a directory whose list is missing or refused is still
    // registered, and unload() must give it back.
    loaded = true;
    List* list = findFirst<List>(d);
    if (list)
    {
        // Equal timestamps pass, so 0, 500, 500 is accepted while 500, 400 is refused. The walkers
        // dereference each slot without a test, and a later record would hold back an earlier one
        // behind it.
        for (int32_t i = 0; i < list->size(); ++i)
            if (!(*list)[i] || (i > 0 && (*list)[i]->mTimestamp < (*list)[i - 1]->mTimestamp))
            {
                VQ_ERROR(who, "%s: record %d is empty or out of time order: the list is refused", path.c_str(), i);
                list = nullptr;
                break;
            }
    }
    // The list takes its own reference before the directory's is released, so the caller's pointer
    // does not hang on that release.
    if (list)
        list->addRef();
    d->release();
    return list;
}

// Records before time 0 are skipped for good: with times -500, -1, 0 and 2000 the cursor starts at
// 2. A null list gives 0.
template <class List>
int32_t firstAtOrAfterZero(const List* list)
{
    int32_t i = 0;
    while (list && i < list->size() && (*list)[i]->mTimestamp < 0)
        ++i;
    return i;
}

// The product is widened to 64 bits before the division, and the result is truncated: 2 of 3 gives
// 66, 199 of 200 gives 99. A whole of 0 or less gives 0.
int32_t percent(int32_t part, int32_t whole) { return whole > 0 ? int32_t(int64_t(part) * 100 / whole) : 0; }

} // namespace

// ---- the marker walker ----------------------------------------------------------------

TimedSections::~TimedSections() { unload(); }

// unload() comes first because it needs the old _path and _pack to give back the file loaded
// before.
bool TimedSections::load(const std::string& fileName, const ContentPack* pack, GamePool* pool)
{
    unload();
    _path = chartPath(fileName, "TimedSections");
    _pack = pack;
    _markers = loadList<TimedSectionList>(_path, pack, pool, _loaded, "TimedSections");
    _cursor = firstAtOrAfterZero(_markers);
    return _markers != nullptr;
}

void TimedSections::unload()
{
    if (_markers)
        _markers->release();
    _markers = nullptr;
    if (_loaded)
        FileSystem::getInstance().unloadFile(_path, FileSystem::kOneContentPack, _pack);
    _loaded = false;
}

// Markers that came due since the last call go out together, in list order. The final one
// announces no section: with times 0, 30000 and 60000 the first two name sections and the third
// completes the song.
void TimedSections::update()
{
    int32_t t = songTimeMs();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    while (_markers && _cursor < _markers->size() && (*_markers)[_cursor]->mTimestamp <= t)
    {
        const TimedSection* marker = (*_markers)[_cursor];
        bool last = _cursor == _markers->size() - 1;
        // The cursor moves first: the completion a last marker starts may reach back here.
        ++_cursor;
        if (last)
            messenger.broadcast({ChartMessages::kCompleteSongType, 0});
        else
            messenger.broadcast({ChartMessages::kSectionReachedType, 0, const_cast<char*>(marker->mSectionName.c_str())});
    }
}

// ---- the sections tracker -------------------------------------------------------------

SongSections::SongSections(const std::string& sectionsFile, const int32_t* scoreSource, const ContentPack* pack,
                           int32_t songEndMs, GamePool* pool)
    : _scoreSource(scoreSource), _songEndMs(songEndMs)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    for (int32_t type : {kModeType, kNoteEvent, kStarPowerType, kScoreType, ChartMessages::kSectionReachedType})
        messenger.subscribe(this, type);
    _markers.load(sectionsFile, pack, pool);
    // A song whose list has no last marker ahead would never complete: its end completes it.
    _completeAtEnd = !_markers.hasLastMarkerAhead();
}

SongSections::~SongSections()
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    for (int32_t type : {kModeType, kNoteEvent, kStarPowerType, kScoreType, ChartMessages::kSectionReachedType})
        messenger.unsubscribe(this, type);
}

void SongSections::update()
{
    if (_done)
        return;
    _markers.update();
    // Markers bound sections, so five of them make four slots, capped at the size of _records.
    // With fewer than two, _slots stays 0 and songDone() treats the song as one span.
    if (_slots == 0 && _markers.getMarkerCount() > 1)
        _slots = std::min(_markers.getMarkerCount() - 1, kMaxSections);
    // _completedAtEnd is set before the broadcast, so this goes out once even though _done stays
    // false until the score type reports kSongDone.
    if (_completeAtEnd && !_done && !_completedAtEnd && songTimeMs() >= std::max(_songEndMs, 0))
    {
        _completedAtEnd = true;
        ObjectMessenger::getInstance().broadcast({ChartMessages::kCompleteSongType, 0});
    }
}

// Moves the running counters into the current record and the totals, then zeroes them, so totals
// plus running count each event once. A call before the first section or past the last slot
// changes nothing.
void SongSections::closeSection()
{
    int32_t i = _current;
    if (i < 0 || i >= _slots)
        return;
    Record& r = _records[i];
    r.name = _sectionName;
    r.counts = _running;
    // A section in which no note passed reads 100 percent with average multiplier 0. Otherwise
    // both divisions truncate: 45 hits in 50 notes give 90, and a multiplier sum of 130 gives 2.
    r.accuracy = _running.notesPassed > 0 ? percent(_running.hits, _running.notesPassed) : 100;
    r.averageMultiplier = _running.notesPassed > 0 ? _running.multiplierSum / _running.notesPassed : 0;
    _totals.add(_running);
    _running = Counters{};
    ++_current;
}

void SongSections::songDone()
{
    closeSection();
    // Without section records (fewer than two markers, or none reached) nothing was ever
    // closed: the whole song is the one span, or its accuracy would read 0 however it went.
    if (_slots == 0 || _current < 0)
    {
        _totals.add(_running);
        _running = Counters{};
    }
    _accuracy = percent(_totals.hits, _totals.notesPassed);
    _averageMultiplier = _totals.notesPassed > 0 ? _totals.multiplierSum / _totals.notesPassed : 0;
    writeSongResult();
    _done = true;
}

// Hits, misses and streak breaks with a note add the multiplier in force at that moment, so the
// order in which score and note messages arrive decides the sum.
void SongSections::receive(const ObjectMessage& message)
{
    switch (message.mType)
    {
    case kNoteEvent:
        switch (message.mValue)
        {
        case NOTE_Hit:
        case NOTE_HitHammerOn:
            ++_running.hits, _running.multiplierSum += _multiplier;
            break;
        case NOTE_Missed:
            ++_running.misses, _running.multiplierSum += _multiplier;
            break;
        case NOTE_Passed:
            // A note before the song's start is never played: the resolver steps past it
            // when it is made, and counting it would keep a full combo below 100%.
            if (const auto* note = static_cast<const Data::Beat*>(message.mpData); !note || note->mTimestamp >= 0)
                ++_running.notesPassed;
            break;
        case NOTE_PhraseLost:
            ++_running.phraseLosses;
            break;
        case NOTE_StreakBreak:
            if (message.mpData)
                ++_breaksWithNote, _running.multiplierSum += _multiplier;
            else
                ++_breaksWithoutNote;
            break;
        default:
            break;
        }
        break;
    case kStarPowerType:
        if (message.mValue == kPhraseCompleted)
            _running.starPowerPoints += 25;
        break;
    case kScoreType:
        if (message.mValue == kStreakReport)
            _bestStreak = std::max(_bestStreak, message.number());
        else if (message.mValue == kMultiplierReport)
            _multiplier = message.number();
        else if (message.mValue == kWholeStarsReport)
            _wholeStars = message.number();
        else if (message.mValue == kSongDone && !_done)
            songDone();
        break;
    case ChartMessages::kSectionReachedType:
        // The first marker opens section 0 and closes nothing, so notes counted before it belong
        // to that section.
        if (_current == -1)
            _current = 0;
        else
            closeSection();
        // Changed after closeSection(), which files the old name with the finished section.
        _sectionName = message.mpData ? static_cast<const char*>(message.mpData) : "";
        break;
    // A pause writes an interim result without closing the section; accuracy still reads 0 then
    // unless the song is done.
    case kModeType:
        if (message.mValue == kPauseRequest)
            writeSongResult();
        break;
    default:
        break;
    }
}

void SongSections::writeSongResult() const
{
    SongResult& result = SongResult::get();
    for (int32_t i = 0; i < _slots; ++i)
        result.sections[i].accuracy = 0;
    for (int32_t i = 0; i < _slots; ++i)
    {
        SongSectionEntry& entry = result.sections[i];
        std::memset(entry.name, 0, sizeof entry.name);
        std::strncpy(entry.name, _records[i].name.c_str(), SongSectionEntry::kNameSize - 1);
        entry.accuracy = _records[i].accuracy;
    }
    // The open section is added to a copy, so a result written mid-section includes it and the
    // tracker's own totals stay unchanged.
    Counters all = _totals;
    all.add(_running);
    result.notesHit = all.hits;
    result.notesMissed = all.misses;
    result.starPowerPoints = all.starPowerPoints;
    result.phraseLosses = all.phraseLosses;
    result.bestStreak = _bestStreak;
    result.accuracy = _accuracy;
    result.multiplierSum = all.multiplierSum;
    int32_t notes = _totals.notesPassed, sum = _totals.multiplierSum;
    // The first decimal of the average: a sum of 130 over 50 notes gives 1300 / 50 - 2 * 10 = 6,
    // read with the units as 2.6.
    result.averageMultiplierTenths = notes > 0 ? int32_t(int64_t(sum) * 10 / notes - int64_t(sum / notes) * 10) : 0;
    result.averageMultiplierUnits = _averageMultiplier;
    result.notesPassed = all.notesPassed;
    result.score = _scoreSource ? *_scoreSource : 0;
    result.wholeStars = _wholeStars;
    result.streakBreaksWithoutNote = _breaksWithoutNote;
    result.streakBreaksWithNote = _breaksWithNote;
    result.sectionCount = _slots;
}

// ---- timed events ---------------------------------------------------------------------

namespace {
TimedEventPlayer::AnimationLookup gLookup = nullptr;
void* gLookupContext = nullptr;
} // namespace

void TimedEventPlayer::setAnimationLookup(AnimationLookup lookup, void* context)
{
    gLookup = lookup;
    gLookupContext = context;
}

// The lead is fixed here, so a later change of the slide-show setting does not reach a player
// already made.
TimedEventPlayer::TimedEventPlayer(Object* owner)
    : _owner(owner), _leadTimeMs(isSlideDevice() ? kSlideDeviceLeadMs : 0)
{
}

TimedEventPlayer::~TimedEventPlayer() { unload(); }

bool TimedEventPlayer::load(const std::string& fileName, const ContentPack* pack, GamePool* pool)
{
    unload();
    _path = chartPath(fileName, "TimedEventPlayer");
    _pack = pack;
    _events = loadList<TimedEventList>(_path, pack, pool, _loaded, "TimedEventPlayer");
    _cursor = firstAtOrAfterZero(_events);
    return _events != nullptr;
}

void TimedEventPlayer::unload()
{
    if (_events)
        _events->release();
    _events = nullptr;
    if (_loaded)
        FileSystem::getInstance().unloadFile(_path, FileSystem::kOneContentPack, _pack);
    _loaded = false;
}

void TimedEventPlayer::update()
{
    // Added in 64 bits so the lead cannot overflow the sum. On a slide device at song time 10000,
    // events up to 13000 go out.
    int64_t until = int64_t(songTimeMs()) + _leadTimeMs;
    while (_events && _cursor < _events->size() && (*_events)[_cursor]->mTimestamp <= until)
    {
        const TimedEvent* event = (*_events)[_cursor++];
        void* data = gLookup && event->mEvent.c_str() ? gLookup(event->mEvent.c_str(), event->mScaledDuration, gLookupContext)
                                                      : nullptr;
        ObjectMessage message(ChartMessages::kPerformerCueType, ChartMessages::kTimedEvent, data);
        if (_owner)
            _owner->receive(message);
        else
            ObjectMessenger::getInstance().broadcast(message);
    }
}

} // namespace Vyx::Game
