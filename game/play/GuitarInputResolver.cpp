/*
 * Turns each frame's touches into note events by running a state machine over the note list. A
 * frame steps the swipe and sustain trackers first, then runState() waits for the current note's
 * window, has the judge test the touches, and hits, misses or penalises the note before advance()
 * loads the next. Judge and resolver share a latch: after a hit or a streak break, touches still
 * on the screen are held back until they are lifted or clearly play something new. A hit note with
 * a hold length stays in the sustaining state until its end, a wrong touch or a pause.
 */
#include "game/play/GuitarInputResolver.h"

#include <algorithm>

#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/GemSpawner.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"

namespace Vyx::Game {

using Data::Beat;

namespace {
constexpr uint16_t kHammerOnFlag = Data::HAMMER_on;
constexpr int32_t kDifficultyPlayer = 2;

// Shared by all resolvers and read on every frame, so a switch takes effect in the middle of a
// song.
bool gAutoPlay = false;
int32_t gTapFrames = 0;
WhammySound* gWhammySound = nullptr;

void broadcast(int32_t type, int32_t subtype, const void* data)
{
    ObjectMessenger::getInstance().broadcast(ObjectMessage(type, subtype, const_cast<void*>(data)));
}

void noteEvent(int32_t subtype, const Beat* note)
{
    broadcast(MessageType::kNoteEvent, subtype, note);
}

// A copy of the note whose hold length is the time held; gone after its broadcasts.
class HeldCopy
{
public:
    // The pool may give no note; the events are then still sent, with a null note. The hold length
    // has 16 bits, so a longer time is held at 65535 instead of wrapping.
    HeldCopy(const Beat& note, int32_t held) : _copy(Beat::instantiateFromPool(nullptr))
    {
        if (!_copy)
            return;
        _copy->mTimestamp = note.mTimestamp;
        _copy->mHoldLength = uint16_t(std::clamp(held, 0, 0xffff));
        _copy->mFlags = note.mFlags;
        _copy->mGems = note.mGems;
    }
    ~HeldCopy()
    {
        if (_copy)
            _copy->release();
    }
    // The destructor releases the pooled note, so a second owner would release it twice.
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;
    void send(int32_t subtype) const { noteEvent(subtype, _copy); }

private:
    Beat* _copy;
};

bool hasLane(const Beat& n, int32_t lane)
{
    return (n.mGems >> lane) & 1u;
}

// Lanes are the low four bits of mGems: 0b1010 gives a count of 2, lowest lane 1 and highest lane
// 3.
int32_t laneCount(const Beat& n)
{
    int32_t c = 0;
    for (int32_t i = 0; i < FretStrumJudge::kLaneCount; ++i)
        c += hasLane(n, i);
    return c;
}

int32_t lowestLaneOf(const Beat& n)
{
    for (int32_t i = 0; i < FretStrumJudge::kLaneCount; ++i)
        if (hasLane(n, i))
            return i;
    return -1;
}

int32_t highestLaneOf(const Beat& n)
{
    for (int32_t i = FretStrumJudge::kLaneCount - 1; i >= 0; --i)
        if (hasLane(n, i))
            return i;
    return -1;
}

bool isStrumRight(const Beat& n)
{
    return n.mFlags & Data::STRUM_right;
}

NoteSpan notesOf(const GemSpawner* spawner)
{
    const SongChart* chart = spawner ? spawner->getChart() : nullptr;
    return NoteSpan::of(chart ? chart->getNoteList() : nullptr);
}
} // namespace

NoteSpan NoteSpan::of(const Data::BeatList* list)
{
    if (!list)
        return {};
    return {list->begin(), list->size()};
}

// ---- the judge ----

void FretStrumJudge::init(const Data::SystemData& tuning)
{
    const int32_t t = tuning._tapZoneHeight, s = tuning._strumZoneHeight, m = tuning._muteZoneHeight;
    // Strum lanes reach this far into their neighbours but not past the screen's sides. With a
    // forgiveness of 0.25 it is 20: lane 0 covers x 0 to 100, lane 1 covers 60 to 180 and lane 3
    // covers 220 to 320.
    const int32_t e = int32_t(tuning._strumZoneForgiveness * float(kLaneWidth));
    for (int32_t i = 0; i < kLaneCount; ++i)
        _fretLanes[i] = {kLaneWidth * i, 480 - t, kLaneWidth, t};
    _tapArea = {0, 480 - t, 320, t};
    _strumLanes[0] = {0, 480 - s, kLaneWidth + e, s};
    _strumLanes[1] = {kLaneWidth - e, 480 - s, kLaneWidth + 2 * e, s};
    _strumLanes[2] = {2 * kLaneWidth - e, 480 - s, kLaneWidth + 2 * e, s};
    _strumLanes[3] = {3 * kLaneWidth - e, 480 - s, kLaneWidth + e, s};
    _strumArea = {0, 480 - s, 320, s};
    _muteBand = {0, 480 - m, 320, m};
    for (SwipeTracker& tracker : _trackers)
        tracker.setArea(_strumArea);
    _minTouchesForMute = tuning._minTouchesForMute;
    _hammerOnNeedsPrevHit = tuning._hammerOnNeedsPrevHit;
    _latch = false;
    _freshNote = true;
    _enabled = true;
    _sustain.setArea(_tapArea);
    _sustain.setFades(tuning._whammySfxFadeInMs, tuning._whammySfxFadeOutMs);
}

void FretStrumJudge::stepTrackers(const TouchState (&touches)[TouchInput::kTouchCount])
{
    for (int32_t k = 0; k < TouchInput::kTouchCount; ++k)
        _trackers[k].step(touches[k]);
}

bool FretStrumJudge::anyTrackerActive() const
{
    for (const SwipeTracker& tracker : _trackers)
        if (tracker.isActive())
            return true;
    return false;
}

bool FretStrumJudge::anyInTapArea(const TouchState (&touches)[TouchInput::kTouchCount]) const
{
    for (const TouchState& touch : touches)
        if (touch.isDownIn(_tapArea))
            return true;
    return false;
}

// Walks the lanes and takes the first touch found in each: in an unwanted lane it is wrong, and a
// wanted lane without one leaves the note unsatisfied. A chord with one of two lanes touched is
// therefore relevant only, which the resolver treats as still being fretted.
uint32_t FretStrumJudge::fretTest(const Beat& note, const TouchState (&touches)[TouchInput::kTouchCount])
{
    uint32_t result = 0;
    bool satisfied = true;
    const bool chord = laneCount(note) >= 2;
    for (int32_t lane = 0; lane < kLaneCount; ++lane)
    {
        const bool wanted = hasLane(note, lane);
        bool decided = false;
        int32_t outside = 0;
        for (int32_t k = 0; k < TouchInput::kTouchCount && !decided; ++k)
        {
            const TouchState& touch = touches[k];
            if (!touch.down)
                continue;
            // Touches above the tap area judge no lane, but they are counted so that they don't
            // make a later slot look like an added finger.
            if (!_tapArea.contains(touch.position()))
            {
                ++outside;
                continue;
            }
            if (!_fretLanes[lane].contains(touch.position()))
                continue;
            decided = true;
            if (!wanted)
            {
                result |= JUDGE_Relevant | JUDGE_Wrong;
                continue;
            }
            result |= JUDGE_Relevant;
            // True when a lower slot is not a touch outside the tap area. Slot 1 in the lane with
            // slot 0 held above the area gives 1 > 1, no new finger; with slot 0 empty or in
            // another lane it gives 1 > 0. Chords need several slots anyway, so they don't count.
            if (k > outside && !chord)
                _newFinger = true;
        }
        if (wanted && !decided)
            satisfied = false;
    }
    if (anyTrackerActive())
        result |= JUDGE_Relevant;
    if (satisfied)
        result |= JUDGE_Satisfied;
    return result;
}

// A right strum runs from the note's lowest lane to its highest, a left strum the other way. A
// swipe satisfies the note when it starts in the first lane, has reached the last and points
// within 45 degrees of the strum's direction. Until it reaches the last lane it is relevant but
// not wrong, which gives it time to finish.
uint32_t FretStrumJudge::swipeTest(const Beat& note, const TouchState (&touches)[TouchInput::kTouchCount]) const
{
    const bool right = isStrumRight(note);
    const int32_t first = right ? lowestLaneOf(note) : highestLaneOf(note);
    const int32_t last = right ? highestLaneOf(note) : lowestLaneOf(note);
    // A strum note without lanes can never be played; any touch of it is wrong.
    const ScreenRect none{-1, -1, -1, -1};
    const ScreenRect& firstLane = first >= 0 ? _strumLanes[first] : none;
    const ScreenRect& lastLane = last >= 0 ? _strumLanes[last] : none;
    uint32_t result = 0;
    bool activeSeen = false;
    for (int32_t k = 0; k < TouchInput::kTouchCount; ++k)
    {
        const SwipeTracker& tracker = _trackers[k];
        if (tracker.isActive())
        {
            activeSeen = true;
            const bool a = firstLane.contains(tracker.getStart());
            const bool b = lastLane.contains(tracker.getLast());
            const float angle = tracker.getAngle();
            // Left lies across the jump from 180 to -180 degrees, so its range needs two open
            // tests joined by "or".
            const bool direction = right ? (angle >= -45.0f && angle < 45.0f) : (angle >= 135.0f || angle < -135.0f);
            result |= JUDGE_Relevant;
            if (a && b && direction)
                result |= JUDGE_Satisfied;
            if (!direction || !a)
                result |= JUDGE_Wrong;
        }
        const TouchState& touch = touches[k];
        if (!touch.isDownIn(_tapArea))
            continue;
        // A resting finger is accepted in the first lane, where the swipe will start. Once a swipe
        // is seen in this or a lower slot, the touch may be anywhere in the tap area.
        if (activeSeen || firstLane.contains(touch.position()))
            result |= JUDGE_Relevant;
        else
            result |= JUDGE_Relevant | JUDGE_Wrong;
    }
    return result;
}

// Too few fingers make the note relevant without being wrong, so they can land one after another.
// An active swipe blocks the mute even with enough fingers down.
uint32_t FretStrumJudge::muteTest(const TouchState (&touches)[TouchInput::kTouchCount]) const
{
    uint32_t result = 0;
    int32_t count = 0;
    for (const TouchState& touch : touches)
        if (touch.isDownIn(_muteBand))
        {
            ++count;
            result |= JUDGE_Relevant;
        }
    const bool active = anyTrackerActive();
    if (active)
        result |= JUDGE_Relevant;
    if (!active && count >= _minTouchesForMute)
        result |= JUDGE_Satisfied;
    return result;
}

// Filters a result while touches from the last hit or streak break may still be down. The latch
// opens on the first result without the relevant bit; until then the result is turned into 0,
// wrong touches included, unless it stands as a new action. Holding lane 0 after a hit thus
// neither plays nor spoils a following note in lane 1.
uint32_t FretStrumJudge::applyLatch(uint32_t result, const Beat* note, bool previousHit)
{
    if (_latch && !(result & JUDGE_Relevant))
        _latch = false;
    if (!_latch)
        return result;
    if (!note)
        return 0;
    const bool hammerOn = (note->mFlags & kHammerOnFlag) && (previousHit || !_hammerOnNeedsPrevHit);
    // A note already satisfied when first judged is played by leftover fingers and doesn't stand.
    // Otherwise a correct strum, an allowed hammer-on or an added finger may play it without
    // lifting first.
    const bool stands = !_freshNote && (result & (JUDGE_Wrong | JUDGE_Satisfied)) == JUDGE_Satisfied &&
                        (note->isStrum() || hammerOn || (!note->isMuted() && _newFinger));
    if (!stands)
        return 0;
    _hammerOn = hammerOn;
    return result;
}

uint32_t FretStrumJudge::judge(const Beat& note, const TouchState (&touches)[TouchInput::kTouchCount], bool previousHit)
{
    uint32_t result = note.isStrum() ? swipeTest(note, touches) : note.isMuted() ? muteTest(touches) : fretTest(note, touches);
    // Notes are told apart by address. The first judgement of a note records whether the touches
    // satisfied it from the start, which applyLatch() needs to tell an old touch from a new one.
    if (&note != _lastNote)
    {
        _lastNote = &note;
        _freshNote = (result & JUDGE_Satisfied) != 0;
        if (_freshNote)
            _newFinger = false;
    }
    _lastResult = applyLatch(result, &note, previousHit);
    return _lastResult;
}

uint32_t FretStrumJudge::judgeWithoutNote(const TouchState (&touches)[TouchInput::kTouchCount])
{
    _lastResult = applyLatch(anyInTapArea(touches) ? uint32_t(JUDGE_Relevant) : 0u, nullptr, false);
    return _lastResult;
}

// Closes the latch after a hit or a break and uses up active swipes, so one gesture doesn't count
// again on the next frame. Only a note with a hold length marks the sustain as intact.
void FretStrumJudge::reset(const Beat* note)
{
    for (SwipeTracker& tracker : _trackers)
        if (tracker.isActive())
            tracker.consume();
    _latch = true;
    _hammerOn = false;
    if (note && note->mHoldLength > 0)
        _sustainIntact = true;
}

// Lifting the fingers doesn't break a sustain: it opens the latch, and the next touch in the tap
// area is checked. An allowed lane resumes the hold, a wrong one breaks it for good. While the
// latch is closed lanes aren't compared, so fingers may slide.
bool FretStrumJudge::checkSustain(const Beat& note, const TouchState (&touches)[TouchInput::kTouchCount], bool autoPlay)
{
    if (!_latch)
    {
        // A strum's hold continues in the lane where the swipe ended; other notes allow any of
        // their lanes.
        const int32_t only = note.isStrum() ? (isStrumRight(note) ? highestLaneOf(note) : lowestLaneOf(note)) : -1;
        bool any = false;
        for (const TouchState& touch : touches)
        {
            if (!touch.isDownIn(_tapArea))
                continue;
            any = true;
            // A touch at x 170 is in lane 2; the clamp keeps a touch at the edge within the four
            // lanes.
            const int32_t lane = std::clamp(touch.x / kLaneWidth, 0, kLaneCount - 1);
            const bool allowed = only >= 0 ? lane == only : hasLane(note, lane);
            if (!allowed)
            {
                _sustainIntact = false;
                _latch = true;
                break;
            }
        }
        if (_sustainIntact && any)
        {
            _latch = true;
            _sustain.toHolding();
        }
    }
    else if (!autoPlay && !anyInTapArea(touches))
    {
        _latch = false;
        _sustain.toReleased();
    }
    return _sustainIntact;
}

// ---- the resolver ----

GuitarInputResolver::GuitarInputResolver(const GemSpawner* spawner) : GuitarInputResolver(notesOf(spawner)) {}

GuitarInputResolver::GuitarInputResolver(NoteSpan notes, int32_t difficulty, const Data::SystemData* tuning)
    : _notes(notes), _tuning(tuning ? tuning : &Game::tuning()), _difficulty(difficulty)
{
    // The difficulty and tuning must be settled before advance() runs, because it computes the
    // windows from them.
    if (_difficulty < 0)
    {
        const ModeSettings* settings = ModeSettingsTable::exists() ? ModeSettingsTable::get() : nullptr;
        _difficulty = settings ? settings->getDifficulty(kDifficultyPlayer) : -1;
    }
    _judge.init(*_tuning);
    _judge.getSustainTracker().setSound(gWhammySound);
    advance(true);
    // Notes before time zero are skipped unjudged, but each still sends its passed event.
    while (_current && _current->mTimestamp < 0)
        advance(false);
    _state = _current ? kBeforeFirstNote : kNoNotesLeft;
}

GuitarInputResolver::~GuitarInputResolver() = default;

void GuitarInputResolver::setAutoPlay(bool on)
{
    gAutoPlay = on;
}

bool GuitarInputResolver::isAutoPlay()
{
    return gAutoPlay;
}

int32_t GuitarInputResolver::getTapFrameCount()
{
    return gTapFrames;
}

// Taken up at construction only, so a resolver that already exists keeps the sound it had.
void GuitarInputResolver::setWhammySound(WhammySound* sound)
{
    gWhammySound = sound;
}

int32_t GuitarInputResolver::earlyWindow(const Beat& n) const
{
    return _tuning->getEarlyWindowMs(_difficulty, n.isStrum());
}

int32_t GuitarInputResolver::lateWindow(const Beat& n) const
{
    return _tuning->getLateWindowMs(_difficulty, n.isStrum());
}

void GuitarInputResolver::advance(bool first)
{
    if (!first && _current)
        noteEvent(NOTE_Passed, _current);
    _penalised = false;
    _current = _notes.at(_cursor);
    ++_cursor;
    _deadline = -1;
    _sustainEnd = -1;
    if (_current)
    {
        const Beat& m = *_current;
        const Beat* next = _notes.at(_cursor);
        const int32_t t2 = m.mTimestamp;
        int64_t deadline = int64_t(t2) + lateWindow(m);
        const float busy = _tuning->_busyTimingThresholdFraction;
        // A close next note shortens the late window. For notes at 1000 and 1200, a fraction of
        // 0.5 and a late window of 150, the deadline is 1100 and not 1150.
        if (next)
            deadline = std::min<int64_t>(deadline, int64_t(t2) + int64_t(float(int64_t(next->mTimestamp) - t2) * busy));
        _deadline = int32_t(deadline);
        if (m.mHoldLength > 0)
        {
            int64_t end = int64_t(t2) + m.mHoldLength;
            // The hold must end before the next note's window. A hold of 500 from 1000 with the
            // next note at 1400 and an early window of 100 ends at 1300. The early window used is
            // this note's own.
            if (next)
                end = std::min<int64_t>(end, int64_t(next->mTimestamp) - earlyWindow(m));
            _sustainEnd = int32_t(end);
        }
    }
    _state = _current ? kApproaching : kNoNotesLeft;
}

void GuitarInputResolver::update()
{
    static const TouchState kNoTouches[TouchInput::kTouchCount] = {};
    const TouchInput* input = TouchInput::getInstance();
    update(songTimeMs(), input ? input->getTouches() : kNoTouches);
}

void GuitarInputResolver::update(int32_t t, const TouchState (&touches)[TouchInput::kTouchCount])
{
    _touches = &touches;
    _lastTime = t;
    _judge.stepTrackers(touches);
    _judge.getSustainTracker().step(t, touches);
    gTapFrames = _judge.anyInTapArea(touches) ? gTapFrames + 1 : 0;
    runState(t);
}

void GuitarInputResolver::runState(int32_t t)
{
    const auto& touches = *_touches;
    // A window that opens is judged in the same frame; the touches are stepped once a frame.
    for (;;)
    {
        // Not updated while approaching, so a stray touch between two notes counts against the
        // phrase of the note before.
        if (_current && _state != kApproaching)
            _inPhrase = _current->mFlags & Data::STAR_beat;
        switch (_state)
        {
        case kBeforeFirstNote:
        case kApproaching:
        {
            const Beat& n = *_current;
            if (t < n.mTimestamp - earlyWindow(n))
            {
                if (gAutoPlay)
                    return;
                const uint32_t result = _judge.judgeWithoutNote(touches);
                if (_state == kBeforeFirstNote)
                {
                    // Closing the latch each frame also means that a finger already resting in
                    // place when the first window opens doesn't play the note.
                    if (result & JUDGE_Relevant)
                        _judge.reset(nullptr); // touches before the song's first note are ignored
                }
                else if (result & (JUDGE_Relevant | JUDGE_Wrong))
                    streakBreak(nullptr);
                return;
            }
            noteEvent(NOTE_WindowOpened, &n);
            _state = kWindowOpen;
            continue;
        }
        case kWindowOpen:
        {
            const Beat& n = *_current;
            if (t > _deadline)
            {
                // A streak break in this window has already cost the player the streak, so the
                // note then passes without a miss.
                if (!_penalised)
                    miss(n);
                advance(false);
                return;
            }
            // Auto-play satisfies the note in the frame its window opens, which is ahead of the
            // note time.
            const uint32_t result = gAutoPlay ? JUDGE_Satisfied : _judge.judge(n, touches, _previousHit);
            if (result & JUDGE_Wrong)
                streakBreak(&n);
            else if (result & JUDGE_Satisfied)
                hit(n);
            else if (result & JUDGE_Relevant)
                _state = kFretting;
            return;
        }
        case kFretting:
        {
            const Beat& n = *_current;
            if (t > _deadline)
            {
                streakBreak(&n);
                advance(false);
                return;
            }
            const uint32_t result = gAutoPlay ? JUDGE_Satisfied : _judge.judge(n, touches, _previousHit);
            // Letting go of a started note counts as a break, just like a wrong touch. The window
            // stays open, so the note can still be hit until the deadline.
            if ((result & JUDGE_Wrong) || !(result & JUDGE_Relevant))
            {
                streakBreak(&n);
                _state = kWindowOpen;
            }
            else if (result & JUDGE_Satisfied)
                hit(n);
            return;
        }
        case kSustaining:
            sustain(t);
            return;
        default:
            return;
        }
    }
}

void GuitarInputResolver::hit(const Beat& n)
{
    // Read before the judge's reset, which clears the hammer-on flag.
    const bool hammerOn = gAutoPlay ? (n.mFlags & kHammerOnFlag) != 0 : _judge.isHammerOn();
    noteEvent(hammerOn ? NOTE_HitHammerOn : NOTE_Hit, &n);
    _judge.reset(&n);
    _previousHit = true;
    _penalised = true;
    if (n.mFlags & Data::STAR_beat)
    {
        // The phrase completes when its last note is hit, before any hold on that note is
        // finished, and only if no loss was reported.
        if ((n.mFlags & Data::STAR_last) && !_phraseLossReported)
            broadcast(MessageType::kGameplayEvent, GAMEPLAY_PhraseCompleted, &n);
    }
    else
        _phraseLossReported = false;
    if (n.mHoldLength > 0)
    {
        _sustained = _current;
        _state = kSustaining;
    }
    else
        advance(false);
}

void GuitarInputResolver::miss(const Beat& n)
{
    noteEvent(NOTE_Missed, &n);
    _previousHit = false;
    reportPhraseLoss();
}

// A null note means a touch between windows: the streak and the phrase suffer, but the coming note
// isn't marked as penalised. Resetting the judge closes the latch, so the same touch doesn't break
// the streak on every frame.
void GuitarInputResolver::streakBreak(const Beat* n)
{
    noteEvent(NOTE_StreakBreak, n);
    if (n)
        _penalised = true;
    _judge.reset(nullptr);
    _previousHit = false;
    reportPhraseLoss();
}

// Sends the loss once per phrase; the flag is cleared by a loss outside a phrase or by hitting a
// note without the star flag.
void GuitarInputResolver::reportPhraseLoss()
{
    if (!_inPhrase)
    {
        _phraseLossReported = false;
        return;
    }
    if (_phraseLossReported)
        return;
    noteEvent(NOTE_PhraseLost, nullptr);
    _phraseLossReported = true;
}

void GuitarInputResolver::sustain(int32_t t)
{
    const Beat& n = *_sustained;
    const auto& touches = *_touches;
    const bool holds = _judge.checkSustain(n, touches, gAutoPlay) || gAutoPlay;
    if (holds && t <= _sustainEnd)
    {
        const int32_t held = t - n.mTimestamp;
        // A note hit early gives a time of zero or less: at 950 for a note at 1000 it is -50, sent
        // as 1.
        HeldCopy(n, held < 2 ? 1 : held).send(NOTE_SustainProgress);
        return;
    }
    if (holds)
    {
        // A completed hold sends the note itself, so its full length is reported even if the next
        // note cut the end short.
        noteEvent(NOTE_SustainProgress, &n);
        noteEvent(NOTE_SustainOver, &n);
        _sustained = nullptr;
    }
    else
        finishSustain(t, NOTE_SustainBroken);
    advance(false);
}

// Ends a hold early, broken or cut. The time held is kept between 0 and the note's length: 1200
// for a note at 1000 gives 200. _previousHit stays set, so a hammer-on may still follow.
void GuitarInputResolver::finishSustain(int32_t t, int32_t endEvent)
{
    const Beat& n = *_sustained;
    int32_t held = std::min<int32_t>(t - n.mTimestamp, n.mHoldLength);
    if (held < 1)
        held = 0;
    HeldCopy copy(n, held);
    copy.send(NOTE_SustainProgress);
    copy.send(NOTE_SustainOver);
    copy.send(endEvent);
    reportPhraseLoss();
    _sustained = nullptr;
}

void GuitarInputResolver::reset()
{
    if (_state == kSustaining && _sustained)
    {
        // No new time comes with a pause, so the hold is closed at the last frame's time.
        finishSustain(_lastTime, NOTE_SustainCut);
        advance(false);
    }
    noteEvent(NOTE_InputReset, nullptr);
    // An open window goes back to approaching, and its opened event is sent again for the same
    // note when updates resume.
    if (_state != kBeforeFirstNote && _state != kNoNotesLeft)
        _state = kApproaching;
}

} // namespace Vyx::Game
