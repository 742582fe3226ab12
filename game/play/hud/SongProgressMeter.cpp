#include "game/play/hud/SongProgressMeter.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongClock.h"
#include "game/play/hud/HudWidget.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

using Data::Beat;

SongProgressMeter::SongProgressMeter(PlayerState* state)
{
    if (state && state->song)
        _lengthMs = int32_t(std::clamp<int64_t>(int64_t(state->song->_songLengthInSeconds) * 1000, 0, INT32_MAX));
    _overlay = sprite("_hudMeterOverlay", 0, 2);
    _arrow = sprite("_hudMeterArrow", 0, 2);
    _tail = sprite("_hudMeterProgressTail", 0, 2);
    _progress = sprite("_hudMeterProgressFill", 0, 2);
    _head = sprite("_hudMeterProgressHead", 0, 2);
    _glow = sprite("_hudMeterProgressGlow", 0, 2);
    _timeLeft = sprite("_hudMeterTimeLeftFill", 0, 2);
    for (HudSprite* s : {_overlay, _arrow, _tail, _progress, _head, _glow, _timeLeft})
        s->setFrameHeld(0);
    // The accuracy ends where its box does, as far in from the left edge as the time left
    // starts from the right: "100%" in the 12-point HUD font lies on the screen (decision 710).
    _accuracy = text({4, 34}, 80, 14, "", kHudAlignRight);
    _time = text({236, 34}, 80, 14);
    subscribe({MessageType::kNoteEvent});
    step(0);
}

void SongProgressMeter::receive(const ObjectMessage& m)
{
    if (m.mType != MessageType::kNoteEvent)
        return;
    if (m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn)
        ++_pending;
    else if (m.mValue == NOTE_Passed)
    {
        // A note before the song's start is stepped past when the resolver is made and never
        // played: counted, it kept a full combo's accuracy below the result's 100%.
        if (const Beat* note = m.data<Beat>(); note && note->mTimestamp < 0)
            return;
        _hits += _pending, _pending = 0, ++_passed;
    }
}

void SongProgressMeter::update()
{
    step(gameSongTime());
    ObjectManager::update();
}

void SongProgressMeter::step(int32_t elapsedMs)
{
    const int32_t elapsed = std::clamp(elapsedMs, 0, _lengthMs);
    // A song of no length has no bar (it used to divide by zero).
    _bar = _lengthMs > 0 ? int32_t(int64_t(elapsed) * 228 / _lengthMs) : 0;
    _fill = _passed > 0 ? int32_t(int64_t(_hits) * (_bar - 5) / _passed) : 0;
    const SpriteBox box = _tail->getSprite()->getBoundingCellBox();
    const Position tail = _tail->screenPosition();
    const int tx = tail.x + box.x, ty = tail.y + box.y;
    _tail->setScreenPosition({0, 0});
    _progress->setScreenPosition({tx + box.width, ty + box.height / 2});
    _progress->setScale(float(_fill), 1.0f);
    _head->setScreenPosition({_fill - 1, 0});
    _glow->setScreenPosition({_fill - 1, 0});
    _timeLeft->setScreenPosition({tx + box.width - 2, ty + box.height / 2});
    _timeLeft->setScale(float(_bar), 1.0f);
    _arrow->setScreenPosition({_bar, 0});
    for (HudSprite* s : {_tail, _progress, _head, _glow})
        s->show(_fill >= 1);
    _glow->setColour({1, 1, 1, std::min(1.0f, float(4 * _fill / 228))});
    char line[32];
    std::snprintf(line, sizeof line, "%d%%", _passed > 0 ? int(int64_t(_hits) * 100 / _passed) : 0);
    _accuracy->setText(line);
    const int32_t remaining = _lengthMs - elapsed;
    const int32_t minutes = remaining / 60000, seconds = remaining / 1000 - minutes * 60;
    std::snprintf(line, sizeof line, "-%d:%02d", int(minutes), int(seconds));
    _time->setText(line);
}

} // namespace Vyx::Game
