/*
 * Moves the player's rock value on note events and broadcasts the zone when it changes. The value
 * lives in the shared RockMeterState, while star power is read from its own record to choose the
 * larger gain.
 */
#include "game/play/RockMeter.h"

#include "game/core/ObjectMessenger.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"

namespace Vyx::Game {

RockMeter::Change RockMeter::changeFor(int32_t difficulty)
{
    static constexpr Change kTable[] = {{498, 950, -825}, {237, 950, -437}, {210, 950, -648}, {177, 950, -864}};
    return difficulty >= 0 && difficulty < 4 ? kTable[difficulty] : Change{0, 0, 0};
}

int32_t RockMeter::zoneOf(int32_t value)
{
    // The upper bounds of zones 1 and 2 are inclusive: 10922 is zone 1, 10923 zone 2, 21846 zone
    // 3. At difficulty 0, seven misses from 16384 leave 10609, zone 1.
    return value < 4096 ? 0 : value <= 10922 ? 1 : value <= 21845 ? 2 : 3;
}

RockMeter::RockMeter(RockMeterState* state, const StarPowerState* starPower, const Data::SongDefinition*)
    : _state(state), _starPower(starPower)
{
    // A fresh state holds 16384 and zone 2, which agree, so nothing is broadcast here; a state
    // with another value announces its zone at once.
    updateZone();
    ObjectMessenger::getInstance().subscribe(this, MessageType::kNoteEvent);
}

RockMeter::~RockMeter() { ObjectMessenger::getInstance().unsubscribe(this, MessageType::kNoteEvent); }

void RockMeter::receive(const ObjectMessage& message)
{
    if (message.mType != MessageType::kNoteEvent)
        return;
    if (message.mValue == NOTE_Hit || message.mValue == NOTE_HitHammerOn)
        gain();
    else if (message.mValue == NOTE_Missed || message.mValue == NOTE_StreakBreak)
        loss();
}

void RockMeter::gain()
{
    Change change = changeFor(_state->difficulty);
    // Star power's gain holds on the known difficulties only; the others move nothing.
    int32_t amount = _starPower && _starPower->active ? change.starHit : change.hit;
    _state->value += amount;
    if (_state->value > _state->maximum)
        _state->value = _state->maximum;
    updateZone();
}

void RockMeter::loss()
{
    _state->value += changeFor(_state->difficulty).miss;
    if (_state->value <= 0)
        _state->value = 0;
    updateZone();
}

void RockMeter::updateZone()
{
    int32_t zone = zoneOf(_state->value);
    if (zone == _state->zone)
        return;
    // Stored before the broadcast, so a receiver reading the state finds the new zone.
    _state->zone = zone;
    ObjectMessenger::getInstance().broadcast(
        ObjectMessage::withNumber(RockMeterMessage::kType, RockMeterMessage::kZone, zone));
}

} // namespace Vyx::Game
