/*
 * Lights the strum pad to hint at the coming note. Messages change a small remembered state (note
 * present, its gem bits and flags, song over), and refresh() works out which sprites show from
 * that state and the player's star power. The highway intro is the exception: it switches lane
 * lights directly, so the next refresh overrides what it set.
 */
#include "game/play/hud/StrumPadHud.h"

#include "game/data/ChartData.h"
#include "game/play/ChartMessages.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

using Data::Beat;

StrumPadHud::StrumPadHud(PlayerState* state) : _state(state)
{
    constexpr int32_t kLayer = 5;
    auto pair = [&](std::array<HudSprite*, 2>& out, const char* member, int32_t entry) {
        for (int i = 0; i < 2; ++i)
        {
            out[size_t(i)] = sprite(member, entry, kLayer);
            out[size_t(i)]->show(false);
        }
        // The second of each pair is mirrored about the middle of the first's cells, so the
        // two land on one place (the screen's middle (320, 0) for the pad's centred pieces).
        const SpriteBox box = out[0]->getSprite()->getBoundingCellBox();
        out[1]->setScale(-1.0f, 1.0f);
        // Flipping negates x, so the shift has to be twice the cell's left edge plus its width: a
        // cell from 200 to 440 flips to -440 to -200, and adding 640 puts it back on 200 to 440.
        // An empty box falls back to 320.
        out[1]->setScreenPosition({box.width > 0 ? 2 * box.x + box.width : 320, 0});
    };
    _pad = sprite("_strumPad", 0, kLayer);
    pair(_padSp, "_strumPadStarPower", 0);
    // A lane's two lights are its looks (normal and star power), one sprite each: the eight
    // fret sprites.
    for (int k = 0; k < 4; ++k)
        for (int w = 0; w < 2; ++w)
        {
            // Entries alternate normal and star power by lane, so lane 2 uses entries 4 and 5.
            _lights[size_t(k)][size_t(w)] = sprite("_strumLights", 2 * k + w, kLayer);
            _lights[size_t(k)][size_t(w)]->show(false);
        }
    pair(_mute, "_strumLightMute", 0);
    pair(_muteSp, "_strumLightMuteStarPower", 0);
    subscribe({MessageType::kNoteEvent, StarPowerMessage::kType, SongResultMessage::kType,
               ChartMessages::kHighwayIntroType});
}

void StrumPadHud::receive(const ObjectMessage& m)
{
    switch (m.mType)
    {
    case MessageType::kNoteEvent:
        if (_songOver)
            return;
        if (m.mValue == NOTE_WindowOpened && m.data<Beat>())
        {
            // The bits are copied so that a later star power change can refresh without the beat.
            _hasNote = true, _gems = m.data<Beat>()->mGems, _flags = m.data<Beat>()->mFlags;
            refresh();
        }
        else if (m.mValue == NOTE_Passed)
            _hasNote = false, refresh();
        return;
    case StarPowerMessage::kType:
        if (m.mValue == StarPowerMessage::kActivated || m.mValue == StarPowerMessage::kRanOut)
            refresh();
        return;
    case SongResultMessage::kType:
        // Nothing here clears _songOver, so note events stay ignored from now on.
        _songOver = true, _hasNote = false;
        refresh();
        return;
    case ChartMessages::kHighwayIntroType:
        if (m.mValue >= 0 && m.mValue < 8)
            _lights[size_t(m.mValue / 2)][0]->show(m.mValue % 2 == 0);
        return;
    default: return;
    }
}

void StrumPadHud::refresh()
{
    // Without a player state, star power counts as off.
    const bool sp = _state && _state->starPower.active;
    for (HudSprite* s : _padSp)
        s->show(sp);
    auto showPair = [](const std::array<HudSprite*, 2>& p, bool on) {
        for (HudSprite* s : p)
            s->show(on);
    };
    if (!_hasNote)
    {
        for (auto& lane : _lights)
            lane[0]->show(false), lane[1]->show(false);
        showPair(_mute, false), showPair(_muteSp, false);
        return;
    }
    if (_gems & Beat::kMuteBit)
    {
        showPair(_muteSp, sp);
        showPair(_mute, !sp);
        return;
    }
    const int lanes = _gems & Beat::kLaneMask;
    int lowest = -1, highest = -1;
    // For lanes 0 and 2 (bits 0101) this gives lowest 0 and highest 2; with no lane bits both stay
    // -1 and match no lane.
    for (int k = 0; k < 4; ++k)
        if (lanes >> k & 1)
            highest = k, lowest = lowest < 0 ? k : lowest;
    for (int k = 0; k < 4; ++k)
    {
        bool lit;
        // A directional strum lights only the lane it starts from: with lanes 0 and 2, right
        // lights 0 and left lights 2, while no flag lights both. Right wins if both flags are set.
        if (_flags & Data::STRUM_right)
            lit = k == lowest;
        else if (_flags & Data::STRUM_left)
            lit = k == highest;
        else
            lit = (lanes >> k & 1) != 0;
        _lights[size_t(k)][1]->show(lit && sp);
        _lights[size_t(k)][0]->show(lit && !sp);
    }
}

} // namespace Vyx::Game
