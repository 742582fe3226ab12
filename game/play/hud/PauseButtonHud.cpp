/*
 * Follows one touch from its press on the button to its release, and broadcasts the pause request
 * if it ends inside while the button is enabled. The same message type comes back through
 * receive(), where value 3 disables the button and value 4 enables it and drops the tracked touch.
 */
#include "game/play/hud/PauseButtonHud.h"

#include "game/core/ObjectMessenger.h"
#include "game/data/GameEnums.h"
#include "game/play/ScoreMessages.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game {

namespace {

constexpr int32_t kPauseType = 0;

} // namespace

PauseButtonHud::PauseButtonHud()
{
    _button = sprite("_pauseButton");
    _button->setFrameHeld(0);
    subscribe({kPauseType});
}

void PauseButtonHud::update()
{
    const TouchInput* input = TouchInput::getInstance();
    if (input)
    {
        const ScreenRect bounds = _button->screenBox();
        if (_tracked < 0)
        {
            // The first matching touch by index wins, and others are ignored until it ends.
            for (int32_t i = 0; i < TouchInput::kTouchCount; ++i)
                if (input->getTouch(i).pressed && bounds.contains(input->getTouch(i).position()))
                {
                    _tracked = i;
                    _button->setFrameHeld(1);
                    break;
                }
        }
        else if (const TouchState& t = input->getTouch(_tracked); !t.down || t.released)
        {
            _button->setFrameHeld(0);
            const bool inside = bounds.contains(t.position());
            // Released before the broadcast, so a handler that leads back to receive() finds no
            // touch still tracked.
            _tracked = -1;
            if (inside && _enabled)
            {
                ObjectMessenger::getInstance().broadcast({kPauseType, 3, nullptr});
                playGlobalSound(GlobalSound::UISelect);
            }
        }
    }
    ObjectManager::update();
}

void PauseButtonHud::receive(const ObjectMessage& m)
{
    if (m.mType != kPauseType)
        return;
    if (m.mValue == 3)
        _enabled = false;
    else if (m.mValue == 4)
        _enabled = true, _tracked = -1, _button->setFrameHeld(0);
}

} // namespace Vyx::Game
