/*
 * Walks the song's chart ahead of the song time and puts gems, tails, arrows, hammer-on lines and
 * beat lines on the highway. Each update moves two pairs of cursors: _nextNote and _nextBeat run
 * ahead by the lead time and spawn, while _currentNote and _beatCursor follow the song time
 * itself. The latter two tell phraseLost which phrase to clear and rewindForResume how far to go
 * back. After a rewind, updateResumeCountdown takes the place of update and calls it itself.
 */
#include "game/play/GemSpawner.h"

#include <algorithm>
#include <cstdint>

#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/GemSprites.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"
#include "game/play/StarPowerLink.h"

namespace Vyx::Game {

using Data::Beat;

namespace {
constexpr int32_t kNoteEvent = Vyx::Game::MessageType::kNoteEvent;
constexpr int32_t kPhraseLostEvent = NOTE_PhraseLost;
constexpr int32_t kSongResultType = 17;
} // namespace

GemSpawner::GemSpawner(SongChart* chart, int32_t difficulty, GamePool* pool)
    : _difficulty(difficulty), _pool(pool), _objectPool(MemorySystem::getInstance().getPool(MP_GAMEPLAY)),
      _chart(chart)
{
    // Lead time and scroll ratio come from the same projection and are handed to the sprites, so
    // spawning and movement agree.
    const HighwayProjection& projection = HighwayProjection::ensureInstalled(difficulty);
    _leadTimeMs = highwayLeadTimeMs(projection);
    _scrollRatio = highwayScrollRatio(projection, _leadTimeMs);
    _nextNote = _currentNote = firstAtOrAfterZero(true);
    _nextBeat = _beatCursor = firstAtOrAfterZero(false);
    _resumeBackground.setAnimation("_resumeBackground", PlaySprite::kHold);
    _countdown.setAnimation("_countdown", PlaySprite::kHold);
    _countdown.visible = false;
    ObjectMessenger::getInstance().subscribe(this, kNoteEvent);
    ObjectMessenger::getInstance().subscribe(this, kSongResultType);
}

GemSpawner::~GemSpawner()
{
    ObjectMessenger::getInstance().unsubscribe(this, kNoteEvent);
    ObjectMessenger::getInstance().unsubscribe(this, kSongResultType);
    _gems.removeAll();
    // The spawner owns the chart, which must therefore come from the pool given to the
    // constructor.
    gameDestroy(_chart, _pool);
}

// With notes at -500, 0 and 400 this answers 1. When all lie before zero it answers the count, one
// past the last.
int32_t GemSpawner::firstAtOrAfterZero(bool notes) const
{
    if (!_chart)
        return 0;
    int32_t count = notes ? _chart->getNoteCount() : _chart->getBeatCount();
    int32_t i = 0;
    while (i < count && (notes ? _chart->getNote(i)->mTimestamp : _chart->getBeat(i)->mTimestamp) < 0)
        ++i;
    return i;
}

void GemSpawner::setLaneEnabled(int32_t lane, bool on)
{
    if (lane >= 0 && lane < 4)
        _laneEnabled[lane] = on;
}

void GemSpawner::update()
{
    int32_t t = songTimeMs();
    setGameSongTime(t);
    if (_state == kWaiting && int64_t(t) + _leadTimeMs >= 0)
        _state = kRunning;
    // A stopped spawner still publishes the song time above, but spawns and moves nothing more.
    if (_state == kStopped)
        return;
    int32_t count = _chart ? _chart->getNoteCount() : 0;
    if (_currentNote + 1 < count && t >= _chart->getNote(_currentNote + 1)->mTimestamp)
        ++_currentNote;
    // The sprites hold a pointer to this clock, so it steps before new ones are made and before
    // all are updated.
    _frameClock.update();
    spawnNote(t);
    spawnBeat(t);
    _gems.update();
}

void GemSpawner::draw() const
{
    if (_state != kStopped)
        _gems.draw();
    // The resume countdown's two sprites, drawn in the frames whose update stepped it.
    if (_countdownStepped)
    {
        _resumeBackground.draw();
        _countdown.draw();
        // Cleared once drawn, so the countdown shows only in frames that stepped it.
        _countdownStepped = false;
    }
}

void GemSpawner::spawnNote(int32_t t)
{
    const Beat* n = _chart ? _chart->getNote(_nextNote) : nullptr;
    // The sum is taken in 64 bits so that it cannot wrap. With a lead of 2000 ms, a note at 3000
    // waits at t = 1000 and spawns at 1001, and each call spawns at most one note.
    if (!n || int64_t(n->mTimestamp) >= int64_t(t) + _leadTimeMs)
        return;
    // A note must carry all the filter's bits; a filter of 0 passes every note. Notes that are
    // filtered out or hidden are still stepped over below, so they do not appear late.
    if ((n->mFlags & _noteFilter) == _noteFilter && !_hidden)
    {
        int32_t type = _starGemsShown && (n->mFlags & Data::STAR_beat) && !_phraseBroken ? kGemStarTap : kGemTap;
        if (n->mFlags & Data::HAMMER_on)
            type += 1;
        // A strum replaces the tap or hammer-on type chosen above. Types below 2 count as plain
        // here, which keeps the star variant for star notes.
        if (n->mFlags & Data::STRUM_left)
            type = type < 2 ? kGemStrumLeft : kGemStarStrumLeft;
        else if (n->mFlags & Data::STRUM_right)
            type = type < 2 ? kGemStrumRight : kGemStarStrumRight;
        if (n->mGems & Beat::kMuteBit)
            type = type == kGemStarTap ? kGemStarMute : kGemMute;
        spawnGems(*n, type);
        if (n->mHoldLength != 0)
            spawnTails(*n);
        if (n->mFlags & Data::HAMMER_on)
            spawnHammerLines(*n);
        // The first spawned note outside a star phrase ends the broken state, so the next phrase
        // shows star gems again.
        if (!(n->mFlags & Data::STAR_beat))
            _phraseBroken = false;
    }
    ++_nextNote;
}

void GemSpawner::spawnGems(const Beat& note, int32_t type)
{
    const HighwayFrameManager* clock = &_frameClock;
    // Lane 4 is the mute gem's place outside the four real lanes; it has no enabled flag and
    // counts as enabled.
    auto gem = [&](int32_t t, int32_t lane) {
        add<GemSprite>(GemType(t), lane, note.mTimestamp, clock, _scrollRatio, lane == 4 || laneEnabled(lane));
    };
    if (type == kGemMute || type == kGemStarMute)
    {
        gem(type, 4);
        return;
    }
    // These tests rely on the enum's order: both right strums first, then both left ones.
    if (type >= kGemStrumRight && type <= kGemStarStrumLeft)
    {
        bool left = type >= kGemStrumLeft;
        int32_t low = lowestLane(note), high = highestLane(note);
        if (low < 0)
            return; // a strum note without lanes has nothing to show
        // The gem sits where the strum starts and the arrow runs to the other end: for lanes 1 and
        // 3, a left strum puts the gem in 3 and the arrow from 3 to 1.
        gem(type, left ? high : low);
        int32_t a = left ? high : low, b = left ? low : high;
        add<StrumArrowSprite>(a, b, note.mTimestamp, clock, _scrollRatio);
        return;
    }
    for (int32_t lane = 0; lane < 4; ++lane)
        if (note.mGems & (1u << lane))
            gem(type, lane);
}

void GemSpawner::spawnTails(const Beat& note)
{
    bool vibrations = tuning()._useVibrations;
    auto tail = [&](GemType type, int32_t lane) {
        if (lane < 0)
            return;
        bool enabled = laneEnabled(lane);
        if (vibrations)
            add<TailVibrationSprite>(lane, note.mTimestamp, note.mHoldLength, &_frameClock, _scrollRatio, enabled);
        add<TailedGemSprite>(type, lane, note.mTimestamp, note.mHoldLength, &_frameClock, _scrollRatio, enabled);
    };
    // A strum gets a single tail, in the lane where its arrow ends rather than under its gem.
    if (note.mFlags & Data::STRUM_right)
        tail(kGemTailStrumRight, highestLane(note));
    else if (note.mFlags & Data::STRUM_left)
        tail(kGemTailStrumLeft, lowestLane(note));
    else
        for (int32_t lane = 0; lane < 4; ++lane)
            if (note.mGems & (1u << lane))
                tail(kGemTail, lane);
}

void GemSpawner::spawnHammerLines(const Beat& note)
{
    // _nextNote still names the note being spawned, because spawnNote advances it only afterwards;
    // the one before it is where the line starts.
    const Beat* previous = _chart->getNote(_nextNote - 1);
    if (!previous || _nextNote - 1 < 0)
        return;
    int32_t from = lowestLane(*previous), to = lowestLane(note);
    if (from < 0 || to < 0)
        return;
    add<HammerOnLineSprite>(from, to, previous->mTimestamp, note.mTimestamp, &_frameClock, _scrollRatio);
    // For a chord a second line joins the highest lanes. From lanes 0 and 2 to a single gem in
    // lane 1, the lines run 0 to 1 and 2 to 1.
    if (isChordNote(*previous) || isChordNote(note))
        add<HammerOnLineSprite>(highestLane(*previous), highestLane(note), previous->mTimestamp,
                                               note.mTimestamp, &_frameClock, _scrollRatio);
}

void GemSpawner::spawnBeat(int32_t t)
{
    const Data::TimeSig* sig = _chart ? _chart->getTimeSignature() : nullptr;
    // Without a time signature there are no beats per measure to send, so no beat is spawned or
    // broadcast.
    if (sig)
        if (const Data::Fret* f = _chart->getBeat(_nextBeat); f && int64_t(f->mTimestamp) < int64_t(t) + _leadTimeMs)
        {
            // Hiding drops only the line; the beat message still goes out, as star power drains by
            // it.
            if (!_hidden)
                add<FretObject>(&_frameClock, _scrollRatio, f->mTimestamp);
            ObjectMessenger::getInstance().broadcast(
                ObjectMessage::withNumber(ChartMessages::kBeatType, ChartMessages::kBeatValue, sig->mNumerator));
            ++_nextBeat;
        }
    // Follows the song time, not the lead time, at most one beat a call. It only moves forward, so
    // after a rewind it still marks where play was paused.
    if (const Data::Fret* b = _chart ? _chart->getBeat(_beatCursor) : nullptr; b && b->mTimestamp < t)
        ++_beatCursor;
}

void GemSpawner::receive(const ObjectMessage& message)
{
    if (message.mType == kSongResultType)
        _state = kStopped;
    else if (message.mType == kNoteEvent && message.mValue == kPhraseLostEvent)
        phraseLost();
}

void GemSpawner::phraseLost()
{
    int32_t c = _currentNote;
    const Beat* current = _chart ? _chart->getNote(c) : nullptr;
    // The loss may concern the current note's phrase, or one whose first note comes next and was
    // missed before its time. The second case needs plain notes at c - 1 and c and a star note at
    // c + 1.
    if (current && (current->mFlags & Data::STAR_beat))
        _chart->clearPhraseFlags(c);
    else if (current)
    {
        const Beat* before = _chart->getNote(c - 1);
        const Beat* after = _chart->getNote(c + 1);
        if ((!before || !(before->mFlags & Data::STAR_beat)) && after && (after->mFlags & Data::STAR_beat))
            _chart->clearPhraseFlags(c + 1);
    }
    // Star notes that spawn from now on look plain until a note outside the phrase has spawned.
    _phraseBroken = true;
}

int32_t GemSpawner::rewindForResume()
{
    int32_t count = _chart ? _chart->getBeatCount() : 0;
    if (count == 0)
    {
        _countdownCursor = 0;
        return 0;
    }
    // Past the last beat, the rewind counts from the last one.
    int32_t cursor = std::min(_beatCursor, count - 1);
    // Goes back five beats, or to the first. With beats 500 ms apart and the cursor at 8, the
    // countdown starts at beat 3 and the answer is -2500; with the cursor at 2 it is -1000.
    _countdownCursor = std::max(0, cursor - 5);
    // Pack beats may lie anywhere in the int32 range: their distance is held inside it.
    int64_t back = int64_t(_chart->getBeat(_countdownCursor)->mTimestamp) - _chart->getBeat(cursor)->mTimestamp;
    return int32_t(std::max<int64_t>(back, INT32_MIN));
}

void GemSpawner::updateResumeCountdown()
{
    // The mode's draw draws the spawner every frame, paused or not: drawing here as well
    // would append every gem twice. The frame's draw shows the countdown's sprites too.
    update();
    _countdownStepped = true;
    _resumeBackground.update();
    _countdown.update();
    const Data::Fret* f = _chart ? _chart->getBeat(_countdownCursor) : nullptr;
    if (!f)
    {
        _countdown.visible = false;
        return;
    }
    // Beats left before the pause point. With _beatCursor at 8 and the countdown from 3, passing
    // beat 3 gives 4 and shows nothing, beats 4, 5 and 6 show frames 3, 2 and 1 with a click each,
    // and beat 7 gives 0 and hides the sprite.
    int32_t c = _beatCursor - _countdownCursor - 1;
    if (f->mTimestamp >= songTimeMs())
    {
        if (c >= 4)
            _countdown.visible = false;
        // The beat has not passed yet, so the cursor stays and the last number remains on screen.
        return;
    }
    if (c >= 1 && c <= 3)
    {
        _countdown.showFrame(c);
        _countdown.visible = true;
        playGlobalSound(GlobalSound::PauseDrumstickClick);
        ++_clicks;
    }
    else
        _countdown.visible = false;
    ++_countdownCursor;
}

} // namespace Vyx::Game
