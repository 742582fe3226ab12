/*
 * Turns note events and per-frame touch states into reports of hold and whammy time. A hit on a
 * note with length starts the hold, finger motion seen in step() moves it between holding,
 * whammying and a short pause, and NOTE_SustainOver returns it to idle. Time goes out in slices:
 * each report sends what has passed since its mark and moves the mark to _now, so no slice counts
 * twice. Between steps _now is still the last step's time.
 */
#include "game/play/SustainTracker.h"

#include <cstdlib>

#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/play/NoteEvents.h"

namespace Vyx::Game {

namespace {
void broadcastNote(int32_t subtype, const Data::Beat* note)
{
    ObjectMessenger::getInstance().broadcast(
        ObjectMessage(MessageType::kNoteEvent, subtype, const_cast<Data::Beat*>(note)));
}

void broadcastTime(int32_t subtype, int32_t ms)
{
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(MessageType::kGameplayEvent, subtype, ms));
}
} // namespace

SustainTracker::SustainTracker()
{
    ObjectMessenger::getInstance().subscribe(this, MessageType::kNoteEvent);
}

SustainTracker::~SustainTracker()
{
    ObjectMessenger::getInstance().unsubscribe(this, MessageType::kNoteEvent);
}

bool SustainTracker::inIntactPhrase() const
{
    // With no held note the answer is false, so the time goes out as the plain kind.
    return _held && (_held->mFlags & Data::STAR_beat) && !_phraseBroken;
}

void SustainTracker::reportHold()
{
    broadcastTime(inIntactPhrase() ? GAMEPLAY_HoldTimeInPhrase : GAMEPLAY_HoldTime, _now - _holdMark);
    _holdMark = _now;
}

void SustainTracker::reportWhammy()
{
    broadcastTime(inIntactPhrase() ? GAMEPLAY_WhammyTimeInPhrase : GAMEPLAY_WhammyTime, _now - _whammyMark);
    _whammyMark = _now;
}

void SustainTracker::recordPositions()
{
    // -1 means no reference position yet; before the first step there are no touches and every
    // entry becomes -1.
    for (int32_t k = 0; k < TouchInput::kTouchCount; ++k)
        _x[k] = _touches && _touches[k].isDownIn(_area) ? _touches[k].x : -1;
}

bool SustainTracker::anyTouchMoved()
{
    bool moved = false;
    for (int32_t k = 0; k < TouchInput::kTouchCount; ++k)
    {
        const TouchState& t = _touches[k];
        if (!t.isDownIn(_area))
            _x[k] = -1;
        else if (_x[k] == -1)
            _x[k] = t.x;
        else if (std::abs(t.x - _x[k]) > kMoveThreshold)
        {
            // The reference moves only past the threshold, so a slow slide adds up over frames:
            // from 100, x 115 is not enough, 116 counts and is the new reference.
            _x[k] = t.x;
            moved = true;
        }
    }
    return moved;
}

void SustainTracker::step(int32_t nowMs, const TouchState (&touches)[TouchInput::kTouchCount])
{
    _now = nowMs;
    // The pointer is kept and recordPositions() may read it when a note event arrives between
    // steps, so the caller's array must outlive this call.
    _touches = touches;
    _sound->step();
    switch (_state)
    {
    case kHolding:
        reportHold();
        if (anyTouchMoved())
            toWhammying();
        break;
    case kWhammying:
        if (anyTouchMoved())
            reportWhammy();
        else
        {
            // Nothing is reported here; _whammyMark stays, so the next report covers this frame
            // too. For a pause begun at 1000, whammy time runs on until a step at 1250 or later.
            _pauseStart = _now;
            _state = kWhammyPause;
        }
        break;
    case kWhammyPause:
        if (_now - _pauseStart >= kWhammyPauseMs)
            toHolding();
        else if (anyTouchMoved())
            _state = kWhammying;
        else
            reportWhammy();
        break;
    default:
        break;
    }
}

void SustainTracker::toHolding()
{
    if (_state == kHolding)
        return;
    if (_state == kWhammying || _state == kWhammyPause)
    {
        broadcastNote(NOTE_WhammyStopped, _held);
        _sound->fadeOut(_fadeOutMs);
        reportWhammy();
    }
    else if (_state == kIdle)
        recordPositions();
    // Starts hold time afresh, so whammied or released time is not reported as hold too.
    _holdMark = _now;
    _state = kHolding;
    broadcastNote(NOTE_SustainHeld, _held);
}

void SustainTracker::toReleased()
{
    if (_state == kWhammying || _state == kWhammyPause)
    {
        broadcastNote(NOTE_WhammyStopped, _held);
        _sound->fadeOut(_fadeOutMs);
        reportWhammy();
        broadcastNote(NOTE_SustainLetGo, _held);
    }
    else if (_state == kHolding)
    {
        broadcastNote(NOTE_SustainLetGo, _held);
        reportHold();
    }
    else if (_state == kIdle)
        recordPositions();
    _state = kReleased;
}

void SustainTracker::toWhammying()
{
    reportHold();
    _whammyMark = _now;
    _state = kWhammying;
    broadcastNote(NOTE_WhammyStarted, _held);
    _sound->fadeIn(_fadeInMs);
}

void SustainTracker::toIdle()
{
    _sound->fadeOut(_fadeOutMs);
    _state = kIdle;
}

void SustainTracker::receive(const ObjectMessage& message)
{
    if (message.mType != MessageType::kNoteEvent)
        return;
    const auto* note = message.data<const Data::Beat>();
    switch (message.mValue)
    {
    case NOTE_Hit:
    case NOTE_HitHammerOn:
        if (!note)
            return;
        if (note->mHoldLength > 0)
        {
            _held = note;
            toHolding();
        }
        // A hit without the star flag clears the broken mark, so the next phrase starts intact.
        if (!(note->mFlags & Data::STAR_beat))
            _phraseBroken = false;
        break;
    case NOTE_SustainOver:
        _held = nullptr;
        toIdle();
        break;
    case NOTE_PhraseLost:
        _phraseBroken = true;
        break;
    default:
        break;
    }
}

} // namespace Vyx::Game
