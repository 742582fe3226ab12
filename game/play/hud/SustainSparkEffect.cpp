/*
 * Shows sparks on the lanes a sustain holds and plays the sound of a completed star power phrase.
 * A hit sets the time the sparks must end, progress messages turn them on, and they go out on a
 * sustain's end, an input reset, a new hit or once step() sees the song pass the end time. Both
 * sprite sets, plain and star power, are made up front and only shown or hidden.
 */
#include "game/play/hud/SustainSparkEffect.h"

#include <algorithm>

#include "game/data/ChartData.h"
#include "game/data/GameEnums.h"
#include "game/play/NoteEvents.h"
#include "game/play/NoteHighway.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"

namespace Vyx::Game {

using Data::Beat;

SustainSparkEffect::SustainSparkEffect(PlayerState* state) : _state(state)
{
    // Over each lane's catcher point once the song's highway is set up.
    const HighwayProjection& highway = HighwayProjection::installed();
    for (int k = 0; k < 4; ++k)
    {
        _plain[size_t(k)] = sprite("_gemSparkHighway", 0, 4);
        _sp[size_t(k)] = sprite("_gemSparkHighwayStarPower", 0, 4);
        // A negative difficulty means no highway is set up yet; the lanes then stand at x 40, 120,
        // 200 and 280. Positions are set only here, so a later highway does not move the sparks.
        const ScreenPoint lane = highway.difficulty >= 0 ? highway.lanePoint(k) : ScreenPoint{40 + 80 * k, 400};
        for (HudSprite* s : {_plain[size_t(k)], _sp[size_t(k)]})
            s->setScreenPosition({lane.x, lane.y}), s->show(false);
    }
    subscribe({MessageType::kNoteEvent, StarPowerMessage::kType, SongResultMessage::kType});
}

void SustainSparkEffect::hideAll()
{
    for (int k = 0; k < 4; ++k)
        _plain[size_t(k)]->show(false), _sp[size_t(k)]->show(false);
}

void SustainSparkEffect::receive(const ObjectMessage& m)
{
    if (m.mType == SongResultMessage::kType)
    {
        // The hiding waits for the next step(), which clears the flag again.
        _hideNext = true;
        return;
    }
    // A star-power phrase completed: its sound, through the global sound set.
    if (m.mType == StarPowerMessage::kType && m.mValue == StarPowerMessage::kPhraseCompleted)
    {
        playGlobalSound(GlobalSound::LightningBolts);
        return;
    }
    if (m.mType != MessageType::kNoteEvent)
        return;
    const Beat* note = m.data<Beat>();
    switch (m.mValue)
    {
    case NOTE_SustainProgress:
    {
        if (!note)
            return;
        const bool sp = _state && _state->starPower.active;
        const int lanes = note->mGems & Beat::kLaneMask;
        int lowest = -1, highest = -1;
        for (int k = 0; k < 4; ++k)
            if (lanes >> k & 1)
                highest = k, lowest = lowest < 0 ? k : lowest;
        for (int k = 0; k < 4; ++k)
        {
            // Same choice as the strum pad's lights: a directional strum sparks one end of the
            // chord, otherwise each held lane sparks.
            bool held = (lanes >> k & 1) != 0;
            if (note->mFlags & Data::STRUM_right)
                held = k == lowest;
            else if (note->mFlags & Data::STRUM_left)
                held = k == highest;
            if (held)
                (sp ? _sp : _plain)[size_t(k)]->show(true);
        }
        return;
    }
    case NOTE_Hit:
    case NOTE_HitHammerOn:
        hideAll();
        // A note at 5000 held for 800 ends at 5800. The sum is made in 64 bits and capped one
        // below kNever, so a huge hold cannot overflow or read as having no end. A missing note or
        // a zero hold gives kNever.
        _endMs = note && note->mHoldLength ? int32_t(std::min<int64_t>(int64_t(note->mTimestamp) + note->mHoldLength,
                                                                       kNever - 1))
                                           : kNever;
        return;
    case NOTE_SustainOver:
    case NOTE_SustainCut:
    case NOTE_SustainBroken:
    case NOTE_InputReset: hideAll(); return;
    default: return;
    }
}

void SustainSparkEffect::step(int32_t songMs)
{
    // The comparison is strict: with an end of 5800 the sparks may still show at 5800 and go out
    // at 5801.
    if (_hideNext || (_endMs != kNever && songMs > _endMs))
        hideAll(), _hideNext = false;
}

void SustainSparkEffect::update()
{
    step(gameSongTime());
    ObjectManager::update();
}

} // namespace Vyx::Game
