/*
 * Turns score messages into sprite frames: a multiplier message picks the multiplier's frame and
 * the segments' colour frame, a streak message lights segments and plays the streak counter in or
 * out. receive() stores the streak, and update() prints it only while the counter stands on its
 * last frame. The highway intro message starts a slide that update() applies to the two background
 * sprites.
 */
#include "game/play/hud/MultiplierMeter.h"

#include <cstdio>

#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"

namespace Vyx::Game {

MultiplierMeter::MultiplierMeter(PlayerState* state) : _state(state)
{
    _bg2 = sprite("_hudMultMBg02");
    _multiplier = sprite("_hudMultMBg01");
    const Data::SystemData& t = tuning();
    for (int i = 0; i < kSegments; ++i)
    {
        _segments[size_t(i)] = sprite("_hudMultMBgFill");
        _segments[size_t(i)]->setScreenPosition(
            {hudPoint(float(i) * t._multiplierMeterFillOffset.x, "_multiplierMeterFillOffset"),
             hudPoint(float(i) * t._multiplierMeterFillOffset.y, "_multiplierMeterFillOffset")});
        _segments[size_t(i)]->setFrameHeld(0);
        _segments[size_t(i)]->show(false);
    }
    _counter = sprite("_hudMultMBgStreakCounter");
    _counter->setFrameHeld(0);
    _streakText = text({hudPoint(t._multiplierMeterStreakTextPosition.x, "_multiplierMeterStreakTextPosition"),
                        hudPoint(t._multiplierMeterStreakTextPosition.y, "_multiplierMeterStreakTextPosition")},
                       kStreakTextWidth, 16);
    _multiplier->setFrameHeld(0);
    subscribe({ScoreMessage::kType, SongResultMessage::kType, ChartMessages::kHighwayIntroType});
}

int MultiplierMeter::litSegments() const
{
    int n = 0;
    for (HudSprite* s : _segments)
        n += s->shown();
    return n;
}

void MultiplierMeter::receive(const ObjectMessage& m)
{
    if (m.mType == ChartMessages::kHighwayIntroType && m.mValue == 8)
        _intro.start();
    if (m.mType != ScoreMessage::kType)
        return;
    const bool sp = _state && _state->starPower.active;
    if (m.mValue == ScoreMessage::kMultiplier)
    {
        const int32_t mult = _state ? _state->score.multiplier : m.number();
        // Star power is read when the message arrives, so these frames change only with a
        // multiplier message.
        const int32_t frame = sp ? 3 : mult == 4 ? 2 : mult == 3 ? 1 : 0;
        for (HudSprite* s : _segments)
            s->setFrameHeld(frame);
        // Multipliers 1 to 4 use frames 0 to 3. Under star power 2, 4, 6 and 8 give frames 4, 5, 6
        // and 7.
        _multiplier->setFrameHeld(sp ? mult / 2 + 3 : mult - 1);
    }
    else if (m.mValue == ScoreMessage::kStreak)
    {
        const int32_t streak = m.number();
        // A full ten stays lit at 10 and 20, and from 30 on. A streak of 11 lights one segment, 20
        // lights ten, 21 one again.
        const int lit = streak >= 30 ? 10 : (streak == 10 || streak == 20) ? 10 : streak % 10;
        for (int i = 0; i < kSegments; ++i)
            _segments[size_t(i)]->show(i < lit);
        if (streak == 0 && _streak != 0 && _counter->getSprite()->getPlayMode() == Sprite::kForward)
            _counter->play(Sprite::kBackward);
        else if (streak == 10)
            _counter->play(Sprite::kForward);
        // Stored last, because the test for a broken streak above needs the previous value.
        _streak = streak;
    }
}

void MultiplierMeter::update()
{
    char line[16] = "";
    // A counter without an animation has last frame 0 and so never shows the number.
    if (_counter->frame() == _counter->lastFrame() && _counter->lastFrame() > 0)
        std::snprintf(line, sizeof line, "%d", int(_streak));
    _streakText->setText(line);
    if (_intro.running)
    {
        // The step that ends the slide returns 0 and is still applied, which leaves both sprites
        // at their base position.
        const int32_t offset = _intro.step(frameTimeMs());
        _bg2->setScreenPosition({0, offset});
        _multiplier->setScreenPosition({0, offset});
    }
    ObjectManager::update();
}

} // namespace Vyx::Game
