/*
 * Compares each touch point with the state kept from the frame before to get its pressed and
 * released edges, then tests new presses against the registered zones. The button bits are rebuilt
 * on each update, so a held finger gives its bits for one frame.
 */
#include "game/play/TouchInput.h"

#include "game/core/VQMain.h"

namespace Vyx::Game {

namespace {
TouchInput* gTouchInput = nullptr;
} // namespace

TouchInput::TouchInput()
{
    gTouchInput = this;
}

TouchInput::~TouchInput()
{
    if (gTouchInput == this)
        gTouchInput = nullptr;
}

TouchInput* TouchInput::getInstance()
{
    return gTouchInput;
}

void TouchInput::update()
{
    TouchPoint points[kTouchCount];
    if (VQMain* game = VQMain::current())
        for (int32_t i = 0; i < kTouchCount; ++i)
            points[i] = game->getTouchPoint(i);
    updateFrom(points);
}

void TouchInput::updateFrom(const TouchPoint (&points)[kTouchCount])
{
    _buttonBits = 0;
    for (int32_t i = 0; i < kTouchCount; ++i)
    {
        TouchState& t = _touches[i];
        const bool down = points[i].down;
        // Both edges need the old down value, so it is overwritten after them.
        t.released = t.down && !down;
        t.pressed = down && !t.down;
        t.down = down;
        if (down)
        {
            // A lifted touch keeps its last position, so a release can still be placed.
            t.x = points[i].x;
            t.y = points[i].y;
        }
        t.spare = 0;
        if (!t.pressed)
            continue;
        for (ButtonZone* zone : _zones)
            if (zone && zone->rect.contains(t.position()))
                _buttonBits |= zone->bits;
    }
    ObjectManager::update();
}

void TouchInput::registerZone(ButtonZone* zone)
{
    for (ButtonZone*& slot : _zones)
        if (!slot)
        {
            slot = zone;
            return;
        }
}

void TouchInput::unregisterZone(ButtonZone* zone)
{
    // Clears each matching slot, since a zone registered twice holds two.
    for (ButtonZone*& slot : _zones)
        if (slot == zone)
            slot = nullptr;
}

} // namespace Vyx::Game
