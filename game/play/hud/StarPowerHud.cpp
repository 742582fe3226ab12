/*
 * Sends an activation request when a touch lands in one of two tuned zones, and shows the star
 * power energy as a fill animation that plays towards a target frame. The ready and activated
 * messages switch the ready sprite and the button's animation, while the highway intro message
 * starts a slide of button, background and fill. In update() the target is set before the children
 * step, and the fill is stopped after.
 */
#include "game/play/hud/StarPowerHud.h"

#include <algorithm>

#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game {

// Without a state _sp is null: the fill is left alone, while touches and the intro slide still
// work.
StarPowerHud::StarPowerHud(PlayerState* state) : _sp(state ? &state->starPower : nullptr)
{
    _button = sprite("_starPowerButton");
    _bg = sprite("_starMeterBg");
    _fill = sprite("_starMeterFill");
    _ready = sprite("_starMeterReady");
    _button->setFrameHeld(0);
    _fill->setFrameHeld(0);
    _ready->show(false);
    subscribe({StarPowerMessage::kType, SongResultMessage::kType, ChartMessages::kHighwayIntroType});
}

void StarPowerHud::update()
{
    if (const TouchInput* input = TouchInput::getInstance())
    {
        const Data::SystemData& t = tuning();
        ScreenRect zones[2];
        for (int k = 0; k < 2; ++k)
            zones[k] = {hudPoint(t._starPowerButtonLocation[k].x, "_starPowerButtonLocation"),
                        hudPoint(t._starPowerButtonLocation[k].y, "_starPowerButtonLocation"),
                        hudPoint(t._starPowerButtonSize[k].x, "_starPowerButtonSize"),
                        hudPoint(t._starPowerButtonSize[k].y, "_starPowerButtonSize")};
        for (int32_t i = 0; i < TouchInput::kTouchCount; ++i)
        {
            const TouchState& touch = input->getTouch(i);
            if (touch.pressed && (zones[0].contains(touch.position()) || zones[1].contains(touch.position())))
            {
                // This only asks for activation; the button and the ready sprite change when the
                // activated message arrives. The break keeps it to one request per update, even
                // with several fingers down.
                ObjectMessenger::getInstance().broadcast(
                    {StarPowerMessage::kType, StarPowerMessage::kActivateRequest, nullptr});
                break;
            }
        }
    }
    if (_sp)
    {
        // A capacity of 0 or less becomes 1, so the division below is never by zero.
        const int32_t capacity = _sp->capacity > 0 ? _sp->capacity : 1;
        // With last frame 20, an energy of 50 out of 100 gives frame 10. Energy above the capacity
        // is held to the last frame.
        const int32_t target = int32_t(int64_t(_fill->lastFrame()) * std::clamp(_sp->energy, 0, capacity) / capacity);
        // Empty energy snaps to frame 0 at once instead of playing backward.
        if (_sp->energy <= 0)
            _fill->setFrameHeld(0), _fillTarget = 0;
        else if (_sp->energy != _lastEnergy)
        {
            // The fill plays towards its new frame and holds once there (the children's update
            // below steps it).
            _fillTarget = target;
            if (target != _fill->frame())
                _fill->play(target > _fill->frame() ? Sprite::kForward : Sprite::kBackward);
        }
        _lastEnergy = _sp->energy;
    }
    if (_intro.running)
    {
        const int32_t offset = _intro.step(frameTimeMs());
        _button->setScreenPosition({0, offset});
        _bg->setScreenPosition({0, offset});
        _fill->setScreenPosition({0, offset});
    }
    ObjectManager::update();
    // A step that reaches or passes the target holds there.
    if (const Sprite* fill = _fill->getSprite())
        if ((fill->getPlayMode() == Sprite::kForward && _fill->frame() >= _fillTarget) ||
            (fill->getPlayMode() == Sprite::kBackward && _fill->frame() <= _fillTarget))
            _fill->setFrameHeld(_fillTarget);
}

void StarPowerHud::receive(const ObjectMessage& m)
{
    if (m.mType == ChartMessages::kHighwayIntroType && m.mValue == 8)
        _intro.start();
    if (m.mType != StarPowerMessage::kType)
        return;
    // On activation the button plays backward, and play() mirrors a forward run still under way,
    // so it turns back from where it stands.
    if (m.mValue == StarPowerMessage::kReady)
        _ready->show(true), _ready->play(Sprite::kForward), _button->play(Sprite::kForward);
    else if (m.mValue == StarPowerMessage::kActivated)
        _ready->show(false), _ready->play(Sprite::kHold), _button->play(Sprite::kBackward);
}

} // namespace Vyx::Game
